// The index page: its head, how many maps an existing one lists, and the lines an update keeps of
// it. The head is exactly ten lines and each map one line after it: an update counts the maps by
// that layout.
#include "report/IndexPage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/TextFile.h"
#include "report/Gif.h"
#include "report/HtmlFile.h"

namespace {

constexpr std::size_t HEAD_LINES = 10;
constexpr std::string_view END_OF_PAGE = "</HTML>";

constexpr std::string_view MAP_LINK = "<A HREF=\"map_";

}  // namespace

std::vector<int> listed_maps;
std::vector<int> dropped_maps;

int listed_map(std::string_view line) {
  if (!line.starts_with(MAP_LINK)) return -1;
  line.remove_prefix(MAP_LINK.size());
  long long number = 0;
  std::size_t digits = 0;
  for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
    number = number * 10 + (line[digits] - '0');
    if (number > INT_MAX / 2) return -1;
  }
  if (digits < 4 || !line.substr(digits).starts_with(".htm\"")) return -1;
  return static_cast<int>(number);
}

std::string read_index_page(TextFile& page, bool whole) {
  std::string text;
  std::string block(1 << 16, '\0');
  std::size_t end = std::string::npos;  // where the first END_OF_PAGE starts, once read
  for (;;) {
    const std::size_t n = std::fread(block.data(), 1, block.size(), page.get());
    if (std::ferror(page.get()) != 0) {
      fatal_io("read file", page.path(), errno != 0 ? errno : EIO);
    }
    if (n == 0) break;
    const std::size_t seen = text.size();
    text.append(block, 0, n);
    if (whole) continue;
    // The end of the page may straddle two blocks, but holds no line feed.
    if (end == std::string::npos) {
      end = text.find(END_OF_PAGE, seen - std::min(seen, END_OF_PAGE.size() - 1));
    }
    if (end != std::string::npos && text.find('\n', std::max(end, seen)) != std::string::npos) {
      break;
    }
  }
  return text;
}

std::vector<std::string_view> kept_index_lines(std::string_view page) {
  std::vector<std::string_view> lines;
  while (!page.empty()) {
    const std::size_t lf = page.find('\n');
    std::string_view line = page.substr(0, lf);
    page = lf == std::string_view::npos ? std::string_view() : page.substr(lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line.find(END_OF_PAGE) != std::string_view::npos) break;
    lines.push_back(line);
  }
  return lines;
}

void find_num_stats() {
  TextFile page;
  if (!page.open(dir_path.get_html_path() + "index.htm", "r")) {
    const std::string cause = cause_line(errno);
    console("Hmm, couldn't open index.html??\n" + cause, Say::warning);
    return;
  }
  // The maps are counted from the lines the update will keep, or the next map page would take the
  // number of one that is listed. A page that ends within its head keeps no map. A page that is
  // there but cannot be read (a folder of that name) would be written over: it ends the run.
  const std::string text = read_index_page(page, false);
  const std::vector<std::string_view> kept = kept_index_lines(text);
  if (kept.size() <= HEAD_LINES) return;
  // A new map is numbered after the largest number listed as well: an index with a line taken
  // out would otherwise hand out the number of a map it still lists.
  int after_largest = 0;
  for (std::size_t i = HEAD_LINES; i < kept.size(); ++i) {
    if (const int number = listed_map(kept[i]); number >= 0) {
      listed_maps.push_back(number);
      after_largest = std::max(after_largest, number + 1);
    }
  }
  num_stats += std::max(static_cast<int>(kept.size() - HEAD_LINES), after_largest);
}

void index_header() {
  const std::string rel = dir_path.get_gif_path("rel");
  mainhtml->print_title("Quake Deathmatch Stats");
  mainhtml->print_body();
  mainhtml->center(1);
  mainhtml->image(rel + name_to_gif("QUAKE DEATHMATCH STATS"), 20);
  mainhtml->br(3);
  mainhtml->image(rel + name_to_gif("CLICK ON THE MAP NAME TO VIEW THE STATS"), 10);
  mainhtml->br(4);
}
