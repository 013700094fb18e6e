// Fuzz target: a season database of arbitrary bytes, read as a run reads it: opened (a file that
// is no season database, or a damaged one, is refused with a reason), then the HTML folder it
// belongs to, the steps an earlier run left pending (committed once taken, as a run does), the
// maps the index does not list taken away (here the last one, as after a run stopped before its
// index), the log's cursor and the window it gives over a log, the maps, the players' lines and
// names, the persons rated from them, and the standings and career pages made from those. The
// pages link only to the program's own page names and hold no markup from the file. Each input
// is a fresh file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzScratch.h"
#include "report/CareerPage.h"
#include "report/Standings.h"
#include "run/Globals.h"
#include "season/LogCursor.h"
#include "season/People.h"
#include "season/SqliteDatabase.h"

namespace {

constexpr const char* DATABASE = "season.db";
constexpr const char* LOG = "game.log";
// The log the cursor is tried on: a few lines, so that a cursor may fall inside it or past it.
constexpr std::string_view LOG_TEXT =
    "Alice was gibbed by Bob's rocket\nBob was gibbed by Alice's rocket\nAlice rides Bob's "
    "rocket\n";

// Whether every link of page goes to index.htm, the standings, a map page name of the program's
// own form, or a page name as the database may give one (a career page, a player page): small
// letters, digits, "_" and ".", ending in ".htm", no "..".
bool links_only_to_own_pages(const std::string& page) {
  static const std::regex LINK("<A HREF=\"([^\"]*)\">", std::regex::icase);
  static const std::regex PAGE("[0-9a-z_.]+\\.htm");
  for (std::sregex_iterator it(page.begin(), page.end(), LINK), end; it != end; ++it) {
    const std::string target = (*it)[1];
    if (own_page_name(target)) continue;
    if (!std::regex_match(target, PAGE) || target.find("..") != std::string::npos) return false;
  }
  return true;
}

// The names a run knows its log by: as given, and in full.
const std::vector<std::string> LOG_NAMES{"qconsole.log", "/var/games/qconsole.log"};

// The window that the cursor gives over the log.
void try_cursor(const std::optional<Cursor>& cursor) {
  LogFile log;
  require(log.open(LOG), "the log opens");
  const std::optional<LogWindow> window = log.window(cursor);
  require(window.has_value(), "any cursor gives a window over a log that stays as it is");
  require(0 <= window->begin && window->begin <= window->end &&
              window->end == static_cast<long long>(LOG_TEXT.size()),
          "the window lies within the log, up to its last line end");
}

void read_season() {
  SqliteDatabase db(DATABASE);
  db.site();
  if (!db.take_pending().empty()) db.checkpoint();
  // The cursor as the file holds it, then as a run reads it, once the maps the index does not
  // list are gone.
  try_cursor(db.cursor(LOG_NAMES));
  std::vector<int> listed;
  for (const SeasonMap& map : db.maps()) listed.push_back(static_cast<int>(map.number));
  if (!listed.empty()) listed.pop_back();
  db.remove_unlisted(listed);
  try_cursor(db.cursor(LOG_NAMES));
  const std::vector<SeasonMap> maps = db.maps();
  for (std::size_t i = 1; i < maps.size(); ++i) {
    require(maps[i - 1].number < maps[i].number, "the maps come in page order, each once");
  }
  db.results();
  db.player_names();
  bool changed = false;
  const PeopleSeason people = read_people(db, {}, changed);
  standings_page(people, "standings.htm", dir_path.get_gif_path("full") + "standings.gif");
  const std::string page = file_text(dir_path.get_html_path() + "standings.htm");
  require(page.ends_with("</A></BODY></HTML>\n"), "the standings page is whole");
  require(links_only_to_own_pages(page), "the standings link only to the program's own pages");
  require(page.find("<SCRIPT") == std::string::npos && page.find("<script") == std::string::npos,
          "the standings hold no markup from the file");
  // The career pages, each under its temporary name.
  const CareerFiles careers = career_pages(people, db.kills(), db.method_names());
  for (const auto& [temporary, final_name] : careers.renames) {
    if (!final_name.ends_with(".htm")) continue;
    const std::string career = file_text(temporary);
    require(career.ends_with("</body>\n</html>\n"), "a career page is whole");
    require(links_only_to_own_pages(career), "a career page links only to the program's pages");
    require(
        career.find("<SCRIPT") == std::string::npos && career.find("<script") == std::string::npos,
        "a career page holds no markup from the file");
    std::remove(temporary.c_str());
  }
  for (const auto& [temporary, final_name] : careers.renames) std::remove(temporary.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch(argc, argv);
  flags |= ALLTEXT;  // names as text: the file's own bytes go into the page
  put_file(LOG, LOG_TEXT);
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
