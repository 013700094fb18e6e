// The league read from the season's PostgreSQL tables: its maps in one order for every site, its
// persons joined across sites, their totals by site and the aliases that sites disagree on.
#include "season/League.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "season/People.h"

namespace {

// The session's client encoding set to UTF-8 while the league is read (the texts of the tables
// are UTF-8, and a storage may have set another encoding for its own ends), then set back.
class Utf8Session {
 public:
  explicit Utf8Session(PgConnection& connection) : connection_(connection) {
    saved_ = std::string(connection_.run("SHOW client_encoding").text(0, 0));
    if (saved_ != "UTF8") connection_.set_client_encoding("UTF8");
  }
  Utf8Session(const Utf8Session&) = delete;
  Utf8Session& operator=(const Utf8Session&) = delete;
  ~Utf8Session() {
    if (saved_ == "UTF8" || connection_.lost()) return;
    try {
      connection_.set_client_encoding(saved_);
    } catch (const PgError&) {
      // A session that cannot take it back is failing anyway; its caller hears of that.
    }
  }

 private:
  PgConnection& connection_;
  std::string saved_;
};

using Aliases = std::vector<std::pair<std::string, std::string>>;  // (site, person) of one name

// One player line of a map.
struct Line {
  long long player = 0;
  int kills = 0;
  int deaths = 0;
  int accidents = 0;
  int team_kills = 0;
};

// Reads the text PostgreSQL writes of a map's lines column, [[player, kills, deaths, accidents,
// team_kills(, team)], ...]: each line's five counts, its team skipped. False for anything else.
bool read_lines(std::string_view text, std::vector<Line>& lines) {
  lines.clear();
  std::size_t at = 0;
  const auto blank = [&] {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\n' || text[at] == '\t' || text[at] == '\r'))
      ++at;
  };
  const auto take = [&](char c) {
    blank();
    if (at == text.size() || text[at] != c) return false;
    ++at;
    return true;
  };
  // A count: a whole number, not negative, that an int holds.
  const auto number = [&](long long& value) {
    blank();
    const std::size_t first = at;
    long long n = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      n = n * 10 + (text[at] - '0');
      if (n > std::numeric_limits<int>::max()) return false;
    }
    value = n;
    return at > first;
  };
  if (!take('[')) return false;
  if (!take(']')) {
    do {
      if (!take('[')) return false;
      std::array<long long, 5> values{};
      for (std::size_t i = 0; i < values.size(); ++i) {
        if ((i > 0 && !take(',')) || !number(values[i])) return false;
      }
      if (take(',')) {
        blank();
        if (text.substr(at, 4) == "null") {
          at += 4;
        } else {
          if (at == text.size() || text[at] != '"') return false;
          for (++at; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] == '\\') ++at;
          }
          if (at >= text.size()) return false;
          ++at;
        }
      }
      if (!take(']')) return false;
      lines.push_back({values[0], static_cast<int>(values[1]), static_cast<int>(values[2]),
                       static_cast<int>(values[3]), static_cast<int>(values[4])});
    } while (take(','));
    if (!take(']')) return false;
  }
  blank();
  return at == text.size();
}

}  // namespace

std::string league_person_of(std::string_view name, std::string_view site, const Aliases& aliases) {
  const std::string* agreed = nullptr;
  bool disagree = false;
  for (const auto& [alias_site, person] : aliases) {
    if (alias_site == site) return person;
    if (agreed == nullptr) {
      agreed = &person;
    } else if (*agreed != person) {
      disagree = true;
    }
  }
  return agreed != nullptr && !disagree ? *agreed : std::string(name);
}

League read_league(PgConnection& connection, std::string_view schema, std::string_view site) {
  const std::string s = connection.identifier(schema);
  const Utf8Session utf8(connection);
  std::optional<PgTransaction> transaction;
  if (connection.idle()) {
    transaction.emplace(connection);
    connection.run("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
  }

  League league;
  league.site = std::string(site);
  std::unordered_map<long long, std::string> site_names;
  std::optional<long long> own_site;
  {
    const PgResult rows = connection.run("SELECT id, name FROM " + s + ".site");
    for (int i = 0; i < rows.rows(); ++i) {
      const long long id = rows.integer(i, 0);
      site_names.emplace(id, std::string(rows.text(i, 1)));
      if (rows.text(i, 1) == site) own_site = id;
    }
  }

  struct Player {
    std::string raw;
    std::string name;
  };
  std::unordered_map<long long, Player> players;
  {
    const PgResult rows = connection.run("SELECT id, name_raw, name FROM " + s + ".player");
    for (int i = 0; i < rows.rows(); ++i) {
      players.emplace(rows.integer(i, 0), Player{rows.bytes(i, 1), std::string(rows.text(i, 2))});
    }
  }

  // Each name's aliases, by site name; and this site's own.
  std::unordered_map<std::string, Aliases> aliases;
  std::map<std::string, std::map<std::string, std::string>> by_name;  // name, site, person
  std::unordered_map<std::string, std::string> own_aliases;
  {
    const PgResult rows = connection.run("SELECT site, name, person FROM " + s + ".alias");
    for (int i = 0; i < rows.rows(); ++i) {
      const long long site_id = rows.integer(i, 0);
      const std::string name(rows.text(i, 1));
      const std::string person(rows.text(i, 2));
      aliases[name].emplace_back(site_names[site_id], person);
      by_name[name][site_names[site_id]] = person;
      if (own_site && *own_site == site_id) own_aliases.emplace(name, person);
    }
  }
  for (const auto& [name, persons] : by_name) {
    std::set<std::string> distinct;
    for (const auto& entry : persons) distinct.insert(entry.second);
    if (distinct.size() < 2) continue;
    for (const auto& [alias_site, person] : persons)
      league.contradicting.push_back({name, alias_site, person});
  }

  // Each person's sums, as the join makes him of a player at a site.
  struct SiteSum {
    long long site = 0;
    LeagueSiteTotals totals;
  };
  struct Sum {
    LeaguePerson person;
    std::vector<SiteSum> sites;
    long long drawn_from = 0;  // the lowest id of his names that print as he is shown
  };
  std::vector<Sum> sums;
  std::unordered_map<std::string, std::size_t> sum_of_text;
  struct PairHash {
    std::size_t operator()(const std::pair<long long, long long>& key) const {
      return std::hash<long long>{}(key.first) * 31 + std::hash<long long>{}(key.second);
    }
  };
  std::unordered_map<std::pair<long long, long long>, std::size_t, PairHash> sum_of_player;
  const auto sum_of = [&](long long player_id, const Player& player, long long site_id) {
    const auto known = sum_of_player.find({player_id, site_id});
    if (known != sum_of_player.end()) return known->second;
    const auto found = aliases.find(player.name);
    const std::string text =
        found == aliases.end() ? player.name
                               : league_person_of(player.name, site_names[site_id], found->second);
    const auto [entry, added] = sum_of_text.try_emplace(text, sums.size());
    if (added) {
      sums.emplace_back();
      sums.back().person.text = text;
    }
    Sum& sum = sums[entry->second];
    if (player.name == text && (sum.drawn_from == 0 || player_id < sum.drawn_from)) {
      sum.drawn_from = player_id;
      sum.person.raw = player.raw;
    }
    sum_of_player.emplace(std::pair(player_id, site_id), entry->second);
    return entry->second;
  };

  // The maps in the league's order, each with its player lines, a batch at a time through a
  // cursor: a league of years holds hundreds of thousands.
  std::set<std::string> sites_with_maps;
  std::vector<Line> lines;
  std::vector<std::pair<std::size_t, LeagueSiteTotals>> on_map;  // by sum: one a person a map
  connection.run(
      "DECLARE vextrom_league_maps NO SCROLL CURSOR FOR SELECT m.site, m.number, "
      "m.page, m.name_raw, m.played_raw, m.lines::text FROM " +
      s + ".map m JOIN " + s + ".run r ON r.id = m.run JOIN " + s +
      ".site t ON t.id = m.site ORDER BY r.ran_at, t.name COLLATE \"C\", m.number");
  while (true) {
    const PgResult rows = connection.run("FETCH FORWARD 5000 FROM vextrom_league_maps");
    if (rows.rows() == 0) break;
    for (int i = 0; i < rows.rows(); ++i) {
      const long long site_id = rows.integer(i, 0);
      const std::size_t place = league.maps.size();
      LeagueMap& map = league.maps.emplace_back();
      map.site = site_names[site_id];
      map.own = own_site && *own_site == site_id;
      map.number = rows.integer(i, 1);
      map.page = std::string(rows.text(i, 2));
      map.name = rows.bytes(i, 3);
      if (!rows.is_null(i, 4)) map.played = rows.bytes(i, 4);
      sites_with_maps.insert(map.site);
      if (!read_lines(rows.text(i, 5), lines)) {
        throw PgError{connection.server(),
                      "map " + std::to_string(map.number) + " of the site " + map.site +
                          " holds player lines that are not of this program's form"};
      }
      // A person with two names on the map plays it once, with the figures of both.
      on_map.clear();
      for (const Line& line : lines) {
        const auto player = players.find(line.player);
        // A line of a player the table does not know is no person's, as in the views.
        if (player == players.end()) continue;
        const std::size_t sum = sum_of(player->first, player->second, site_id);
        auto entry = std::find_if(on_map.begin(), on_map.end(),
                                  [&](const auto& e) { return e.first == sum; });
        if (entry == on_map.end()) entry = on_map.insert(on_map.end(), {sum, {}});
        entry->second.kills += line.kills;
        entry->second.deaths += line.deaths;
        entry->second.accidents += line.accidents;
        entry->second.team_kills += line.team_kills;
      }
      for (const auto& [index, figures] : on_map) {
        Sum& sum = sums[index];
        sum.person.frags.emplace_back(place, figures.kills - figures.accidents);
        auto site_sum = std::find_if(sum.sites.begin(), sum.sites.end(),
                                     [&](const SiteSum& e) { return e.site == site_id; });
        if (site_sum == sum.sites.end()) {
          site_sum = sum.sites.insert(sum.sites.end(), {site_id, {map.site}});
        }
        LeagueSiteTotals& totals = site_sum->totals;
        ++totals.maps;
        totals.kills += figures.kills;
        totals.deaths += figures.deaths;
        totals.accidents += figures.accidents;
        totals.team_kills += figures.team_kills;
      }
    }
  }
  connection.run("CLOSE vextrom_league_maps");
  league.sites.assign(sites_with_maps.begin(), sites_with_maps.end());

  // This site's career pages: its persons by their text, each numbered as its ratings hold them.
  std::map<std::string, long long> careers;
  if (own_site) {
    const PgResult rows =
        connection.run("SELECT DISTINCT (e.value->>0)::bigint FROM " + s +
                           ".rating g CROSS JOIN LATERAL json_array_elements(g.people) AS e(value) "
                           "WHERE g.site = $1",
                       PgParams().integer(*own_site));
    for (int i = 0; i < rows.rows(); ++i) {
      const long long number = rows.integer(i, 0);
      // Career pages are numbered in four or more digits of an int ("person_0007.htm").
      if (number <= 0 || number > std::numeric_limits<int>::max()) continue;
      const auto player = players.find(number);
      if (player == players.end()) continue;
      const auto alias = own_aliases.find(player->second.name);
      const std::string& text = alias != own_aliases.end() ? alias->second : player->second.name;
      const auto [entry, added] = careers.emplace(text, number);
      if (!added) entry->second = std::min(entry->second, number);
    }
  }
  if (transaction) transaction->commit();

  for (Sum& sum : sums) {
    LeaguePerson& person = sum.person;
    if (sum.drawn_from == 0) person.raw = raw_of_utf8(person.text);
    std::sort(sum.sites.begin(), sum.sites.end(),
              [](const SiteSum& a, const SiteSum& b) { return a.totals.site < b.totals.site; });
    bool here = false;
    for (const SiteSum& site_sum : sum.sites) {
      const LeagueSiteTotals& totals = site_sum.totals;
      person.maps += totals.maps;
      person.kills += totals.kills;
      person.deaths += totals.deaths;
      person.accidents += totals.accidents;
      person.team_kills += totals.team_kills;
      person.sites.push_back(totals);
      if (own_site && site_sum.site == *own_site) here = true;
    }
    person.first = person.frags.front().first;
    person.last = person.frags.back().first;
    long long best = person.frags.front().second;
    person.best = person.first;
    for (const auto& [place, frags] : person.frags) {
      if (frags > best) {
        best = frags;
        person.best = place;
      }
    }
    if (here) {
      if (const auto career = careers.find(person.text); career != careers.end())
        person.career = career->second;
    }
    league.persons.push_back(std::move(person));
  }
  std::stable_sort(league.persons.begin(), league.persons.end(),
                   [](const LeaguePerson& a, const LeaguePerson& b) {
                     const long long frags_a = a.kills - a.accidents;
                     const long long frags_b = b.kills - b.accidents;
                     if (frags_a != frags_b) return frags_a > frags_b;
                     if (a.first != b.first) return a.first < b.first;
                     return a.text < b.text;
                   });
  return league;
}
