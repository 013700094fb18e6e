// The season's persons: a person is every exact name that prints alike, and the names the alias
// file joins to him; his number is the id of his first name seen. Also the season's skill ratings
// by person. Reads the season database; writes only its alias and rating rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/Rating.h"
#include "season/Database.h"

// The fewest maps for which a rating is shown.
inline constexpr int RATED_MAPS = 5;

struct Person {
  long long number = 0;
  std::string text;                // as the views show him (UTF-8)
  std::string raw;                 // the bytes his name is drawn from
  std::vector<long long> players;  // the ids of his exact names, the first seen first
};

class People {
 public:
  People() = default;
  // names: every player's raw name by id; aliases: person by printable name.
  People(const std::unordered_map<long long, std::string>& names,
         const std::unordered_map<std::string, std::string>& aliases);
  // The number of the person whose name player is; player itself for an id not known.
  long long person_of(long long player) const;
  // The person of that number, if any.
  const Person* find(long long number) const;
  // Every person, by number.
  const std::vector<Person>& all() const { return persons_; }

 private:
  std::vector<Person> persons_;
  std::unordered_map<long long, std::size_t> by_player_;  // place in persons_
  std::unordered_map<long long, std::size_t> by_number_;
};

// The season as its persons' pages show it.
struct PeopleSeason {
  std::vector<SeasonMap> maps;               // in page order
  std::vector<SeasonResult> results;         // by player, as recorded
  std::vector<SeasonResult> person_results;  // player is the person's number; one a person and map,
                                             // in page order, on each map in the order of its lines
  People people;
  RatingBook ratings;  // a period a map, in page order (maps with no person left out)
  std::unordered_map<long long, int> period_of_map;
  std::unordered_map<long long, std::size_t> place_of_map;  // in maps
};

// Reads the season, applies the aliases (printable name, person), rates it and records the
// aliases and ratings in force. Whether the records changed goes to changed.
PeopleSeason read_people(Database& db,
                         const std::vector<std::pair<std::string, std::string>>& aliases,
                         bool& changed);

// The results merged by person: a person with two names on one map has one line, the figures of
// both, the team of the first.
std::vector<SeasonResult> results_by_person(const std::vector<SeasonMap>& maps,
                                            const std::vector<SeasonResult>& results,
                                            const People& people);

// Rates a season: one period a map (those with persons), each pair of persons who are not team
// mates one game, more frags (kills - accidents) winning.
RatingBook rate_season(const std::vector<SeasonMap>& maps,
                       const std::vector<SeasonResult>& person_results,
                       std::unordered_map<long long, int>& period_of_map);

// UTF-8 text as bytes to draw: each character below 256 as its byte, any other as "?".
std::string raw_of_utf8(std::string_view text);

// A rating as the pages show it: "1623 ± 48" (twice the deviation), "–" below RATED_MAPS maps.
std::string rating_text(const std::optional<RatingState>& state, int maps);
