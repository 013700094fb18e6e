// The map statistics page and its line on the index page.
#pragma once

#include <string>

#include "model/Player.h"

// The left end, middle and right end of the console font's horizontal bar.
extern const std::string leftbar;
extern const std::string rightbar;

// The efficiency column: the share of frags in frags, deaths and accidents, in whole percent,
// computed in extended precision and truncated (53 of 100 gives 52); "100.00" or "0.00" without
// deaths and accidents.
std::string efficiency(int frags, int deaths, int accidents);

// The map page of the current map, with its player pages (-p not given) and its line on the index
// page; nothing for a map of fewer players than -n asks, or of none.
void do_main_stats(PlayerList& players);
