// Team play as the operator meets it: the question on the console for every player without a
// team, the team column, and the table of teams with its margins, in text and image mode.
#include <gtest/gtest.h>

#include "support/Run.h"
#include "support/Scratch.h"
#include "support/Site.h"

namespace {

const std::string SEP = "\x1d" + std::string(35, '\x1e') + "\x1f";
const std::string WIPE = std::string(80, ' ') + "\r";

const std::string DEFS =
    "Team play tests\n"
    "DEATHS=Rocket\n"
    "NAME rides NAME's rocket\n"
    "ACCIDENT=Lava\n"
    "NAME visits the Volcano God\n";

// The level banner of a map: the separator, an empty line and the title.
std::string banner(const std::string& title) { return SEP + "\n\n\x02" + title + "\n"; }

std::string times(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line + "\n";
  return out;
}

std::string question(const std::string& name) {
  return WIPE + "Which team is " + name + " on? 'observer' removes player\n";
}

// A map page from its main table through the end of the table of teams.
std::string tables(const std::string& page) {
  const std::string close = "</TABLE><BR><BR>";
  const std::size_t from = page.find("<BR><TABLE");
  const std::size_t main_end = page.find(close, from);
  const std::size_t teams_end = page.find(close, main_end + close.size());
  if (from == std::string::npos || teams_end == std::string::npos) return "no tables in " + page;
  return page.substr(from, teams_end + close.size() - from);
}

const std::string TEXT_HEAD =
    "<BR><TABLE ALIGN=CENTER BORDER=1><TR>\n"
    "<TH COLSPAN=1 ROWSPAN=1><TH>Team<TH>   Rank   <TH>\n"
    "   Frags  <TH>\n"
    "  Deaths <TH>\n"
    "  Kills  <TH>\n"
    "Accidents<TH>\n"
    "Efficiency</TR>\n";
const std::string TEXT_TEAM_HEAD =
    "</TABLE><BR><BR>\n"
    "Team Stats<BR>\n"
    "<BR><TABLE ALIGN=CENTER BORDER=1><TR>\n"
    "<TH COLSPAN=1 ROWSPAN=1><TH>Won By\n"
    "<TH>Frags<TH>Deaths<TH>Accidents</TR>\n";

// Map one: Ann and Dan (red) score 7 + 5, Bob (blue) 7, Cat (green) 8 - 1 accident; Obs is an
// observer and Eve (red) has too few events for the table. Map two: Ann, Bob, Obs (now blue) and
// the newcomer Fay (gold).
const std::string MAP_ONE = banner("Stone Keep") + times("Bob rides Ann's rocket", 7) +
                            times("Cat rides Dan's rocket", 5) +
                            times("Cat rides Bob's rocket", 7) +
                            times("Ann rides Cat's rocket", 8) + "Cat visits the Volcano God\n" +
                            times("Dan rides Obs's rocket", 2) + "Eve visits the Volcano God\n";
const std::string MAP_TWO = banner("The Dark Zone") + times("Bob rides Ann's rocket", 3) +
                            "Ann rides Fay's rocket\n" + times("Fay rides Obs's rocket", 2);

class TeamPlay : public testing::Test {
 protected:
  Workdir dir;
  void SetUp() override { dir.write("death.dat", DEFS); }
};

TEST_F(TeamPlay, TeamsLastAcrossMapsAndOnlyPlayersWithoutATeamAreAsked) {
  dir.write("game.log", MAP_ONE + MAP_TWO);
  // Questions follow the list: newest player first. Map two asks the observer again and the
  // newcomer, nobody else.
  RunResult r = dir.run({"-x", "-t", "-p", "-n", "2", "game.log"},
                        "red observer green red blue red\nblue gold\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Doing tables for map Stone Keep 6 players\r\n" + WIPE + question("Eve") +
                       question("Obs") + question("Cat") + question("Dan") + question("Bob") +
                       question("Ann") + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Doing tables for map The Dark Zone 4 players\r\n" + WIPE + question("Obs") +
                       question("Fay") + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(count_of(r.err, "Which team is"), 8u);

  // Red 12 wins by 5; blue and green tie at 7 and keep the list's order (blue was entered last,
  // so it stands in front). Eve's accident is not listed, so red's total leaves it out.
  EXPECT_EQ(tables(dir.read("html/map_0000.htm")),
            TEXT_HEAD +
                "<TR><TH>Dan<TH>red<TH>3<TH>5<TH>2<TH>5<TH>0<TH>71</TR>\n"
                "<TR><TH>Bob<TH>blue<TH>0<TH>7<TH>7<TH>7<TH>0<TH>50</TR>\n"
                "<TR><TH>Ann<TH>red<TH>-1<TH>7<TH>8<TH>7<TH>0<TH>46</TR>\n"
                "<TR><TH>Cat<TH>green<TH>-5<TH>7<TH>12<TH>8<TH>1<TH>38</TR>\n" +
                TEXT_TEAM_HEAD +
                "<TR><TH>red<TH>5<TH>12<TH>10<TH>0"
                "<TR><TH>blue<TH>0<TH>7<TH>7<TH>0"
                "<TR><TH>green<TH>--\n<TH>7<TH>12<TH>1</TABLE><BR><BR>");

  // Every team has a row, green with zeros: none of its players is in this map.
  EXPECT_EQ(tables(dir.read("html/map_0001.htm")),
            TEXT_HEAD +
                "<TR><TH>Obs<TH>blue<TH>2<TH>2<TH>0<TH>2<TH>0<TH>100.00</TR>\n"
                "<TR><TH>Ann<TH>red<TH>2<TH>3<TH>1<TH>3<TH>0<TH>75</TR>\n"
                "<TR><TH>Fay<TH>gold<TH>-1<TH>1<TH>2<TH>1<TH>0<TH>33</TR>\n"
                "<TR><TH>Bob<TH>blue<TH>-3<TH>0<TH>3<TH>0<TH>0<TH>0</TR>\n" +
                TEXT_TEAM_HEAD +
                "<TR><TH>red<TH>1<TH>3<TH>1<TH>0"
                "<TR><TH>blue<TH>1<TH>2<TH>3<TH>0"
                "<TR><TH>gold<TH>1<TH>1<TH>2<TH>0"
                "<TR><TH>green<TH>--\n<TH>0<TH>0<TH>0</TABLE><BR><BR>");
}

std::string image(int number, int height = -1) {
  const std::string digits = std::to_string(number);
  return "<IMG SRC=\"images/" + std::string(5 - digits.size(), '0') + digits + ".gif\"" +
         (height == -1 ? "" : " HEIGHT=" + std::to_string(height)) + " BORDER=0>";
}

TEST_F(TeamPlay, ImageModeDrawsTeamNamesAndHeadingsAsNameImages) {
  dir.write("game.log", MAP_ONE);
  RunResult r = dir.run({"-t", "-p", "-n", "2", "game.log"}, "red observer green red blue red\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Images in order of first use: the index head 0-1; while the log is read Ann 2, the method
  // Rocket 3, Bob 4, Dan 5, Cat 6, Lava 7, Obs 8, Eve 9; the map name 10; the answers red 11,
  // green 12, blue 13; the main table's headings 14-20; the table of teams' headings 21-24.
  const std::string ann = image(2), bob = image(4), dan = image(5), cat = image(6);
  const std::string red = image(11), green = image(12), blue = image(13);
  const std::string accidents = image(19);
  EXPECT_EQ(tables(dir.read("html/map_0000.htm")),
            "<BR><TABLE ALIGN=CENTER BORDER=1><TR>\n<TH COLSPAN=1 ROWSPAN=1><TH>" + image(14) +
                "<TH>" + image(15) + "<TH>" + image(16) + "<TH>" + image(17) + "<TH>" + image(18) +
                "<TH>" + accidents + "<TH>" + image(20) +                                         //
                "<TR><TH>" + dan + "<TH>" + red + "<TH>3<TH>5<TH>2<TH>5<TH>0<TH>71</TR>\n" +      //
                "<TR><TH>" + bob + "<TH>" + blue + "<TH>0<TH>7<TH>7<TH>7<TH>0<TH>50</TR>\n" +     //
                "<TR><TH>" + ann + "<TH>" + red + "<TH>-1<TH>7<TH>8<TH>7<TH>0<TH>46</TR>\n" +     //
                "<TR><TH>" + cat + "<TH>" + green + "<TH>-5<TH>7<TH>12<TH>8<TH>1<TH>38</TR>\n" +  //
                "</TABLE><BR><BR>\n" +                                                            //
                image(21, 15) + "<BR><BR><TABLE ALIGN=CENTER BORDER=1><TR>\n" +                   //
                "<TH COLSPAN=1 ROWSPAN=1><TH>" + image(22) + "<TH>\n" + image(23) + "<TH>\n" +
                image(24) + "<TH>\n" + accidents +                 //
                "<TR><TH>" + red + "<TH>5<TH>12<TH>10<TH>0" +      //
                "<TR><TH>" + blue + "<TH>0<TH>7<TH>7<TH>0" +       //
                "<TR><TH>" + green + "<TH>--\n<TH>7<TH>12<TH>1" +  //
                "</TABLE><BR><BR>");
  const std::string registry = dir.read("html/images/files.dat");
  for (const std::string entry :
       {"red\n00011.gif\n", "green\n00012.gif\n", "blue\n00013.gif\n", "   TEAM   \n00014.gif\n",
        "TEAM STATS\n00021.gif\n", "WON BY\n00022.gif\n", " FRAGS \n00023.gif\n",
        " DEATHS \n00024.gif\n"}) {
    EXPECT_NE(registry.find(entry), std::string::npos) << entry;
  }
  EXPECT_TRUE(dir.exists("html/images/00013.gif"));
}

TEST_F(TeamPlay, EndOfInputStopsTheQuestionsAndLeavesTheRestWithoutATeam) {
  dir.write("game.log", banner("Stone Keep") + "Bob rides Ann's rocket\n" +
                            banner("The Dark Zone") + "Cat rides Ann's rocket\n");
  RunResult r = dir.run({"-x", "-t", "-p", "game.log"}, "red\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Bob answers; Ann's question finds no answer, and nobody is asked again in this run.
  EXPECT_NE(r.err.find(question("Bob") + question("Ann") +
                       "Standard input has ended: the remaining players have no team.\n\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(count_of(r.err, "Which team is"), 2u);
  EXPECT_EQ(count_of(r.err, "Standard input has ended"), 1u);

  EXPECT_EQ(tables(dir.read("html/map_0000.htm")),
            TEXT_HEAD +
                "<TR><TH>Ann<TH><TH>1<TH>1<TH>0<TH>1<TH>0<TH>100.00</TR>\n"
                "<TR><TH>Bob<TH>red<TH>-1<TH>0<TH>1<TH>0<TH>0<TH>0</TR>\n" +
                TEXT_TEAM_HEAD + "<TR><TH>red<TH>--\n<TH>0<TH>1<TH>0</TABLE><BR><BR>");
  EXPECT_EQ(tables(dir.read("html/map_0001.htm")),
            TEXT_HEAD +
                "<TR><TH>Ann<TH><TH>1<TH>1<TH>0<TH>1<TH>0<TH>100.00</TR>\n"
                "<TR><TH>Cat<TH><TH>-1<TH>0<TH>1<TH>0<TH>0<TH>0</TR>\n" +
                TEXT_TEAM_HEAD + "<TR><TH>red<TH>--\n<TH>0<TH>0<TH>0</TABLE><BR><BR>");
}

TEST_F(TeamPlay, TeamNamesAreWrittenAsTheOperatorTypedThemAsText) {
  // A team name is the operator's own word, kept as typed (not translated as names from the log
  // are), and like them shown as text, never as markup.
  dir.write("game.log", banner("Stone Keep") + "B&b rides Ann's rocket\n");
  RunResult r = dir.run({"-x", "-t", "-p", "game.log"}, "R&D <i>x</i>\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = dir.read("html/map_0000.htm");
  EXPECT_NE(page.find("<TR><TH>B&amp;b<TH>R&amp;D<TH>"), std::string::npos);
  EXPECT_NE(page.find("<TR><TH>Ann<TH>&lt;i&gt;x&lt;/i&gt;<TH>"), std::string::npos);
  EXPECT_NE(page.find("<TR><TH>&lt;i&gt;x&lt;/i&gt;<TH>1<TH>1<TH>0<TH>0<TR><TH>R&amp;D<TH>--\n"),
            std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
}

TEST_F(TeamPlay, TeamNameTypedWithANulByteLeavesARegistryTheNextRunUses) {
  // Found by fuzzing the registry: the NUL byte went into "files.dat", and the next run refused it.
  dir.write("game.log", banner("Stone Keep") + "Bob rides Ann's rocket\n");
  RunResult first = dir.run({"-t", "-p", "game.log"}, std::string("red\0x blue\n", 12));
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string registry = dir.read("html/images/files.dat");
  EXPECT_EQ(registry.find('\0'), std::string::npos);
  EXPECT_NE(("\n" + registry).find("\nred\n"), std::string::npos) << registry;

  RunResult next = dir.run({"-p", "game.log"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err.find("is not a line of the name image registry"), std::string::npos)
      << next.err;
  // Every text of this run was known: no image was added.
  EXPECT_EQ(count_of(dir.read("html/images/files.dat"), ".gif\n"), count_of(registry, ".gif\n"));
}

TEST_F(TeamPlay, AnswerThatIsNothingBeforeItsNulGivesNoTeamOnThisMap) {
  // Once it registered an empty team whose image was never made: a broken image on the page.
  dir.write("game.log", banner("Stone Keep") + "Bob rides Ann's rocket\n" +
                            banner("The Dark Zone") + "Ann rides Bob's rocket\n");
  const std::string answers("\0x\nblue\nred\n", 12);
  for (const bool text : {true, false}) {
    std::vector<std::string> args = {"-t", "-p", "game.log"};
    if (text) args.insert(args.begin(), "-x");
    RunResult r = dir.run(args, answers);
    ASSERT_EQ(r.status, 0) << r.err;
    // The answers after it reach the players they were meant for; Bob is asked again next map.
    EXPECT_NE(r.err.find(question("Bob") + question("Ann")), std::string::npos) << r.err;
    EXPECT_EQ(count_of(r.err, "Which team is"), 3u) << r.err;
    EXPECT_EQ(count_of(r.err, "Standard input has ended"), 0u);
    if (text) {
      EXPECT_NE(dir.read("html/map_0000.htm").find("<TR><TH>Bob<TH><TH>"), std::string::npos);
      EXPECT_NE(dir.read("html/map_0000.htm").find("<TR><TH>Ann<TH>blue<TH>"), std::string::npos);
      EXPECT_NE(dir.read("html/map_0001.htm").find("<TR><TH>Bob<TH>red<TH>"), std::string::npos);
    } else {
      const SiteWalk walk = walk_site(dir / "html");
      EXPECT_TRUE(walk.broken_images.empty()) << walk.broken_images.front();
      EXPECT_GT(walk.images, 0u);
    }
  }
}

}  // namespace
