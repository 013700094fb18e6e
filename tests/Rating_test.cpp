// The skill rating: Glicko-2's published example, the growth of the deviation for maps sat out,
// the pairing of a map's players, the replay from a map on, and finite figures for any season.
#include "model/Rating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr double SCALE = 173.7178;

bool finite(const RatingState& s) {
  return std::isfinite(s.rating) && std::isfinite(s.deviation) && std::isfinite(s.volatility);
}

RatingState newcomer() { return {1500, 350, 0.06}; }

// Step 6 once, as the paper writes it: phi* = sqrt(phi² + sigma²) on the Glicko-2 scale.
RatingState one_period_sat_out(RatingState s) {
  const double phi = s.deviation / SCALE;
  s.deviation = SCALE * std::sqrt(phi * phi + s.volatility * s.volatility);
  return s;
}

void expect_same(const RatingState& a, const RatingState& b) {
  EXPECT_DOUBLE_EQ(a.rating, b.rating);
  EXPECT_DOUBLE_EQ(a.deviation, b.deviation);
  EXPECT_DOUBLE_EQ(a.volatility, b.volatility);
}

TEST(Rating, ReproducesGlickmansWorkedExample) {
  const RatingGame games[] = {
      {{1400, 30, 0.06}, 1}, {{1550, 100, 0.06}, 0}, {{1700, 300, 0.06}, 0}};
  const RatingState after = rate_period({1500, 200, 0.06}, games);
  // The paper gives mu' = -0.2069, phi' = 0.8722 and sigma' = 0.05999 on the Glicko-2 scale, and
  // r' = 1464.06 and RD' = 151.52 from those rounded figures (unrounded, r' is 1464.0507).
  EXPECT_NEAR((after.rating - 1500) / SCALE, -0.2069, 0.00005);
  EXPECT_NEAR(after.deviation / SCALE, 0.8722, 0.00005);
  EXPECT_NEAR(after.volatility, 0.05999, 0.00001);
  EXPECT_NEAR(after.rating, 1464.06, 0.01);
  EXPECT_NEAR(after.deviation, 151.52, 0.005);
}

TEST(Rating, APersonWhoSitsOutKMapsHasHisDeviationGrownKTimes) {
  for (const int k : {1, 2, 5, 12}) {
    SCOPED_TRACE(k);
    RatingBook book;
    book.add_map(std::vector<RatingEntry>{{1, 10, ""}, {2, 3, ""}});
    const RatingState played = book.history(1).back().state;
    for (int i = 0; i < k; ++i) book.add_map(std::vector<RatingEntry>{{3, 1, ""}, {4, 2, ""}});
    RatingState expected = played;
    for (int i = 0; i < k; ++i) expected = one_period_sat_out(expected);
    ASSERT_LT(expected.deviation, 350);  // below the bound, which is tested apart
    // As shown after the last map, without changing what the book holds...
    const auto shown = book.as_of(1, k);
    ASSERT_TRUE(shown.has_value());
    EXPECT_NEAR(shown->deviation, expected.deviation, 1e-9);
    EXPECT_EQ(shown->rating, played.rating);
    EXPECT_EQ(shown->volatility, played.volatility);
    EXPECT_EQ(book.history(1).size(), 1u);
    // ...and as taken into his next map: his game there is rated from the grown deviation.
    const RatingState opponent = *book.as_of(3, k);
    book.add_map(std::vector<RatingEntry>{{1, 5, ""}, {3, 5, ""}});
    const RatingGame draw[] = {{opponent, 0.5}};
    const RatingState next = rate_period(expected, draw);
    EXPECT_NEAR(book.history(1).back().state.deviation, next.deviation, 1e-9);
    EXPECT_NEAR(book.history(1).back().state.rating, next.rating, 1e-9);
  }
}

TEST(Rating, TheDeviationGrowsNoFurtherThanANewcomersHoweverLongTheAbsence) {
  RatingBook book;
  book.add_map(std::vector<RatingEntry>{{1, 10, ""}, {2, 3, ""}});
  const RatingState played = book.history(1).back().state;
  ASSERT_LT(played.deviation, 350);
  for (const int period : {1000, 1000000, std::numeric_limits<int>::max()}) {
    const auto shown = book.as_of(1, period);
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(finite(*shown));
    EXPECT_EQ(shown->deviation, 350);
    EXPECT_EQ(shown->rating, played.rating);
  }
  EXPECT_TRUE(finite(sit_out(played, 1e300)));
  EXPECT_EQ(sit_out(played, 1e300).deviation, 350);
  // A newcomer alone on a map (no game) stays a newcomer.
  book.add_map(std::vector<RatingEntry>{{7, 4, ""}});
  expect_same(book.history(7).back().state, newcomer());
}

TEST(Rating, InAGeneratedSeasonThePlayerWhoWinsEveryMapHeJoinsRatesHighest) {
  RatingBook book;
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  constexpr int PERSONS = 12;
  for (int map = 0; map < 300; ++map) {
    std::vector<RatingEntry> entries;
    long long best = 0;
    for (int person = 1; person < PERSONS; ++person) {
      if (next(2) == 0) continue;
      entries.push_back({person, static_cast<long long>(next(40)) - 5, ""});
      best = std::max(best, entries.back().frags);
    }
    if (map % 3 != 2) entries.insert(entries.begin() + next(entries.size() + 1), {0, best + 1, ""});
    book.add_map(entries);
  }
  const int last = book.periods() - 1;
  const RatingState winner = *book.as_of(0, last);
  for (int person = 1; person < PERSONS; ++person) {
    const auto other = book.as_of(person, last);
    ASSERT_TRUE(other.has_value());
    EXPECT_GT(winner.rating, other->rating) << person;
  }
}

TEST(Rating, TeamMatesAreNotPairedAndPlayersWithoutATeamMeetEveryone) {
  RatingBook book;
  book.add_map(std::vector<RatingEntry>{
      {1, 10, "red"}, {2, 0, "red"}, {3, 5, "blue"}, {4, 5, "blue"}, {5, 7, ""}});
  const RatingState n = newcomer();
  // Person 2 lost to 3, 4 and 5, but not to his team mate 1.
  const RatingGame two[] = {{n, 0}, {n, 0}, {n, 0}};
  expect_same(book.history(2).back().state, rate_period(n, two));
  // Persons 3 and 4 drew nobody: each beat 2 and lost to 1 and 5.
  const RatingGame three[] = {{n, 0}, {n, 1}, {n, 0}};
  expect_same(book.history(3).back().state, rate_period(n, three));
  expect_same(book.history(4).back().state, rate_period(n, three));
  // Person 5 has no team: he met all four.
  const RatingGame five[] = {{n, 0}, {n, 1}, {n, 1}, {n, 1}};
  expect_same(book.history(5).back().state, rate_period(n, five));
  // A map of one team only has no game: deviations grow as for a map sat out.
  book.add_map(std::vector<RatingEntry>{{1, 3, "red"}, {2, 9, "red"}});
  expect_same(book.history(2).back().state, sit_out(book.history(2)[0].state, 1));
}

TEST(Rating, EqualFragsDraw) {
  RatingBook book;
  book.add_map(std::vector<RatingEntry>{{1, 6, ""}, {2, 6, ""}});
  for (const std::int64_t person : {1, 2}) {
    const RatingState s = book.history(person).back().state;
    EXPECT_EQ(s.rating, 1500);
    EXPECT_LT(s.deviation, 350);
  }
  // A draw with someone weaker costs rating; the weaker one gains.
  book.add_map(std::vector<RatingEntry>{{1, 9, ""}, {3, 2, ""}});
  const double strong = book.history(1).back().state.rating;
  const double weak = book.history(3).back().state.rating;
  book.add_map(std::vector<RatingEntry>{{1, 4, ""}, {3, 4, ""}});
  EXPECT_LT(book.history(1).back().state.rating, strong);
  EXPECT_GT(book.history(3).back().state.rating, weak);
}

TEST(Rating, FewMapsAndPlayersWhoNeverMetGiveFiniteFiguresAndHighDeviations) {
  RatingBook book;
  book.add_map(std::vector<RatingEntry>{{1, 8, ""}, {2, 3, ""}});
  // A season of one map: the winner up and the loser down by as much, both still uncertain.
  const RatingState winner = *book.as_of(1, 0);
  const RatingState loser = *book.as_of(2, 0);
  EXPECT_GT(winner.rating, 1500);
  EXPECT_NEAR(winner.rating - 1500, 1500 - loser.rating, 1e-9);
  EXPECT_GT(winner.deviation, 250);
  EXPECT_FALSE(book.as_of(3, 0).has_value());
  EXPECT_FALSE(book.as_of(1, -1).has_value());
  // Two more pairs who never meet the first.
  book.add_map(std::vector<RatingEntry>{{3, 1, ""}, {4, 0, ""}});
  book.add_map(std::vector<RatingEntry>{{5, 0, ""}, {6, 0, ""}});
  for (std::int64_t person = 1; person <= 6; ++person) {
    const auto s = book.as_of(person, 2);
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(finite(*s));
    EXPECT_GT(s->deviation, 250) << person;
  }
  EXPECT_FALSE(book.as_of(3, 0).has_value());  // he had not played yet
}

TEST(Rating, ReplayingFromAMapGivesWhatAFreshBookGives) {
  const auto season = [](int map, int variant) {
    std::vector<RatingEntry> entries;
    for (int person = 0; person < 5; ++person) {
      if ((map + person) % 4 == 0) continue;
      entries.push_back({person, (map * 7 + person * (3 + variant)) % 11, person % 2 ? "a" : ""});
    }
    return entries;
  };
  RatingBook book;
  for (int map = 0; map < 20; ++map) book.add_map(season(map, 0));
  // Map 12 rewritten, map 15 removed: the maps from 12 on are given again.
  book.truncate(12);
  EXPECT_EQ(book.periods(), 12);
  RatingBook fresh;
  for (int map = 0; map < 12; ++map) fresh.add_map(season(map, 0));
  for (int map = 12; map < 20; ++map) {
    if (map == 15) continue;
    book.add_map(season(map, map == 12 ? 1 : 0));
    fresh.add_map(season(map, map == 12 ? 1 : 0));
  }
  ASSERT_EQ(book.periods(), fresh.periods());
  for (std::int64_t person = 0; person < 5; ++person) {
    const auto& a = book.history(person);
    const auto& b = fresh.history(person);
    ASSERT_EQ(a.size(), b.size()) << person;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].period, b[i].period);
      expect_same(a[i].state, b[i].state);
    }
  }
  book.truncate(0);
  EXPECT_EQ(book.periods(), 0);
  EXPECT_TRUE(book.history(1).empty());
  EXPECT_FALSE(book.as_of(1, 5).has_value());
}

TEST(Rating, TwoNamesOfOnePersonOnAMapAreOnePlayerWithTheFragsOfBoth) {
  RatingBook joined;
  joined.add_map(std::vector<RatingEntry>{{1, 3, ""}, {2, 5, ""}, {1, 4, ""}});
  RatingBook single;
  single.add_map(std::vector<RatingEntry>{{1, 7, ""}, {2, 5, ""}});
  EXPECT_EQ(joined.players(0), (std::vector<std::int64_t>{1, 2}));
  expect_same(joined.history(1).back().state, single.history(1).back().state);
  expect_same(joined.history(2).back().state, single.history(2).back().state);
  // Frags at the ends of the range add up without overflowing.
  RatingBook extreme;
  const long long most = std::numeric_limits<long long>::max();
  extreme.add_map(std::vector<RatingEntry>{{1, most, ""}, {1, most, ""}, {2, most - 1, ""}});
  EXPECT_TRUE(finite(extreme.history(1).back().state));
  EXPECT_GT(extreme.history(1).back().state.rating, 1500);  // his frags stopped at the largest
}

TEST(Rating, ManyOpponentsAndLongOneSidedSeasonsStayFinite) {
  RatingBook book;
  std::vector<RatingEntry> crowd;
  for (int person = 0; person < 1500; ++person) crowd.push_back({person, person, ""});
  book.add_map(crowd);
  book.add_map(crowd);
  const RatingState top = *book.as_of(1499, 1);
  const RatingState bottom = *book.as_of(0, 1);
  EXPECT_TRUE(finite(top));
  EXPECT_TRUE(finite(bottom));
  EXPECT_GT(top.rating, bottom.rating);
  EXPECT_GT(top.deviation, 0);
  // One man beats another three thousand times, with newcomers now and then.
  for (int map = 0; map < 3000; ++map) {
    std::vector<RatingEntry> entries{{5000, 100, ""}, {5001, 0, ""}};
    if (map % 100 == 0) entries.push_back({6000 + map, 50, ""});
    book.add_map(entries);
  }
  const int last = book.periods() - 1;
  for (const std::int64_t person : {5000, 5001, 6000, 8900}) {
    const auto s = book.as_of(person, last);
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(finite(*s)) << person;
    EXPECT_GT(s->deviation, 0) << person;
  }
  EXPECT_GT(book.as_of(5000, last)->rating, book.as_of(8900, last)->rating);
  EXPECT_GT(book.as_of(8900, last)->rating, book.as_of(5001, last)->rating);
}

}  // namespace
