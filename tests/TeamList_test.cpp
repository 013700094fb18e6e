// The teams: ids and names, totals per map, the order by score and the rows of the table of teams.
#include "model/TeamList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/MapTables.h"
#include "run/Globals.h"
#include "support/Scratch.h"
#include "support/ScratchImages.h"

namespace {

// The names in the list's current order, so that a test can compare the whole order at once.
std::vector<std::string> names_in_order(const TeamList& teams) {
  std::vector<std::string> names;
  for (const team_node& t : teams.records()) names.push_back(t.name);
  return names;
}

// The tests set bits in the global flags, so each one saves them first and puts them back
// afterwards; otherwise they would leak into later tests.
class TeamListTest : public testing::Test {
 protected:
  void SetUp() override { saved_flags_ = flags; }
  void TearDown() override { flags = saved_flags_; }

  // The rows that team_table writes into an empty page.
  std::string table() {
    // The page is written under a relative name, so the scratch folder has to last until the file
    // has been read. Each call makes its own, which lets a test ask for the table twice.
    ScratchCwd cwd("vextrom-teams");
    {
      HtmlFile page("", "teams.htm");
      team_table(teams_, page);
      // Closed before the read below, so that the file holds the complete text.
      page.close();
    }
    return read_file(cwd.path() / "teams.htm");
  }

  ScratchImages images_;
  TeamList teams_;
  int saved_flags_ = 0;
};

TEST_F(TeamListTest, IdsFollowTheOrderOfFirstEntryAndNewTeamsGoToTheFront) {
  ScratchCwd cwd("vextrom-teams");
  flags |= DEBUG;
  ASSERT_TRUE(debug.open("debug.txt", "w"));
  EXPECT_EQ(teams_.add("red"), 1);
  EXPECT_EQ(teams_.add("blue"), 2);
  EXPECT_EQ(teams_.add("red"), 1) << "an existing name keeps its id";
  EXPECT_EQ(teams_.add("Red"), 3) << "names differ by case";
  // The trace has to be closed before it is read back. Only the repeated "red" left a line in it.
  debug.close();
  EXPECT_EQ(read_file("debug.txt"), "Team red already entered!\n");
  EXPECT_EQ(names_in_order(teams_), (std::vector<std::string>{"Red", "blue", "red"}));

  // Both forms of exists, by name and by id, return the id, or 0 when there is no such team. Ids
  // start at 1, so 0 is free to mean none.
  EXPECT_EQ(teams_.exists("blue"), 2);
  EXPECT_EQ(teams_.exists("BLUE"), 0);
  EXPECT_EQ(teams_.exists(""), 0);
  EXPECT_EQ(teams_.exists(3), 3);
  EXPECT_EQ(teams_.exists(4), 0);
  EXPECT_EQ(teams_.exists(0), 0);
  EXPECT_EQ(teams_.get_name(2), "blue");
  EXPECT_EQ(teams_.get_name(0), std::nullopt) << "a player without a team";
  EXPECT_EQ(teams_.records().front().text_name, "Red");
}

TEST_F(TeamListTest, TotalsAddUpAndSortKeepsEqualScoresInListOrder) {
  teams_.add("red");    // 1
  teams_.add("blue");   // 2
  teams_.add("green");  // 3; the list is green, blue, red
  teams_.update(1, 12, 3, 0);
  teams_.update(2, 4, 1, 0);
  teams_.update(2, 4, 2, 1);  // blue: 8 frags - 1 accident = 7
  teams_.update(3, 7, 5, 0);
  teams_.update(0, 50, 50, 50);  // no team: nothing
  teams_.update(9, 50, 50, 50);
  // The order goes by frags less accidents: red 12, green 7, blue 7. Green stood before blue in
  // the list and stays there.
  teams_.sort();
  EXPECT_EQ(names_in_order(teams_), (std::vector<std::string>{"red", "green", "blue"}));
  // The last record is blue only because of the order just checked.
  const team_node& blue = teams_.records().back();
  EXPECT_EQ(blue.frags, 8);
  EXPECT_EQ(blue.deaths, 3);
  EXPECT_EQ(blue.accidents, 1);

  // A higher score later moves the team up past both.
  teams_.update(2, 6, 0, 0);
  // Blue now has 8 + 6 - 1 = 13, one more than red.
  teams_.sort();
  EXPECT_EQ(names_in_order(teams_), (std::vector<std::string>{"blue", "red", "green"}));

  // Clearing zeroes the totals but leaves the sorted order as it was.
  teams_.clear();
  EXPECT_EQ(names_in_order(teams_), (std::vector<std::string>{"blue", "red", "green"}));
  for (const team_node& t : teams_.records()) {
    EXPECT_EQ(t.frags + t.deaths + t.accidents, 0) << t.name;
  }
  EXPECT_EQ(teams_.add("green"), 3) << "clearing keeps the teams and their ids";
  // The next new id follows the highest one given, 3, as clearing does not restart the numbering.
  EXPECT_EQ(teams_.add("gold"), 4);
}

TEST_F(TeamListTest, TableRowsShowMarginsOverTheNextTeamAndTheLastHasNone) {
  flags |= ALLTEXT;
  teams_.add("red");
  teams_.add("blue");
  teams_.add("a<b&c");
  teams_.update(1, 12, 10, 0);
  teams_.update(2, 8, 7, 1);
  // Scores are 12, 8 - 1 = 7 and 7. The margins are then 12 - 7 = 5 for red and 7 - 7 = 0 for the
  // next, while the third column shows the score, not the raw frags.
  teams_.update(3, 7, 12, 0);
  // The table sorts first: red 12, then the two scores of 7 in list order.
  EXPECT_EQ(table(),
            "<TR><TH>red<TH>5<TH>12<TH>10<TH>0"
            "<TR><TH>a&lt;b&amp;c<TH>0<TH>7<TH>12<TH>0"
            "<TR><TH>blue<TH>--\n<TH>7<TH>7<TH>1"
            "</TABLE><BR><BR>");
}

TEST_F(TeamListTest, TableOfOneTeamOrNoneStillClosesTheTable) {
  flags |= ALLTEXT;
  EXPECT_EQ(table(), "</TABLE><BR><BR>");
  teams_.add("solo");
  teams_.update(1, 2, 5, 3);
  // The only team is also the last, so it has no margin. Its score may go below zero: 2 - 3 = -1.
  EXPECT_EQ(table(), "<TR><TH>solo<TH>--\n<TH>-1<TH>5<TH>3</TABLE><BR><BR>");
}

}  // namespace
