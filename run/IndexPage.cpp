// The index page: its head, and how many maps an existing one lists. The head is exactly ten lines
// and each map one line after it: an update counts the maps by that layout.
#include "run/IndexPage.h"

#include "report/Gif.h"
#include "run/Globals.h"

namespace {
constexpr int HEAD_LINES = 10;
constexpr std::string_view END_OF_PAGE = "</HTML>";
}  // namespace

void find_num_stats() {
  TextFile page;
  if (!page.open(dir_path.get_html_path() + "index.htm", "r")) {
    console("Hmm, couldn't open index.html??\n");
    return;
  }
  // The maps are counted as the update will keep them (HtmlFile copies the lines before the first
  // one holding the end of the page, whole), or the next map page would take the number of one
  // that is listed. A page that ends within its head keeps no map.
  std::string line;
  int head = 0;
  while (head < HEAD_LINES && page.read_whole_line(line) &&
         line.find(END_OF_PAGE) == std::string::npos) {
    ++head;
  }
  while (head == HEAD_LINES && page.read_whole_line(line) &&
         line.find(END_OF_PAGE) == std::string::npos) {
    ++num_stats;
  }
  // A page that is there but cannot be read (a folder of that name) would be written over.
  if (page.read_error() != 0) fatal_io("read file", page.path(), page.read_error());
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
