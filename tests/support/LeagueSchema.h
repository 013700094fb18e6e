// The league's tables in PostgreSQL as the storage makes them, for tests that fill a league by
// hand: made in a schema of the test's own, then sites, players, runs, maps, aliases and ratings
// added one row at a time, every value bound.
#pragma once

#include <optional>
#include <string>

#include "season/PgConnection.h"

// Makes the program's schema (open_schema) and the league's tables in it.
void make_league_schema(PgConnection& connection, const std::string& schema);

// Rows added to such a schema; each returns the new row's id where it has one.
class LeagueRows {
 public:
  LeagueRows(PgConnection& connection, const std::string& schema);

  long long site(const std::string& name);
  // A player by his raw name; his printable name is written beside it, as the storage does.
  long long player(const std::string& raw);
  // A run of site at ran_at ("2026-01-01 20:00:00+00").
  long long run(long long site, const std::string& ran_at);
  // lines: the JSON text of the map's player lines, [[player, kills, deaths, accidents,
  // team_kills], ...]. played: the raw date, or none.
  void map(long long site, int number, long long run, const std::string& page,
           const std::string& name_raw, const std::string& lines,
           const std::optional<std::string>& played = std::nullopt);
  void alias(long long site, const std::string& name, const std::string& person, int line = 1);
  // people: the JSON text of the map's ratings, [[person, rating, deviation, volatility], ...].
  void rating(long long site, int map, const std::string& people);

 private:
  PgConnection& connection_;
  std::string s_;  // the schema, quoted
};
