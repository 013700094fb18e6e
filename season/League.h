// The league: the persons of every site of a PostgreSQL season database, joined across sites by
// their printable names and each site's aliases, with their totals by site. Reads the league's
// tables (site, run, map, player, alias, rating) through PgConnection; writes nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "season/PgConnection.h"

// One recorded map of some site.
struct LeagueMap {
  std::string site;  // its site's name
  bool own = false;  // of the site the league is read for
  long long number = 0;
  std::string page;                   // as the database holds it: linked only when one of ours
  std::string name;                   // raw bytes
  std::optional<std::string> played;  // raw bytes; none where the log gave no date
};

// A person's figures at one site.
struct LeagueSiteTotals {
  std::string site;
  // Sums of what a database holds, which a hostile one could make larger than an int.
  int maps = 0;  // a map with two of his names counts once
  long long kills = 0;
  long long deaths = 0;
  long long accidents = 0;
  long long team_kills = 0;
};

// One person of the league: every name that the league's join gives his text.
struct LeaguePerson {
  std::string text;                     // as the views show him (UTF-8)
  std::string raw;                      // the bytes his name is drawn from
  std::vector<LeagueSiteTotals> sites;  // where he played, by site name (bytes)
  // The sums over his sites.
  int maps = 0;
  long long kills = 0;
  long long deaths = 0;
  long long accidents = 0;
  long long team_kills = 0;
  // Places in League::maps: his first map, the one where he had the most frags (kills -
  // accidents; the first of equals) and his latest.
  std::size_t first = 0;
  std::size_t best = 0;
  std::size_t last = 0;
  // His frags on each map he played, by place in League::maps, in that order.
  std::vector<std::pair<std::size_t, long long>> frags;
  // The number of the career page of the person of his text at the site read for, where that
  // site has one and he played there.
  std::optional<long long> career;
};

// An alias that is not applied across sites: another site gives the same name another person.
struct LeagueAlias {
  std::string name;  // printable, UTF-8
  std::string site;
  std::string person;
};

struct League {
  std::string site;                // the site read for
  std::vector<std::string> sites;  // every site with a map, by name (bytes)
  // Every map of the league, in the order they were recorded: by their run's time, then site
  // name (bytes), then number. The same for every site that reads the league.
  std::vector<LeagueMap> maps;
  // By frags (kills - accidents), largest first; ties by first map, then text (bytes).
  std::vector<LeaguePerson> persons;
  // By name, then site (bytes).
  std::vector<LeagueAlias> contradicting;
};

// What a site's alias of a printable name makes of it at another site: the aliases of that name
// at every site (site, person). A site's own alias applies at its site; at a site without one,
// the person that every alias of the name agrees on, or the name itself when they disagree or
// there is none.
std::string league_person_of(std::string_view name, std::string_view site,
                             const std::vector<std::pair<std::string, std::string>>& aliases);

// Reads the league from the schema's tables for site (this run's: its maps are the ones linked,
// its career pages those of its persons). One snapshot of the database: a repeatable-read
// transaction of its own unless one is open. Throws PgError.
League read_league(PgConnection& connection, std::string_view schema, std::string_view site);
