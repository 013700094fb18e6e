// The command line: run settings, option parsing, the help text and the two output directories.
// Uses the text helpers only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Bits of `flags`.
inline constexpr int DEBUG = 1;
inline constexpr int ALLTEXT = 4;
inline constexpr int TEAMPLAY = 8;
inline constexpr int INTERACTIVE = 32;
inline constexpr int PLAYERSTATS = 64;

// The option letters; a colon marks a letter that takes an argument word. The leading "+" keeps
// the parser from permuting: it stops at the first word that is not an option.
inline constexpr const char* OPTION_STRING = "+c:g:dtwlmhj:po:ivu:n:x";

// The HTML directory and the image directory the run writes to.
class VextromDir {
 public:
  void set_html_path(std::string_view path);
  void set_gif_path(std::string_view path);
  // The HTML directory followed by the separator.
  std::string get_html_path() const;
  // "full": where image files are written, as seen from the working directory; any other form
  // ("rel"): how pages in the HTML directory refer to them.
  std::string get_gif_path(std::string_view form) const;
  int is_set() const { return gif_.has_value() ? 1 : 0; }

 private:
  std::optional<std::string> gif_;
  std::optional<std::string> html_;
};

inline constexpr char DIR_SEPARATOR = '/';

// Reads the options into the run settings and dir_path; returns only when they are valid.
void process_cmdline(int argc, char** argv);

// The help text, on the console error stream.
void usage();

// --help: what every option does, on standard output; ends the run with status 0.
[[noreturn]] void help();
