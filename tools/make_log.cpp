// Writes the console log of a made-up evening of QuakeWorld games, as a client writes it: level
// banners, downloads and other console noise, chat, match timer lines and obituaries taken from a
// message definition file. The same seed gives the same log. With --listing it also writes, for
// every line a statistic must come from, who is to be credited and with which method.
//
//   make_log [--seed N] [--size BYTES | --maps N] [--players N] [--distinct N] [--minutes N]
//            [--mode dm|team|ctf|teamctf] [--readable] [--no-timer] [--deaths FILE]
//            [--listing FILE] [--output FILE]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/QString.h"
#include "run/Globals.h"

namespace {

constexpr std::string_view USAGE =
    "usage: make_log [--seed N] [--size BYTES | --maps N] [--players N] [--distinct N]\n"
    "                [--minutes N] [--mode dm|team|ctf|teamctf] [--readable] [--no-timer]\n"
    "                [--deaths FILE] [--listing FILE] [--output FILE]\n"
    "  --seed N       the same seed gives the same log (default 1)\n"
    "  --size BYTES   write maps until the log holds this many bytes, never more\n"
    "  --maps N       the number of maps when no size is given (default 6)\n"
    "  --players N    players on each map (default 4, in team modes 8)\n"
    "  --distinct N   players over the whole log, taken in turn (default players + players/2)\n"
    "  --minutes N    length of a match (default 10, in team modes 20)\n"
    "  --mode M       dm; team (two teams, team kills); ctf (team play with a flag);\n"
    "                 teamctf (team and ctf maps in turn); default dm\n"
    "  --readable     coloured text as a readable log has it, no bytes above 127\n"
    "  --no-timer     no match start and end lines, so that a run with -m reads the whole\n"
    "                log as one map\n"
    "  --deaths FILE  the message definitions (default death.dat)\n"
    "  --listing FILE for each credited line: line number, K killer victim, A player, T player\n"
    "                 or C player, tab-separated, with the method\n"
    "  --output FILE  the log (default the standard output)\n";

// splitmix64: small, fast and the same everywhere, unlike the standard distributions.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[below(static_cast<int>(v.size()))];
  }

 private:
  std::uint64_t state_;
};

struct Settings {
  std::uint64_t seed = 1;
  long long size = 0;  // 0: a number of maps instead
  int maps = 6;
  int players = 0;
  int distinct = 0;
  int minutes = 0;
  std::string mode = "dm";
  bool readable = false;
  bool timer = true;  // the match start and end lines
  std::string deaths = "death.dat";
  std::string listing;
  std::string output;
};

// The game's coloured (red) text: printable characters with the high bit set.
std::string red(std::string_view text) {
  std::string coloured(text);
  for (char& c : coloured) {
    if (c > 32) c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
  }
  return coloured;
}

// Numbers in the gold digits of the console font.
std::string gold_digits(int n) {
  std::string digits = std::to_string(n);
  for (char& c : digits) c = static_cast<char>(c - '0' + 0x92);
  return digits;
}

bool has_high_byte(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) > 127; });
}

// One message of the definition file, ready to be written with names in its slots.
struct Message {
  std::string method;  // the section's name
  int kind = 0;
  bool reversed = false;
  std::string start, middle, end;
  bool raw = false;        // holds coloured text
  bool team_only = false;  // only where there are team-mates
  bool s_one = false;      // the first name takes "'" for "'s": it must end in "s"
  bool s_two = false;
  double weight = 1;  // among the messages of its section
};

// The messages of one section with the share of events it gets.
struct Section {
  std::vector<Message> messages;
  double weight = 0;
};

// How often a section's messages are printed, relative to the others of its kind; a kill section
// not named here gets 1, any other 0.5.
double weight_of(std::string_view method, int kind) {
  struct Share {
    std::string_view method;
    double weight;
  };
  static constexpr Share SHARES[] = {
      {"RL", 30},          {"SG", 14},      {"SSG", 10},     {"GL", 9},         {"LG", 9},
      {"SNG", 8},          {"NG", 2},       {"AXE", 1},      {"QUAD RL", 3},    {"QUAD RIP", 1.5},
      {"QUAD SG", 1},      {"QUAD SSG", 1}, {"QUAD SNG", 1}, {"QUAD LG", 0.5},  {"TELEFRAG", 0.6},
      {"STOMP", 0.4},      {"STOMPS", 0.1}, {"SQUISH", 0.1}, {"HOOK", 0.1},     {"RAIL", 0.1},
      {"COIL", 0.1},       {"OWN RL", 10},  {"OWN GL", 5},   {"LAVA", 3},       {"FALL", 1},
      {"DISCHARGE", 2},    {"WATER", 1},    {"SLIME", 1},    {"TRAP", 1},       {"DIED", 0.5},
      {"SUICIDE", 1},      {"SATAN", 0.2},  {"SPAWN", 0.2},  {"SQUISHED", 0.2}, {"TEAM TELE", 1},
      {"TEAM STOMP", 0.3}, {"CAPTURE", 2},  {"PICKUP", 4},   {"DROP", 3},       {"RETURN", 3},
      {"DEFEND", 3},       {"ASSIST", 1},
  };
  for (const Share& s : SHARES) {
    if (s.method == method) return s.weight;
  }
  return kind == KIND_DEATHS ? 1 : 0.5;
}

// Messages of the rarer server mods and rarer ways to die, printed now and then among the common
// ones: their middle or end text.
constexpr std::string_view RARE[] = {
    " was disembowled by ",
    " eats 2 scoops of ",
    " was blown to chunks by ",
    " gets intimate with ",
    " is shish-kebabed by ",
    " gets a warm fuzzy feeling from ",
    " railcutes himself",
    " railcutes herself",
    " couldn't resist the shiny spawn point",
    " got too close to the baby factory",
    " was fragged by poor life choices",
    "'s Satan's power",
    "' Satan's power",
    "'s discharge",
    "' discharge",
    "'s batteries",
    "' batteries",
};

double message_weight(std::string_view middle, std::string_view end) {
  for (std::string_view rare : RARE) {
    if (middle == rare || end == rare) return 0.05;
  }
  return 1;
}

// A name that a message puts "'" after must end in "s".
bool wants_s(const std::string& after) { return after.starts_with("' "); }

struct Definitions {
  std::vector<Section> kills, accidents, team_kills, flags;
};

Definitions load_definitions(const std::string& path) {
  QStringList list;
  list.init_from(path);
  Definitions defs;
  std::vector<const qtype*> types = list.types();
  std::reverse(types.begin(), types.end());  // file order
  std::vector<const qstring*> patterns = list.patterns();
  std::reverse(patterns.begin(), patterns.end());
  for (const qtype* type : types) {
    Section section;
    for (const qstring* q : patterns) {
      if (q->type != type || q->form != 1) continue;
      Message m;
      m.method = type->name;
      m.kind = type->kind;
      m.reversed = q->reversed == 1;
      m.start = q->start.value_or("");
      m.middle = q->middle.value_or("");
      m.end = q->end.value_or("");
      m.raw = has_high_byte(m.start + m.middle + m.end);
      m.team_only = type->kind == KIND_TEAM ||
                    (m.start + m.middle + m.end).find("teammate") != std::string::npos;
      m.s_one = wants_s(m.middle);
      m.s_two = type->kind == KIND_DEATHS && wants_s(m.end);
      m.weight = message_weight(m.middle, m.end);
      section.messages.push_back(std::move(m));
    }
    if (section.messages.empty()) continue;
    section.weight = weight_of(type->name, type->kind);
    switch (type->kind) {
      case KIND_DEATHS:
        defs.kills.push_back(std::move(section));
        break;
      case KIND_ACCIDENT:
        defs.accidents.push_back(std::move(section));
        break;
      case KIND_TEAM:
        defs.team_kills.push_back(std::move(section));
        break;
      case KIND_CTF:
        defs.flags.push_back(std::move(section));
        break;
    }
  }
  return defs;
}

struct Map {
  std::string_view file;
  std::string_view title;
};

constexpr Map MAPS[] = {
    {"dm1", "Place of Two Deaths"},   {"dm2", "Claustrophobopolis"},
    {"dm3", "The Abandoned Base"},    {"dm4", "The Bad Place"},
    {"dm5", "The Cistern"},           {"dm6", "The Dark Zone"},
    {"e1m2", "Castle of the Damned"}, {"e2m2", "The Ogre Citadel"},
    {"e1m1", "the Slipgate Complex"}, {"e4m3", "The Elder God Shrine"},
};

constexpr std::string_view STEMS[] = {
    "lork",  "cuky",    "itmik",  "Fr4G",   "JohnNy", "reco",   "ThundeR", "moltas", "votary",
    "blaze", "xpr",     "Darkki", "hlt",    "zero",   "crash",  "stevens", "Boris",  "Alice",
    "Carl",  "mrklard", "Thomas", "Ares",   "Zeus",   "Mortis", "Gib",     "Rox",    "Shaft",
    "Quadz", "Pent",    "Ring",   "Mega",   "Lava",   "Gulp",   "Dusk",    "Nox",    "Vex",
    "Kira",  "Hans",    "Otis",   "Marcus", "Elvis",  "Iris",   "Pixel",   "Wolf",   "Bear",
    "Viper", "Ghost",   "Spike",  "Rust",   "Flint",  "Ember",  "Frost",   "Storm",  "Blitz",
};
constexpr std::string_view TAGS[] = {"[dc]", "[nc]", "=Bs=", "[bo]", "-cz-", "{hun}"};
constexpr std::string_view TEAMS[] = {"dc", "nc", "bt", "cze", "hun", "ojoj", "cccp", "xp"};
constexpr std::string_view CHAT[] = {
    "gg",  "gl hf", "lol",       "nice shot", "wtf", "lag",      "rl at mega", "quad!!", ":)",
    "brb", "ok",    "one more?", "hehe",      "grr", "next map", "who has rl", "thx",    "sorry",
};
constexpr std::string_view TEAM_SAYS[] = {
    "0/100 sg:25 [rl]", "took rl [rl]", "coming [water-ga]", "__ [quad] x", "took mega [mega]",
    "need weapon",      "team quad",    "enemy at [ya]",     "safe [gl]",   "lost [cross]",
};
constexpr std::string_view NOISE[] = {
    "You got the Rocket Launcher",
    "You got the Grenade Launcher",
    "You receive 25 health",
    "You get 5 shells",
    "not enough ammo.",
    "Quad Damage is wearing off",
    "Protection is almost burned out",
    "no weapon",
    "You got armor",
};

// The names of the evening: a stem, sometimes a clan tag, a run of dots or a mark after it, some
// letters in the game's red, and a number when the stems run out. No two are alike.
std::vector<std::string> make_names(int count, Rng& rng, bool readable) {
  std::vector<std::string> names;
  const int stems = static_cast<int>(std::size(STEMS));
  for (int i = 0; i < count; ++i) {
    std::string name(STEMS[i % stems]);
    if (i >= stems) name += std::to_string(i / stems);
    const int look = rng.below(10);
    if (look == 0) name = "." + name + ".";
    if (look == 1) name = std::string(TAGS[rng.below(static_cast<int>(std::size(TAGS)))]) + name;
    if (look == 2) name += "!";
    if (!readable && rng.chance(0.4)) {
      // Colour a stretch of the letters.
      const int from = rng.below(static_cast<int>(name.size()));
      const int length = 1 + rng.below(static_cast<int>(name.size()) - from);
      name.replace(from, length, red(name.substr(from, length)));
    }
    names.push_back(std::move(name));
  }
  return names;
}

class Writer {
 public:
  Writer(const Settings& settings, const Definitions& defs)
      : s_(settings), defs_(defs), rng_(settings.seed) {
    names_ = make_names(s_.distinct, rng_, s_.readable);
  }

  // The whole log, up to the size when there is one.
  void evening() {
    for (std::string_view line :
         {"Quake console log", "execing quake.rc", "Sound Initialization",
          "Sound sampling rate: 11025", "CDAudio_Init: No CD in player.",
          "PackFile: ./id1/pak0.pak (339 files)", "Unknown command \"gl_flashblend\""}) {
      if (!line_out(line)) return;
    }
    for (int map = 0; s_.size > 0 || map < s_.maps; ++map) {
      if (!one_map(map)) return;
    }
  }

  const std::string& log() const { return log_; }
  const std::string& listing() const { return listing_; }

 private:
  const Settings& s_;
  const Definitions& defs_;
  Rng rng_;
  std::vector<std::string> names_;
  std::string log_;
  std::string listing_;
  long long lines_ = 0;
  bool full_ = false;
  std::string glue_;  // a download prefix the next line runs on from

  // The current map's players, their teams and the teams' scores.
  std::vector<const std::string*> players_;
  std::vector<int> team_of_;
  std::string team_name_[2];
  int score_[2] = {0, 0};
  std::vector<int> frags_;
  bool teams_ = false;
  bool ctf_ = false;
  int last_map_ = 0;
  std::string last_obituary_;

  // Adds a line with its CR LF end, behind a pending download prefix; refuses it, and everything
  // after, when the size would pass.
  bool line_out(std::string_view text) {
    if (full_) return false;
    std::string line = glue_ + std::string(text);
    glue_.clear();
    if (s_.size > 0 && static_cast<long long>(log_.size() + line.size() + 2) > s_.size) {
      full_ = true;
      return false;
    }
    log_.append(line);
    log_.append("\r\n");
    ++lines_;
    return true;
  }

  // A line that credits someone, with its entry in the listing.
  bool credited(std::string_view line, char kind, const std::string& method, const std::string& one,
                const std::string* two = nullptr) {
    if (!line_out(line)) return false;
    listing_ += std::to_string(lines_) + "\t" + kind + "\t" + method + "\t" + one;
    if (two) listing_ += "\t" + *two;
    listing_ += "\n";
    return true;
  }

  std::string say(std::string_view text) { return s_.readable ? std::string(text) : red(text); }

  bool banner(int map, const Map& m) {
    const std::string sep = s_.readable ? [] {
      std::string s = "[1d]";
      for (int i = 0; i < 35; ++i) s += "[1e]";
      return s + "[1f]";
    }()
                                        : "\x1d" + std::string(35, '\x1e') + "\x1f";
    const std::string title = (s_.readable ? "[02]" : "\x02") + std::string(m.title);
    bool ok = line_out("") && line_out("") && line_out(sep) && line_out("");
    if (map == 0) ok = ok && line_out("PackFile: ./qw/pak0.pak (76 files)");
    return ok && line_out(title);
  }

  bool loading(const Map& m) {
    bool ok = line_out("Checking sounds...") && line_out("Checking models...") &&
              line_out("Checking skins...");
    if (rng_.chance(0.5)) {
      ok = ok && line_out("Downloading maps/" + std::string(m.file) + ".lit...") && progress();
    }
    if (rng_.chance(0.5)) {
      ok =
          ok && line_out("Couldn't load skin skins/" + std::string(STEMS[rng_.below(10)]) + ".pcx");
    }
    return ok;
  }

  // Download progress: dots and percentages up to a share of the file.
  std::string progress_bar(int upto) {
    std::string bar;
    for (int p = 10; p <= upto; p += 10) {
      bar += std::string(1 + rng_.below(4), '.') + std::to_string(p) + "%";
    }
    return bar;
  }
  bool progress() { return line_out(progress_bar(10 * (1 + rng_.below(10)))); }

  bool choose_players(int map) {
    const int n = std::min(s_.players, s_.distinct);
    players_.clear();
    team_of_.clear();
    frags_.assign(n, 0);
    // Taken in turn from the evening's names, so a large crowd all get to play.
    const long long first = static_cast<long long>(map) * s_.players;
    for (int i = 0; i < n; ++i) players_.push_back(&names_[(first + i) % s_.distinct]);
    for (int i = n - 1; i > 0; --i) std::swap(players_[i], players_[rng_.below(i + 1)]);
    for (int i = 0; i < n; ++i) team_of_.push_back(i % 2);
    score_[0] = score_[1] = 0;
    if (ctf_) {
      team_name_[0] = "red";
      team_name_[1] = "blue";
    } else {
      const int t = rng_.below(static_cast<int>(std::size(TEAMS)));
      team_name_[0] = TEAMS[t];
      team_name_[1] = TEAMS[(t + 1 + rng_.below(3)) % std::size(TEAMS)];
    }
    return n >= 2;
  }

  bool one_map(int map) {
    // Never the same map twice in a row.
    const int count = static_cast<int>(std::size(MAPS));
    last_map_ = map == 0 ? rng_.below(count) : (last_map_ + 1 + rng_.below(count - 1)) % count;
    const Map& m = MAPS[last_map_];
    teams_ = s_.mode != "dm";
    ctf_ = s_.mode == "ctf" || (s_.mode == "teamctf" && map % 2 == 1);
    if (!choose_players(map)) return false;
    if (!banner(map, m) || !loading(m)) return false;
    for (const std::string* p : players_) {
      if (!line_out(*p + " entered the game")) return false;
    }
    for (int i = 0; i < 3; ++i) {
      if (!chat()) return false;
    }
    // The start and end lines as the servers that print them plain have them: the coloured
    // start of others holds no letter a definition could be made of.
    if (!line_out("matchdate: 2026-01-16 " + std::to_string(20 + map / 3 % 4) + ":" +
                  std::to_string(10 + map % 3 * 20) + ":04 CET") ||
        (s_.timer && !line_out("The match has begun!"))) {
      return false;
    }
    for (int left = s_.minutes; left > 0; --left) {
      if (!minute(left)) return false;
    }
    if (teams_ && score_[0] == score_[1]) {
      if (!line_out("time over, the game is a draw") ||
          !line_out(minutes_line(2, "overtime follows"))) {
        return false;
      }
      for (int left = 2; left > 0; --left) {
        if (!minute(left)) return false;
      }
    }
    if ((s_.timer && !line_out("The match is over")) || !statistics()) return false;
    return true;
  }

  std::string bracketed(std::string_view inside) {
    return s_.readable ? "[" + std::string(inside) + "]" : "\x90" + std::string(inside) + "\x91";
  }
  std::string number(int n) { return s_.readable ? std::to_string(n) : gold_digits(n); }
  std::string minutes_line(int n, std::string_view what) {
    return bracketed(number(n)) + (n == 1 ? " minute " : " minutes ") + std::string(what);
  }

  bool minute(int left) {
    const int events = static_cast<int>(players_.size()) * 3 + rng_.below(4);
    for (int i = 0; i < events; ++i) {
      const bool half = i == events / 2, three_quarters = i == events * 3 / 4;
      if (left == 1 && (half || three_quarters) &&
          !line_out(bracketed(number(half ? 30 : 15)) + " seconds")) {
        return false;
      }
      if (!event()) return false;
    }
    if (left == 1) {
      for (int s = 10; s >= 1; --s) {
        if (!line_out(bracketed(number(s)) + (s == 1 ? " second" : " seconds"))) return false;
      }
      return true;
    }
    if (!line_out(minutes_line(left - 1, "remaining"))) return false;
    if (!teams_) return true;
    const int lead = score_[0] - score_[1];
    if (lead == 0) return line_out("The game is currently a tie");
    const int by = lead > 0 ? lead : -lead;
    return line_out(say("Team") + " " + bracketed(team_name_[lead > 0 ? 0 : 1]) + " leads by " +
                    number(by) + (by == 1 ? " frag" : " frags"));
  }

  bool event() {
    const int roll = rng_.below(1000);
    if (roll < 600) return kill();
    if (roll < 640) return accident(false);
    if (roll < 660) return teams_ ? team_kill() : kill();
    if (roll < 662) return teams_ ? accident(true) : kill();
    if (roll < 725) return ctf_ ? flag() : chat();
    if (roll < 845) return chat();
    if (roll < 945) return teams_ ? team_chat() : chat();
    if (roll < 960) return quoted();
    if (roll < 995) return line_out(NOISE[rng_.below(static_cast<int>(std::size(NOISE)))]);
    return download();
  }

  // A skin download during play: its progress runs into the next line, an obituary or chat. The
  // prefix ends with "100%", so a name behind it keeps a dot of its own.
  bool download() {
    if (!line_out("Downloading skins/" + std::string(STEMS[rng_.below(20)]) + ".pcx")) return false;
    glue_ = progress_bar(100);
    return rng_.chance(0.6) ? kill() : chat();
  }

  // The grappling hook is a weapon of the flag maps.
  double share(const Section& s) const {
    return ctf_ && s.messages.front().method == "HOOK" ? 2 : s.weight;
  }

  const Section* choose(const std::vector<Section>& sections, bool team_only) {
    double total = 0;
    for (const Section& s : sections) total += usable(s, team_only) ? share(s) : 0;
    if (total <= 0) return nullptr;
    double at = static_cast<double>(rng_.next() >> 11) * 0x1.0p-53 * total;
    for (const Section& s : sections) {
      if (!usable(s, team_only)) continue;
      at -= share(s);
      if (at < 0) return &s;
    }
    return nullptr;
  }

  bool fits(const Message& m, bool team_only) const {
    if (m.team_only != team_only) return false;
    return s_.readable ? !m.raw : true;
  }
  bool usable(const Section& s, bool team_only) const {
    return std::any_of(s.messages.begin(), s.messages.end(),
                       [&](const Message& m) { return fits(m, team_only); });
  }

  static bool ends_in_s(const std::string& name) { return !name.empty() && name.back() == 's'; }

  // The messages of the section that suit the log and the names in their slots (the "'" forms
  // only for names that end in "s"); in a log of the game's own bytes the coloured forms where
  // the section has them. The killer is absent for messages that name one player.
  std::vector<const Message*> suitable(const Section& s, bool team_only, const std::string& player,
                                       const std::string* killer) {
    std::vector<const Message*> found;
    for (const Message& m : s.messages) {
      if (!fits(m, team_only)) continue;
      const bool killer_first = m.reversed && killer;
      const std::string& one = killer_first ? *killer : player;
      const std::string* two = killer_first ? &player : killer;
      if (m.s_one && !ends_in_s(one)) continue;
      if (m.s_two && (!two || !ends_in_s(*two))) continue;
      found.push_back(&m);
    }
    if (!s_.readable &&
        std::any_of(found.begin(), found.end(), [](const Message* m) { return m->raw; })) {
      std::erase_if(found, [](const Message* m) { return !m->raw; });
    }
    return found;
  }

  int other_player(int than) {
    const int n = static_cast<int>(players_.size());
    for (int tries = 0; tries < 20; ++tries) {
      const int p = rng_.below(n);
      if (p != than && (!teams_ || team_of_[p] != team_of_[than])) return p;
    }
    return (than + 1) % n;
  }

  const Message& pick(const std::vector<const Message*>& found) {
    double total = 0;
    for (const Message* m : found) total += m->weight;
    double at = static_cast<double>(rng_.next() >> 11) * 0x1.0p-53 * total;
    for (const Message* m : found) {
      at -= m->weight;
      if (at < 0) return *m;
    }
    return *found.back();
  }

  bool kill() {
    const Section* s = choose(defs_.kills, false);
    if (!s) return chat();
    const int killer = rng_.below(static_cast<int>(players_.size()));
    const int victim = other_player(killer);
    const std::string& k = *players_[killer];
    const std::string& v = *players_[victim];
    const std::vector<const Message*> found = suitable(*s, false, v, &k);
    if (found.empty()) return chat();
    const Message& m = pick(found);
    const std::string line =
        m.start + (m.reversed ? k : v) + m.middle + (m.reversed ? v : k) + m.end;
    ++frags_[killer];
    if (teams_) ++score_[team_of_[killer]];
    last_obituary_ = line;
    return credited(line, 'K', m.method, k, &v);
  }

  // A message that names one player: an accident, a team kill or a flag event.
  bool one_player(const std::vector<Section>& sections, bool team_only, char kind, int who) {
    const Section* s = choose(sections, team_only);
    if (!s) return chat();
    const std::string& player = *players_[who];
    const std::vector<const Message*> found = suitable(*s, team_only, player, nullptr);
    if (found.empty()) return chat();
    const Message& m = pick(found);
    const std::string line = m.start + player + m.middle;
    if (kind != 'C') {
      --frags_[who];
      if (teams_) --score_[team_of_[who]];
      last_obituary_ = line;
    }
    return credited(line, kind, m.method, player);
  }

  bool accident(bool by_team_mate) {
    return one_player(defs_.accidents, by_team_mate, 'A',
                      rng_.below(static_cast<int>(players_.size())));
  }
  bool team_kill() {
    return one_player(defs_.team_kills, true, 'T', rng_.below(static_cast<int>(players_.size())));
  }
  bool flag() {
    return one_player(defs_.flags, false, 'C', rng_.below(static_cast<int>(players_.size())));
  }

  std::string chat_text() {
    return *players_[rng_.below(static_cast<int>(players_.size()))] + ": " +
           std::string(CHAT[rng_.below(static_cast<int>(std::size(CHAT)))]);
  }
  bool chat() { return line_out(chat_text()); }
  bool team_chat() {
    const std::string& p = *players_[rng_.below(static_cast<int>(players_.size()))];
    return line_out("(" + p + "): >" +
                    std::string(TEAM_SAYS[rng_.below(static_cast<int>(std::size(TEAM_SAYS)))]));
  }
  // A player quoting the last obituary: chat, never a statistic.
  bool quoted() {
    if (last_obituary_.empty()) return chat();
    return line_out(*players_[rng_.below(static_cast<int>(players_.size()))] + ": " +
                    last_obituary_ + " :)");
  }

  bool statistics() {
    bool ok =
        line_out("") && line_out("Player statistics:") &&
        line_out(teams_ ? "Frags (rank) friendkills . efficiency" : "Frags (rank) . efficiency") &&
        line_out(std::string(35, '_'));
    for (std::size_t i = 0; ok && i < players_.size(); ++i) {
      ok = line_out("_ " + *players_[i] + ":") &&
           line_out("  " + std::to_string(frags_[i]) + " (" + std::to_string(frags_[i] - 10) +
                    ") " + std::to_string(30 + rng_.below(50)) + ".0%");
    }
    for (std::size_t i = 0; ok && i < players_.size(); ++i) {
      if (rng_.chance(0.3)) {
        ok = line_out(*players_[i] + " left the game with " + std::to_string(frags_[i]) + " frags");
      }
    }
    return ok;
  }
};

[[noreturn]] void usage_error(std::string_view message) {
  std::fprintf(stderr, "make_log: %.*s\n%.*s", static_cast<int>(message.size()), message.data(),
               static_cast<int>(USAGE.size()), USAGE.data());
  std::exit(2);
}

long long number_arg(int argc, char** argv, int& i, long long least) {
  if (i + 1 >= argc) usage_error(std::string(argv[i]) + " needs a value");
  const std::string value = argv[++i];
  char* end = nullptr;
  const long long n = std::strtoll(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || n < least) {
    usage_error(std::string(argv[i - 1]) + " wants a whole number of at least " +
                std::to_string(least) + ", not " + value);
  }
  return n;
}

std::string text_arg(int argc, char** argv, int& i) {
  if (i + 1 >= argc) usage_error(std::string(argv[i]) + " needs a value");
  return argv[++i];
}

Settings parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--seed") {
      s.seed = static_cast<std::uint64_t>(number_arg(argc, argv, i, 0));
    } else if (a == "--size") {
      s.size = number_arg(argc, argv, i, 1);
    } else if (a == "--maps") {
      s.maps = static_cast<int>(number_arg(argc, argv, i, 1));
    } else if (a == "--players") {
      s.players = static_cast<int>(number_arg(argc, argv, i, 2));
    } else if (a == "--distinct") {
      s.distinct = static_cast<int>(number_arg(argc, argv, i, 2));
    } else if (a == "--minutes") {
      s.minutes = static_cast<int>(number_arg(argc, argv, i, 1));
    } else if (a == "--mode") {
      s.mode = text_arg(argc, argv, i);
      if (s.mode != "dm" && s.mode != "team" && s.mode != "ctf" && s.mode != "teamctf") {
        usage_error("unknown mode " + s.mode);
      }
    } else if (a == "--readable") {
      s.readable = true;
    } else if (a == "--no-timer") {
      s.timer = false;
    } else if (a == "--deaths") {
      s.deaths = text_arg(argc, argv, i);
    } else if (a == "--listing") {
      s.listing = text_arg(argc, argv, i);
    } else if (a == "--output") {
      s.output = text_arg(argc, argv, i);
    } else if (a == "--help" || a == "-h") {
      std::fwrite(USAGE.data(), 1, USAGE.size(), stdout);
      std::exit(0);
    } else {
      usage_error("unknown option " + std::string(a));
    }
  }
  const bool teams = s.mode != "dm";
  if (s.players == 0) s.players = teams ? 8 : 4;
  if (s.minutes == 0) s.minutes = teams ? 20 : 10;
  if (s.distinct == 0) s.distinct = s.players + s.players / 2;
  return s;
}

bool write_file(const std::string& path, const std::string& content) {
  if (path.empty()) return std::fwrite(content.data(), 1, content.size(), stdout) == content.size();
  File out(std::fopen(path.c_str(), "wb"));
  if (!out) return false;
  const bool written = std::fwrite(content.data(), 1, content.size(), out.get()) == content.size();
  return std::fclose(out.release()) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = parse(argc, argv);
  const Definitions defs = load_definitions(settings.deaths);
  if (defs.kills.empty()) {
    std::fprintf(stderr, "make_log: %s holds no kill messages\n", settings.deaths.c_str());
    return 1;
  }
  Writer writer(settings, defs);
  writer.evening();
  if (!write_file(settings.output, writer.log())) {
    std::fprintf(stderr, "make_log: couldn't write %s\n",
                 settings.output.empty() ? "the log" : settings.output.c_str());
    return 1;
  }
  if (!settings.listing.empty() && !write_file(settings.listing, writer.listing())) {
    std::fprintf(stderr, "make_log: couldn't write %s\n", settings.listing.c_str());
    return 1;
  }
  return 0;
}
