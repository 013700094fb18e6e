// The standings page's picture: the leading players' cumulative frags map by map over the season,
// one coloured line each, with a legend of their names (in the console font) and totals. Drawn
// with libgd as a GIF; knows nothing of the database.
#pragma once

#include <gd.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::size_t CHART_PLAYERS = 10;
inline constexpr int CHART_WIDTH = 640;
inline constexpr int CHART_HEIGHT = 370;

// One leader's line.
struct ChartLine {
  std::string name;         // raw bytes, drawn in the console font
  std::vector<int> totals;  // cumulative frags after each map of the season, in page order
};

struct ChartColour {
  int red;
  int green;
  int blue;
};
// The colour of the line and legend entry of the i-th leader.
ChartColour chart_colour(std::size_t i);

// Draws the lines (at most CHART_PLAYERS are shown) into a GIF at path, made anew and synced (a
// file beside its place: open_for_writing of run/Misc.h); first and last label the season's first
// and last map under the axis. False, with error set, when it cannot be written.
bool draw_chart(const std::string& path, const std::vector<ChartLine>& lines,
                const std::string& first, const std::string& last, std::string& error);

// The picture of draw_chart as the bytes of its GIF file; none when there is no memory for it.
std::optional<std::string> chart_gif(const std::vector<ChartLine>& lines, const std::string& first,
                                     const std::string& last);

// The GIF file of a palette image of at most 256 colours, its palette as gd holds it.
std::string gif_of(gdImagePtr image);
