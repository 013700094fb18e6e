// The command line: option parsing, the help text and the output directories.
#include "run/CmdLine.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/Console.h"
#include "base/Text.h"
#include "run/Globals.h"
#include "run/LongOptions.h"

// Turns the words of the command line into the run's global settings, or ends the run with a
// message. process_cmdline goes through the words twice: asks_quiet looks just for --quiet, then
// the main loop offers each parser result to take_long_option and, if that declines it, to its own
// switch. Both passes share getopt's globals, which have to be reset in between. The short help
// goes out as errors, which --quiet lets through, while the full help goes to standard output.
void usage() {
  console("VEXTROM v2.4\n", Say::error);
  console("Usage: vextrom [options] logfile\n", Say::error);
  console("Options are :\n", Say::error);
  console("-x Output players names as text, not images.\n", Say::error);
  console("-o <rank|frags> order by rank or frags.\n", Say::error);
  console("-t prompts for which team players are on.\n", Say::error);
  console("-v allows you to verify players names.\n", Say::error);
  console("-p supresses the creation of individual player stats.\n", Say::error);
  console("-m will create one stats page for ", Say::error);
  console(" all the maps in the log file.\n", Say::error);
  console("-n num : do not include players with < 'num' frags", Say::error);
  console(" + deaths + accidents.\n", Say::error);
  console("-u num : do not do stats for maps with < 'num' players\n", Say::error);
  console("-w Allows you to specify the directories to be used.\n", Say::error);
  console("-i disables user interaction (unless -t is used).\n", Say::error);
  console("-h gives this help screen.\n", Say::error);
  console("\nThe default directories are 'html' for the html.\n", Say::error);
  console("files, and html/giffiles for the gif images.\n", Say::error);
  console("\nThe file 'unknown.txt' contains all lines ", Say::error);
  console(" having a players name which\nwere not recognised.\n", Say::error);
}

void help() {
  std::string text =
      "Usage: vextrom [options] LOGFILE\n"
      "Makes a statistics site of the Quake deathmatch games in a console log: a\n"
      "page per map, a page per player per map, and an index page, html/index.htm,\n"
      "that later runs extend. Options come first; the log is always the last word.\n"
      "\n"
      "  -x          write player names and table headings as text, not as images\n"
      "  -o rank     order the map table by rank, frags - deaths - accidents\n"
      "              (the default)\n"
      "  -o frags    order the map table by frags, frags - accidents\n"
      "  -t          team play: ask on the console which team each player is on\n"
      "              (one word each, read from standard input), and add a team\n"
      "              column and a table of teams\n"
      "  -p          make no pages for individual players\n"
      "  -m          read the whole log as one map, \"All Maps\": for a log without\n"
      "              level starts\n"
      "  -n NUM      leave out players with fewer than NUM frags + deaths + accidents\n"
      "  -u NUM      make no page for a map with fewer than NUM players (0: no limit)\n"
      "  -w          ask for the HTML folder and the image folder instead of html\n"
      "              and html/images (an image folder not beginning with / lies\n"
      "              inside the HTML folder)\n"
      "  -i          ask whether to update or overwrite an existing index page, and\n"
      "              whether a doubtful line is a player talking\n"
      "  -d          write a trace of the run to debug.txt\n"
      "  -g ctf      the games are capture-the-flag games: every player page has a\n"
      "              flag section\n"
      "  -j only     write no pages at all (-j aswell changes nothing)\n"
      "  -c WORD     accepted and ignored\n"
      "  -l          accepted and ignored\n"
      "  -v          accepted and ignored\n"
      "  -h          the short help text, on the error stream\n";
  // The long options' lines are kept beside their table in run/LongOptions.cpp and joined in here,
  // between the letters and the notes on files.
  text += long_help();
  text +=
      "\n"
      "Read from the working folder: death.dat, the messages to recognise, and\n"
      "conchars.gif, the console font (without it the names are drawn in a built-in\n"
      "font, with a warning). Written there: comm.txt, the lines of the last map\n"
      "that matched no message; debug.txt, with -d; unknown.txt, which stays empty.\n"
      "The pages go to html/ and the name images to html/images/ (or where -w\n"
      "says); the pages' background, back.gif, is yours to copy there.\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Output may still sit in the stream's buffer, so a full disk can show up as late as this flush.
  // The flush done by exit would lose that error and the run would still report status 0.
  if (std::fflush(stdout) != 0) fatal_io("write", "standard output", errno);
  std::fflush(stderr);
  std::exit(0);
}

namespace {

// Whether --quiet stands among the options: it silences their own messages too, wherever it
// stands. The parser is then set to start afresh.
bool asks_quiet(int argc, char** argv) {
  // This pass keeps the parser silent, since the main loop meets the same bad option again and
  // reports it then. process_cmdline turns the diagnostics back on.
  opterr = 0;
  bool quiet = false;
  int letter;
  while ((letter = getopt_long(argc, argv, OPTION_STRING, LONG_OPTIONS, nullptr)) != -1) {
    // Nothing but --quiet is acted on here, so --help or a bad value has no effect until the
    // second pass. In "-n --quiet" the second word is the argument of -n and does not count.
    quiet = quiet || letter == LONG_QUIET;
  }
  // In glibc, 0 rather than 1 makes getopt start over completely, reading the leading "+" of the
  // option string again.
  optind = 0;
  return quiet;
}

// The empty message adds no text: fatal is called for its clean-up and exit status 1. So -h ends
// with 1, whereas --help ends with 0.
[[noreturn]] void usage_and_exit() {
  usage();
  fatal("");
}

// A decimal number with optional leading blanks and sign, up to the first non-digit; 0 when the
// word does not begin with one. Values beyond int saturate.
int number_of(const char* word) {
  // With a 64-bit long, "5000000000" is read whole and then cut to INT_MAX; a plain cast would
  // give an unrelated number. "12abc" gives 12 and "abc" gives 0.
  long value = std::strtol(word, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string ask_directory(std::string_view prompt, std::string_view which) {
  console(prompt, Say::question);
  std::optional<std::string> answer = read_word();
  // An ended input stops the run here, as there is no answer to fall back on. The answer is a
  // single word, so a path with a blank in it is cut at the blank.
  if (!answer) {
    fatal("No " + std::string(which) + " directory given: standard input has ended.\n");
  }
  return *answer;
}

}  // namespace

void process_cmdline(int argc, char** argv) {
  if (argc < 2) usage_and_exit();
  // Player pages are on unless -p clears this bit, so it has to be set before the options are
  // read.
  flags |= PLAYERSTATS;
  // This comes before the main loop because -d, -p, -u and -n write their notes as soon as they
  // are met, possibly ahead of --quiet.
  if (asks_quiet(argc, argv)) quiet_console();
  opterr = 1;
  int letter;
  while ((letter = getopt_long(argc, argv, OPTION_STRING, LONG_OPTIONS, nullptr)) != -1) {
    // Long options have values from 256 up, so they cannot collide with a letter. Letters and the
    // parser's '?' come back false and go on to the switch.
    if (take_long_option(letter, optarg)) continue;
    // A letter without an argument leaves optarg null, and a string_view must not be built from a
    // null pointer.
    const std::string_view arg = optarg != nullptr ? optarg : "";
    switch (letter) {
      case 'c':
      case 'l':
      case 'v':
        break;
      case 'g':
        if (arg == "ctf" || arg == "CTF") {
          CTF_GAME = 1;
        } else {
          fatal("-g takes only 'ctf' at present.\n");
        }
        break;
      case 'd':
        flags |= DEBUG;
        console("Debugging is on...\n");
        break;
      case 't':
        flags |= TEAMPLAY;
        break;
      case 'w':
        // The questions are asked during parsing, HTML folder first, and appear even with --quiet
        // because they are of kind Say::question.
        dir_path.set_html_path(ask_directory("Enter path to html files :\n", "html"));
        dir_path.set_gif_path(ask_directory("Enter path to image files :\n", "image"));
        break;
      case 'm':
        map = "All Maps";
        ONEMAP = 1;
        break;
      case 'h':
        // No break is needed, as usage_and_exit does not return.
        usage_and_exit();
      case 'j':
        if (arg == "only") {
          JAVA = 2;
        } else if (arg == "aswell") {
          JAVA = 1;
        } else {
          fatal(
              "-j requires a value of 'only' or 'aswell'\ntry vextrom -h for a list of options.\n");
        }
        break;
      case 'p':
        flags &= ~PLAYERSTATS;
        console("Not doing stats for individual players\n");
        break;
      case 'o':
        // ORDER_BY starts at 1, so "rank" restates the default. A repeated option overrides the
        // earlier one: "-o frags -o rank" ends with 1.
        if (arg == "rank") {
          ORDER_BY = 1;
        } else if (arg == "frags") {
          ORDER_BY = 2;
        } else {
          fatal(
              "-o requires a value of 'rank' or 'frags'\ntry vextrom -h for a list of options.\n");
        }
        break;
      case 'i':
        flags |= INTERACTIVE;
        break;
      case 'u':
        // The "u:" in OPTION_STRING guarantees an argument, so optarg is not null here; the same
        // holds for -n.
        TOOSMALL = number_of(optarg);
        console("Not doing stats for maps with less than " + itos(TOOSMALL) + " players\n");
        break;
      case 'n':
        NOSTATS = number_of(optarg);
        console("Not including players with less than " + itos(NOSTATS) +
                " frags + deaths + accidents\n");
        break;
      case 'x':
        flags |= ALLTEXT;
        break;
      default:  // the parser has written its diagnostic
        usage_and_exit();
    }
  }
  // The log is the last word. The parser stops at the first word that is no option: any such
  // word before the last is a log given too early or a stray word, never to be passed over.
  if (optind < argc - 1) {
    fatal("\"" + std::string(argv[optind]) +
          "\" is no option, yet stands before the last word, \"" + argv[argc - 1] +
          "\", which is taken for the log. Options come before the log: vextrom [options] LOG\n");
  }
  // The defaults wait until all options are read, and the test keeps them from replacing folders
  // given through -w.
  if (!dir_path.is_set()) {
    dir_path.set_html_path("html");
    dir_path.set_gif_path("images");
  }
}
