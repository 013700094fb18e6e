// Prints the fixed texts that recognising a log line looks for, one a line, for `grep -F -f`:
// every non-empty fixed text of the message patterns of a definition file, then the line
// filter's noise texts and map markers, each once.
//
//   grep_patterns [DEATH_DAT]    (default death.dat)
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "recognition/LineFilter.h"
#include "run/Globals.h"

int main(int argc, char** argv) {
  stringlist.init_from(argc > 1 ? argv[1] : "death.dat");
  std::set<std::string, std::less<>> seen;
  const auto print = [&seen](std::string_view text) {
    // The empty text would be found in every line; a line feed would split a pattern in two.
    if (text.empty() || text.find('\n') != std::string_view::npos) return;
    if (!seen.emplace(text).second) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  };
  const MultiMatch& patterns = stringlist.pattern_texts();
  for (int t = 0; t < patterns.size(); ++t) print(patterns.text(t));
  for (const std::string_view text : line_filter_texts()) print(text);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
