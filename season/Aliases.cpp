// The alias file's reader: lines split as they arrive, each checked and taken in one pass, the
// names kept in a hash table, so that a file of any length costs time in proportion to it.
#include "season/Aliases.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "base/Console.h"
#include "base/TextFile.h"

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::string_view SEPARATOR = " = ";
// A line may straddle two blocks; the parser carries its start over, so this size bounds a read
// and not a line.
constexpr std::size_t READ_BLOCK = 64 * 1024;

// The messages, each after "FILE, line N: ".
std::string not_an_alias_line() {
  return "this is not an alias line. Write PERSON = NAME, with a space on either side of the "
         "\"=\".";
}
std::string no_person() { return "the person before \" = \" is missing."; }
std::string no_name() { return "the name after \" = \" is missing."; }
std::string not_utf8() { return "the line is not UTF-8 text. Save the file as UTF-8."; }
std::string control_character(char32_t c) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string code = "U+";
  // Four hex digits, highest first, which is enough because text_problem reports nothing above
  // U+009F: for 0x1B the shifts 12, 8, 4 and 0 pick 0, 0, 1 and B, giving "U+001B".
  for (int shift = 12; shift >= 0; shift -= 4) code += HEX[(c >> shift) & 0xf];
  return "the line holds a control character (" + code + "), which no name has.";
}
std::string too_long() {
  return "the line is longer than " + std::to_string(MAX_ALIAS_LINE) +
         " bytes, more than any alias needs.";
}
std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }
std::string own_alias(std::string_view name) {
  return quoted(name) + " is given as an alias of itself; a person's own name needs no line.";
}
std::string two_persons(std::string_view name, std::string_view person, int line,
                        std::string_view other) {
  return quoted(name) + " is given to " + quoted(person) + ", but line " + std::to_string(line) +
         " gives it to " + quoted(other) + "; a name belongs to one person.";
}
std::string name_is_person(std::string_view name, int line, std::string_view person) {
  return quoted(name) + " is a person (line " + std::to_string(line) +
         "), so it cannot be an alias of " + quoted(person) + "; give the names of " +
         quoted(name) + " to " + quoted(person) + " instead.";
}
std::string person_is_name(std::string_view person, std::string_view owner, int line) {
  return quoted(person) + " is an alias of " + quoted(owner) + " (line " + std::to_string(line) +
         "), so it cannot have aliases of its own; give them to " + quoted(owner) + " instead.";
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// What is wrong with s as a printable text: not UTF-8 (overlong forms, surrogates and code points
// past U+10FFFF included), or a control character (C0, DEL, C1); none when it is sound.
std::optional<std::string> text_problem(std::string_view s) {
  // Each round decodes one code point and steps over its bytes. The bytes E2 82 AC give length 3
  // and c = 2, then 0x82, then 0x20AC, which passes the checks below.
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    std::size_t length;
    char32_t c;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
    } else {
      return not_utf8();
    }
    // Must come before the loop that reads s[i + k]: a sequence cut off by the end of s would
    // otherwise be read past it.
    if (s.size() - i < length) return not_utf8();
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return not_utf8();
      c = (c << 6) | (next & 0x3F);
    }
    // Two-byte forms need no check here, as the lead bytes C0 and C1, which could only start
    // overlong ones, were refused above. E0 80 80 has a valid lead but decodes to 0, below 0x800,
    // and is refused.
    if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (length == 4 && (c < 0x10000 || c > 0x10FFFF))) {
      return not_utf8();
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return control_character(c);
    i += length;
  }
  return std::nullopt;
}

}  // namespace

// Takes the file's bytes as they come, cuts them into lines and takes each line.
class AliasParser {
 public:
  // Keeps only a view of file, so the caller's string must outlive the parser.
  explicit AliasParser(std::string_view file) : file_(file) {}

  // The bytes may be cut anywhere between calls, even inside a character or between CR and LF:
  // partial_ and after_cr_ carry what the next call needs. Text is checked only once its line is
  // whole.
  void feed(std::string_view bytes) {
    while (!bytes.empty()) {
      if (after_cr_ && bytes.front() == '\n') bytes.remove_prefix(1);  // the LF of a CR LF
      after_cr_ = false;
      const std::size_t end = bytes.find_first_of("\r\n");
      const std::string_view piece = bytes.substr(0, end);
      // Tested before anything is appended, so partial_ stays within MAX_ALIAS_LINE even when a
      // file has no line ends. The line has not been counted yet, hence number_ + 1.
      if (partial_.size() + piece.size() > MAX_ALIAS_LINE) fail(number_ + 1, too_long());
      if (end == std::string_view::npos) {
        partial_ += piece;
        return;
      }
      if (partial_.empty()) {
        // A line that lies whole in bytes is taken in place, without a copy.
        line(piece);
      } else {
        partial_ += piece;
        line(partial_);
        partial_.clear();
      }
      after_cr_ = bytes[end] == '\r';
      bytes.remove_prefix(end + 1);
    }
  }

  // Takes a last line that has no line end, then moves the aliases out, so it is to be called
  // once, after the last feed.
  Aliases finish() {
    if (!partial_.empty()) line(partial_);
    partial_.clear();
    return std::move(aliases_);
  }

 private:
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw AliasError{std::string(file_) + ", line " + std::to_string(line) + ": " + what + "\n"};
  }

  void line(std::string_view text) {
    // Blank and comment lines count too, so that messages give the line an editor shows.
    const int number = ++number_;
    if (number == 1 && text.starts_with(BYTE_ORDER_MARK))
      text.remove_prefix(BYTE_ORDER_MARK.size());
    const std::string_view content = trimmed(text);
    if (content.empty() || content.front() == '#') return;
    // Searched in text and not in content: trimming would strip the space from " = NAME" or
    // "PERSON = ", and the missing side could not be named. The first separator splits, so "a = b
    // = c" gives the person "a" the name "b = c".
    const std::size_t at = text.find(SEPARATOR);
    if (at == std::string_view::npos) fail(number, not_an_alias_line());
    const std::string_view person = trimmed(text.substr(0, at));
    const std::string_view name = trimmed(text.substr(at + SEPARATOR.size()));
    if (person.empty()) fail(number, no_person());
    if (name.empty()) fail(number, no_name());
    for (const std::string_view side : {person, name}) {
      if (const auto problem = text_problem(side)) fail(number, *problem);
    }
    if (name == person) fail(number, own_alias(name));
    const auto& entries = aliases_.entries_;
    if (const auto given = aliases_.by_name_.find(name); given != aliases_.by_name_.end()) {
      const Alias& earlier = entries[given->second];
      // The same line again says nothing new: kept once, as a file put together from several
      // lists may well repeat one.
      if (earlier.person == person) return;
      fail(number, two_persons(name, person, earlier.line, earlier.person));
    }
    // With the check after it, this keeps persons and aliases apart, whichever line comes first.
    // No alias leads to another, so person_of needs a single lookup.
    if (const auto as_person = persons_.find(name); as_person != persons_.end()) {
      fail(number, name_is_person(name, as_person->second, person));
    }
    if (const auto as_name = aliases_.by_name_.find(person); as_name != aliases_.by_name_.end()) {
      const Alias& earlier = entries[as_name->second];
      fail(number, person_is_name(person, earlier.person, earlier.line));
    }
    // Does nothing for a person already known, which keeps the first line's number for messages.
    persons_.try_emplace(std::string(person), number);
    // The size before the push_back is the index the new entry will get; with the two steps
    // swapped it would point one past it.
    aliases_.by_name_.emplace(std::string(name), entries.size());
    aliases_.entries_.push_back({std::string(person), std::string(name), number});
  }

  std::string_view file_;
  Aliases aliases_;
  // Each person's first line.
  std::unordered_map<std::string, int, Aliases::Hash, std::equal_to<>> persons_;
  std::string partial_;  // the start of a line whose end has not come yet
  bool after_cr_ = false;
  int number_ = 0;  // of the last line taken
};

// The result views either the caller's own text, untrimmed, or a string in entries_, so it lasts
// no longer than the one it came from.
std::string_view Aliases::person_of(std::string_view name) const {
  std::string_view key = name;
  while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  const auto found = by_name_.find(key);
  return found == by_name_.end() ? name : std::string_view(entries_[found->second].person);
}

Aliases parse_aliases(std::string_view text, std::string_view file) {
  AliasParser parser(file);
  parser.feed(text);
  return parser.finish();
}

Aliases read_aliases(const std::string& path, bool optional) {
  // Opened without waiting, so that a pipe put in the file's place cannot hold the run up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Only absence is excused: an optional file that exists but cannot be opened is still an
    // error.
    if (errno == ENOENT && optional) return {};
    throw AliasError{io_message("read", path, errno)};
  }
  File file(::fdopen(fd, "r"));
  if (file == nullptr) {
    // Saved first, since close may overwrite errno.
    const int cause = errno;
    ::close(fd);
    throw AliasError{io_message("read", path, cause)};
  }
  struct stat status;
  // Asked of the open descriptor and not of the path, so the answer is about the very file that
  // will be read.
  if (::fstat(fd, &status) != 0) throw AliasError{io_message("read", path, errno)};
  if (!S_ISREG(status.st_mode)) {
    throw AliasError{"Couldn't read " + path + ": not a regular file\n"};
  }
  AliasParser parser(path);
  std::string block(READ_BLOCK, '\0');
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    parser.feed(std::string_view(block.data(), got));
    // A short read means the end or an error, which ferror tells apart below. A file of exactly
    // one block takes a second read of 0 bytes, which feed ignores.
    if (got < block.size()) break;
  }
  if (std::ferror(file.get())) throw AliasError{io_message("read", path, errno)};
  // Reached only after the error check, so a line cut off by a failed read is not taken as the
  // last one.
  return parser.finish();
}
