// The message definitions: reading "death.dat" into sections and patterns, their debug listing,
// and the lookup from method id to name. The matcher that uses them is in Matcher.cpp.
#include "recognition/QString.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "base/Console.h"
#include "base/Text.h"
#include "base/TextFile.h"

namespace {

constexpr std::string_view INVALID_LINE = "Invalid line detected :\n  ";
constexpr std::string_view NO_SECTION = "Argh. Shouldn't get here!\n";
constexpr std::string_view NO_METHOD = "Argh! QStringList::get_method returning NULL!\n";
constexpr std::string_view QTYPE_MEMORY = "Couldn't get memory for a qtype.\n";
constexpr std::string_view QSTRING_MEMORY = "Couldn't get memory for a qstring.\n";

constexpr std::string_view NAME = "NAME";
constexpr std::string_view NUMBER = "X";

struct Keyword {
  std::string_view word;
  int kind;
  std::string_view label;  // of the debug listing
};

// Tested in this order, each over its own length at the start of the line.
constexpr Keyword KEYWORDS[] = {
    {"DEATHS", KIND_DEATHS, "Added death "}, {"ACCIDENT", KIND_ACCIDENT, "Added accident "},
    {"TEAM", KIND_TEAM, "Added TEAM "},      {"CTF", KIND_CTF, "Added CTF "},
    {"TIMER", KIND_TIMER, "Added TIMER "},
};

const Keyword* header_keyword(std::string_view line) {
  for (const Keyword& k : KEYWORDS) {
    if (line.starts_with(k.word)) return &k;
  }
  return nullptr;
}

std::string_view label_of(int kind) {
  for (const Keyword& k : KEYWORDS) {
    if (k.kind == kind) return k.label;
  }
  return "";
}

bool has_letter(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// The fixed text in front of a placeholder; a pattern that begins with the placeholder has none.
std::optional<std::string> text_before(std::string_view line, std::size_t at) {
  if (at == 0) return std::nullopt;
  return cpystr(line.substr(0, at));
}

// The timer pattern form chosen by how the section's name begins.
int timer_form(std::string_view name) {
  if (name.starts_with("START")) return 2;
  if (name.starts_with("END")) return 3;
  if (name.starts_with("MINUTES")) return 4;
  if (name.starts_with("SECONDS")) return 5;
  return 0;
}

// The fixed texts of one pattern line of a section; none when the line lacks its placeholders.
std::optional<qstring> split(std::string_view line, const qtype& section) {
  qstring q;
  if (section.kind == KIND_TIMER) {
    q.form = timer_form(section.name);
    if (q.form == 2 || q.form == 3) {
      q.middle = cpystr(line);
    } else if (q.form == 4 || q.form == 5) {
      const std::size_t x = line.find(NUMBER);
      if (x == std::string_view::npos) return std::nullopt;
      q.start = text_before(line, x);
      q.middle = cpystr(line.substr(x + NUMBER.size()));
    }
    return q;
  }

  q.form = 1;
  const std::size_t first = line.find(NAME);
  if (first == std::string_view::npos) return std::nullopt;
  q.start = text_before(line, first);
  const std::size_t after = first + NAME.size();
  if (section.kind != KIND_DEATHS) {
    q.middle = cpystr(line.substr(after));
    return q;
  }
  const std::size_t second = line.find(NAME, after);
  if (second == std::string_view::npos) return std::nullopt;
  q.middle = cpystr(line.substr(after, second - after));
  // A rest without letters (a lone "!") is no end text: the killer's name runs to the line's end.
  const std::string_view rest = line.substr(second + NAME.size());
  if (has_letter(rest)) q.end = cpystr(rest);
  return q;
}

std::string listing_of(const qstring& q) {
  std::string entry = q.reversed ? "Reversed " : "";
  if (q.start) entry += *q.start;
  entry += " -- ";
  if (q.middle) entry += *q.middle;
  if (q.end) entry += " -- " + *q.end;
  return entry + "\n";
}

// One line of the file, without its line end and cut at a NUL byte. too_long tells of a line
// with more characters than a line may hold; its text is then of no use. False at the end.
bool read_definition_line(std::FILE* file, std::string& line, bool& too_long) {
  line.clear();
  too_long = false;
  int c = std::getc(file);
  if (c == EOF) return false;
  std::size_t length = 0;
  bool last_was_cr = false;
  for (; c != EOF && c != '\n'; c = std::getc(file)) {
    ++length;
    last_was_cr = c == '\r';
    if (line.size() <= MAX_LINE) line.push_back(static_cast<char>(c));
  }
  if (last_was_cr) --length;  // the CR of a CR LF end is not part of the line
  too_long = length > MAX_LINE;
  if (const std::size_t nul = line.find('\0'); nul != std::string::npos) line.erase(nul);
  cut_line_end(line);
  return true;
}

}  // namespace

void QStringList::init_from(const std::string& filename) {
  TextFile file;
  if (!file.open(filename, "r")) {
    const std::string cause = cause_line(errno);
    fatal("Couldn't open " + filename + "\n" + cause);
  }

  std::string line;
  bool too_long = false;
  int number = 0;
  int reversed = 0;  // the marker of the current section
  while (read_definition_line(file.get(), line, too_long)) {
    ++number;
    if (too_long) {
      // Definitions silently missing would falsify the statistics, so say where reading stopped.
      console(filename + " line " + itos(number) + " is longer than " +
                  itos(static_cast<int>(MAX_LINE)) +
                  " characters; the rest of the file was ignored.\n",
              Say::warning);
      return;
    }
    if (const Keyword* keyword = header_keyword(line)) {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) {
        console(std::string(INVALID_LINE) + line + "\n", Say::warning);
        continue;
      }
      std::string_view name = std::string_view(line).substr(eq + 1);
      int marker = 0;
      // CTF and TIMER names may begin with a dash of their own.
      const bool can_reverse = keyword->kind == KIND_DEATHS || keyword->kind == KIND_ACCIDENT ||
                               keyword->kind == KIND_TEAM;
      if (can_reverse && name.starts_with('-')) {
        marker = 1;
        name.remove_prefix(1);
      }
      add_type(name, keyword->kind);
      reversed = marker;
    } else if (number > 1) {
      add_string(line, reversed);
    }
  }
  // A folder or a failing disk reads as an empty file; counting nothing would pass for success.
  if (std::ferror(file.get())) fatal_io("read file", filename, errno);
  // An empty file or one without a header would give a site without a single figure, silently.
  if (strings_.empty()) {
    console(filename +
                " defines no messages: nothing in the log will be counted. Each section header "
                "(DEATHS=RL) needs its messages below it (NAME rides NAME's rocket).\n",
            Say::warning);
  }
}

const qtype& QStringList::add_type(std::string_view name, int kind) {
  try {
    types_.push_back(qtype{cpystr(name), num_types, kind});
  } catch (const std::bad_alloc&) {
    fatal(QTYPE_MEMORY);
  }
  ++num_types;
  current = &types_.back();
  trace(std::string(label_of(kind)) + "\"" + current->name + "\"\n");
  return *current;
}

void QStringList::add_string(std::string_view line, int reversed) {
  if (!has_letter(line)) return;  // blank and punctuation lines space the file out
  if (current == nullptr) {
    console(NO_SECTION, Say::warning);
    return;
  }
  try {
    std::optional<qstring> q = split(line, *current);
    if (!q) {
      console(std::string(INVALID_LINE) + std::string(line) + "\n", Say::warning);
      return;
    }
    q->reversed = reversed;
    q->type = current;
    strings_.push_back(std::move(*q));
    order_made_ = false;
  } catch (const std::bad_alloc&) {
    fatal(QSTRING_MEMORY);
  }
  trace(listing_of(strings_.back()));
}

std::optional<std::string> QStringList::get_method(int id) const {
  for (const qtype& t : types_) {
    if (t.id == id) return cpystr(t.name);
  }
  console(NO_METHOD, Say::warning);
  return std::nullopt;
}

std::vector<const qtype*> QStringList::types() const {
  std::vector<const qtype*> newest_first;
  for (auto t = types_.rbegin(); t != types_.rend(); ++t) newest_first.push_back(&*t);
  return newest_first;
}

std::vector<const qstring*> QStringList::patterns() const {
  std::vector<const qstring*> newest_first;
  for (auto s = strings_.rbegin(); s != strings_.rend(); ++s) newest_first.push_back(&*s);
  return newest_first;
}
