// The run: start-up, the walk over the log map by map, and the end of the log. Drives every other
// subsystem.
#include "run/main.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "recognition/LineFilter.h"
#include "report/Gif.h"
#include "report/IndexPage.h"
#include "report/MapPage.h"
#include "run/CmdLine.h"
#include "run/Globals.h"
#include "run/LongOptions.h"
#include "season/Database.h"
#include "season/Suggest.h"

namespace {

constexpr std::string_view SEGV_MESSAGE =
    "You'll have to make the directories... sorry, DOS Sucks :)\n";
constexpr std::string_view COMM_MESSAGE = "Couldn't open or create file comm.txt.\n";
constexpr std::string_view NO_LEVEL_HINT =
    "No level start was found in the log, so no map page was made; with -m the whole log is "
    "read as one map.\n";

// The first display comes 76 lines after the mark, then every 76 lines.
constexpr int PROGRESS_STEP = 75;

void show_progress() {
  const long double share = static_cast<long double>(CurLine) / NumLines * 100.0L;
  const std::string percent = itos(static_cast<int>(share));
  // Made in one buffer kept for the run: the display comes every 76 lines.
  static std::string display;
  display.assign(79, ' ');
  display += "\rCompleted ";
  display += percent;
  display += '\r';
  console(display);
  if (flags & DEBUG) trace("Completed " + percent + "\n");
}

// Creates "comm.txt", empty, at the start.
void open_comm() {
  if (!comm.reopen_empty("comm.txt")) {
    const std::string cause = cause_line(errno);
    fatal(std::string(COMM_MESSAGE) + cause);
  }
}

// Empties "comm.txt" for the next map. The emptying waits until the new map's lines reach the
// file (a block of them, or the end of the run): a log of thousands of maps would otherwise empty
// and write it for every one of them, to keep only the last.
void restart_comm() { comm.reopen_empty_later("comm.txt", COMM_MESSAGE); }

// A log that stops being readable would end the run as if it had ended there.
void check_log(const std::string& logname) {
  season.check_log(logname);
  if (qlog.read_error() != 0) fatal_io("read file", logname, qlog.read_error());
}

// The log is read twice, first to count its lines: a device, a pipe or a folder would hang the run
// or end it half read. Looked at before anything is made or opened (opening a pipe waits for a
// writer); a name that does not exist is left to the opening to report.
void check_log_is_a_file(const std::string& logname) {
  if (struct stat st; stat(logname.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    fatal("The log " + logname +
          " is not a regular file: it is read twice, so write it to a file first (zcat old.log.gz "
          "> old.log) and give that file.\n");
  }
}

// In team play, before the map page's tables: the players without a team are asked for theirs,
// and each team is given the counts of its players whom the page lists.
void settle_teams() {
  playerlist.get_teams();
  console("\n");
  for (const pllist& p : playerlist.records()) {
    if (PlayerList::has_page(p)) teamlist.update(p.team, p.frags, p.deaths, p.accidents);
  }
}

// Whether the map that has just ended gets a page: it has players, at least as many as -u asks.
// Tells the console that its tables are being done (not with -j only, which writes no map page).
bool map_has_page() {
  if (JAVA == 2) return false;
  const int players = playerlist.cur_num();
  console(std::string(80, ' ') + "\r");
  console("Doing tables for map " + console_text(map) + " " + itos(players) + " players\r");
  console(flags & TEAMPLAY ? "\n" : "\r");
  if (TOOSMALL != 0 && players < TOOSMALL) return false;
  return players != 0;
}

// Writes the map that has just ended. In team play "comm.txt" is complete on disk while the pages
// are written, which ask for the teams; it stays open to be emptied for the next map, and is
// closed at the end of the run.
void write_map() {
  if (flags & TEAMPLAY) comm.flush();
  if (map_has_page()) {
    // The map an earlier run left open is written again under its own number, and its line stays
    // on the index as it is.
    const std::optional<int> in_place = season.in_place();
    const int next = num_stats;
    if (in_place) num_stats = *in_place;
    const std::string page = write_map_page(playerlist, !in_place, settle_teams);
    season.record_map(page);
    num_stats = in_place ? next : num_stats + 1;
  }
  playerlist.list();
}

// The run of --suggest-aliases: prints the suggestions on standard output, changing nothing.
// log_given: a word other than an option was given, which this run refuses.
int suggest_aliases_run(bool log_given) {
  if (DB_FILE.empty()) {
    fatal("--suggest-aliases reads the season database: give it with --db FILE.\n");
  }
  if (log_given) {
    fatal("--suggest-aliases reads only the season database: give no log.\n");
  }
  check_site_option();
  // A database that is not there is not made.
  if (struct stat st{}; !is_league_uri(DB_FILE) && stat(DB_FILE.c_str(), &st) != 0) {
    fatal("Season database " + DB_FILE + " does not exist: nothing to suggest from.\n");
  }
  std::string text;
  try {
    // Its transaction is rolled back when it goes: nothing is changed.
    const std::unique_ptr<Database> db = open_database(DB_FILE, SITE_NAME);
    text = suggested_aliases(*db);
  } catch (const DatabaseError& e) {
    fatal("Season database " + shown_database() + " " + e.problem + ".\n");
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0) fatal("Couldn't write the suggestions to standard output.\n");
  return 0;
}

}  // namespace

void clear_stats() {
  playerlist.clear();
  fraglist.clear();
  teamlist.clear();
  weaponstats.clear();
}

void bad_handler(int) {
  // Only async-signal-safe calls here; console text still in the buffer is lost.
  ssize_t ignored = write(STDERR_FILENO, SEGV_MESSAGE.data(), SEGV_MESSAGE.size());
  (void)ignored;
  _exit(1);
}

void open_files(const std::string& logname) {
  // Failures (an existing directory, a missing parent) are not reported here: the pages and
  // images that cannot then be written are.
  mkdir(dir_path.get_html_path().c_str(), 0755);
  mkdir(dir_path.get_gif_path("full").c_str(), 0755);

  // The messages name no cause: a line of its own says it.
  if (!unknown.open("unknown.txt", "w")) {
    const std::string cause = cause_line(errno);
    fatal("Couldn't open or create file unknown.txt.\n" + cause);
  }
  if ((flags & DEBUG) && !debug.open("debug.txt", "w")) {
    const std::string cause = cause_line(errno);
    fatal("Couldn't open or create file debug.txt.\n" + cause);
  }

  bool has_index = false;
  {
    TextFile probe;
    has_index = probe.open(dir_path.get_html_path() + "index.htm", "r");
  }
  if (!has_index) {
    console("No index.html file...  \n");
  } else if (flags & INTERACTIVE) {
    console("Update or overwrite existing files? (U/O)", Say::question);
    const std::optional<int> answer = read_answer_char();
    if (answer && (*answer == 'O' || *answer == 'o')) {
      console("Overwriting existing files.\n");
    } else {
      console("Updating existing files.\n");
      find_num_stats();
    }
  } else {
    console("Updating existing files....\n");
    find_num_stats();
  }

  if (!qlog.open(logname, "r")) {
    const std::string cause = cause_line(errno);
    fatal("Couldn't open file " + logname + "\n" + cause);
  }
  season.seek_log(logname, listed_maps);  // with --db: only what is new since the last run
  NumLines = qlog.count_reads();          // the read that finds the end counts too
  check_log(logname);
  trace("No of lines = " + itos(NumLines) + "\n");
  if (!qlog.rewind()) fatal_io("read file", logname, errno);  // a pipe cannot be read twice
}

int vextrom_main(int argc, char** argv) {
  try {
    buffer_console();
    struct sigaction action = {};
    action.sa_handler = bad_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);

    process_cmdline(argc, argv);
    if (SUGGEST_ALIASES) return suggest_aliases_run(optind < argc);
    const std::string logname = argv[argc - 1];
    check_log_is_a_file(logname);
    season.start();  // the HTML folder's lock; with --db, the season's transaction
    open_files(logname);
    const std::string gif_dir = dir_path.get_gif_path("full");
    const std::string html_dir = dir_path.get_html_path();
    filelist = std::make_unique<FileList>(gif_dir);
    stringlist.init_from("death.dat");
    console("num stats = " + itos(num_stats) + "\n");
    mainhtml = std::make_unique<HtmlFile>(html_dir, "index.htm");
    if (num_stats == 0) index_header();

    qlog.read_line(buf);
    ++CurLine;
    int mark = CurLine;
    find_map();
    // The scan read the whole log without meeting a level start: every line went to it. A log
    // read on from an earlier run's place had its level starts before it.
    const bool no_level_start =
        !ONEMAP && qlog.failed() && map == std::string(1, MAP_PLACEHOLDER) && !season.resumed();
    open_comm();

    std::string_view line;
    while (!qlog.failed()) {
      // A view of the line read ahead, copied into buf only for the map start that follows.
      qlog.read_cut_view(line, buf);
      ++CurLine;
      if (CurLine - mark > PROGRESS_STEP) {
        mark = CurLine;
        show_progress();
      }
      if (line.empty()) continue;
      if (checkline(line) == 1) {
        if (line.data() != buf.data()) buf.assign(line);
        write_map();
        season.map_closed(qlog.line_start());
        clear_stats();
        restart_comm();
        find_map();
      }
    }

    check_log(logname);

    write_map();
    // A stretch after the last match's end, with no frag in it, is no loss worth a warning.
    season.log_ended(logname, playerlist.cur_num() > 0 || find_map_passed_play());
    season.write_standings();  // may add name images: before the registry is saved
    // Nothing of the site changes until every page and image is written whole. Then the registry
    // goes first: an index page never shows an image that the registry does not know, which a
    // later run would hand out again for another text.
    comm.close();
    debug.close();
    unknown.close();
    mainhtml->print("</BODY></HTML>\n");
    mainhtml->close();
    filelist->update();
    season.commit();  // just before the new index is put in place
    mainhtml->put_in_place();
    console("\nCopy back.gif or your prefered background image into\n" + gif_dir + "\n");
    if (no_level_start) console(NO_LEVEL_HINT, Say::warning);
    return 0;
  } catch (const std::bad_alloc&) {
    fatal(CPYSTR_MEMORY_MESSAGE);
  }
}
