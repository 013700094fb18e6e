// The long options beside the option letters: --db FILE (the season database) and --help. Parsed
// by the same parser as the letters, so letters keep their behaviour and order.
#pragma once

#include <getopt.h>

// What the parser returns for each long option: values no letter can have.
inline constexpr int LONG_DB = 256;
inline constexpr int LONG_HELP = 257;

// The table handed to the parser, ended by a zero entry.
extern const struct option LONG_OPTIONS[];

// Acts on a long option the parser returned; false, doing nothing, for anything else (a letter,
// or the parser's '?').
bool take_long_option(int value, const char* arg);

// One help line per long option, on the console error stream after the letters' help text.
void long_usage();
