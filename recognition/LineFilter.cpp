// The line filter and map boundaries.
#include "recognition/LineFilter.h"

#include "run/Globals.h"

const std::string startmap1 = "\x1d" + std::string(35, '\x1e') + "\x1f";
const std::string startmap2 = [] {
  std::string s = "[1d]";
  for (int i = 0; i < 35; ++i) s += "[1e]";
  return s + "[1f]";
}();

// PLACEHOLDER until the line filter is built: every line is unmatched.
int checkline(std::string_view line) {
  comm.write(line);
  comm.write("\n");
  return 0;
}

// PLACEHOLDER until map boundaries are built.
void find_map() {
  if (!ONEMAP) map = std::string(1, MAP_PLACEHOLDER);
}
