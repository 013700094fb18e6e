// The map statistics page and its line on the index page.
#pragma once

#include <string>

// The left end, middle and right end of the console font's horizontal bar.
extern const std::string leftbar;
extern const std::string rightbar;
