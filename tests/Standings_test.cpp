// The standings: a season's lines added up per player, ordered, and the leaders' running totals.
#include "report/Standings.h"

#include <gtest/gtest.h>

namespace {

// Maps 0, 1, 2 in page order.
const std::vector<SeasonMap> MAPS = {{0, "map_0000.htm", "e1m1", {}},
                                     {1, "map_0001.htm", "e1m2", {}},
                                     {2, "map_0002.htm", "e1m3", {}}};
// Keyed by the player number in the first column of RESULTS; the names come back in the expected
// rows.
const std::unordered_map<long long, std::string> NAMES = {
    {1, "Ann"}, {2, "Bob"}, {3, "Cy"}, {4, "Dee"}};
// player, map id, kills, deaths, accidents, team kills
const std::vector<SeasonResult> RESULTS = {
    {1, 0, 3, 1, 1, 0}, {2, 0, 4, 2, 0, 1}, {4, 0, 0, 1, 0, 0}, {3, 1, 2, 0, 0, 0},
    {1, 1, 2, 0, 0, 0}, {3, 2, 2, 0, 0, 0}, {2, 2, 0, 3, 0, 0},
};

// One line per row: name, maps, kills/deaths/accidents/team kills, best page, last page. A single
// string comparison so checks the order and these columns together. Both map pointers are followed
// unchecked, so a row has to have a best and a last map.
std::string shown(const std::vector<StandingsRow>& rows) {
  std::string text;
  for (const StandingsRow& row : rows) {
    text += row.name + " " + std::to_string(row.maps) + " " + std::to_string(row.kills) + "/" +
            std::to_string(row.deaths) + "/" + std::to_string(row.accidents) + "/" +
            std::to_string(row.team_kills) + " " + row.best->page + " " + row.last->page + "\n";
  }
  return text;
}

// Frags are kills less accidents; team kills take nothing off. Ann has 5 - 1 = 4, and Bob stays at
// 4 in spite of his team kill.
TEST(Standings, OrderByFragsThenFirstMapThenNumber) {
  // Ann, Bob and Cy have 4 frags each: Ann and Bob came on map 0, Ann first; Cy on map 1. Ann's
  // best maps tie at 2 frags: the first counts.
  EXPECT_EQ(shown(season_standings(MAPS, RESULTS, NAMES, 0)),
            "Ann 2 5/1/1/0 map_0000.htm map_0001.htm\n"
            "Bob 2 4/5/0/1 map_0000.htm map_0002.htm\n"
            "Cy 2 4/0/0/0 map_0001.htm map_0002.htm\n"
            "Dee 1 0/1/0/0 map_0000.htm map_0000.htm\n");
}

// The minimum itself is enough: Ann's 7 keeps her in at 7.
TEST(Standings, PlayersBelowTheMinimumOverTheSeasonAreLeftOut) {
  // Kills + deaths + accidents: Ann 7, Bob 9, Cy 4, Dee 1.
  EXPECT_EQ(shown(season_standings(MAPS, RESULTS, NAMES, 7)),
            "Ann 2 5/1/1/0 map_0000.htm map_0001.htm\n"
            "Bob 2 4/5/0/1 map_0000.htm map_0002.htm\n");
  // Bob comes closest with 9. His team kill would make it 10, so the empty result also shows that
  // team kills are not counted here.
  EXPECT_TRUE(season_standings(MAPS, RESULTS, NAMES, 10).empty());
  EXPECT_TRUE(season_standings({}, {}, {}, 0).empty());
}

// The rows give the order of the lines, and each line has one total per map, also for maps the
// player missed.
TEST(Standings, LeadersRunningTotalsCoverEveryMapOfTheSeason) {
  const std::vector<StandingsRow> rows = season_standings(MAPS, RESULTS, NAMES, 0);
  const std::vector<ChartLine> lines = leader_lines(MAPS, RESULTS, rows);
  // Stops the test here on a wrong size, because the lines are indexed below.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].name, "Ann");
  // Map 0 gives 3 - 1 = 2, map 1 adds 2, and without a result for map 2 the total stays at 4.
  EXPECT_EQ(lines[0].totals, (std::vector<int>{2, 4, 4})) << "held on the map he missed";
  EXPECT_EQ(lines[1].totals, (std::vector<int>{4, 4, 4}));
  // Cy first plays on map 1, so his line starts at 0 instead of starting late.
  EXPECT_EQ(lines[2].totals, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(lines[3].totals, (std::vector<int>{0, 0, 0}));
}

TEST(Standings, OnlyTheFirstTenLeadTheChart) {
  std::vector<SeasonResult> results;
  std::unordered_map<long long, std::string> names;
  for (int p = 1; p <= 12; ++p) {
    // Player p gets p kills on map 0, so the order is P12 down to P1 and the tenth is P3.
    results.push_back({p, 0, p, 0, 0, 0});
    names.emplace(p, "P" + std::to_string(p));
  }
  const std::vector<StandingsRow> rows = season_standings(MAPS, results, names, 0);
  ASSERT_EQ(rows.size(), 12u);
  const std::vector<ChartLine> lines = leader_lines(MAPS, results, rows);
  ASSERT_EQ(lines.size(), CHART_PLAYERS);
  EXPECT_EQ(lines.front().name, "P12");
  EXPECT_EQ(lines.back().name, "P3");
  // P3 played only map 0; his 3 is carried over the two other maps.
  EXPECT_EQ(lines.back().totals, (std::vector<int>{3, 3, 3}));
}

}  // namespace

TEST(Standings, OnlyTheProgramsOwnMapPageNamesAreLinked) {
  // Numbers are padded to four digits, as in 0042, and longer ones stand unpadded. The last is the
  // greatest 32-bit signed int.
  for (const char* own :
       {"map_0000.htm", "map_0042.htm", "map_9999.htm", "map_10000.htm", "map_2147483647.htm"}) {
    EXPECT_TRUE(own_page_name(own)) << own;
  }
  // The whole name has to fit: too few digits, a needless zero as in 00001, a number one past the
  // int range, another case, or text before or after it are each refused.
  for (const char* other :
       {"", "map_.htm", "map_000.htm", "map_00001.htm", "map_2147483648.htm", "map_0000.html",
        "MAP_0000.htm", "map_0000.htm?x", "map_-001.htm", "map_00 1.htm", "javascript:alert(1)",
        "map_0000.htm\"><script>alert(1)</script>", "../map_0000.htm",
        "http://example.org/map_0000.htm"}) {
    EXPECT_FALSE(own_page_name(other)) << other;
  }
}

TEST(Standings, TheSeasonPagesHeadDeclaresItsFormAndEscapesTheTitle) {
  // The title holds a quote, both angle brackets and an ampersand, so each escape is needed once.
  const std::string head = season_page_head("Bob \"the\" <b> & co");
  EXPECT_TRUE(head.starts_with("<!DOCTYPE html>\n")) << head;
  for (const char* line :
       {"<meta charset=\"utf-8\">\n",
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n",
        "<title>Bob &quot;the&quot; &lt;b&gt; &amp; co</title>\n"}) {
    EXPECT_NE(head.find(line), std::string::npos) << line;
  }
  // The head ends right after its closing tag, which leaves the body to be written behind it.
  EXPECT_TRUE(head.ends_with("</style>\n</head>\n")) << head;
  // Finding the escaped title is not enough; this also rules out a raw copy elsewhere in the head.
  EXPECT_EQ(head.find("<b>"), std::string::npos);
}

TEST(Standings, ThePicturesAltSaysWhatItDrawsWithTheLegendEscaped) {
  // 0x9D prints as a left guillemet, shown in UTF-8; a quote prints as a space and "<" as "(",
  // and "&" is escaped.
  const std::vector<ChartLine> lines = {{"\x9d"
                                         "Ann\"<&",
                                         {4, 9}},
                                        {"Bob", {-1, -2}}};
  // Each player is shown with his last total, 9 and -2, and the range comes from the first and
  // last map ids. The literals are split after the hex escapes because the A of Ann is a hex digit
  // and would be read as part of them.
  EXPECT_EQ(chart_alt(lines, {{3, ""}, {4, ""}}),
            "Cumulative frags of the 2 leading players, map by map, from map 3 to map 4: "
            "\xc2\xab"
            "Ann (&amp; 9, Bob -2");
  // A single player changes the wording to the singular without a count, and a single map is both
  // ends of the range.
  EXPECT_EQ(chart_alt({{"Cy", {5}}}, {{0, ""}}),
            "Cumulative frags of the leading player, map by map, from map 0 to map 0: Cy 5");
  EXPECT_EQ(chart_alt({}, {}), "Cumulative frags of the leading players: none yet");
}
