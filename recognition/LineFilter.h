// The line filter and map boundaries: drops noise, ends maps, finds map names, and hands every
// other line to the matcher. Keeps the scan of its fixed texts, made at its first use; the
// current line and map name it works on are declared below.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The level separator as raw bytes, and in its escaped form.
extern const std::string startmap1;
extern const std::string startmap2;
// The separator as today's clients write it into a readable log: 37 underscores, a whole line.
extern const std::string startmap_readable;
inline constexpr std::string_view numbers = "0123456789";

// 1 when the current map has ended; 0 when the line has been dealt with.
int checkline(std::string_view line);

// From the line in buf on, reads ahead to the next map start and sets map. Each call begins a map
// (or merged stretch), so it also begins the search for that map's date.
void find_map();
// Whether the last find_map read past a line that fits a message: play that no map page shows.
bool find_map_passed_play();

// The date of the current map or merged stretch: the text after "matchdate: " of the first line
// that begins so, from the line that closed the map before (or from the log's first line) on;
// none when no such line came yet.
const std::optional<std::string>& match_date();

// The fixed texts the filter looks for in every line: the noise texts, then the map markers.
std::vector<std::string_view> line_filter_texts();

// The current map's name and the current log line, defined in run/Globals.cpp.
extern std::string map;
extern std::string buf;

// The map's name while no map name has been found.
inline constexpr char MAP_PLACEHOLDER = '\xff';
