// The line filter and map boundaries: download prefixes, noise, boundaries (and chat that only
// quotes them), and the read-ahead to each map's name.
#include "recognition/LineFilter.h"

#include <gtest/gtest.h>

#include "run/Globals.h"
#include "run/main.h"
#include "support/Run.h"
#include "support/ScratchImages.h"

namespace {

// The separator in both forms, spelled out here rather than taken from the filter.
const std::string SEP = "\x1d" + std::string(35, '\x1e') + "\x1f";
const std::string ESCAPED = [] {
  std::string s = "[1d]";
  for (int i = 0; i < 35; ++i) s += "[1e]";
  return s + "[1f]";
}();
// The readable form today's clients write: 37 underscores.
const std::string READABLE(37, '_');

// The side files in a scratch directory; no message definitions, so every line that survives the
// filter is unmatched and reaches "comm.txt".
class LineFilter : public testing::Test {
 protected:
  Workdir dir;

  void SetUp() override {
    flags = 0;
    ONEMAP = 0;
    map = "before";
    buf.clear();
    ASSERT_TRUE(comm.open((dir / "comm.txt").string(), "w"));
    ASSERT_TRUE(debug.open((dir / "debug.txt").string(), "w"));
  }
  void TearDown() override {
    comm.close();
    debug.close();
    qlog.close();
    flags = 0;
    ONEMAP = 0;
    map = std::string(1, MAP_PLACEHOLDER);
    buf.clear();
  }

  std::string comm_text() {
    comm.flush();
    return dir.read("comm.txt");
  }
  std::string debug_text() {
    debug.flush();
    return dir.read("debug.txt");
  }

  // The log's first line in buf, as the run has it at start-up.
  void open_log(const std::string& content) {
    dir.write("game.log", content);
    ASSERT_TRUE(qlog.open((dir / "game.log").string(), "r"));
    qlog.read_line(buf);
  }
  std::string next_line() {
    std::string line;
    qlog.read_line(line);
    return line;
  }
};

TEST_F(LineFilter, DownloadPrefixIsRemovedBeforeTheLineIsWritten) {
  struct Case {
    std::string line;
    std::string written;  // to "comm.txt"; empty when nothing is
  } cases[] = {
      {"....10%....20%....100%", ""},
      {"...", ""},
      {"...10%Bob rides Alice's rocket", "Bob rides Alice's rocket\n"},
      {"..20%..100%Bob rides Alice's rocket", "Bob rides Alice's rocket\n"},
      {".100%.10%x", ".10%x\n"},  // a three-digit percentage ends the prefix
      {".10%.20%Bob ate Alice's rocket", "Bob ate Alice's rocket\n"},
      // Dots that step over no percentage are part of the text when anything follows them.
      {".5%Hello", ".5%Hello\n"},  // a one-digit percentage is not stepped over
      {"...Hi there", "...Hi there\n"},
      {".ThundeR. rides cuky's rocket", ".ThundeR. rides cuky's rocket\n"},
      {".5", ".5\n"},
      {".50", ".50\n"},  // no "%" is looked for beyond the line's end
      {". 10%x", ". 10%x\n"},
      {"Bob...10%", "Bob...10%\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(comm.open((dir / "comm.txt").string(), "w"));
    EXPECT_EQ(checkline(c.line), 0) << c.line;
    EXPECT_EQ(comm_text(), c.written) << c.line;
  }
}

TEST_F(LineFilter, PrefixedLineIsTracedWithItsTextUnderDebug) {
  flags = DEBUG;
  checkline("..50%..100%Bob entered the game");
  checkline("....10%....100%");
  checkline("plain line");
  checkline(".ThundeR.: hi");
  EXPECT_EQ(debug_text(), "QW Download? Line is now...\nBob entered the game\n");
}

TEST_F(LineFilter, NoiseIsDroppedWhereverItStandsInTheWholeLine) {
  const std::string noisy[] = {
      "Bob left the game with 12 frags",
      "Alice entered the game",
      "You receive 25 health",
      "You get 5 shells",
      "Checking sounds",
      "Checking models...",
      "Checking skins",
      "Couldn't load sound/misc/h2ohit1.wav",
      "not enough ammo.",
      "You got the Grenade Launcher",
      "Downloading skins/base.pcx",
      "execing autoexec.cfg",
      "CDAudio_Init: No CD in player.",
      "CD Audio Initialized",
      "Unknown command \"bind\"",
      "Sound sampling rate: 11025",
      "Sound Initialization",
      "Primary sound buffer: yes",
      "Carl has joined Team No 2",
      "PackFile: ./id1/pak0.pak (339 files)",
      "]quit",
      "..50%..100%Bob entered the game",
      ".10%Alice: You get nothing",
  };
  for (const std::string& line : noisy) EXPECT_EQ(checkline(line), 0) << line;
  EXPECT_EQ(comm_text(), "");

  // Near misses: a noise text needs its own spaces and case, and "]quit" must be the whole line.
  checkline("Spectator Bob left the game");
  checkline("]quit now");
  checkline("you get 5 shells");
  EXPECT_EQ(comm_text(), "Spectator Bob left the game\n]quit now\nyou get 5 shells\n");
}

TEST_F(LineFilter, BoundaryLinesEndTheMapAndAreWrittenNowhere) {
  const std::string boundaries[] = {
      "Changing map...",    SEP, ESCAPED, READABLE, "Current Level: The Necropolis", " Level: e1m1",
      "Changing map: dm3",  // a colon after the marker is not talk
      "...50%Changing map",
  };
  for (const std::string& line : boundaries) EXPECT_EQ(checkline(line), 1) << line;
  EXPECT_EQ(comm_text(), "");
}

TEST_F(LineFilter, ChatQuotingAMarkerAndAnEmbeddedSeparatorAreOrdinaryLines) {
  const std::string lines[] = {
      "Bob: Changing map soon",
      "Carl: next Level: e1m2 please",
      "Dave: Level: 5 is hard",  // the marker's own space follows the colon
      "(Bob): Changing map after this one",
      "See " + SEP + " here",
      SEP + "x",
      "[1d]" + ESCAPED,
      "Current level: e1m1",
      std::string(36, '_'),
      std::string(38, '_'),
      " " + READABLE,
      READABLE + " ",
      "Bob: " + READABLE,
      "________________________________________________________________",
  };
  std::string expected;
  for (const std::string& line : lines) {
    EXPECT_EQ(checkline(line), 0) << line;
    expected += line + "\n";
  }
  EXPECT_EQ(comm_text(), expected);
}

TEST_F(LineFilter, MergedMapsDropBoundaryLines) {
  ONEMAP = 1;
  for (const std::string& line : {std::string("Changing map..."), SEP, ESCAPED, READABLE,
                                  std::string("Current Level: e1m2")}) {
    EXPECT_EQ(checkline(line), 0) << line;
  }
  checkline("Bob: Changing map soon");
  EXPECT_EQ(comm_text(), "Bob: Changing map soon\n");
}

TEST_F(LineFilter, MapNameComesFromTheTitleAfterTheSeparator) {
  struct Case {
    std::string log;
    std::string name;
    std::string next;  // the first line left for the run loop
  } cases[] = {
      {SEP + "\n\n\x02Stone Keep\nafter\n", "Stone Keep", "after"},
      {ESCAPED + "\n\n[02]Stone Keep\nafter\n", "Stone Keep", "after"},
      {SEP + "\r\n\r\n\x02Stone Keep\r\nafter\r\n", "Stone Keep", "after\r"},
      {SEP + "\nx\nPackFile: ./id1/pak0.pak\n\x02Stone Keep\nafter\n", "Stone Keep", "after"},
      {"Changing map...\nBob rides Alice's rocket\nx" + SEP + "y\n\n\x02Stone Keep\nafter\n",
       "Stone Keep", "after"},
      {"Changing map...\nAlice: Level: e1m1 again?\nCurrent Level: Castle\nafter\n", "Castle",
       "after"},
      {"Current Level: A Level: B\r\nafter\n", "A Level: B", "after"},
      {SEP + "\n\n\x02\nafter\n", "", "after"},
      {SEP + "\n\n[02\nafter\n", "", "after"},
      {SEP + "\n\nX\nafter\n", "", "after"},
      {SEP + "\n", "", ""},  // the log ends before the title
      // The readable banner, as a client writes it; the title's colour mark is an underscore.
      {READABLE + "\r\n\r\n_Castle of the Damned\r\nafter\r\n", "Castle of the Damned", "after\r"},
      // Underscores of another length, or within a line, are passed over.
      {std::string(36, '_') + "\n" + std::string(38, '_') + "\nx" + READABLE + "\n" + READABLE +
           "\n\n_e1m2\nafter\n",
       "e1m2", "after"},
      {READABLE + "\n", "", ""},
      {READABLE, "", ""},
  };
  for (const Case& c : cases) {
    open_log(c.log);
    find_map();
    EXPECT_EQ(map, c.name) << c.log;
    EXPECT_EQ(next_line(), c.next) << c.log;
  }
}

TEST_F(LineFilter, MapNameStaysThePlaceholderWhenNoBannerFollows) {
  open_log("Changing map...\nBob: Level: 5\nCarl rides Bob's rocket\n");
  find_map();
  EXPECT_EQ(map, std::string(1, MAP_PLACEHOLDER));
  EXPECT_TRUE(qlog.failed());
}

TEST_F(LineFilter, MergedMapsKeepTheirNameAndReadNothing) {
  ONEMAP = 1;
  map = "All Maps";
  flags = DEBUG;
  open_log("first\n" + SEP + "\n\n\x02Stone Keep\n");
  find_map();
  EXPECT_EQ(map, "All Maps");
  EXPECT_EQ(next_line(), SEP);
  EXPECT_EQ(debug_text(), "Change of Map...\n");
}

TEST_F(LineFilter, MapChangeAndNameAreTracedUnderDebug) {
  flags = DEBUG;
  open_log("Current Level: Castle\n");
  find_map();
  open_log("nothing here\n");
  find_map();
  EXPECT_EQ(debug_text(), "Change of Map...\nCastleChange of Map...\n");
}

// With a kill message loaded: a marker inside a player's name is part of the message.
class LineFilterWithMessages : public LineFilter {
 protected:
  ScratchImages images;  // the players the kills add get name images
  void SetUp() override {
    LineFilter::SetUp();
    stringlist = QStringList();
    stringlist.add_type("RL", KIND_DEATHS);
    stringlist.add_string("NAME was gibbed by NAME's rocket", 0);
  }
  void TearDown() override {
    stringlist = QStringList();
    clear_stats();
    LineFilter::TearDown();
  }
};

TEST_F(LineFilterWithMessages, MarkerInsideANameIsNoBoundary) {
  const std::string messages[] = {
      "Changing map was gibbed by Alice's rocket",      "Alice was gibbed by Changing map's rocket",
      "Evil Level: FAKE was gibbed by Bob's rocket",
      "Evil Level:  was gibbed by Bob's rocket",  // the marker runs on into the fixed text
      "..10%X Changing map was gibbed by Bob's rocket",
  };
  for (const std::string& line : messages) EXPECT_EQ(checkline(line), 0) << line;
  // Fitting a message is not enough: the marker must stand in one of its names.
  const std::string boundaries[] = {
      "Changing map...",
      "Current Level: dm6",
      "Alice was gibbed by Bob's rocket Changing map",
      "Changing map was gibbed by nobody",
  };
  for (const std::string& line : boundaries) EXPECT_EQ(checkline(line), 1) << line;
  // The level marker's ": " makes its messages talk, which the matcher refuses, as for any name.
  EXPECT_EQ(
      comm_text(),
      "Evil Level: FAKE was gibbed by Bob's rocket\nEvil Level:  was gibbed by Bob's rocket\n");
}

TEST_F(LineFilterWithMessages, ScanForTheMapStartPassesMarkersInsideNames) {
  struct Case {
    std::string log;
    std::string name;
  } cases[] = {
      {"Changing map...\nEvil Level: FAKE was gibbed by Bob's rocket\nCurrent Level: Castle\n",
       "Castle"},
      {"Changing map...\nA" + SEP + " was gibbed by Bob's rocket\n" + SEP +
           "\n\n\x02"
           "dm6\n",
       "dm6"},
      {"Changing map...\nA" + ESCAPED + " was gibbed by Bob's rocket\nx Level: e1m1\n", "e1m1"},
      // A marker outside the names still starts the map.
      {"Changing map...\nAl was gibbed by Bob's rocket Level: e1m2\n", "e1m2"},
  };
  for (const Case& c : cases) {
    open_log(c.log);
    find_map();
    EXPECT_EQ(map, c.name) << c.log;
  }
}

}  // namespace
