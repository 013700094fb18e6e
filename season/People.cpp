// The persons of a season and their ratings.
#include "season/People.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "base/Text.h"

// Turns a season's stored players, aliases, maps and results into persons, one merged result per
// person and map, and the ratings that follow from them. read_people drives the work: it stores
// the aliases, groups players into persons, merges their results, rates map after map and hands
// the rating rows back to the database. That order matters, as merging needs the finished persons,
// and rating needs the results of one map standing together. Names are compared as printable
// UTF-8, while a person also keeps a raw name of one byte a character.
std::string raw_of_utf8(std::string_view text) {
  std::string raw;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      raw += static_cast<char>(c);
      ++i;
    } else if ((c & 0xe0) == 0xc0 && i + 1 < text.size()) {
      // Five bits of the first byte and six of the second: C3 A9 gives 3 * 64 + 41 = 233, which
      // fits one raw byte. Codes from 256 up become '?'.
      const unsigned code = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3fu);
      raw += code < 256 ? static_cast<char>(code) : '?';
      i += 2;
    } else {
      // A longer sequence or a stray byte becomes a single '?', the continuation bytes after it
      // skipped.
      raw += '?';
      ++i;
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) ++i;
    }
  }
  return raw;
}

namespace {

// A figure of a rating row: three decimals are far below anything the pages show.
void put_figure(std::string& out, double value, int decimals) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  out.append(text, error == std::errc() ? end : text);
}

}  // namespace

People::People(const std::unordered_map<long long, std::string>& names,
               const std::unordered_map<std::string, std::string>& aliases) {
  std::vector<std::pair<long long, const std::string*>> players;
  players.reserve(names.size());
  for (const auto& [id, raw] : names) players.emplace_back(id, &raw);
  // The map's order is unspecified; sorted by id, a person's number is the lowest id among his
  // players, the same on every run.
  std::sort(players.begin(), players.end());
  std::unordered_map<std::string, std::size_t> by_text;
  std::unordered_set<std::size_t> drawn_from_name;
  for (const auto& [id, raw] : players) {
    std::string printable = printable_utf8(*raw);
    const auto alias = aliases.find(printable);
    const std::string& text = alias != aliases.end() ? alias->second : printable;
    // The index the person would get if new; for a text already seen, the entry keeps the index it
    // has.
    auto [entry, added] = by_text.try_emplace(text, persons_.size());
    Person* person = nullptr;
    if (added) {
      persons_.emplace_back();
      person = &persons_.back();
      person->number = id;
      person->text = text;
      person->raw = raw_of_utf8(text);
      by_number_.emplace(id, entry->second);
    } else {
      person = &persons_[entry->second];
    }
    // Drawn from his first name that prints as he is shown, from the text while none does.
    if (text == printable && !drawn_from_name.contains(entry->second)) {
      person->raw = *raw;
      drawn_from_name.insert(entry->second);
    }
    persons_[entry->second].players.push_back(id);
    by_player_.emplace(id, entry->second);
  }
}

// A player without an entry stands for himself under his own id.
long long People::person_of(long long player) const {
  const auto found = by_player_.find(player);
  return found == by_player_.end() ? player : persons_[found->second].number;
}

const Person* People::find(long long number) const {
  const auto found = by_number_.find(number);
  return found == by_number_.end() ? nullptr : &persons_[found->second];
}

std::vector<SeasonResult> results_by_person(const std::vector<SeasonMap>& maps,
                                            const std::vector<SeasonResult>& results,
                                            const People& people) {
  std::unordered_map<long long, std::size_t> places;
  for (std::size_t i = 0; i < maps.size(); ++i) places.emplace(maps[i].number, i);
  std::vector<std::pair<std::size_t, const SeasonResult*>> order;
  order.reserve(results.size());
  for (const SeasonResult& r : results) {
    // A result whose map is not among maps is dropped.
    const auto place = places.find(r.map);
    if (place != places.end()) order.emplace_back(place->second, &r);
  }
  // Maps in the order of maps, not of their numbers, and within a map the lines as they were
  // recorded; both loops that follow rely on a map's results being adjacent.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->line < b.second->line;
  });
  std::vector<SeasonResult> merged;
  merged.reserve(order.size());
  std::size_t map_start = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // The search for a person's earlier row starts at the current map's first one, so rows of
    // different maps are never summed. Two of his players with 10 and 5 kills on one map leave one
    // row of 15, at the place and with the team of the first.
    if (i > 0 && order[i].first != order[i - 1].first) map_start = merged.size();
    SeasonResult r = *order[i].second;
    r.player = people.person_of(r.player);
    const auto same =
        std::find_if(merged.begin() + static_cast<std::ptrdiff_t>(map_start), merged.end(),
                     [&](const SeasonResult& m) { return m.player == r.player; });
    if (same == merged.end()) {
      merged.push_back(std::move(r));
    } else {
      same->kills += r.kills;
      same->deaths += r.deaths;
      same->accidents += r.accidents;
      same->team_kills += r.team_kills;
    }
  }
  return merged;
}

RatingBook rate_season(const std::vector<SeasonMap>& maps,
                       const std::vector<SeasonResult>& person_results,
                       std::unordered_map<long long, int>& period_of_map) {
  RatingBook book;
  std::vector<RatingEntry> entries;
  period_of_map.clear();
  (void)maps;
  // The inner loop takes the whole run of one map as one rating period, so person_results must be
  // grouped by map. A map without results gets no period.
  for (std::size_t i = 0; i < person_results.size();) {
    const long long map = person_results[i].map;
    entries.clear();
    for (; i < person_results.size() && person_results[i].map == map; ++i) {
      const SeasonResult& r = person_results[i];
      // Accidents count against the kills: 12 kills and 2 accidents enter as 10, which may also go
      // below zero.
      entries.push_back({r.player, static_cast<long long>(r.kills) - r.accidents, r.team});
    }
    period_of_map.emplace(map, book.add_map(entries));
  }
  return book;
}

std::string rating_text(const std::optional<RatingState>& state, int maps) {
  if (!state || maps < RATED_MAPS) return "\xE2\x80\x93";  // an en dash
  // The rating with twice its deviation, each rounded: 1523.6 and 41.3 give 1524 ± 83.
  return std::to_string(std::lround(state->rating)) + " \xC2\xB1 " +
         std::to_string(std::lround(2 * state->deviation));
}

PeopleSeason read_people(Database& db,
                         const std::vector<std::pair<std::string, std::string>>& aliases,
                         bool& changed) {
  PeopleSeason season;
  changed = db.set_aliases(aliases);
  std::unordered_map<std::string, std::string> person_by_name;
  for (const auto& [name, person] : aliases) person_by_name.emplace(name, person);
  season.maps = db.maps();
  season.results = db.results();
  season.people = People(db.player_names(), person_by_name);
  season.person_results = results_by_person(season.maps, season.results, season.people);
  season.ratings = rate_season(season.maps, season.person_results, season.period_of_map);
  for (std::size_t i = 0; i < season.maps.size(); ++i)
    season.place_of_map.emplace(season.maps[i].number, i);

  std::vector<std::pair<long long, std::string>> rows;
  rows.reserve(season.period_of_map.size());
  for (const SeasonMap& map : season.maps) {
    const auto period = season.period_of_map.find(map.number);
    if (period == season.period_of_map.end()) continue;
    // One row a map, an array for each person rated on it: number, rating, deviation and
    // volatility, as in [[3,1523.600,41.300,0.060000]].
    std::string row = "[";
    for (const long long person : season.ratings.players(period->second)) {
      const std::vector<RatingBook::Step>& steps = season.ratings.history(person);
      // The binary search needs the steps in rising order of period. It may stop at a later
      // period, hence the comparison before the step is used.
      const auto step =
          std::lower_bound(steps.begin(), steps.end(), period->second,
                           [](const RatingBook::Step& s, int p) { return s.period < p; });
      if (step == steps.end() || step->period != period->second) continue;
      if (row.size() > 1) row += ',';
      row += '[';
      row += std::to_string(person);
      row += ',';
      put_figure(row, step->state.rating, 3);
      row += ',';
      put_figure(row, step->state.deviation, 3);
      row += ',';
      put_figure(row, step->state.volatility, 6);
      row += ']';
    }
    row += ']';
    rows.emplace_back(map.number, std::move(row));
  }
  // Only ever raises the flag, so a change already reported by set_aliases is kept.
  if (db.set_ratings(rows)) changed = true;
  return season;
}
