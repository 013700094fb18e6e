// The standings picture: running totals, and what the GIF holds.
#include "season/Chart.h"

#include <gd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <tuple>

#include "support/Scratch.h"

namespace {

// The colours used anywhere in a GIF, as red, green, blue.
std::set<std::tuple<int, int, int>> colours_in(const std::string& path, int& width, int& height) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return {};
  gdImagePtr image = gdImageCreateFromGif(in);
  std::fclose(in);
  if (image == nullptr) return {};
  width = gdImageSX(image);
  height = gdImageSY(image);
  std::set<std::tuple<int, int, int>> seen;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int c = gdImageGetPixel(image, x, y);
      seen.emplace(gdImageRed(image, c), gdImageGreen(image, c), gdImageBlue(image, c));
    }
  }
  gdImageDestroy(image);
  return seen;
}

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
  const auto seen = colours_in("chart.gif", width, height);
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
    const auto seen = colours_in("chart.gif", width, height);
    EXPECT_EQ(width, CHART_WIDTH);
    const ChartColour first = chart_colour(0);
    EXPECT_EQ(seen.count({first.red, first.green, first.blue}), lines.size());
  }
}

TEST(Chart, APictureThatCannotBeWrittenSaysWhy) {
  ScratchCwd cwd("vextrom-chart");
  std::string error;
  EXPECT_FALSE(draw_chart("missing/chart.gif", {}, "", "", error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
