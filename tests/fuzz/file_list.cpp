// Fuzz target: "files.dat" of arbitrary bytes loaded into the image registry, saved, and loaded
// again: the saved registry must be the one that was loaded. Loading puts each entry in front of
// those read before it, so every save lists the entries in the reverse order of the load.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzScratch.h"
#include "report/FileList.h"
#include "run/Globals.h"

namespace {

using Entry = std::pair<std::string, std::string>;

// The entries of a saved registry, in file order.
std::vector<Entry> entries_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    require(end != std::string_view::npos, "a saved registry ends each line");
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  require(lines.size() % 2 == 0, "a saved registry holds whole entries");
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < lines.size(); i += 2) entries.emplace_back(lines[i], lines[i + 1]);
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = dir_path.get_gif_path("full");
  const std::string data_file = dir + "files.dat";
  put_file(data_file, as_text(data, size));

  FileList loaded(dir);
  loaded.update();
  const std::string saved = file_text(data_file);

  // Newest entry first: the first entry of a name is the one looked up.
  const std::vector<Entry> entries = entries_of(saved);
  require(static_cast<int>(entries.size()) == loaded.get_num_files(), "every entry is saved");
  std::map<std::string, std::string> newest;
  for (const auto& [name, file] : entries) newest.try_emplace(name, file);
  for (const auto& [name, file] : newest) {
    const std::string* found = loaded.get_file(name);
    require(found != nullptr && *found == file, "a saved name finds its newest file");
  }

  FileList reloaded(dir);
  require(reloaded.get_num_files() == loaded.get_num_files(), "reloading keeps every entry");
  reloaded.update();
  const std::vector<Entry> again = entries_of(file_text(data_file));
  require(std::equal(again.begin(), again.end(), entries.rbegin(), entries.rend()),
          "a saved registry is saved again with the same entries");

  // A new entry goes in front of all of them, under the next number.
  const std::string& added = reloaded.add_file("new name", "new.gif");
  require(added == "new.gif" && *reloaded.get_file("new name") == "new.gif", "an entry is added");
  require(reloaded.get_num_files() == loaded.get_num_files() + 1, "an entry is counted");
  return 0;
}
