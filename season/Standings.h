// The standings page "standings.htm": one row per player over the whole season, with the picture
// of the leaders' cumulative frags above the table. Reads the season database; writes through
// HtmlFile and the name images, like the other pages.
#pragma once

#include <string>
#include <string_view>

class Database;

inline constexpr std::string_view STANDINGS_PAGE = "standings.htm";
inline constexpr std::string_view STANDINGS_CHART = "standings.gif";

// Writes the page under the name page_file in the HTML folder and its picture as chart_file in
// the image folder (full form); the page refers to the picture by its own name, STANDINGS_CHART.
void standings_page(Database& db, const std::string& page_file, const std::string& chart_file);
