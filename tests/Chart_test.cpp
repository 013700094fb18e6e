// The standings picture: running totals, and what the GIF holds.
#include "season/Chart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <tuple>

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

TEST(Chart, APictureThatCannotBeWrittenSaysWhy) {
  ScratchCwd cwd("vextrom-chart");
  std::string error;
  EXPECT_FALSE(draw_chart("missing/chart.gif", {}, "", "", error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
