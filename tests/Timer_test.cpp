// The match timer: what a start, end or time line does to the model and the trace, and the
// matcher's result for each.
#include "recognition/Timer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "model/FragList.h"
#include "run/Globals.h"
#include "support/Scratch.h"
#include "support/ScratchImages.h"

namespace {

// The process-wide model and "debug.txt" in a scratch folder; the timer state back to its start.
class TimerTest : public testing::Test {
 protected:
  // Flags are assigned, not added to, so each test runs with exactly these two. The scratch folder
  // is a member and exists before this runs, so "debug.txt" is created inside it.
  void SetUp() override {
    saved_flags_ = flags;
    saved_map_ = map;
    flags = PLAYERSTATS | DEBUG;
    Timer_ON = 0;
    ASSERT_TRUE(debug.open("debug.txt", "w"));
  }
  // Closes the trace while its folder still exists; members are destroyed only after this. The
  // lists are shared by the whole process, and clearing a team list keeps its teams, so the tests
  // use numbered names of their own.
  void TearDown() override {
    debug.close();
    flags = saved_flags_;
    map = saved_map_;
    Timer_ON = 0;
    playerlist.clear();
    fraglist.clear();
    teamlist.clear();
  }
  // Closes the trace so that its text is complete on disk. Call it after the last step whose trace
  // matters.
  std::string trace_text() {
    debug.close();
    return read_file("debug.txt");
  }
  // Returns the live record with exactly this name, or null. Several tests follow the result
  // unchecked, which relies on an earlier frag having entered the player.
  static const pllist* find(const std::string& name) {
    for (const pllist& p : playerlist.records()) {
      if (p.name == name) return &p;
    }
    return nullptr;
  }

  ScratchCwd cwd_{"vextrom-timer"};
  ScratchImages images_;
  int saved_flags_ = 0;
  std::string saved_map_;
};

// For the START and END lines, which have no number and so no text in front of one.
const std::optional<std::string> NONE;

TEST_F(TimerTest, StartThrowsAwayTheCountsButKeepsPlayersAndTeams) {
  map = "Stone Keep";
  frag("TimKil1", "TimVic1", 3, "Rocket");
  playerlist.accident("TimKil1", 4, "Lava");
  // The ids are noted before the start, to show afterwards that the same records are still in use.
  const int killer = find("TimKil1")->id;
  const int victim = find("TimVic1")->id;
  const int team = teamlist.add("TimTeam");
  teamlist.update(team, 5, 2, 1);

  EXPECT_EQ(timer("The match has begun!", "START", NONE, "The match has begun!"), 0);
  EXPECT_EQ(Timer_ON, 1);
  const pllist* p = find("TimKil1");
  ASSERT_NE(p, nullptr) << "the player stays known";
  EXPECT_EQ(p->id, killer);
  EXPECT_EQ(p->frags + p->deaths + p->accidents, 0);
  EXPECT_TRUE(p->kill_list.empty());
  EXPECT_EQ(p->status, -1) << "absent until he is seen again";
  EXPECT_EQ(playerlist.cur_num(), 0);
  // The pair's count for method 3 is gone too, not just the players' totals.
  EXPECT_EQ(fraglist.exists(killer, victim, 3), 0);
  EXPECT_EQ(teamlist.exists("TimTeam"), team);
  for (const team_node& t : teamlist.records()) {
    // Picked by id, since the shared list may hold other teams.
    if (t.id == team) {
      EXPECT_EQ(t.frags + t.deaths + t.accidents, 0);
    }
  }

  // Counting goes on from nothing, for the same records.
  frag("TimKil1", "TimVic1", 3, "Rocket");
  // 1, not 2: the frag from before the start no longer counts.
  EXPECT_EQ(find("TimKil1")->frags, 1);
  EXPECT_EQ(playerlist.exists("TimVic1"), victim);
  EXPECT_EQ(trace_text(),
            "Timer info found - match starting on map Stone Keep\n"
            "Re-setting all frags\n");
}

TEST_F(TimerTest, EndClosesTheMatchAndTouchesNothing) {
  frag("TimKil2", "TimVic2", 3, "Rocket");
  // Returns 1 for a match that is over, where the other timer lines return 0. The "(5)" behind the
  // text makes no difference.
  EXPECT_EQ(timer("The match is over  (5)", "END", NONE, "The match is over"), 1);
  EXPECT_EQ(find("TimKil2")->frags, 1);
  EXPECT_EQ(Timer_ON, 0);
  EXPECT_EQ(trace_text(), "Timer info found - match over!\n");
}

TEST_F(TimerTest, TimeLinesOnlyTraceAndTheFirstBeforeAStartSaysSo) {
  frag("TimKil3", "TimVic3", 3, "Rocket");
  EXPECT_EQ(timer("[9] minutes remaining", "MINUTES", "[", "] minutes remaining"), 0);
  // A time line also switches the timer on, so "Timer not started yet!" is traced once, after the
  // first line, and not for the two that follow.
  EXPECT_EQ(Timer_ON, 1);
  EXPECT_EQ(timer("[30] seconds", "SECONDS", "[", "] seconds"), 0);
  EXPECT_EQ(timer("[8] minutes remaining", "MINUTES", "[", "] minutes remaining"), 0);
  EXPECT_EQ(find("TimKil3")->frags, 1);
  EXPECT_EQ(trace_text(),
            "Timer info found - MINUTES\n"
            "Timer not started yet!\n"
            "Timer info found - SECONDS\n"
            "Timer info found - MINUTES\n");
}

TEST_F(TimerTest, OtherNamesAreWholeWordsOnlyAndDoNothing) {
  frag("TimKil4", "TimVic4", 3, "Rocket");
  // Longer words that begin with a known name, another case and the empty name all miss. None of
  // them switches the timer on or leaves a trace.
  for (const char* name : {"STARTUP", "ENDGAME", "MINUTES left", "start", "COUNTDOWN", ""}) {
    EXPECT_EQ(timer("Go!", name, NONE, "Go!"), 0) << name;
  }
  EXPECT_EQ(find("TimKil4")->frags, 1);
  EXPECT_EQ(Timer_ON, 0);
  EXPECT_EQ(trace_text(), "");
}

TEST_F(TimerTest, MatcherTurnsTheEndIntoItsMatchOverResult) {
  const auto path = cwd_.path() / "death.dat";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // it is loaded below.
  std::ofstream(path, std::ios::binary)
      << "definitions\nTIMER=START\nThe match has begun!\nTIMER=END\nThe match is over\n"
         "TIMER=MINUTES\n[X] minutes remaining\nTIMER=STARTUP\nGet ready\n";
  QStringList defs;
  defs.init_from(path.string());
  // Called only to close the trace; its text is not used.
  trace_text();
  // The matcher gives 2 where timer returns 1 for the end, and 1 for a matched line after which
  // the match goes on.
  EXPECT_EQ(defs.checkdeath("The match is over                (5)"), 2);
  EXPECT_EQ(defs.checkdeath("The match has begun!"), 1);
  // The X in the definition stands for the number, here one of six digits.
  EXPECT_EQ(defs.checkdeath("[123456] minutes remaining"), 1) << "whatever the number";
  EXPECT_EQ(defs.checkdeath("Get ready"), 1) << "used, though it does nothing";
}

}  // namespace
