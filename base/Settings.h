// The run settings the command line sets, the two output directories and the side files in the
// working directory. Declared here, for every room; defined once, in run/Globals.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/TextFile.h"

// Bits of `flags`.
inline constexpr int DEBUG = 1;
inline constexpr int ALLTEXT = 4;
inline constexpr int TEAMPLAY = 8;
inline constexpr int INTERACTIVE = 32;
inline constexpr int PLAYERSTATS = 64;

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

// Run settings.
extern int flags;
extern int ORDER_BY;
extern int CTF_GAME;
extern int JAVA;
extern int ONEMAP;
extern int TOOSMALL;
extern int NOSTATS;
extern std::string DB_FILE;  // --db: the season database; empty without it
extern VextromDir dir_path;

// Side files in the working directory, and the log. The fatal path closes them.
extern TextFile debug;
extern TextFile unknown;
extern TextFile comm;
extern TextFile qlog;
