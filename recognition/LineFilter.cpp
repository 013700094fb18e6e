// The line filter and map boundaries: noise, download progress, level banners and map names.
// Reads the log and writes "comm.txt"; everything else is the matcher's.
#include "recognition/LineFilter.h"

#include <array>
#include <optional>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/TextFile.h"
#include "recognition/MultiMatch.h"
#include "recognition/QString.h"

const std::string startmap1 = "\x1d" + std::string(35, '\x1e') + "\x1f";
const std::string startmap2 = [] {
  std::string s = "[1d]";
  for (int i = 0; i < 35; ++i) s += "[1e]";
  return s + "[1f]";
}();
const std::string startmap_readable(37, '_');

namespace {

// Whether the last find_map read past a line that fits a message.
bool passed_play = false;

constexpr std::string_view CHANGING_MAP = "Changing map";
constexpr std::string_view LEVEL = " Level: ";
constexpr std::string_view PACKFILE = "PackFile: ";
constexpr std::string_view QUIT = "]quit";
constexpr std::string_view MATCHDATE = "matchdate: ";

std::optional<std::string> current_date;

// A line of the current map that begins with "m": the first that gives a date sets the map's.
// The date ends where the line reader cuts a line.
void note_match_date(std::string_view line) {
  if (current_date || !line.starts_with(MATCHDATE)) return;
  std::string_view date = line.substr(MATCHDATE.size());
  date = date.substr(0, date.find('\n'));
  current_date.emplace(date.substr(0, date.find('\r')));
}

// Every line the run reads comes here: only those that begin with "m" cost more than a test.
inline void look_for_date(std::string_view line) {
  if (!line.empty() && line[0] == 'm') note_match_date(line);
}

// Console chatter that never carries a statistic.
constexpr std::array<std::string_view, 20> NOISE = {
    " left the game with",  " entered the game",     "You receive ",        "You get ",
    "Checking sounds",      "Checking models",       "Checking skins",      "Couldn't load ",
    "not enough ammo.",     "You got the ",          "Downloading ",        "execing ",
    "CDAudio_Init:",        "CD Audio Initialized",  "Unknown command ",    "Sound sampling rate",
    "Sound Initialization", "Primary sound buffer:", "has joined Team No ", "PackFile: ",
};

bool contains(std::string_view line, std::string_view part) {
  return line.find(part) != std::string_view::npos;
}

bool is_digit(char c) { return numbers.find(c) != std::string_view::npos; }

// The texts the filter looks for, all searched in one pass over a line: the noise texts are
// numbered 0 to NOISE.size() - 1, the markers follow.
struct FilterTexts {
  MultiMatch texts;
  int changing_map = 0;
  int level = 0;
  int separator = 0;
  int escaped_separator = 0;

  FilterTexts() {
    for (std::string_view text : NOISE) texts.add(text);
    changing_map = texts.add(CHANGING_MAP);
    level = texts.add(LEVEL);
    separator = texts.add(startmap1);
    escaped_separator = texts.add(startmap2);
  }
  bool any_noise() const {
    for (const int t : texts.found_texts()) {
      if (t < static_cast<int>(NOISE.size())) return true;
    }
    return false;
  }
};

// Made with the other globals of this file (after the separators it looks for): a static within
// the function would be a guarded look for every line.
FilterTexts filter_texts_made;

FilterTexts& filter_texts() { return filter_texts_made; }

// Scans line and returns what it holds; valid until the next scan.
const FilterTexts& scan(std::string_view line) {
  FilterTexts& filter = filter_texts();
  filter.texts.scan(line);
  return filter;
}

// Scans line for the filter's texts and, in the same pass, its text from text_from on for the
// message patterns' (for checkdeath_scanned).
const FilterTexts& scan_with_patterns(std::string_view line, std::size_t text_from) {
  FilterTexts& filter = filter_texts();
  MultiMatch::scan_together(line, filter.texts, text_from, stringlist.pattern_texts());
  return filter;
}

// The console prints its map markers on lines of their own; a player who types one in chat has
// his name and ": " in front of it, and must not end the map.
// Inline: asked twice for every line, and mostly answered by the first test.
[[gnu::always_inline]] inline bool says_marker(std::string_view line, const MultiMatch& texts,
                                               int marker) {
  if (!texts.found(marker)) return false;
  const std::size_t talk = line.find(": ");
  return talk == std::string_view::npos || talk > texts.first(marker);
}

bool is_noise(std::string_view line, const FilterTexts& found) {
  return line == QUIT || found.any_noise();
}

// A player can put a marker into his name. A line that fits a message with names, the marker's
// first occurrence overlapping one of them, is that message and not a boundary; the engine's own
// marker lines fit no message. names are views of line (or of a part of it).
bool in_a_name(std::string_view line, const MultiMatch& texts, int marker,
               const std::optional<Names>& names) {
  if (!names) return false;
  const std::size_t begin = texts.first(marker);
  const std::size_t end = begin + texts.text(marker).size();
  const auto overlaps = [&](std::string_view name) {
    const auto at = static_cast<std::size_t>(name.data() - line.data());
    return !name.empty() && at < end && begin < at + name.size();
  };
  return overlaps(names->first) || (names->second && overlaps(*names->second));
}

// Only lines holding a marker pay for the look at the message patterns. text is the part of line
// the last scan searched for the patterns' texts.
bool is_boundary(std::string_view line, std::string_view text, const FilterTexts& found) {
  if (line == startmap1 || line == startmap2 || line == startmap_readable) return true;
  const bool changing = says_marker(line, found.texts, found.changing_map);
  const bool level = says_marker(line, found.texts, found.level);
  if (!changing && !level) return false;
  const std::optional<Names> names = stringlist.message_names_scanned(text);
  return (changing && !in_a_name(line, found.texts, found.changing_map, names)) ||
         (level && !in_a_name(line, found.texts, found.level, names));
}

// Which marker begins a level's banner in line: the level marker, a separator (which may stand
// inside other text here, but its readable form only as a whole line: underscores of other
// lengths, or within a line, are the statistics' rules and players' decorations), or none (-1).
int map_start_marker(std::string_view line) {
  const FilterTexts& found = scan(line);
  if (line == startmap_readable) return found.separator;
  const int candidates[] = {found.level, found.separator, found.escaped_separator};
  std::optional<std::optional<Names>> names;  // looked for once, when a marker is found
  for (const int marker : candidates) {
    const bool held =
        marker == found.level ? says_marker(line, found.texts, marker) : found.texts.found(marker);
    if (!held) continue;
    if (!names) names = stringlist.message_names(line);
    if (!in_a_name(line, found.texts, marker, *names)) return marker;
  }
  return -1;
}

// The length of a QuakeWorld download's progress prefix ("....10%....20%" and the like). Leading
// dots are a prefix only when they step over a percentage or are all the line holds: clan tags
// put dots in front of names (".ThundeR."), and such a line is kept whole.
std::size_t progress_prefix(std::string_view line, bool& prefixed) {
  std::size_t at = 0;
  bool stepped = false;  // over a percentage
  while (at < line.size() && line[at] == '.') {
    ++at;
    if (at < line.size() && is_digit(line[at])) {
      if (at + 2 < line.size() && line[at + 2] == '%') {
        at += 3;
        stepped = true;
        continue;
      }
      if (at + 3 < line.size() && line[at + 3] == '%') {
        at += 4;  // a three-digit percentage is the last
        stepped = true;
        break;
      }
    }
  }
  if (!stepped && at < line.size()) at = 0;
  prefixed = at > 0;
  return at;
}

void read_cut_line() {
  qlog.read_cut_line(buf);
  look_for_date(buf);
}

// The line filter proper: checkline's result.
int filter_line(std::string_view line) {
  bool prefixed = false;
  const std::string_view text = line.substr(progress_prefix(line, prefixed));
  if (prefixed) {
    if (text.empty()) return 0;
    trace("QW Download? Line is now...\n" + std::string(text) + "\n");
  }
  // Noise and boundaries are judged on the whole line: a download may run into them.
  const FilterTexts& found = scan_with_patterns(line, line.size() - text.size());
  if (is_noise(line, found)) return 0;
  if (is_boundary(line, text, found)) return ONEMAP ? 0 : 1;

  switch (stringlist.checkdeath_scanned(text)) {
    case 2:
      return 1;
    case 0:
      comm.write_line(text);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

int checkline(std::string_view line) {
  const int ended = filter_line(line);
  // A line that closes the map is the first of the next one, which find_map begins with it: a run
  // that resumes at that line then finds the same date as one that read on.
  if (ended == 0) look_for_date(line);
  return ended;
}

const std::optional<std::string>& match_date() { return current_date; }

std::vector<std::string_view> line_filter_texts() {
  const MultiMatch& texts = filter_texts().texts;
  std::vector<std::string_view> all;
  for (int t = 0; t < texts.size(); ++t) all.push_back(texts.text(t));
  return all;
}

bool find_map_passed_play() { return passed_play; }

void find_map() {
  trace("Change of Map...\n");
  current_date.reset();
  // The line this map begins with: the log's first, or the line that closed the map before.
  look_for_date(buf);
  if (ONEMAP) return;
  map = std::string(1, MAP_PLACEHOLDER);

  cut_line_end(buf);
  int marker = -1;
  passed_play = false;
  while ((marker = map_start_marker(buf)) < 0 && !qlog.failed()) {
    if (!passed_play && stringlist.message_names(buf)) passed_play = true;
    read_cut_line();
  }
  if (qlog.failed()) return;

  std::string name;
  if (const FilterTexts& found = scan(buf); marker == found.level) {
    name = buf.substr(found.texts.first(found.level) + LEVEL.size());
  } else {
    // The separator, an empty line, then the title; a pack file may be announced first.
    read_cut_line();
    read_cut_line();
    if (contains(buf, PACKFILE)) read_cut_line();
    // The title's first byte is a colour mark, raw or in its bracketed form.
    const std::size_t mark = (!buf.empty() && buf[0] == '[') ? 4 : 1;
    if (buf.size() > mark) name = buf.substr(mark);
  }
  map = name;
  trace(map);
}
