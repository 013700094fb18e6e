// Fuzz target: a season database of arbitrary bytes, read as a run reads it: opened (a file that
// is no season database, or a damaged one, is refused with a reason), then the HTML folder it
// belongs to, the log's cursor, the maps, the players' lines and names, and the standings page
// made from them. The standings link only to the program's own page names and hold no markup
// from the file. Nothing is committed: each input is a fresh file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <string_view>

#include "FuzzScratch.h"
#include "report/Standings.h"
#include "run/Globals.h"
#include "season/Database.h"

namespace {

constexpr const char* DATABASE = "season.db";

// Whether every link of page goes to index.htm or to a page name of the program's own form.
bool links_only_to_own_pages(const std::string& page) {
  static const std::regex LINK("<A HREF=\"([^\"]*)\">");
  for (std::sregex_iterator it(page.begin(), page.end(), LINK), end; it != end; ++it) {
    const std::string target = (*it)[1];
    if (target != "index.htm" && !own_page_name(target)) return false;
  }
  return true;
}

void read_season() {
  Database db(DATABASE);
  db.site();
  db.cursor("/var/games/qconsole.log");
  const std::vector<SeasonMap> maps = db.maps();
  for (std::size_t i = 1; i < maps.size(); ++i) {
    require(maps[i - 1].number < maps[i].number, "the maps come in page order, each once");
  }
  db.results();
  db.player_names();
  standings_page(db, "standings.htm", dir_path.get_gif_path("full") + "standings.gif");
  const std::string page = file_text(dir_path.get_html_path() + "standings.htm");
  require(page.ends_with("</A></CENTER></BODY></HTML>\n"), "the standings page is whole");
  require(links_only_to_own_pages(page), "the standings link only to the program's own pages");
  require(page.find("<SCRIPT") == std::string::npos && page.find("<script") == std::string::npos,
          "the standings hold no markup from the file");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch(argc, argv);
  flags |= ALLTEXT;  // names as text: the file's own bytes go into the page
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::remove((std::string(DATABASE) + "-journal").c_str());
  put_file(DATABASE, as_text(data, size));
  reset_run();
  try {
    read_season();
  } catch (const DatabaseError& e) {
    require(!e.problem.empty(), "a refusal says what is wrong");
  }
  return 0;
}
