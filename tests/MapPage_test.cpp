// The efficiency of a player line: the exact extended-precision steps for the counts a log
// gives, and no undefined arithmetic for the counts a damaged season database may hold.
#include "report/MapPage.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(Efficiency, FollowsTheExtendedPrecisionStepsAndShowsImpossibleCountsAsNone) {
  struct Case {
    int frags, deaths, accidents;
    const char* shown;
  };
  const Case cases[] = {
      {5, 0, 0, "100.00"},  // nothing lost
      {0, 0, 0, "0.00"},
      {1, 2, 0, "33"},
      {2, 5, 1, "25"},
      {53, 47, 0, "52"},  // not 53: the quotient is a little below 0.53
      {59, 41, 0, "58"},
      {29, 71, 0, "29"},
      {INT_MAX, INT_MAX, INT_MAX, "33"},  // sums beyond an int
      // Negative counts, which only a damaged database holds.
      {-1, 1, 0, "0"},             // a share of nothing
      {1, -2, 0, "0"},             // of less than nothing
      {-100, 101, 0, "-10000"},    // as the quotient says
      {INT_MIN, INT_MAX, 2, "0"},  // beyond what an int holds
      {3, INT_MIN, INT_MIN, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(efficiency(c.frags, c.deaths, c.accidents), c.shown)
        << c.frags << " " << c.deaths << " " << c.accidents;
  }
}

}  // namespace
