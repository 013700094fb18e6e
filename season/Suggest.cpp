// Suggested aliases: texts equal but for letter case or clan tags in brackets, and persons who
// never met and fight the same people with the same weapons.
#include "season/Suggest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "season/People.h"

namespace {

// The text without its clan tags (what stands in [], (), {} or <>), in small letters, spaces at
// either end dropped.
std::string bare(std::string_view text, bool& had_tags) {
  std::string out;
  // One count serves all four kinds of bracket, so any closer ends any opener: "[x)Bob" gives
  // "bob". A closer with nothing open is kept as text, and an opener never closed drops the rest
  // of the text.
  int depth = 0;
  had_tags = false;
  for (const char c : text) {
    if (c == '[' || c == '(' || c == '{' || c == '<') {
      ++depth;
      had_tags = true;
    } else if ((c == ']' || c == ')' || c == '}' || c == '>') && depth > 0) {
      --depth;
    } else if (depth == 0) {
      // Only A to Z change; the bytes of a multi-byte UTF-8 letter pass through as they are.
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  // Dropping a tag leaves the space beside it: "[X] Bob" is " bob" here and "bob" on return.
  // Spaces inside the text stay and count in the comparison.
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Whether a line "PERSON = NAME" of these texts reads back as them.
bool writable(std::string_view person, std::string_view name) {
  const auto trimmed = [](std::string_view s) {
    return !s.empty() && s.front() != ' ' && s.back() != ' ' && s.front() != '\t' &&
           s.back() != '\t';
  };
  // The empty check in trimmed must come first, since front() needs a character. The alias file
  // splits a line at its first " = ", so the person may not hold one, though the name may. A
  // leading "#" would make the line a comment, and a person's own name needs no line.
  return trimmed(person) && trimmed(name) && person.find(" = ") == std::string_view::npos &&
         person.front() != '#' && person != name;
}

using Counts = std::unordered_map<long long, double>;

// Counts are never negative, so the result runs from 0 (no key shared) to 1 (same proportions,
// whatever the totals). For {1: 3, 2: 4} against {1: 3}, dot is 9, aa 25 and bb 9, which gives 9 /
// 15 = 0.6.
double cosine(const Counts& a, const Counts& b) {
  double dot = 0;
  double aa = 0;
  double bb = 0;
  for (const auto& [key, value] : a) {
    aa += value * value;
    if (const auto other = b.find(key); other != b.end()) dot += value * other->second;
  }
  for (const auto& [key, value] : b) bb += value * value;
  // A person with no kills has no weapon counts; this returns 0 for them instead of dividing by
  // zero.
  if (aa == 0 || bb == 0) return 0;
  return dot / std::sqrt(aa * bb);
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string maps_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " map" : " maps"); }

}  // namespace

std::string suggested_aliases(Database& db) {
  const std::vector<std::pair<std::string, std::string>> aliases = db.aliases();
  std::unordered_map<std::string, std::string> by_name;
  // emplace keeps the first person when a name comes twice.
  for (const auto& [name, person] : aliases) by_name.emplace(name, person);
  const std::unordered_map<long long, std::string> names = db.player_names();
  const People people(names, by_name);
  const std::vector<SeasonMap> maps = db.maps();
  const std::vector<SeasonResult> results = results_by_person(maps, db.results(), people);

  // Keyed by person number, not by player; the set counts a map once even if several of a person's
  // names played on it.
  std::unordered_map<long long, std::unordered_set<long long>> maps_of;
  for (const SeasonResult& r : results) maps_of[r.player].insert(r.map);
  // Indexing maps_of gives a person without results an empty set, so they have met nobody. That
  // insertion may rehash the table, but references to its elements stay valid.
  const auto met = [&](long long a, long long b) {
    const auto& x = maps_of[a];
    const auto& y = maps_of[b];
    const auto& small = x.size() < y.size() ? x : y;
    const auto& large = x.size() < y.size() ? y : x;
    return std::any_of(small.begin(), small.end(), [&](long long m) { return large.contains(m); });
  };

  struct Suggestion {
    int kind;  // 0: alike texts, 1: alike play
    // For alike texts 1.0 or 0.99, for alike play the averaged cosine; compared only within one
    // kind.
    double strength;
    long long person;  // the one joined to
    long long alias;   // the one joined
    std::string evidence;
  };
  std::vector<Suggestion> found;
  // Holds only the alias side of each pair, so one person can still take in several others.
  std::unordered_set<long long> suggested;  // persons joined by some suggestion

  // Texts alike but for letter case or clan tags.
  std::map<std::string, std::vector<const Person*>> groups;
  for (const Person& person : people.all()) {
    bool tags = false;
    const std::string key = bare(person.text, tags);
    if (!key.empty()) groups[key].push_back(&person);
  }
  for (const auto& [key, group] : groups) {
    // Each later member joins the first earlier one that is not itself an alias and never shared a
    // map with it. Three texts that never met thus give two suggestions, both to the first, and
    // not a chain.
    for (std::size_t i = 1; i < group.size(); ++i) {
      const Person& alias = *group[i];
      for (std::size_t j = 0; j < i; ++j) {
        const Person& person = *group[j];
        if (suggested.contains(person.number) || met(person.number, alias.number)) continue;
        const bool case_only = lower(person.text) == lower(alias.text);
        found.push_back({0, case_only ? 1.0 : 0.99, person.number, alias.number,
                         quoted(person.text) + " (" + maps_text(maps_of[person.number].size()) +
                             ") and " + quoted(alias.text) + " (" +
                             maps_text(maps_of[alias.number].size()) + ") are equal but for " +
                             (case_only ? "letter case" : "letter case or clan tags in brackets") +
                             ", and were never on one map"});
        suggested.insert(alias.number);
        break;
      }
    }
  }

  // Alike in play: whom they fight (kills of and deaths by each other person) and with what
  // (kills by method), each compared by cosine similarity, the two averaged.
  std::unordered_map<long long, Counts> opponents;
  std::unordered_map<long long, Counts> weapons;
  for (const SeasonKills& k : db.kills()) {
    const long long killer = people.person_of(k.killer);
    const long long victim = people.person_of(k.victim);
    // Suicides, and kills between two names already joined as one person, say nothing about whom
    // they fight.
    if (killer == victim) continue;
    // Both sides get the count, so the opponents table is symmetric, while the weapon counts for
    // the killer alone.
    opponents[killer][victim] += k.count;
    opponents[victim][killer] += k.count;
    weapons[killer][k.method] += k.count;
  }
  std::vector<long long> regulars;
  for (const Person& person : people.all()) {
    if (static_cast<int>(maps_of[person.number].size()) >= LIKENESS_MAPS)
      regulars.push_back(person.number);
  }
  std::vector<Suggestion> alike;
  for (std::size_t i = 0; i < regulars.size(); ++i) {
    for (std::size_t j = i + 1; j < regulars.size(); ++j) {
      const long long a = regulars[i];
      const long long b = regulars[j];
      const double fights = cosine(opponents[a], opponents[b]);
      // The weapon cosine is at most 1, so the average is at most (fights + 1) / 2. With a
      // threshold of 0.9, a pair below 0.8 here is out before its weapons are compared.
      if (fights < 2 * LIKENESS_THRESHOLD - 1) continue;  // the average cannot reach it
      const double arms = cosine(weapons[a], weapons[b]);
      const double likeness = (fights + arms) / 2;
      if (likeness < LIKENESS_THRESHOLD || met(a, b)) continue;
      const Person& pa = *people.find(a);
      const Person& pb = *people.find(b);
      char figures[96];
      std::snprintf(figures, sizeof figures, "%.2f (whom they fight %.2f, with what %.2f)",
                    likeness, fights, arms);
      alike.push_back({1, likeness, a, b,
                       quoted(pa.text) + " (" + maps_text(maps_of[a].size()) + ") and " +
                           quoted(pb.text) + " (" + maps_text(maps_of[b].size()) +
                           ") were never on one map and are alike in play: " + figures});
    }
  }
  // Strongest first, because the loop below lets earlier pairs claim their alias. Equal strengths
  // keep the order of people.all().
  std::stable_sort(alike.begin(), alike.end(), [](const Suggestion& x, const Suggestion& y) {
    return x.strength > y.strength;
  });
  for (Suggestion& s : alike) {
    // With pairs 1-2 at 0.97, 1-3 at 0.95 and 2-3 at 0.93, the first two are kept and the third is
    // dropped, as 2 and 3 are already joined to 1.
    if (suggested.contains(s.alias) || suggested.contains(s.person)) continue;
    suggested.insert(s.alias);
    found.push_back(std::move(s));
  }
  // Text matches come before play matches whatever their strength; the stable sort leaves equals
  // in the order they were found.
  std::stable_sort(found.begin(), found.end(), [](const Suggestion& x, const Suggestion& y) {
    if (x.kind != y.kind) return x.kind < y.kind;
    return x.strength > y.strength;
  });

  std::string out;
  for (const Suggestion& s : found) {
    const Person& person = *people.find(s.person);
    const Person& alias = *people.find(s.alias);
    // A line for each of the joined person's names, each once.
    std::vector<std::string> lines;
    for (const long long player : alias.players) {
      const std::string name = printable_utf8(names.at(player));
      if (!writable(person.text, name)) continue;
      const std::string line = person.text + " = " + name + "\n";
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
    // Without a line that can be written, the evidence is left out too, so no "#" line stands
    // alone.
    if (lines.empty()) continue;
    out += "# " + s.evidence + "\n";
    for (const std::string& line : lines) out += line;
  }
  return out;
}
