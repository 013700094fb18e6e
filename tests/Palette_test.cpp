// The line palette: every two colours far apart in CIE Lab (CIEDE2000) for normal vision and
// under simulated colour blindness, and each far from the pictures' black background.
#include "report/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

// How far apart two lines' colours must be: a just noticeable difference is about 2.3, and a
// thin line or a legend's small swatch needs several times that to be named apart at a glance.
constexpr double MIN_NORMAL = 15;
constexpr double MIN_SIMULATED = 10;
constexpr double MIN_FROM_BACKGROUND = 25;

using Matrix = std::array<std::array<double, 3>, 3>;
struct Vision {
  const char* name;
  Matrix matrix;  // on linear RGB
};
// Machado, Oliveira and Fernandes (2009), "A Physiologically-based Model for Simulation of Color
// Vision Deficiency", severity 1.0: the complete loss of one kind of cone.
constexpr Vision VISIONS[] = {
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968},
       {0.280085, 0.672501, 0.047413},
       {-0.011820, 0.042940, 0.968881}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868},
       {0.114503, 0.786281, 0.099216},
       {-0.003882, -0.048116, 1.051998}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779},
       {-0.078411, 0.930809, 0.147602},
       {0.004733, 0.691367, 0.303900}}}},
};

struct Lab {
  double l, a, b;
};

double linear(std::uint8_t value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// An sRGB colour as seen with vision, in CIE Lab under D65.
Lab lab_of(PaletteColour colour, const Matrix& vision) {
  const double in[3] = {linear(colour.red), linear(colour.green), linear(colour.blue)};
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    const double v = vision[i][0] * in[0] + vision[i][1] * in[1] + vision[i][2] * in[2];
    rgb[i] = std::clamp(v, 0.0, 1.0);
  }
  const double x = (0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2]) / 0.95047;
  const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
  const double z = (0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2]) / 1.08883;
  const auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double degrees(double radians) { return radians * 180 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// CIEDE2000 (Sharma, Wu and Dalal's formulation, 2005).
double delta_e(const Lab& one, const Lab& two) {
  const double c7 = std::pow((std::hypot(one.a, one.b) + std::hypot(two.a, two.b)) / 2, 7);
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * one.a;
  const double a2 = (1 + g) * two.a;
  const double c1 = std::hypot(a1, one.b);
  const double c2 = std::hypot(a2, two.b);
  const auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(one.b, a1);
  const double h2 = hue(two.b, a2);
  const double dl = two.l - one.l;
  const double dc = c2 - c1;
  double dh = 0;
  if (c1 * c2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double d_hue = 2 * std::sqrt(c1 * c2) * std::sin(radians(dh / 2));
  const double l_mean = (one.l + two.l) / 2;
  const double c_mean = (c1 + c2) / 2;
  double h_mean = h1 + h2;
  if (c1 * c2 != 0) {
    if (std::abs(h1 - h2) <= 180) {
      h_mean = (h1 + h2) / 2;
    } else {
      h_mean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(radians(h_mean - 30)) +
                   0.24 * std::cos(radians(2 * h_mean)) + 0.32 * std::cos(radians(3 * h_mean + 6)) -
                   0.20 * std::cos(radians(4 * h_mean - 63));
  const double rotation = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
  const double c_mean7 = std::pow(c_mean, 7);
  const double rc = 2 * std::sqrt(c_mean7 / (c_mean7 + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * std::pow(l_mean - 50, 2) / std::sqrt(20 + std::pow(l_mean - 50, 2));
  const double sc = 1 + 0.045 * c_mean;
  const double sh = 1 + 0.015 * c_mean * t;
  const double rt = -std::sin(radians(2 * rotation)) * rc;
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(d_hue / sh, 2) +
                   rt * (dc / sc) * (d_hue / sh));
}

std::string hex(PaletteColour c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
  return text;
}

// The measure itself, against pairs of Sharma, Wu and Dalal's published test data, and the
// conversion against sRGB's red; without these the thresholds below would say nothing.
TEST(Palette, TheColourDifferenceMatchesThePublishedTestData) {
  struct Case {
    Lab one, two;
    double expected;
  };
  const Case cases[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(delta_e(c.one, c.two), c.expected, 0.0001) << c.expected;
    EXPECT_NEAR(delta_e(c.two, c.one), c.expected, 0.0001) << c.expected;
  }
  const Lab red = lab_of({255, 0, 0}, VISIONS[0].matrix);
  EXPECT_NEAR(red.l, 53.24, 0.01);
  EXPECT_NEAR(red.a, 80.09, 0.01);
  EXPECT_NEAR(red.b, 67.20, 0.01);
  // Every simulation keeps white white, and makes red and green hard to tell apart for the two
  // red-green blindnesses.
  for (const Vision& vision : VISIONS) {
    const Lab white = lab_of({255, 255, 255}, vision.matrix);
    EXPECT_NEAR(white.l, 100, 0.1) << vision.name;
    EXPECT_LT(std::hypot(white.a, white.b), 0.5) << vision.name;
  }
  const PaletteColour orange{0xCC, 0x66, 0x00};
  const PaletteColour olive{0x66, 0x88, 0x00};
  EXPECT_GT(delta_e(lab_of(orange, VISIONS[0].matrix), lab_of(olive, VISIONS[0].matrix)), 35);
  for (const Vision& vision : {VISIONS[1], VISIONS[2]}) {
    EXPECT_LT(delta_e(lab_of(orange, vision.matrix), lab_of(olive, vision.matrix)), 7)
        << vision.name;
  }
}

TEST(Palette, EveryTwoColoursStandApartForNormalAndColourBlindVision) {
  for (const Vision& vision : VISIONS) {
    const double least = &vision == &VISIONS[0] ? MIN_NORMAL : MIN_SIMULATED;
    const Lab background = lab_of({0, 0, 0}, vision.matrix);
    for (std::size_t i = 0; i < LINE_PALETTE.size(); ++i) {
      const Lab one = lab_of(LINE_PALETTE[i], vision.matrix);
      EXPECT_GE(delta_e(one, background), MIN_FROM_BACKGROUND)
          << vision.name << " " << hex(LINE_PALETTE[i]);
      for (std::size_t j = i + 1; j < LINE_PALETTE.size(); ++j) {
        const Lab two = lab_of(LINE_PALETTE[j], vision.matrix);
        EXPECT_GE(delta_e(one, two), least)
            << vision.name << " " << hex(LINE_PALETTE[i]) << " " << hex(LINE_PALETTE[j]);
      }
    }
  }
}

}  // namespace
