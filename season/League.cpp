// The league read from the season's PostgreSQL tables: its maps in one order for every site, its
// persons joined across sites, their totals by site and the aliases that sites disagree on.
#include "season/League.h"

#include <algorithm>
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

int as_int(const PgResult& result, int row, int column) {
  return static_cast<int>(result.integer(row, column));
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
  if (PQtransactionStatus(connection.handle()) == PQTRANS_IDLE) {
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

  // The maps, in the league's order; their places by (site, number).
  std::map<std::pair<long long, long long>, std::size_t> places;
  std::set<std::string> sites_with_maps;
  {
    const PgResult rows = connection.run(
        "SELECT m.site, m.number, m.page, m.name_raw, m.played_raw FROM " + s + ".map m JOIN " + s +
        ".run r ON r.id = m.run JOIN " + s +
        ".site t ON t.id = m.site ORDER BY r.ran_at, t.name COLLATE \"C\", m.number");
    league.maps.reserve(static_cast<std::size_t>(rows.rows()));
    for (int i = 0; i < rows.rows(); ++i) {
      const long long site_id = rows.integer(i, 0);
      LeagueMap map;
      map.site = site_names[site_id];
      map.own = own_site && *own_site == site_id;
      map.number = rows.integer(i, 1);
      map.page = std::string(rows.text(i, 2));
      map.name = rows.bytes(i, 3);
      if (!rows.is_null(i, 4)) map.played = rows.bytes(i, 4);
      places.emplace(std::pair(site_id, map.number), league.maps.size());
      sites_with_maps.insert(map.site);
      league.maps.push_back(std::move(map));
    }
  }
  league.sites.assign(sites_with_maps.begin(), sites_with_maps.end());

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

  // Every player line, summed by person, map and site. The lines come a batch at a time through
  // a cursor, in the order of the maps' key: a league of years holds millions of them, and a
  // map's lines come together, so that one person's two names on one map count it once.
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
  // The sum of each player at each site, as the join makes it.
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
  connection.run(
      "DECLARE vextrom_league_lines NO SCROLL CURSOR FOR SELECT m.site, m.number, "
      "(l.value->>0)::bigint, (l.value->>1)::integer, (l.value->>2)::integer, "
      "(l.value->>3)::integer, (l.value->>4)::integer FROM " +
      s +
      ".map m CROSS JOIN LATERAL jsonb_array_elements(m.lines) AS l(value) "
      "ORDER BY m.site, m.number");
  while (true) {
    const PgResult rows = connection.run("FETCH FORWARD 20000 FROM vextrom_league_lines");
    if (rows.rows() == 0) break;
    for (int i = 0; i < rows.rows(); ++i) {
      const long long site_id = rows.integer(i, 0);
      const auto place = places.find({site_id, rows.integer(i, 1)});
      const auto player = players.find(rows.integer(i, 2));
      // A line of a player the table does not know is no person's, as in the views.
      if (place == places.end() || player == players.end()) continue;
      Sum& sum = sums[sum_of(player->first, player->second, site_id)];
      const std::size_t at = place->second;
      const int kills = as_int(rows, i, 3);
      const int deaths = as_int(rows, i, 4);
      const int accidents = as_int(rows, i, 5);
      const int team_kills = as_int(rows, i, 6);
      std::vector<std::pair<std::size_t, int>>& frags = sum.person.frags;
      const bool same_map = !frags.empty() && frags.back().first == at;
      if (same_map) {
        frags.back().second += kills - accidents;
      } else {
        frags.emplace_back(at, kills - accidents);
      }
      auto site_sum = std::find_if(sum.sites.begin(), sum.sites.end(),
                                   [&](const SiteSum& entry) { return entry.site == site_id; });
      if (site_sum == sum.sites.end()) {
        sum.sites.push_back({site_id, {site_names[site_id], 1}});
        site_sum = sum.sites.end() - 1;
      } else if (!same_map) {
        ++site_sum->totals.maps;
      }
      LeagueSiteTotals& totals = site_sum->totals;
      totals.kills += kills;
      totals.deaths += deaths;
      totals.accidents += accidents;
      totals.team_kills += team_kills;
    }
  }
  connection.run("CLOSE vextrom_league_lines");

  // This site's career pages: its persons by their text, each numbered as its ratings hold them.
  std::map<std::string, long long> careers;
  if (own_site) {
    const PgResult rows = connection.run(
        "SELECT DISTINCT (e.value->>0)::bigint FROM " + s +
            ".rating g CROSS JOIN LATERAL jsonb_array_elements(g.people) AS e(value) "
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
    std::sort(person.frags.begin(), person.frags.end());
    person.first = person.frags.front().first;
    person.last = person.frags.back().first;
    int best = person.frags.front().second;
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
                     const int frags_a = a.kills - a.accidents;
                     const int frags_b = b.kills - b.accidents;
                     if (frags_a != frags_b) return frags_a > frags_b;
                     if (a.first != b.first) return a.first < b.first;
                     return a.text < b.text;
                   });
  return league;
}
