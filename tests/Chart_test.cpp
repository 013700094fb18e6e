// The standings picture: running totals, and what the GIF holds.
#include "report/Chart.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "report/ConsoleFont.h"
#include "support/GifColours.h"
#include "support/Scratch.h"

namespace {

TEST(Chart, DrawsOneColourPerLeaderAndNoMoreThanTen) {
  ScratchCwd cwd("vextrom-chart");
  std::vector<ChartLine> lines;
  for (int i = 0; i < 12; ++i) {
    lines.push_back({"player " + std::to_string(i), {i, 2 * i, -i}});
  }
  std::string error;
  ASSERT_TRUE(draw_chart("chart.gif", lines, "map_0000", "map_0002", error)) << error;
  int width = 0;
  int height = 0;
  const auto seen = gif_colours("chart.gif", width, height);
  EXPECT_EQ(width, CHART_WIDTH);
  EXPECT_EQ(height, CHART_HEIGHT);
  for (std::size_t i = 0; i < CHART_PLAYERS; ++i) {
    const ChartColour c = chart_colour(i);
    EXPECT_TRUE(seen.count({c.red, c.green, c.blue})) << "leader " << i;
  }
  EXPECT_EQ(seen.size(), CHART_PLAYERS + 3) << "background, axes, labels and ten lines";
}

TEST(Chart, ASeasonOfOneMapOrNoneStillMakesAPicture) {
  ScratchCwd cwd("vextrom-chart");
  std::string error;
  for (const std::vector<ChartLine>& lines :
       {std::vector<ChartLine>{}, std::vector<ChartLine>{{"Bob", {5}}}}) {
    ASSERT_TRUE(draw_chart("chart.gif", lines, "", "", error)) << error;
    int width = 0;
    int height = 0;
    const auto seen = gif_colours("chart.gif", width, height);
    EXPECT_EQ(width, CHART_WIDTH);
    const ChartColour first = chart_colour(0);
    EXPECT_EQ(seen.count({first.red, first.green, first.blue}), lines.size());
  }
}

TEST(Chart, TheGifHoldsEveryPixelAndColourOfTheImage) {
  // Sizes of palette (each code size), pictures of one pixel to many, flat and noisy: noise fills
  // the code table again and again.
  struct Case {
    int colours, width, height;
    bool noisy;
  } cases[] = {{1, 1, 1, false},      {2, 3, 2, true},      {4, 17, 5, true},
               {13, 640, 370, false}, {13, 300, 200, true}, {200, 64, 64, true},
               {256, 400, 300, true}};
  for (const Case& c : cases) {
    const GdImage image(gdImageCreate(c.width, c.height));
    ASSERT_TRUE(image);
    for (int i = 0; i < c.colours; ++i) {
      gdImageColorAllocate(image.get(), i, (i * 7) % 256, 255 - i);
    }
    unsigned seed = 12345;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        seed = seed * 1103515245 + 12345;
        const int pixel =
            c.noisy ? static_cast<int>((seed >> 16) % c.colours) : (x / 50 + y / 40) % c.colours;
        gdImageSetPixel(image.get(), x, y, pixel);
      }
    }
    std::string gif = gif_of(image.get());
    const GdImage read(gdImageCreateFromGifPtr(static_cast<int>(gif.size()), gif.data()));
    ASSERT_TRUE(read) << c.colours << " colours, " << c.width << "x" << c.height;
    ASSERT_EQ(gdImageSX(read.get()), c.width);
    ASSERT_EQ(gdImageSY(read.get()), c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const int want = gdImageGetPixel(image.get(), x, y);
        const int got = gdImageGetPixel(read.get(), x, y);
        if (gdImageRed(read.get(), got) != gdImageRed(image.get(), want) ||
            gdImageGreen(read.get(), got) != gdImageGreen(image.get(), want) ||
            gdImageBlue(read.get(), got) != gdImageBlue(image.get(), want)) {
          ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << c.colours << " colours, " << c.width << "x" << c.height;
  }
}

TEST(Chart, APictureThatCannotBeWrittenSaysWhy) {
  ScratchCwd cwd("vextrom-chart");
  std::string error;
  EXPECT_FALSE(draw_chart("missing/chart.gif", {}, "", "", error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
