// The long options: their table, what each does, and their help lines.
#include "season/LongOptions.h"

#include <cstdio>
#include <cstdlib>

#include "run/Globals.h"

// The option parser matches against this table and hands back an entry's last field, which
// take_long_option acts on.
const struct option LONG_OPTIONS[] = {
    {"db", required_argument, nullptr, LONG_DB},
    {"help", no_argument, nullptr, LONG_HELP},
    {nullptr, 0, nullptr, 0},
};

void long_usage() {
  console("--db FILE records every map in the season database FILE and writes standings.htm.\n");
  console("--help gives this help screen, long options included.\n");
}

bool take_long_option(int value, const char* arg) {
  switch (value) {
    case LONG_DB:
      // required_argument still lets an empty name through, as in --db=, so it is refused here.
      if (arg == nullptr || *arg == '\0') {
        fatal("--db requires the name of a file\ntry vextrom -h for a list of options.\n");
      }
      DB_FILE = cpystr(arg);
      return true;
    case LONG_HELP:
      usage();
      long_usage();
      // Exit status 0, since help was asked for and is no error.
      std::fflush(stderr);
      std::exit(0);
    default:
      return false;
  }
}
