// The run: start-up, the walk over the log map by map, and the end of the log. Drives every other
// subsystem.
#include "run/main.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "recognition/LineFilter.h"
#include "report/Gif.h"
#include "run/Globals.h"
#include "run/IndexPage.h"
#include "season/LongOptions.h"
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

// Empties "comm.txt" for the next map (creating it at the start).
void open_comm() {
  if (!comm.reopen_empty("comm.txt")) {
    const std::string cause = cause_line(errno);
    fatal(std::string(COMM_MESSAGE) + cause);
  }
}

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

// Writes the map that has just ended. "comm.txt" is complete on disk while the pages are written;
// it stays open to be emptied for the next map, and is closed at the end of the run.
void write_map() {
  comm.flush();
  playerlist.do_main_stats();
  playerlist.list();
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
    // The scan read the whole log without meeting a level start: every line went to it.
    const bool no_level_start = !ONEMAP && qlog.failed() && map == std::string(1, MAP_PLACEHOLDER);
    open_comm();

    while (!qlog.failed()) {
      qlog.read_cut_line(buf);
      ++CurLine;
      if (CurLine - mark > PROGRESS_STEP) {
        mark = CurLine;
        show_progress();
      }
      if (buf.empty()) continue;
      if (checkline(buf) == 1) {
        write_map();
        season.map_closed(qlog.line_start());
        clear_stats();
        open_comm();
        find_map();
      }
    }

    check_log(logname);

    write_map();
    season.log_ended(logname);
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
