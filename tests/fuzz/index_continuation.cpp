// Fuzz target: an "index.htm" of arbitrary bytes continued by an update. The old page stays whole
// until the new one is put in place, then becomes "index.bak" byte for byte; the new page holds the
// old page's lines before the first one holding the end of the page, each whole, then what the
// update wrote. An update given up before it is put in place changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzScratch.h"
#include "report/HtmlFile.h"
#include "run/Globals.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view ADDED = "<A HREF=\"map_0001.htm\">new</A><BR><BR>\n</BODY></HTML>\n";

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether kept is what continuing old keeps: its lines, each ended by a line feed, are the first
// lines of old (a carriage return before a line feed dropped), none of them holding "</HTML>", and
// the line of old after them holds it, or there is none.
bool keeps_the_lines_before_the_end(std::string_view old, std::string_view kept) {
  while (!kept.empty()) {
    const std::size_t kept_end = kept.find('\n');
    if (kept_end == std::string_view::npos) return false;
    const std::string_view line = kept.substr(0, kept_end);
    if (line.find("</HTML>") != std::string_view::npos) return false;
    const std::size_t old_end = old.find('\n');
    std::string_view old_line = old.substr(0, old_end);
    if (old_end != std::string_view::npos && old_line.ends_with('\r')) old_line.remove_suffix(1);
    if (old_line != line) return false;
    kept.remove_prefix(kept_end + 1);
    old.remove_prefix(old_end == std::string_view::npos ? old.size() : old_end + 1);
  }
  return old.empty() || old.substr(0, old.find('\n')).find("</HTML>") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = dir_path.get_html_path();
  const std::string index = dir + "index.htm";
  const std::string backup = dir + "index.bak";
  const std::string_view old_page = as_text(data, size);
  fs::remove_all(dir);
  fs::create_directories(dir);
  put_file(index, old_page);
  put_file(backup, "an older page\n");
  num_stats = 1;  // an update: whatever the page, it is continued

  {
    HtmlFile given_up(dir, "index.htm");
    given_up.print(ADDED);
    given_up.close();
  }
  require(file_text(index) == old_page && file_text(backup) == "an older page\n",
          "an update given up changes nothing");
  require(files_in(dir) == std::vector<std::string>{"index.bak", "index.htm"},
          "an update given up leaves no file behind");

  HtmlFile page(dir, "index.htm");
  page.print(ADDED);
  page.close();
  require(file_text(index) == old_page, "the old page stays until the new one is in place");
  page.put_in_place();
  require(file_text(backup) == old_page, "the old page is the backup");
  const std::string written = file_text(index);
  require(written.ends_with(ADDED), "the new page ends with what the update wrote");
  const std::string_view kept = std::string_view(written).substr(0, written.size() - ADDED.size());
  require(keeps_the_lines_before_the_end(old_page, kept),
          "the new page keeps the old page's lines before its end");
  require(files_in(dir) == std::vector<std::string>{"index.bak", "index.htm"},
          "an update leaves only the page and its backup");
  return 0;
}
