// Input made to break the run, or damaged by accident: names that forge map boundaries, logs that
// are no file, damaged side files, odd answers and command lines, and log bytes that would drive
// the terminal.
#include <gtest/gtest.h>

#include "support/Query.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/Site.h"

namespace {

const std::string SEP = "\x1d" + std::string(35, '\x1e') + "\x1f";
const std::string ROCKET_DEFS = "messages\nDEATHS=RL\nNAME was gibbed by NAME's rocket\n";

TEST(Hostile, NamesHoldingMapMarkersCutNoMap) {
  const std::string log = SEP +
                          "\n\n\x02"
                          "dm6\n"
                          "Alice was gibbed by Bob's rocket\n"
                          "Evil Level: FAKE MAP was gibbed by Bob's rocket\n"
                          "Alice was gibbed by Bob's rocket\n"
                          "Changing map was gibbed by Alice's rocket\n"
                          "Alice was gibbed by Bob's rocket\n";
  const std::string kills = "Alice|Changing map|RL|1\nBob|Alice|RL|3\n";
  // A name holding ": " is taken for a player talking, as everywhere: the line is left in
  // "comm.txt", or counted when the operator says it is no talk.
  struct Case {
    std::vector<std::string> args;
    std::string answer;
    std::string pairs;
    std::string comm;
  } cases[] = {
      {{"-x", "--db", "s.db", "game.log"},
       "",
       kills,
       "Evil Level: FAKE MAP was gibbed by Bob's rocket\n"},
      {{"-x", "-i", "--db", "s.db", "game.log"},
       "y\n",
       kills + "Bob|Evil Level: FAKE MAP|RL|1\n",
       ""},
  };
  for (const Case& c : cases) {
    Workdir dir;
    dir.write("death.dat", ROCKET_DEFS);
    dir.write("game.log", log);
    RunResult r = dir.run(c.args, c.answer);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(map_links(dir.read("html/index.htm")), std::vector<std::string>{"map_0000.htm"});
    EXPECT_EQ(rows_of(dir / "s.db", "SELECT DISTINCT page, map FROM map_results"),
              "map_0000.htm|dm6\n");
    EXPECT_EQ(
        rows_of(dir / "s.db", "SELECT killer, victim, method, count FROM frag_pairs ORDER BY 1, 2"),
        c.pairs);
    EXPECT_EQ(dir.read("comm.txt"), c.comm);
  }
}

TEST(Hostile, LogBytesThatWouldDriveTheTerminalReachTheConsoleAsHex) {
  Workdir dir;
  dir.write("death.dat", ROCKET_DEFS);
  // A map name and a talking player's name with escape sequences, a bell and a C1 control.
  dir.write("game.log", SEP +
                            "\n\n\x02"
                            "dm\377\001\033[31m\n"
                            "Alice was gibbed by Bob's rocket\n"
                            "X\033]0;owned\007\x9b: hi was gibbed by Bob's rocket\n");
  RunResult r = dir.run({"-i", "game.log"}, "n\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Doing tables for map dm\377\\x01\\x1b[31m 2 players"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Is \"X\\x1b]0;owned\\x07\\x9b: hi\" or someone talking?(Y/N)\n"),
            std::string::npos)
      << r.err;
  for (const char control : {'\001', '\007', '\033', '\x9b'}) {
    EXPECT_EQ(r.err.find(control), std::string::npos) << int{control};
  }
}

}  // namespace
