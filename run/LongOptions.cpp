// The long options: their table, what each does, and their help lines.
#include "run/LongOptions.h"

#include <cstdio>
#include <cstdlib>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "run/CmdLine.h"

std::string ALIASES_FILE = "aliases.txt";
bool ALIASES_GIVEN = false;
bool SUGGEST_ALIASES = false;

const struct option LONG_OPTIONS[] = {
    {"db", required_argument, nullptr, LONG_DB},
    {"aliases", required_argument, nullptr, LONG_ALIASES},
    {"suggest-aliases", no_argument, nullptr, LONG_SUGGEST_ALIASES},
    {"help", no_argument, nullptr, LONG_HELP},
    {"quiet", no_argument, nullptr, LONG_QUIET},
    {nullptr, 0, nullptr, 0},
};

std::string_view long_help() {
  return "  --db FILE, --db=FILE\n"
         "              keep the season in the SQLite database FILE (made when absent):\n"
         "              every map page is recorded, a log given again is read on from\n"
         "              where the last run stopped, and html/standings.htm ranks the\n"
         "              players of the whole season\n"
         "  --aliases FILE, --aliases=FILE\n"
         "              with --db: the names that belong to one person, a line\n"
         "              \"PERSON = NAME\" each (default: aliases.txt, when there)\n"
         "  --suggest-aliases\n"
         "              with --db and no log: print alias lines for names that look\n"
         "              like one person's, from the season database alone\n"
         "  --quiet     write nothing to the console but warnings, errors and\n"
         "              questions: for cron\n"
         "  --help      this text, on standard output\n";
}

bool take_long_option(int value, const char* arg) {
  switch (value) {
    case LONG_DB:
      if (arg == nullptr || *arg == '\0') {
        fatal("--db requires the name of a file\ntry vextrom -h for a list of options.\n");
      }
      DB_FILE = cpystr(arg);
      return true;
    case LONG_ALIASES:
      if (arg == nullptr || *arg == '\0') {
        fatal("--aliases requires the name of a file\ntry vextrom -h for a list of options.\n");
      }
      ALIASES_FILE = arg;
      ALIASES_GIVEN = true;
      return true;
    case LONG_SUGGEST_ALIASES:
      SUGGEST_ALIASES = true;
      return true;
    case LONG_HELP:
      help();
    case LONG_QUIET:
      quiet_console();
      return true;
    default:
      return false;
  }
}
