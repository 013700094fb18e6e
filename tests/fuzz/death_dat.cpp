// Fuzz target: "death.dat" of arbitrary bytes loaded into the message table, whose patterns then
// meet log lines made from the file's own lines (each "NAME" a player), as the matcher would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "FuzzScratch.h"
#include "run/Globals.h"

namespace {

constexpr std::size_t MAX_TRIED_LINES = 64;

// Sections are numbered 0, 1, 2 ... in file order, and each pattern belongs to one of them.
void check_table() {
  const std::vector<const qtype*> types = stringlist.types();
  std::set<const qtype*> known(types.begin(), types.end());
  int id = static_cast<int>(types.size());
  for (const qtype* type : types) {
    require(type->id == --id, "section ids run down from the newest");
    require(type->kind >= KIND_DEATHS && type->kind <= KIND_TIMER, "a section has a kind");
    require(stringlist.get_method(type->id) == type->name, "an id names its section");
  }
  for (const qstring* pattern : stringlist.patterns()) {
    require(known.count(pattern->type) == 1, "a pattern belongs to a section");
    require(pattern->form >= 0 && pattern->form <= 5, "a pattern has a form");
  }
}

// The line with its placeholders replaced by two players' names, the victim's first.
std::string as_log_line(std::string_view line) {
  std::string out;
  int names = 0;
  for (std::size_t at = 0; at < line.size();) {
    if (line.substr(at).starts_with("NAME")) {
      out += names++ % 2 == 0 ? "Victim" : "Killer";
      at += 4;
    } else {
      out += line[at++];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reset_run();
  const std::string_view text = as_text(data, size);
  put_file("death.dat", text);
  stringlist = QStringList();
  stringlist.init_from("death.dat");
  check_table();

  std::size_t begin = 0;
  for (std::size_t tried = 0; tried < MAX_TRIED_LINES && begin < text.size(); ++tried) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string line = as_log_line(text.substr(begin, end - begin));
    cut_line_end(line);
    line = line.substr(0, std::min(line.find('\0'), MAX_LINE));  // as a log line is read
    if (!line.empty()) stringlist.checkdeath(line);
    begin = end + 1;
  }
  return 0;
}
