// The long options beside the option letters: --db FILE (the season database), --site NAME,
// --aliases FILE, --suggest-aliases, --quiet and --help.
// Parsed by the same parser as the letters, so letters keep their behaviour and order.
#pragma once

#include <getopt.h>

#include <string>
#include <string_view>

// What the parser returns for each long option: values no letter can have.
inline constexpr int LONG_DB = 256;
inline constexpr int LONG_HELP = 257;
inline constexpr int LONG_QUIET = 258;
inline constexpr int LONG_ALIASES = 259;
inline constexpr int LONG_SUGGEST_ALIASES = 260;
inline constexpr int LONG_SITE = 261;

// --aliases FILE: the alias file; "aliases.txt", which may be absent, without it.
extern std::string ALIASES_FILE;
extern bool ALIASES_GIVEN;
// --site NAME: the site of a league's PostgreSQL database that the run records for; empty
// without it.
extern std::string SITE_NAME;
// The longest site name, in bytes.
inline constexpr std::size_t SITE_NAME_BYTES = 64;
// The season database as messages name it: the --db file, or for a league's server the site
// (its URI is left out, as the server's description names the server).
std::string shown_database();
// Refuses --site where the --db value does not take one, and a PostgreSQL --db without it.
void check_site_option();
// --suggest-aliases: print candidate alias lines from the season database, and nothing else.
extern bool SUGGEST_ALIASES;

// The table handed to the parser, ended by a zero entry.
extern const struct option LONG_OPTIONS[];

// Acts on a long option the parser returned; false, doing nothing, for anything else (a letter,
// or the parser's '?').
bool take_long_option(int value, const char* arg);

// What the long options do, for the help text on standard output.
std::string_view long_help();
