// Tests of the built-in console font: its layout, its two colours, and the glyphs the pages rely
// on.
#include "report/ConsoleFont.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The lit pixels of the glyph for byte value c, row by row, and their colours.
struct Glyph {
  std::vector<bool> lit;
  std::set<int> colours;  // 0xRRGGBB
  bool empty() const { return colours.empty(); }
};

Glyph glyph(gdImagePtr font, int c) {
  Glyph g;
  for (int y = 0; y < GLYPH_SIZE; ++y) {
    for (int x = 0; x < GLYPH_SIZE; ++x) {
      // The sheet has 16 glyphs to a row. Byte 130 is in column 2 of row 8, so with glyphs of 8
      // pixels its corner is at 16, 64.
      const int index = gdImageGetPixel(font, GLYPH_SIZE * (c % 16) + x, GLYPH_SIZE * (c / 16) + y);
      const int rgb =
          gdImageRed(font, index) << 16 | gdImageGreen(font, index) << 8 | gdImageBlue(font, index);
      // Unlit pixels are stored too, which keeps the index y * GLYPH_SIZE + x right in lit().
      g.lit.push_back(rgb != 0);
      if (rgb != 0) g.colours.insert(rgb);
    }
  }
  return g;
}

bool lit(const Glyph& g, int x, int y) { return g.lit[y * GLYPH_SIZE + x]; }

class ConsoleFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font = builtin_font();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use font without
    // checking it.
    ASSERT_TRUE(font);
  }
  Glyph at(int c) const { return glyph(font.get(), c); }
  GdImage font;
};

TEST_F(ConsoleFontTest, IsLaidOutLikeConcharsOnBlack) {
  EXPECT_EQ(gdImageSX(font.get()), 128);
  EXPECT_EQ(gdImageSY(font.get()), 128);
  EXPECT_FALSE(gdImageTrueColor(font.get()));
  EXPECT_EQ(gdImageGetTransparent(font.get()), -1);  // copied glyphs keep their black
  EXPECT_EQ(gdImageColorExact(font.get(), 0, 0, 0), 0);
  EXPECT_EQ(gdImageGetPixel(font.get(), 0, 0), 0);
}

TEST_F(ConsoleFontTest, UpperHalfRepeatsTheLowerInASecondColour) {
  std::set<int> lower;
  std::set<int> upper;
  for (int c = 0; c < 256; ++c) {
    const Glyph g = at(c);
    (c < 128 ? lower : upper).insert(g.colours.begin(), g.colours.end());
    // The row from 128 to 143 is left out because it is no copy of the first: its bar pieces match
    // 29 to 31, not 0 to 2.
    if (c >= 144) {
      EXPECT_EQ(g.lit, at(c - 128).lit) << c;
    }
  }
  // Blank glyphs add no colour, so each half must use exactly one besides black.
  EXPECT_EQ(lower.size(), 1u);
  EXPECT_EQ(upper.size(), 1u);
  EXPECT_NE(lower, upper);
}

TEST_F(ConsoleFontTest, EveryByteHasAGlyphAndPrintableOnesDiffer) {
  const std::set<int> blank = {10, 11, 12, 13, 32, 138, 140, 160};
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(at(c).empty(), blank.count(c) == 1) << c;
  }
  // insert reports false for a shape already present, which names the later of two equal glyphs.
  std::set<std::vector<bool>> shapes;
  for (int c = 33; c < 127; ++c) {
    EXPECT_TRUE(shapes.insert(at(c).lit).second) << c;
  }
}

TEST_F(ConsoleFontTest, ControlRangeHoldsBracketsDigitsAndTheBar) {
  EXPECT_EQ(at(16).lit, at('[').lit);
  EXPECT_EQ(at(17).lit, at(']').lit);
  for (int d = 0; d < 10; ++d) {
    EXPECT_EQ(at(18 + d).lit, at('0' + d).lit) << d;
  }
  for (int piece = 0; piece < 3; ++piece) {
    EXPECT_EQ(at(128 + piece).lit, at(29 + piece).lit);
  }

  // The pages draw bars from 128, 129 … 129, 130: the pieces join without gaps.
  const Glyph left = at(128);
  const Glyph middle = at(129);
  const Glyph right = at(130);
  int bar_rows = 0;
  for (int y = 0; y < GLYPH_SIZE; ++y) {
    // The middle piece's left edge decides which rows belong to the bar; other rows are not
    // checked.
    if (!lit(middle, 0, y)) continue;
    ++bar_rows;
    for (int x = 0; x < GLYPH_SIZE; ++x) {
      EXPECT_TRUE(lit(middle, x, y)) << x << "," << y;
    }
    EXPECT_TRUE(lit(left, GLYPH_SIZE - 1, y)) << y;
    EXPECT_TRUE(lit(right, 0, y)) << y;
    // The end pieces stop short of their outer edges, so the bar is closed at both ends.
    EXPECT_FALSE(lit(left, 0, y)) << y;
    EXPECT_FALSE(lit(right, GLYPH_SIZE - 1, y)) << y;
  }
  // Without this a blank middle piece would skip every row and pass.
  EXPECT_GT(bar_rows, 0);
}

}  // namespace
