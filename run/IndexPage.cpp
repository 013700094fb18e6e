// The index page: its head, and how many maps an existing one lists. The head is exactly ten lines
// and each map one line after it: an update counts the maps by that layout.
#include "run/IndexPage.h"

#include "report/Gif.h"
#include "run/Globals.h"

namespace {
constexpr int HEAD_LINES = 10;
}

void find_num_stats() {
  TextFile page;
  if (!page.open(dir_path.get_html_path() + "index.htm", "r")) {
    console("Hmm, couldn't open index.html??\n");
    return;
  }
  std::string line;
  for (int i = 0; i < HEAD_LINES; ++i) page.read_line(line);
  while (page.read_line(line) && line.find("</HTML>") == std::string::npos) ++num_stats;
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
