// The long options: their table, what each does, and their help lines.
#include "run/LongOptions.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "run/CmdLine.h"
#include "season/Database.h"

// Defines the long options: the table getopt_long reads, the settings they fill and their part of
// the help text. The parsing loop in run/CmdLine.cpp passes each result to take_long_option, which
// checks the value and stores it in a global at once, or ends the run. Rules that join two options
// are left to check_site_option, which has to run after parsing because --site and --db may come
// in either order.
std::string ALIASES_FILE = "aliases.txt";
// Tells an explicit "--aliases aliases.txt" from the default, which the file name alone cannot do.
bool ALIASES_GIVEN = false;
bool SUGGEST_ALIASES = false;
// Empty can stand for "no --site" because good_site_name refuses an empty name.
std::string SITE_NAME;

namespace {

// A site name is shown on pages and in messages: UTF-8 text of printable characters, no control
// byte (C0, DEL, C1), no blank at either end, at most SITE_NAME_BYTES bytes.
bool good_site_name(std::string_view name) {
  // The empty test comes first, since front() and back() are undefined on an empty view.
  if (name.empty() || name.size() > SITE_NAME_BYTES || name.front() == ' ' || name.back() == ' ')
    return false;
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7f) return false;
      ++i;
      continue;
    }
    // Bytes 0x80 to 0xbf only continue a character, and 0xc0 and 0xc1 could only begin an overlong
    // form, so they get length 0 and are refused.
    const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
    if (length == 0 || byte > 0xf4 || i + length > name.size()) return false;
    // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for 2, 3 or 4 bytes. For c3 a9,
    // 0xc3 gives 3, and the next byte makes it (3 << 6) | 0x29 = 0xe9.
    unsigned code = byte & (0x3f >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    // The smallest code that needs this many bytes. The bytes e0 80 af decode to 0x2f, below
    // 0x800, and are refused as overlong; c2 85 decodes to 0x85, a C1 control.
    const unsigned least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ||
        (code >= 0x80 && code <= 0x9f))
      return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string shown_database() {
  return is_league_uri(DB_FILE) ? "of the site \"" + SITE_NAME + "\"" : DB_FILE;
}

void check_site_option() {
  // Tested first so that a missing --db gets its own message. Neither option, a file without a
  // site, and a server with a site all pass.
  if (!SITE_NAME.empty() && DB_FILE.empty()) {
    fatal("--site needs --db with a PostgreSQL server: a site is one of a league's.\n");
  }
  if (!SITE_NAME.empty() && !is_league_uri(DB_FILE)) {
    fatal(
        "--site names a site of a league's PostgreSQL database: an SQLite --db holds one site "
        "already. Give --site only with --db postgresql://...\n");
  }
  if (SITE_NAME.empty() && is_league_uri(DB_FILE)) {
    fatal(
        "--db with a PostgreSQL server needs --site NAME: the site of the league this run "
        "records for.\n");
  }
}

// The null flag field makes getopt_long return the last field. A new option also needs a case in
// take_long_option and lines in long_help. Unambiguous prefixes are accepted too, so a new name
// can make a shortened one ambiguous.
const struct option LONG_OPTIONS[] = {
    {"db", required_argument, nullptr, LONG_DB},
    {"aliases", required_argument, nullptr, LONG_ALIASES},
    {"suggest-aliases", no_argument, nullptr, LONG_SUGGEST_ALIASES},
    {"site", required_argument, nullptr, LONG_SITE},
    {"help", no_argument, nullptr, LONG_HELP},
    {"quiet", no_argument, nullptr, LONG_QUIET},
    {nullptr, 0, nullptr, 0},
};

std::string_view long_help() {
  return "  --db FILE, --db=FILE\n"
         "              keep the season in the SQLite database FILE (made when absent):\n"
         "              every map page is recorded, a log given again is read on from\n"
         "              where the last run stopped, and html/standings.htm ranks the\n"
         "              players of the whole season; FILE may instead be a\n"
         "              PostgreSQL connection URI, postgresql://HOST/DATABASE?...,\n"
         "              to record into a league's server (no password in it: libpq\n"
         "              takes it from ~/.pgpass or PGPASSWORD), with --site\n"
         "  --site NAME, --site=NAME\n"
         "              with a PostgreSQL --db: the site this run records for, one of\n"
         "              the league's (1 to 64 bytes of printable UTF-8 text);\n"
         "              html/league.htm ranks the players of every site\n"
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
      // "--db=" satisfies the parser with an empty argument, so emptiness is checked here; an
      // empty DB_FILE would look like no --db at all.
      if (arg == nullptr || *arg == '\0') {
        fatal("--db requires the name of a file\ntry vextrom -h for a list of options.\n");
      }
      DB_FILE = cpystr(arg);
      return true;
    case LONG_SITE:
      if (arg == nullptr || !good_site_name(arg)) {
        fatal("--site requires a site name of 1 to " + std::to_string(SITE_NAME_BYTES) +
              " bytes of printable UTF-8 text, without a blank at either end\ntry vextrom -h for "
              "a list of options.\n");
      }
      SITE_NAME = arg;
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
      // Does not return, so nothing falls into the next case. Options are acted on in order: a bad
      // --site before --help ends the run with its error instead.
      help();
    case LONG_QUIET:
      // asks_quiet has normally led to this call already; repeating it just sets the same flag.
      quiet_console();
      return true;
    default:
      return false;
  }
}
