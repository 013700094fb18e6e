// The command line: option parsing and the help text. The settings it fills are declared in
// base/Settings.h.
#pragma once

#include "base/Settings.h"

// The option letters; a colon marks a letter that takes an argument word. The leading "+" keeps
// the parser from permuting: it stops at the first word that is not an option.
inline constexpr const char* OPTION_STRING = "+c:g:dtwlmhj:po:ivu:n:x";

// Reads the options into the run settings and dir_path; returns only when they are valid.
void process_cmdline(int argc, char** argv);

// The help text, on the console error stream.
void usage();

// --help: what every option does, on standard output; ends the run with status 0.
[[noreturn]] void help();
