// The standings picture: running totals, and what the GIF holds.
#include "report/Chart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>

#include "report/ConsoleFont.h"
#include "support/ConsoleText.h"
#include "support/GifColours.h"
#include "support/Scratch.h"

namespace {

std::vector<ChartMap> maps_numbered(long long first, long long last) {
  std::vector<ChartMap> maps;
  for (long long n = first; n <= last; ++n) maps.push_back({n, ""});
  return maps;
}

GdImage read_gif(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  GdImage image(gdImageCreateFromGif(file));
  std::fclose(file);
  return image;
}

TEST(Chart, DrawsOneColourPerLeaderAndNoMoreThanTen) {
  ScratchCwd cwd("vextrom-chart");
  std::vector<ChartLine> lines;
  for (int i = 0; i < 12; ++i) {
    lines.push_back({"player " + std::to_string(i), {i, 2 * i, -i}});
  }
  std::string error;
  ASSERT_TRUE(draw_chart("chart.gif", lines, maps_numbered(0, 2), error)) << error;
  int width = 0;
  int height = 0;
  const auto seen = gif_colours("chart.gif", width, height);
  EXPECT_EQ(width, CHART_WIDTH);
  EXPECT_EQ(height, CHART_HEIGHT);
  for (std::size_t i = 0; i < CHART_PLAYERS; ++i) {
    const PaletteColour c = chart_colour(i);
    EXPECT_TRUE(seen.count({c.red, c.green, c.blue})) << "leader " << i;
  }
  EXPECT_EQ(seen.size(), CHART_PLAYERS + 4) << "background, grid, axes, labels and ten lines";
}

TEST(Chart, TheLinesTakeThePalettesColoursInOrder) {
  for (std::size_t i = 0; i < LINE_PALETTE.size(); ++i) {
    const PaletteColour c = chart_colour(i);
    EXPECT_EQ(std::tie(c.red, c.green, c.blue),
              std::tie(LINE_PALETTE[i].red, LINE_PALETTE[i].green, LINE_PALETTE[i].blue));
  }
}

TEST(Chart, FragsTicksAreRoundStepsThatHoldTheScale) {
  const struct {
    int low, high;
    std::vector<int> ticks;
  } cases[] = {
      {0, 0, {0, 1}},               // nobody scored: one frag of scale
      {0, 3, {0, 1, 2, 3}},         // 3 / 5 rounds up to 1
      {0, 117, {0, 50, 100, 150}},  // 23.4 rounds up to 50
      {0, 100, {0, 20, 40, 60, 80, 100}},
      {-3, 4, {-4, -2, 0, 2, 4}},   // 7 / 5 rounds up to 2; both ends on a tick
      {-12, 0, {-15, -10, -5, 0}},  // 2.4 rounds up to 5
      {0, 12345, {0, 5000, 10000, 15000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frag_ticks(c.low, c.high), c.ticks) << c.low << " to " << c.high;
  }
}

TEST(Chart, MapTicksFallOnRoundNumbersWithinTheRoomGiven) {
  EXPECT_EQ(map_ticks({}, 5), std::vector<std::size_t>{});
  EXPECT_EQ(map_ticks(maps_numbered(0, 5), 9), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  // 99 numbers over at most 6 labels: a step of 20.
  EXPECT_EQ(map_ticks(maps_numbered(0, 99), 6), (std::vector<std::size_t>{0, 20, 40, 60, 80}));
  // A season begun at map 37: its labels on the round numbers, by their places.
  EXPECT_EQ(map_ticks(maps_numbered(37, 60), 4), (std::vector<std::size_t>{3, 13, 23}));
  // Maps taken out of the season: numbers, not places, decide (0 and 10, at places 0 and 3).
  EXPECT_EQ(map_ticks({{0, ""}, {3, ""}, {4, ""}, {10, ""}}, 3), (std::vector<std::size_t>{0, 3}));
  // No round number among them: the first map is labelled.
  EXPECT_EQ(map_ticks({{7, ""}}, 5), std::vector<std::size_t>{0});
  EXPECT_EQ(map_ticks({{13, ""}, {17, ""}}, 1), std::vector<std::size_t>{0});
}

TEST(Chart, LabelsTheAxesAndNamesEachLineBesideThePlot) {
  ScratchCwd cwd("vextrom-chart");
  // Maps 31 to 36, whose numbers no frags label holds.
  std::vector<ChartMap> maps = maps_numbered(31, 36);
  maps[3].date = "12-25";
  const std::vector<ChartLine> lines = {{"Ann", {10, 40, 70, 190, 300, 380}},
                                        {"Bob", {0, 5, 5, 20, 30, 44}}};
  std::string error;
  ASSERT_TRUE(draw_chart("chart.gif", lines, maps, error)) << error;
  const GdImage picture = read_gif("chart.gif");
  const GdImage font = builtin_font();
  ASSERT_TRUE(picture && font);
  const PaletteColour text{0xdf, 0x9f, 0x8f};
  const auto at = [&](const std::string& shown, PaletteColour colour) {
    return find_text(picture.get(), font.get(), shown, colour, CHART_TEXT_SCALE);
  };
  // Frags 0 to 380 on a scale of 0 to 400 in steps of 100, each step labelled, one above another.
  std::vector<int> label_rows;
  for (const char* value : {"400", "300", "200", "100"}) {
    const auto place = at(value, text);
    ASSERT_TRUE(place) << value;
    label_rows.push_back(place->second);
  }
  for (std::size_t i = 1; i < label_rows.size(); ++i) EXPECT_LT(label_rows[i - 1], label_rows[i]);
  EXPECT_TRUE(at("FRAGS", text));
  // Every map by its number, left to right, on one row; the date under its map's number.
  std::vector<std::pair<int, int>> numbers;
  for (const char* number : {"MAP", "31", "32", "33", "34", "35", "36"}) {
    const auto place = at(number, text);
    ASSERT_TRUE(place) << number;
    numbers.push_back(*place);
  }
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    EXPECT_EQ(numbers[i].second, numbers[0].second);
    EXPECT_LT(numbers[i - 1].first, numbers[i].first);
  }
  const auto date = at("12-25", text);
  ASSERT_TRUE(date);
  EXPECT_GT(date->second, numbers[4].second);
  constexpr int glyph = GLYPH_SIZE * CHART_TEXT_SCALE;
  EXPECT_LE(std::abs((date->first + 5 * glyph / 2) - (numbers[4].first + glyph)), glyph / 2)
      << "centred under map 34";
  EXPECT_TRUE(at("DATE", text));
  // The legend: each name with its total in its line's colour, the leader above, right of the
  // plot's labels.
  const auto ann = at("Ann 380", chart_colour(0));
  const auto bob = at("Bob 44", chart_colour(1));
  ASSERT_TRUE(ann && bob);
  EXPECT_LT(ann->second, bob->second);
  EXPECT_EQ(ann->first, bob->first);
  EXPECT_GT(ann->first, numbers.back().first) << "beside the lines, not under them";
}

TEST(Chart, ALongNameIsCutSoThatTheTotalShows) {
  ScratchCwd cwd("vextrom-chart");
  const std::string name = "AVeryLongPlayerName";
  std::string error;
  ASSERT_TRUE(draw_chart("chart.gif", {{name, {3, 1234}}}, maps_numbered(0, 1), error)) << error;
  const GdImage picture = read_gif("chart.gif");
  const GdImage font = builtin_font();
  ASSERT_TRUE(picture && font);
  // Thirteen glyphs: eight of the name, a space and the four of the total.
  EXPECT_TRUE(
      find_text(picture.get(), font.get(), "AVeryLon 1234", chart_colour(0), CHART_TEXT_SCALE));
}

TEST(Chart, ASeasonOfOneMapOrNoneStillMakesAPicture) {
  ScratchCwd cwd("vextrom-chart");
  std::string error;
  for (const std::vector<ChartLine>& lines :
       {std::vector<ChartLine>{}, std::vector<ChartLine>{{"Bob", {5}}}}) {
    ASSERT_TRUE(draw_chart("chart.gif", lines, maps_numbered(0, lines.size() - 1), error)) << error;
    int width = 0;
    int height = 0;
    const auto seen = gif_colours("chart.gif", width, height);
    EXPECT_EQ(width, CHART_WIDTH);
    const PaletteColour first = chart_colour(0);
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
  EXPECT_FALSE(draw_chart("missing/chart.gif", {}, {}, error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
