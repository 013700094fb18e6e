// Fuzz target: an "index.htm" of arbitrary bytes counted by an update and continued by it. The
// count is what the next map page is numbered from (after the lines kept, and after the largest
// number listed), so each later update must find the maps that the continued page kept, and the
// maps it adds, numbered from that count on as a run numbers them, and no others.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "report/HtmlFile.h"
#include "report/IndexPage.h"
#include "run/Globals.h"

namespace {

int count_maps() {
  num_stats = 0;
  find_num_stats();
  return num_stats;
}

// An update run that adds the given number of map lines to the index page, numbered from first.
void update(int first, int maps) {
  HtmlFile page(dir_path.get_html_path(), "index.htm");
  for (int i = 0; i < maps; ++i) {
    page.print("<A HREF=\"map_" + pad4(first + i) +
               ".htm\"><IMG SRC=\"x.gif\" BORDER=0></A><BR><BR>\n");
  }
  page.print("</BODY></HTML>\n");
  page.close();
  page.put_in_place();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string index = dir_path.get_html_path() + "index.htm";
  put_file(index, as_text(data, size));
  const int listed = count_maps();
  if (listed == 0) return 0;  // a fresh page would be begun over it

  update(listed, 0);
  require(file_text(dir_path.get_html_path() + "index.bak") == as_text(data, size),
          "the old page is the backup");
  require(count_maps() == listed, "an update without maps keeps the count");
  update(listed, 2);
  require(count_maps() == listed + 2, "an update counts on from the maps it added");
  return 0;
}
