// The alias file ("aliases.txt"): which names belong to which person, one "PERSON = NAME" line an
// alias. Reads that file and nothing else; the season applies what it gives.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The longest line taken, in bytes, its line end not counted. The longest name the log reader
// keeps (MAX_LINE bytes) is at most twice as long in printable UTF-8, and two such names and
// " = " fit.
inline constexpr std::size_t MAX_ALIAS_LINE = 8192;

// A broken alias file: the message names the file and the line, and says what is wrong.
struct AliasError {
  std::string message;
};

// One alias: the name (a printable text, UTF-8, as the views show names) is one of the person's,
// whom the text person shows. line is where the file gives it first.
struct Alias {
  std::string person;
  std::string name;
  int line;
};

class Aliases {
 public:
  // The person whose alias name is, its spaces at either end not counted (the file cannot give
  // them); name itself when it is no alias, since every name is then a person of its own.
  std::string_view person_of(std::string_view name) const;

  // The aliases in force, in the order of the file, each once.
  const std::vector<Alias>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  friend class AliasParser;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Alias> entries_;
  // Each alias's place in entries_, by its name.
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> by_name_;
};

// The aliases of text, the whole of an alias file (a leading byte-order mark and CR or CR LF line
// ends taken as they come); file names it in messages. A line whose first character other than a
// space or tab is "#" is a comment, so no person's text starts with one (a name may). Throws
// AliasError.
Aliases parse_aliases(std::string_view text, std::string_view file);

// The aliases of the file at path, which must be a regular file. A file that does not exist is
// no aliases when it is optional (the default "aliases.txt") and an error when it is not (one
// named on the command line). Throws AliasError.
Aliases read_aliases(const std::string& path, bool optional);
