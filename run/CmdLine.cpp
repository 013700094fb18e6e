// The command line: option parsing, the help text and the output directories.
#include "run/CmdLine.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "run/Globals.h"
#include "run/Misc.h"
#include "season/LongOptions.h"

void VextromDir::set_html_path(std::string_view path) { html_ = cpystr(path); }

void VextromDir::set_gif_path(std::string_view path) { gif_ = cpystr(path); }

std::string VextromDir::get_html_path() const { return html_.value_or("") + DIR_SEPARATOR; }

std::string VextromDir::get_gif_path(std::string_view form) const {
  const std::string gif = gif_.value_or("");
  const bool absolute = !gif.empty() && (gif[0] == '/' || gif[0] == '\\');
  if (form == "full" && !absolute) return get_html_path() + gif + DIR_SEPARATOR;
  return gif + DIR_SEPARATOR;
}

void usage() {
  console("VEXTROM v2.4\n");
  console("Usage: vextrom [options] logfile\n");
  console("Options are :\n");
  console("-x Output players names as text, not images.\n");
  console("-o <rank|frags> order by rank or frags.\n");
  console("-t prompts for which team players are on.\n");
  console("-v allows you to verify players names.\n");
  console("-p supresses the creation of individual player stats.\n");
  console("-m will create one stats page for ");
  console(" all the maps in the log file.\n");
  console("-n num : do not include players with < 'num' frags");
  console(" + deaths + accidents.\n");
  console("-u num : do not do stats for maps with < 'num' players\n");
  console("-w Allows you to specify the directories to be used.\n");
  console("-i disables user interaction (unless -t is used).\n");
  console("-h gives this help screen.\n");
  console("\nThe default directories are 'html' for the html.\n");
  console("files, and html/giffiles for the gif images.\n");
  console("\nThe file 'unknown.txt' contains all lines ");
  console(" having a players name which\nwere not recognised.\n");
}

namespace {

[[noreturn]] void usage_and_exit() {
  usage();
  fatal("");
}

// A decimal number with optional leading blanks and sign, up to the first non-digit; 0 when the
// word does not begin with one. Values beyond int saturate.
int number_of(const char* word) {
  long value = std::strtol(word, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string ask_directory(std::string_view prompt, std::string_view which) {
  console(prompt);
  std::optional<std::string> answer = read_word();
  if (!answer) {
    fatal("No " + std::string(which) + " directory given: standard input has ended.\n");
  }
  return *answer;
}

}  // namespace

void process_cmdline(int argc, char** argv) {
  if (argc < 2) usage_and_exit();
  flags |= PLAYERSTATS;
  opterr = 1;
  int letter;
  while ((letter = getopt_long(argc, argv, OPTION_STRING, LONG_OPTIONS, nullptr)) != -1) {
    if (take_long_option(letter, optarg)) continue;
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
        dir_path.set_html_path(ask_directory("Enter path to html files :\n", "html"));
        dir_path.set_gif_path(ask_directory("Enter path to image files :\n", "image"));
        break;
      case 'm':
        map = "All Maps";
        ONEMAP = 1;
        break;
      case 'h':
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
  if (!dir_path.is_set()) {
    dir_path.set_html_path("html");
    dir_path.set_gif_path("images");
  }
}
