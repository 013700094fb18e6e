// Log recognition as a user meets it: a console log divided into maps with their names, the lines
// that reach "comm.txt", and the message definition file's listing and reports.
#include <gtest/gtest.h>

#include "support/Run.h"
#include "support/Scratch.h"

namespace {

const std::string SEP = "\x1d" + std::string(35, '\x1e') + "\x1f";

// The lines of the fixture log's last map that reach "comm.txt", from its first line on.
const std::string LAST_MAP_LINES =
    ".5%Hello\n"  // kept whole: its dot steps over no percentage
    "Bob: Changing map soon\n"
    "Carl: next Level: e1m2 please\n"
    "Dave: Level: 5 is hard\n"
    "Spectator [itm] left the game\n"
    "]quit later\n"
    "See the banner " +
    SEP +
    " here\n"
    "johnny_cz was brutalized by [.FraG.]'s quad rocket\n"
    "(johnny_cz): > joh: __lost tele__ e:x\n"
    "[MozarT]: gg\n";

// Whether every one of parts stands in text, each after the one before.
bool in_order(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    at = text.find(part, at);
    if (at == std::string::npos) return false;
    at += part.size();
  }
  return true;
}

// The fixture log: five maps behind banners of both forms, "Changing map" and " Level: " lines,
// a pack file in title position, download progress, every noise text, "]quit", and chat that
// quotes the map markers. Some lines are from a real QuakeWorld client log.
class Recognition : public testing::Test {
 protected:
  Workdir dir;
  void SetUp() override { dir.copy_fixture("recognition-maps"); }
};

TEST_F(Recognition, LogIsDividedIntoNamedMaps) {
  RunResult r = dir.run({"-d", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string trace = dir.read("debug.txt");
  // Each map's first line is a download line, whose trace shows where the name ends.
  const std::string map = "Change of Map...\n";
  const std::string line = "QW Download? Line is now...\n";
  EXPECT_TRUE(in_order(
      trace,
      {
          map + "The Slipgate Complex" + line + "Bob rides Alice's rocket\n",
          map + "Castle of the Damned" + line + "Carl rides Bob's rocket\n",
          map + "The Necropolis" + line + "(johnny_cz): > joh: ___enemy quad___\n",
          map + "The Grisly Grotto" + line + "Shp3Q was brutalized by johnny_cz's quad rocket\n",
          map + "Ziggurat Vertigo",
      }))
      << trace;
  EXPECT_EQ(trace.find("5%Hello"), std::string::npos) << "a dot before no percentage is text";
  EXPECT_EQ(count_of(trace, map), 5u);
}

TEST_F(Recognition, CommHoldsTheLastMapsSurvivingLinesWithoutPrefixes) {
  RunResult r = dir.run({"game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Chat that quotes "Changing map" or " Level: " neither ends the map nor swallows the lines
  // after it.
  EXPECT_EQ(dir.read("comm.txt"), LAST_MAP_LINES);
}

TEST_F(Recognition, MergedMapsDropTheBoundariesAndOfferTheBannerLines) {
  RunResult r = dir.run({"-m", "-d", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first line is the one the start-up read consumes; titles are ordinary lines here.
  EXPECT_EQ(dir.read("comm.txt"),
            "johnny_cz chewed on Shp3Q's boomstick\n"
            "\x02The Slipgate Complex\n"
            "Bob rides Alice's rocket\n"
            "Alice: Level: e1m1 again?\n"
            "Carl rides Bob's rocket\n"
            "[MozarT]: gl\n"
            "[02]The Necropolis\n"
            "(johnny_cz): > joh: ___enemy quad___\n"
            "Shp3Q was brutalized by johnny_cz's quad rocket\n"
            "\x02Ziggurat Vertigo\n" +
                LAST_MAP_LINES);
  EXPECT_EQ(count_of(dir.read("debug.txt"), "Change of Map...\n"), 1u);
}

TEST(RecognitionRealLog, PlayerWhoseNameBeginsWithADotStaysOnePlayer) {
  // A real 4on4 of the public qwassoc/ktlogparser repository (its logs/b.log), with the shipped
  // definitions. Most lines of ".ThundeR." begin with his name.
  Workdir dir;
  dir.write("game.log", fixture("real-logs/ktlogparser_b.log"));
  dir.write("death.dat", read_file(std::string(EXAMPLES_DIR) + "/death.dat"));
  RunResult r = dir.run({"-m", "-x", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = dir.read("html/map_0000.htm");
  EXPECT_EQ(count_of(page, ">ThundeR.</A>"), 0u) << "no player without the dot";
  // His 25 kills and the 74 deaths the log names a killer for (the server's own 76 also count
  // deaths at the hands of team-mates, whose lines name only the killer).
  EXPECT_EQ(count_of(page, ">.ThundeR.</A><TH>-49<TH>25<TH>74<TH>25<TH>0<TH>25</TR>"), 1u) << page;
  EXPECT_EQ(dir.read("comm.txt").find("\nThundeR."), std::string::npos);
}

TEST(RecognitionDefinitions, FileIsListedUnderDebugWithEveryReport) {
  Workdir dir;
  // An over-long line ends the reading; the section after it is never seen.
  dir.write("death.dat", fixture("recognition-deathdat/death.dat") + std::string(2048, 'x') +
                             "\nDEATHS=Never read\nNAME never NAME\n");
  dir.write("game.log", "");
  RunResult r = dir.run({"-d", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Argh. Shouldn't get here!\n"
                       "Invalid line detected :\n  DEATHS only a keyword\n"
                       "Invalid line detected :\n  no number here\n"
                       "Invalid line detected :\n  just one NAME\n"
                       "death.dat line 35 is longer than 2047 characters; the rest of the file "
                       "was ignored.\n"
                       "num stats = 0\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(dir.read("debug.txt")
                .find("Added death \"Rocket\"\n"
                      " --  was blown apart by  -- 's rocket\n"
                      " --  ate  -- 's rocket!\n"
                      "Added accident \"Lava\"\n"
                      "Reversed  --  visits the volcano god\n"
                      "Reversed  -- \n"
                      "Reversed The lava took  -- \n"
                      "Added TIMER \"MINUTES\"\n"
                      "Match ends in  --  minutes\n"
                      "Added death \"Shotgun kill by NAME\"\n"
                      " -- \n"
                      " --  killed  --  by NAME\n"
                      "Added death \"\"\n"
                      "Reversed  --  squishes \n"
                      "Added CTF \"-Flag\"\n"
                      "[CTF]  --  got the flag\n"
                      "Added TEAM \"Team\"\n"
                      " --  mows down a teammate\n"
                      "Added TIMER \"START\"\n"
                      " -- The match has begun!\n"
                      "Added TIMER \"END\"\n"
                      " -- The match is over\n"
                      "Added TIMER \"SECONDS\"\n"
                      " --  seconds left\n"
                      "Added TIMER \"COUNTDOWN\"\n"
                      " -- \n"
                      "Change of Map...\n"),
            std::string::npos)
      << dir.read("debug.txt");
}

}  // namespace
