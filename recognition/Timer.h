// The match timer: timer lines reset the counts at a match start and end the map at its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// 1 when the match is over, 0 otherwise.
int timer(std::string_view line, std::string_view name, const std::optional<std::string>& start,
          const std::optional<std::string>& middle);

// 1 once a line of the match timer has been seen; defined in run/Globals.cpp.
extern int Timer_ON;
