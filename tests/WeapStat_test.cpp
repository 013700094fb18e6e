// Kills per weapon: the counts, the lead that only a greater count takes, the order and clearing.
#include "model/WeapStat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Kill {
  int method;
  int player;
  int count;  // the player's own kills with the method so far
};

struct Row {
  int method;
  int kills;
  int best_player;
  int best_count;
  bool operator==(const Row&) const = default;
};

std::vector<Row> rows(const WeapStats& w) {
  std::vector<Row> out;
  for (const weap_node& n : w.records())
    out.push_back({n.method, n.kills, n.best_player, n.best_count});
  return out;
}

WeapStats fed(const std::vector<Kill>& kills) {
  WeapStats w;
  for (const Kill& k : kills) w.add(k.method, 1, k.player, k.count);
  return w;
}

struct LeadCase {
  const char* what;
  std::vector<Kill> kills;
  int leader;
  int best;
};

TEST(WeapStats, TheLeadChangesOnlyOnAGreaterCount) {
  const LeadCase cases[] = {
      {"three each: the first to three keeps it",
       {{7, 1, 1}, {7, 1, 2}, {7, 1, 3}, {7, 2, 1}, {7, 2, 2}, {7, 2, 3}},
       1,
       3},
      {"a fourth takes it",
       {{7, 1, 1}, {7, 1, 2}, {7, 1, 3}, {7, 2, 1}, {7, 2, 2}, {7, 2, 3}, {7, 2, 4}},
       2,
       4},
      {"drawing level in turns never takes it", {{7, 2, 1}, {7, 1, 1}, {7, 2, 2}, {7, 1, 2}}, 2, 2},
      {"the first kill makes the leader", {{7, 5, 1}}, 5, 1},
  };
  for (const LeadCase& c : cases) {
    const WeapStats w = fed(c.kills);
    const int kills = static_cast<int>(c.kills.size());
    EXPECT_EQ(rows(w), (std::vector<Row>{{7, kills, c.leader, c.best}})) << c.what;
    EXPECT_EQ(w.total(), kills) << c.what;
  }
}

TEST(WeapStats, SortPutsMostKillsFirstAndTheLaterFirstUsedFirstAmongEquals) {
  // First uses: method 1, then 2, 3, 4; kills 1: 2, 2: 1, 3: 2, 4: 1.
  WeapStats w = fed({{1, 1, 1}, {2, 1, 1}, {3, 2, 1}, {1, 1, 2}, {4, 3, 1}, {3, 2, 2}});
  EXPECT_EQ(rows(w), (std::vector<Row>{{4, 1, 3, 1}, {3, 2, 2, 2}, {2, 1, 1, 1}, {1, 2, 1, 2}}))
      << "newest method first before sorting";
  w.sort();
  EXPECT_EQ(rows(w), (std::vector<Row>{{3, 2, 2, 2}, {1, 2, 1, 2}, {4, 1, 3, 1}, {2, 1, 1, 1}}));
  EXPECT_EQ(w.total(), 6);

  // Kills after the sort (a timer's start clears only later) reach the records where they stand.
  w.add(2, 1, 5, 3);
  w.add(9, 1, 6, 1);
  w.add(3, 1, 2, 3);
  EXPECT_EQ(rows(w), (std::vector<Row>{
                         {9, 1, 6, 1}, {3, 3, 2, 3}, {1, 2, 1, 2}, {4, 1, 3, 1}, {2, 2, 5, 3}}));
  // And after a clear, to the records of the new map.
  w.clear();
  for (const Kill& k : std::vector<Kill>{{4, 1, 1}, {2, 2, 1}, {9, 1, 2}, {4, 2, 1}, {2, 1, 2}}) {
    w.add(k.method, 1, k.player, k.count);
  }
  EXPECT_EQ(rows(w), (std::vector<Row>{{9, 1, 1, 2}, {2, 2, 1, 2}, {4, 2, 1, 1}}));
}

TEST(WeapStats, ClearForgetsTheMap) {
  WeapStats w = fed({{1, 1, 1}, {1, 1, 2}, {2, 2, 1}});
  w.add(3, 5, 4, 5);
  EXPECT_EQ(w.total(), 8) << "n kills at once";
  w.clear();
  EXPECT_TRUE(w.records().empty());
  EXPECT_EQ(w.total(), 0);
  w.add(1, 1, 3, 1);
  EXPECT_EQ(rows(w), (std::vector<Row>{{1, 1, 3, 1}})) << "no lead survives the map";
  EXPECT_EQ(w.total(), 1);
}

}  // namespace
