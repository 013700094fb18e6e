// The season's persons and ratings: names joined by print and by alias, numbered by their first
// name; results merged per person and map; the ratings of a season with a clear best player,
// team mates unpaired; the rating as the pages show it.
#include "season/People.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(People, ColourFormsAndAliasesJoinNamesNumberedByTheFirst) {
  // 3 is Bob's colour form ("B" with its high bit set prints as "B"); 4 is joined to Ann by the
  // alias file; 5 is a person the file names with a text no name has.
  const std::unordered_map<long long, std::string> names = {
      {1, "Bob"}, {2, "Ann"}, {3, "\xC2ob"}, {4, "annie"}, {5, "zed"}};
  const People people(names, {{"annie", "Ann"}, {"zed", "Zed <Z>"}});
  EXPECT_EQ(people.all().size(), 3u);
  EXPECT_EQ(people.person_of(3), 1);
  EXPECT_EQ(people.person_of(4), 2);
  EXPECT_EQ(people.person_of(5), 5);
  EXPECT_EQ(people.find(1)->players, (std::vector<long long>{1, 3}));
  EXPECT_EQ(people.find(1)->raw, "Bob") << "drawn from his first name";
  EXPECT_EQ(people.find(2)->text, "Ann");
  EXPECT_EQ(people.find(5)->text, "Zed <Z>");
  EXPECT_EQ(people.find(5)->raw, "Zed <Z>") << "no name prints so: drawn from the text";
  EXPECT_EQ(people.find(3), nullptr) << "numbered by his first name only";
}

TEST(People, TwoNamesOfOnePersonOnOneMapAreOneLine) {
  const std::vector<SeasonMap> maps = {{7, "map_0007.htm", "e1m1"}, {9, "map_0009.htm", "e1m2"}};
  const People people({{1, "Ann"}, {2, "annie"}, {3, "Bob"}}, {{"annie", "Ann"}});
  // Given out of page order, as the database may give them.
  const std::vector<SeasonResult> results = {{3, 9, 1, 0, 0, 0, 0, "blue"},
                                             {2, 7, 2, 1, 1, 0, 2, "red"},
                                             {1, 7, 3, 0, 0, 1, 0, "red"},
                                             {3, 7, 1, 5, 0, 0, 1, "blue"}};
  const std::vector<SeasonResult> merged = results_by_person(maps, results, people);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].player, 1);
  EXPECT_EQ(merged[0].map, 7);
  EXPECT_EQ(merged[0].kills, 5);
  EXPECT_EQ(merged[0].deaths, 1);
  EXPECT_EQ(merged[0].accidents, 1);
  EXPECT_EQ(merged[0].team_kills, 1);
  EXPECT_EQ(merged[1].player, 3);
  EXPECT_EQ(merged[1].map, 7);
  EXPECT_EQ(merged[2].map, 9);
}

TEST(People, InAGeneratedSeasonThePlayerWhoWinsEveryMapRatesHighest) {
  std::mt19937 random(22);
  std::vector<SeasonMap> maps;
  std::vector<SeasonResult> results;
  for (long long map = 0; map < 40; ++map) {
    maps.push_back({map, "map_" + std::to_string(map) + ".htm", "dm"});
    // Player 1 and four of players 2 to 9; he has more frags than any of them.
    std::vector<long long> others = {2, 3, 4, 5, 6, 7, 8, 9};
    std::shuffle(others.begin(), others.end(), random);
    others.resize(4);
    std::uniform_int_distribution<int> frags(0, 30);
    int line = 0;
    int best = 0;
    for (const long long player : others) {
      const int kills = frags(random);
      best = std::max(best, kills);
      results.push_back({player, map, kills, 10, 0, 0, ++line});
    }
    results.push_back({1, map, best + 1, 10, 0, 0, 0});
  }
  const People people(
      {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}, {6, "f"}, {7, "g"}, {8, "h"}, {9, "i"}},
      {});
  std::unordered_map<long long, int> periods;
  const RatingBook book = rate_season(maps, results_by_person(maps, results, people), periods);
  ASSERT_EQ(book.periods(), 40);
  const double best = book.as_of(1, 39)->rating;
  for (long long player = 2; player <= 9; ++player) {
    ASSERT_TRUE(book.as_of(player, 39));
    EXPECT_GT(best, book.as_of(player, 39)->rating + 100) << player;
  }
  EXPECT_LT(book.as_of(1, 39)->deviation, 150) << "far surer of him than of a newcomer";
}

TEST(People, TeamMatesAreNotPairedAndALoneMapOnlyWidensTheDeviation) {
  const std::vector<SeasonMap> maps = {{0, "map_0000.htm", "dm"}};
  const People people({{1, "a"}, {2, "b"}}, {});
  // One team: no game at all.
  const std::vector<SeasonResult> results = {{1, 0, 20, 0, 0, 0, 0, "red"},
                                             {2, 0, 0, 20, 0, 0, 1, "red"}};
  std::unordered_map<long long, int> periods;
  const RatingBook book = rate_season(maps, results_by_person(maps, results, people), periods);
  for (const long long player : {1, 2}) {
    EXPECT_DOUBLE_EQ(book.as_of(player, 0)->rating, 1500.0);
    EXPECT_DOUBLE_EQ(book.as_of(player, 0)->deviation, 350.0);
  }
}

TEST(People, TheRatingShowsTwiceItsDeviationFromFiveMapsOn) {
  const RatingState state{1623.4, 23.9, 0.06};
  EXPECT_EQ(rating_text(state, 5), "1623 \xC2\xB1 48");
  EXPECT_EQ(rating_text(state, 4), "\xE2\x80\x93");
  EXPECT_EQ(rating_text(std::nullopt, 9), "\xE2\x80\x93");
}

}  // namespace
