// The standings page's picture: the leading players' cumulative frags map by map over the season,
// one coloured line each, on axes with labelled ticks (frags; maps by number and, where the season
// knows it, by date), with a legend of their names (in the console font) and totals beside the
// lines. Drawn with libgd as a GIF; knows nothing of the database.
#pragma once

#include <gd.h>

#include <cstddef>
#include <string>
#include <vector>

#include "report/Palette.h"

inline constexpr std::size_t CHART_PLAYERS = 10;
// The picture is drawn for a desktop's page at its own size, and stays readable when a phone's
// page scales it down to its width (390 CSS pixels less the margins, about 0.58 of it): its texts
// are the console font at CHART_TEXT_SCALE times its size, 16 pixels high, about 9 on a phone.
inline constexpr int CHART_WIDTH = 640;
inline constexpr int CHART_HEIGHT = 400;
inline constexpr int CHART_TEXT_SCALE = 2;
// The legend's room for a leader's name and total, in glyphs: a longer name is cut.
inline constexpr std::size_t CHART_LEGEND_GLYPHS = 13;

// One leader's line.
struct ChartLine {
  std::string name;         // raw bytes, drawn in the console font
  std::vector<int> totals;  // cumulative frags after each map of the season, in page order
};

// One map of the season, in page order, as the horizontal axis labels it.
struct ChartMap {
  long long number = 0;  // of its page
  std::string date;      // drawn under the number where not empty (plain ASCII, short)
};

// The colour of the line and legend entry of the i-th leader: LINE_PALETTE's.
PaletteColour chart_colour(std::size_t i);

// The values the frags axis labels, from low to high: round steps (1, 2 or 5 times a power of
// ten), about five of them, the first at or below low and the last at or above high; 0 among
// them whenever low <= 0 <= high. The scale runs from the first to the last.
std::vector<int> frag_ticks(int low, int high);

// The places (indexes into maps) whose numbers the maps axis labels: the maps whose numbers are
// multiples of a round step (1, 2 or 5 times a power of ten) chosen so that at most most_labels
// fall over the season's span of numbers; the first map alone when none is. most_labels at least
// 1.
std::vector<std::size_t> map_ticks(const std::vector<ChartMap>& maps, std::size_t most_labels);

// Draws the lines (at most CHART_PLAYERS are shown) over the season's maps into a GIF at path,
// made anew and synced (a file beside its place: open_for_writing of run/Misc.h). False, with
// error set, when it cannot be written.
bool draw_chart(const std::string& path, const std::vector<ChartLine>& lines,
                const std::vector<ChartMap>& maps, std::string& error);

// The GIF file of a palette image of at most 256 colours, its palette as gd holds it.
std::string gif_of(gdImagePtr image);
