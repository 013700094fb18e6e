// The map statistics page and its line on the index page.
#pragma once

#include <functional>
#include <string>

#include "model/Player.h"

// The left end, middle and right end of the console font's horizontal bar.
extern const std::string leftbar;
extern const std::string rightbar;

// The efficiency column: the share of frags in frags, deaths and accidents, in whole percent,
// computed in extended precision and truncated (53 of 100 gives 52); "100.00" or "0.00" without
// deaths and accidents.
std::string efficiency(int frags, int deaths, int accidents);

// Writes the current map's page as map page number num_stats, with its player pages (-p not
// given); with index_line, also its line on the index page. In team play, settle_teams is called
// once the page's headings are written, before its tables: it puts the players into teams and
// gives the teams their totals. Returns the page's file name. The run decides whether a map gets
// a page, numbers it and records it.
std::string write_map_page(PlayerList& players, bool index_line,
                           const std::function<void()>& settle_teams);
