// Real obituaries credit the right players; unmatched and refused lines go to "comm.txt"; chat
// questions are answered on standard input.
#include <gtest/gtest.h>

#include "support/Run.h"

namespace {

const char* DEFINITIONS =
    "Definitions\n"
    "DEATHS=Axe\nNAME was ax-murdered by NAME\n"
    "DEATHS=Shotgun\nNAME chewed on NAME's boomstick\n"
    "DEATHS=-Quad\nNAME rips NAME a new one\n"
    "ACCIDENT=Lava\nNAME visits the Volcano God\n"
    "ACCIDENT=Claimed\nThe lava claims NAME\n"
    "TEAM=Team kill\nNAME checks his glasses\n";

// The log's first line is where the run starts reading; it is never matched.
const std::string LOG =
    "console start\n"
    "Bob was ax-murdered by Alice\n"
    "Bob chewed on Alice's boomstick\r\n"
    "JohnNy rips orion! a new one\n"
    "Carl visits the Volcano God\n"
    "The lava claims Dave\n"
    "Carl: Bob was ax-murdered by Alice\n"
    "Bob chewed on \xc1\xe2's boomstick\n"
    "Eve checks his glasses\n"
    "Bob was ax-murdered by Alice: lol\n"
    "nothing to see\n";

// The player table the trace holds after the map: in the order the player pages' head-to-head
// sorts leave, starting from rank order.
std::string player_table(const std::string& trace) {
  const std::string head = "name\t\tid\tfrags\tdeaths\n";
  const auto at = trace.find(head);
  if (at == std::string::npos) return "";
  return trace.substr(at + head.size());
}

TEST(Obituaries, CreditTheRightPlayersAndLeaveTheRestForReview) {
  Workdir dir;
  dir.write("death.dat", DEFINITIONS);
  dir.write("game.log", LOG);
  RunResult r = dir.run({"-m", "-d", "-x", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string table = player_table(dir.read("debug.txt"));
  // Rank order Alice, Ab, JohnNy, Eve, Dave, Carl, orion!, Bob; then the victims of Alice
  // (Bob), the killers of Bob (Alice, Ab), JohnNy's victim, orion!'s killer and Ab's victim each
  // move to the front in turn.
  EXPECT_EQ(table,
            "Bob\t\t2\t0\t3\n"
            "JohnNy\t\t3\t1\t0\n"
            "orion!\t\t4\t0\t1\n"
            "Alice\t\t1\t2\t0\n"
            "\xc1\xe2\t\t7\t1\t0\n"
            "Eve\t\t8\t0\t0\n"
            "Dave\t\t6\t0\t0\n"
            "Carl\t\t5\t0\t0\n");
  EXPECT_EQ(dir.read("comm.txt"),
            "Carl: Bob was ax-murdered by Alice\n"
            "Bob was ax-murdered by Alice: lol\n"
            "nothing to see\n");
  const std::string page = dir.read("html/map_0000.htm");
  EXPECT_NE(page.find(">Ab</A><TH>1<TH>1<TH>0<TH>1<TH>0<TH>100.00</TR>"), std::string::npos);
  EXPECT_NE(page.find(">Dave</A><TH>-1<TH>-1<TH>0<TH>0<TH>1<TH>0</TR>"), std::string::npos);
}

TEST(Obituaries, InteractiveRunAsksAboutEachDoubtfulLineOnce) {
  Workdir dir;
  dir.write("death.dat", DEFINITIONS);
  dir.write("game.log", LOG);
  RunResult r = dir.run({"-m", "-i", "-x", "game.log"}, "n\ny\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Is \"Carl: Bob\" or someone talking?(Y/N)\n"), std::string::npos);
  EXPECT_NE(r.err.find("Is \"Alice: lol\" someone talking?(Y/N)\n"), std::string::npos);
  // The first answer refuses its line, the second lets its line through.
  EXPECT_EQ(dir.read("comm.txt"), "Carl: Bob was ax-murdered by Alice\nnothing to see\n");
  EXPECT_NE(dir.read("html/map_0000.htm").find(">Alice: lol</A><TH>1"), std::string::npos);
}

TEST(Obituaries, EndOfInputRefusesTheDoubtfulLine) {
  Workdir dir;
  dir.write("death.dat", DEFINITIONS);
  dir.write("game.log", LOG);
  RunResult r = dir.run({"-m", "-i", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("comm.txt"),
            "Carl: Bob was ax-murdered by Alice\n"
            "Bob was ax-murdered by Alice: lol\n"
            "nothing to see\n");
}

}  // namespace
