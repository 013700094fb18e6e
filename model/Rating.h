// The skill rating: Glicko-2 over a season, one rating period a map, each pair of persons on a
// map one game. Arithmetic over the results it is given; reads and writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

// The system's constants. A rating and its deviation are on the familiar scale (1500, 350); the
// arithmetic runs on the Glicko-2 scale, the familiar one divided by scale after 1500 is taken
// off.
struct RatingSettings {
  double tau = 0.5;  // the system constant: how fast the volatility may change
  double initial_rating = 1500.0;
  double initial_deviation = 350.0;
  double initial_volatility = 0.06;
  double scale = 173.7178;
  double tolerance = 0.000001;  // of the volatility's iteration, on the log of its square
  // The largest deviation: growth for periods sat out (and after an upset) stops at the
  // deviation of a newcomer, since nobody is less known than one who never played. It also keeps
  // every figure finite, however long a person is away. Infinity lifts the bound.
  double max_deviation = 350.0;
};

// A rating on the familiar scale.
struct RatingState {
  double rating = 1500.0;
  double deviation = 350.0;
  double volatility = 0.06;
};

// One game of a rating period, as the person rated sees it: his opponent's rating before the
// period and his score (1 a win, 0.5 a draw, 0 a loss).
struct RatingGame {
  RatingState opponent;
  double score;
};

// A person's rating after one period, steps 1 to 8 of the algorithm: his games, all against the
// opponents' ratings before the period. With no game only his deviation grows, by one period.
RatingState rate_period(const RatingState& before, std::span<const RatingGame> games,
                        const RatingSettings& settings = {});

// The rating after periods rating periods without a game: the deviation grown as step 6 grows it
// for each, the rating and volatility as they were.
RatingState sit_out(const RatingState& state, double periods, const RatingSettings& settings = {});

// A person on one map, as the rating sees him.
struct RatingEntry {
  std::int64_t person;
  long long frags;   // kills less accidents; the more wins, equal draws
  std::string team;  // team mates are not paired; empty for no team
};

// The ratings of a season: the maps taken in order, each one rating period, and kept per person
// after every map he played. The maps from any one on can be dropped and given again (a map
// rewritten or removed), and the ratings from there are computed anew.
class RatingBook {
 public:
  explicit RatingBook(RatingSettings settings = {}) : settings_(settings) {}

  // A person's rating after one map he played; period is the map's place in the book, from 0.
  struct Step {
    int period;
    RatingState state;
  };

  // Takes the next map; returns its period. A person given twice on one map (two of his names)
  // is one player with the frags of both, in the team of the first. Every person on the map has
  // one game against each other person on it who is not his team mate; with none he still played
  // the map, and his deviation grows by it as by one sat out.
  int add_map(std::span<const RatingEntry> entries);

  // Forgets the maps from period on (all of them for 0); the next map taken is that period. A
  // map removed from the season is left out when the maps after it are given again, so that
  // periods are places in the book, not map numbers.
  void truncate(int period);

  // The number of maps taken.
  int periods() const { return static_cast<int>(players_.size()); }

  // His rating as of the end of period (a map taken, or any later one): after the last map he
  // played up to then, the deviation grown for the maps since. None when he played none by then.
  std::optional<RatingState> as_of(std::int64_t person, int period) const;

  // His rating after each map he played, in period order; empty for a person never seen.
  const std::vector<Step>& history(std::int64_t person) const;

  // The persons of one map taken, in the order first given.
  const std::vector<std::int64_t>& players(int period) const { return players_.at(period); }

  const RatingSettings& settings() const { return settings_; }

 private:
  RatingSettings settings_;
  std::unordered_map<std::int64_t, std::vector<Step>> history_;
  // Who played each period, so that dropping periods touches only their players.
  std::vector<std::vector<std::int64_t>> players_;
};
