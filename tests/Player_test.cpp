// The player list: ids, presence across maps, counters and tallies, the sorts and the debug table.
#include "model/Player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "report/Gif.h"
#include "run/Globals.h"
#include "support/Scratch.h"
#include "support/ScratchImages.h"

// Breaks the presence order the way an observer marked absent where he stands would.
struct PlayerListTestAccess {
  // Writes the status straight into the record, so it keeps its position; set_absent() would move
  // it behind the present players and leave nothing out of order to test. The write bypasses the
  // list's own operations, which is why changed() has to follow it.
  static void mark_absent_in_place(PlayerList& list, int id) {
    list.find_id(id)->status = -1;
    list.changed();
  }
};

namespace {

// The expected messages are compared whole with the captured stderr, so spelling, trailing blanks
// and newlines all count.
constexpr const char* NO_NAME = "A player seems to have no name... using NONAME\n";
constexpr const char* FRAGGER = "currptr not set to current player - inc_fragger\n";
constexpr const char* FRAGGEE = "currptr not set to current player - inc_fraggee\n";
constexpr const char* ADD_WEAP = "Damn, add_weap called for non-existant player :( \n";
constexpr const char* WARNING = "\n\nNo, damnit!\n\n";

// Turns debugging on with "debug.txt" in a scratch place, and gives back what was written.
class DebugFile {
 public:
  // saved_flags_ takes its value before the body sets DEBUG, so the destructor can put back
  // exactly what the test found. The global debug stream then writes into this object's own
  // directory.
  DebugFile() : dir_(make_scratch_dir("vextrom-model")), saved_flags_(flags) {
    flags |= DEBUG;
    debug.open((dir_ / "debug.txt").string(), "w");
  }
  // The stream is closed before its directory goes. The error_code overload keeps a failed removal
  // from throwing out of the destructor.
  ~DebugFile() {
    debug.close();
    flags = saved_flags_;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Closing first brings buffered output into the file before it is read. It also ends the
  // recording, so call this once the code under test has written all it should.
  std::string text() {
    debug.close();
    return read_file(dir_ / "debug.txt");
  }

 private:
  std::filesystem::path dir_;
  int saved_flags_;
};

std::vector<std::string> names_in_order(const PlayerList& list) {
  std::vector<std::string> names;
  for (const pllist& p : list.records()) names.push_back(p.name);
  return names;
}

// Reads the records without a lookup through exists(), which would change presence, order and the
// current player. A missing name is reported as a failure, and the empty static record lets the
// test run on.
const pllist& record(const PlayerList& list, const std::string& name) {
  for (const pllist& p : list.records()) {
    if (p.name == name) return p;
  }
  ADD_FAILURE() << "no record " << name;
  static const pllist none;
  return none;
}

// A plain copy of a tally node. The defaulted comparison covers method, count and name, so a whole
// list can be checked in one expectation, order included.
struct Tally {
  int method;
  int count;
  std::string name;
  bool operator==(const Tally&) const = default;
};

std::vector<Tally> tallies(const TallyList& list) {
  std::vector<Tally> out;
  for (const tally_node& t : list) out.push_back({t.method, t.count, t.name()});
  return out;
}

struct Counts {
  int frags = 0;
  int deaths = 0;
  int accidents = 0;
};

// Gives the player the counts through the list's own operations.
void give(PlayerList& list, const std::string& name, const Counts& c) {
  // exists() also makes the player current, which keeps the two counters from printing their
  // warning. It has a side effect: an absent player becomes present and moves to the front, even
  // when all his counts are zero. Accidents go by name and leave self-frags in fraglist.
  const int id = list.exists(name);
  for (int i = 0; i < c.frags; ++i) list.inc_fragger(id);
  for (int i = 0; i < c.deaths; ++i) list.inc_fraggee(id);
  for (int i = 0; i < c.accidents; ++i) list.accident(name, 90, "lava");
}

// Makes players whose list order, front first, is names.
void add_in_list_order(PlayerList& list, const std::vector<std::string>& names) {
  // A new player goes to the front, so the names are added from last to first. The ids therefore
  // run against the list order: {"C", "B", "A"} gives A id 1, B id 2 and C id 3. The first name in
  // the list is added last and is the current player afterwards.
  for (auto it = names.rbegin(); it != names.rend(); ++it) list.add(*it);
}

class PlayerListTest : public testing::Test {
 protected:
  // fraglist is global and outlives list_, so frags left by one test would change the head-to-head
  // keys of the next. It is emptied on both sides of each test.
  void SetUp() override { fraglist.clear(); }
  void TearDown() override { fraglist.clear(); }

  ScratchImages images_;
  PlayerList list_;
};

TEST_F(PlayerListTest, FirstMentionGivesTheNextIdAtTheFrontAndLaterMentionsTheSameId) {
  EXPECT_EQ(list_.add("Alice"), 1);
  EXPECT_EQ(list_.add("Bob"), 2);
  EXPECT_EQ(list_.add("alice"), 3);  // names compare case-sensitively
  EXPECT_EQ(list_.add("Bob"), 2);
  EXPECT_EQ(list_.exists("Alice"), 1);
  // Ids start at 1, which leaves 0 free to mean not found. A failed lookup also drops the current
  // player, as the next check shows.
  EXPECT_EQ(list_.exists("Carol"), 0);
  EXPECT_EQ(list_.current(), nullptr);

  // Present players found again stay where they are.
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"alice", "Bob", "Alice"}));
  EXPECT_EQ(list_.tot_num(), 3);
  EXPECT_EQ(list_.cur_num(), 3);
  for (const pllist& p : list_.records()) EXPECT_EQ(p.status, 0) << p.name;

  // Raw bytes above 127 and control bytes keep the name; the printable form goes through the
  // character table.
  const std::string quake = "\xC1\x12x";
  // The name is three bytes: 0xC1, 0x12 and the letter x, which is no hex digit and so ends the
  // escape. The printable form turns the first two into A and 0. 0x41 is 0xC1 without its top bit,
  // and the lookup at the end must still miss, because names are matched by raw bytes.
  EXPECT_EQ(list_.add(quake), 4);
  ASSERT_NE(list_.current(), nullptr);
  EXPECT_EQ(list_.current()->name, quake);
  EXPECT_EQ(list_.current()->text_name, "A0x");
  EXPECT_EQ(list_.exists(std::string("\x41\x12x")), 0);
}

TEST_F(PlayerListTest, EmptyNameIsCountedForNONAME) {
  testing::internal::CaptureStderr();
  // The empty name is replaced before it is stored, so a second empty name finds the same record
  // and gets id 1 again. The warning is printed both times.
  EXPECT_EQ(list_.add(""), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), NO_NAME);
  EXPECT_EQ(list_.records().front().name, "NONAME");

  DebugFile debug_file;
  testing::internal::CaptureStderr();
  EXPECT_EQ(list_.add(""), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), NO_NAME);
  EXPECT_EQ(debug_file.text(), "Name NONAME already entered!\n");
  EXPECT_EQ(list_.tot_num(), 1);

  // A lookup of an empty name finds nothing and leaves the current player alone.
  list_.add("Zed");
  EXPECT_EQ(list_.exists(""), 0);
  ASSERT_NE(list_.current(), nullptr);
  EXPECT_EQ(list_.current()->name, "Zed");
}

TEST_F(PlayerListTest, ClearEndsTheMapAndReturningPlayersComeBackToTheFront) {
  add_in_list_order(list_, {"C", "B", "A"});
  give(list_, "A", {3, 2, 1});
  // Together with give() and the two calls below, this puts something into every counter and tally
  // that is checked after clear().
  list_.add_weap1(1, 4, "rocket");
  list_.add_weap2(1, 4, "rocket");
  list_.teamkill("A", 30);
  list_.add_ctf("A", 40, "flag");

  // clear() keeps the records, their ids and their order. It sets each status to -1 and empties
  // the counts, so cur_num() falls to 0 while tot_num() stays at 3.
  list_.clear();
  EXPECT_EQ(list_.cur_num(), 0);
  EXPECT_EQ(list_.tot_num(), 3);
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"C", "B", "A"}));
  for (const pllist& p : list_.records()) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.status, -1);
    EXPECT_EQ(p.frags + p.deaths + p.accidents + p.teamkills, 0);
    EXPECT_TRUE(p.kill_list.empty() && p.death_list.empty() && p.accident_list.empty() &&
                p.ctf_list.empty());
  }

  // Looking a player up by name makes him present and moves him to the front.
  EXPECT_EQ(list_.exists("A"), 1);
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"A", "C", "B"}));
  // add() treats a known but absent player as exists() by name does: B keeps id 2, becomes present
  // and moves in front of A.
  EXPECT_EQ(list_.add("B"), 2);
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(list_.cur_num(), 2);
  EXPECT_EQ(record(list_, "A").status, 0);
  EXPECT_EQ(record(list_, "A").frags, 0);
  EXPECT_EQ(record(list_, "C").status, -1);

  // Lookups that only read the record leave presence alone.
  ASSERT_EQ(list_.get_name(3), std::optional<std::string>("C"));
  EXPECT_EQ(list_.current()->name, "C");
  EXPECT_EQ(record(list_, "C").status, -1);
  EXPECT_EQ(list_.cur_num(), 2);
  list_.set_currptr(1);
  EXPECT_EQ(list_.current()->name, "A");
  // The two lookups differ on an unknown id: set_currptr() leaves the current player as he was,
  // while get_name() returns nothing and clears him.
  list_.set_currptr(9);
  EXPECT_EQ(list_.current()->name, "A");
  EXPECT_EQ(list_.get_name(9), std::nullopt);
  EXPECT_EQ(list_.current(), nullptr);

  // Counts made for a player who stays absent are cleared with the rest.
  list_.set_currptr(3);
  list_.inc_fragger(3);
  list_.add_weap1(3, 4, "rocket");
  EXPECT_EQ(record(list_, "C").status, -1);
  EXPECT_EQ(record(list_, "C").frags, 1);
  list_.clear();
  EXPECT_EQ(record(list_, "C").frags, 0);
  EXPECT_TRUE(record(list_, "C").kill_list.empty());
}

TEST_F(PlayerListTest, LookupByIdMakesAPlayerPresentBehindThePresentOnes) {
  add_in_list_order(list_, {"C", "B", "A"});
  list_.clear();
  list_.exists("A");  // A, C, B
  // Lookup by id places a returning player differently from lookup by name. B goes behind A, the
  // last present player, and in front of the absent C, so A, C, B becomes A, B, C and not B, A, C.
  EXPECT_EQ(list_.exists(2), 2);
  EXPECT_EQ(list_.current()->name, "B");
  EXPECT_EQ(record(list_, "B").status, 0);
  EXPECT_EQ(list_.cur_num(), 2);
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"A", "B", "C"}));

  // Present already: nothing moves.
  EXPECT_EQ(list_.exists(1), 1);
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(list_.exists(4), 0);
  EXPECT_EQ(list_.current(), nullptr);
}

TEST_F(PlayerListTest, CountersFindTheirPlayerWhenAnotherIsCurrent) {
  add_in_list_order(list_, {"Q", "P"});  // P id 1, Q id 2, Q current
  testing::internal::CaptureStderr();
  // Q is current, so the counter has to search for P. It warns, still counts the frag for P, and
  // leaves Q current.
  list_.inc_fragger(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), FRAGGER);
  EXPECT_EQ(record(list_, "P").frags, 1);
  EXPECT_EQ(list_.current()->name, "Q");

  testing::internal::CaptureStderr();
  // Q is current here, so this call is silent. The two calls with the unknown id 7 print one
  // message each and count nothing, which is why just two messages are expected.
  list_.inc_fraggee(2);
  list_.inc_fraggee(7);
  list_.inc_fragger(7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(FRAGGEE) + FRAGGER);
  EXPECT_EQ(record(list_, "Q").deaths, 1);
  EXPECT_EQ(record(list_, "P").deaths + record(list_, "Q").frags, 0);
}

TEST_F(PlayerListTest, TalliesCountPerMethodNewestMethodFirst) {
  add_in_list_order(list_, {"Q", "P"});  // Q current
  testing::internal::CaptureStderr();
  // Returns the method's new count. Unlike inc_fragger(), it makes the player current itself and
  // without a warning.
  EXPECT_EQ(list_.add_weap1(1, 5, "axe"), 1);
  EXPECT_EQ(list_.current()->name, "P");
  EXPECT_EQ(list_.add_weap1(1, 5, "axe"), 2);
  EXPECT_EQ(list_.add_weap1(1, 6, "rocket"), 1);
  // Only a method's first use puts it at the front. This third axe kill raises the count where it
  // stands, so the rocket stays ahead: {6, 1}, {5, 3}.
  EXPECT_EQ(list_.add_weap1(1, 5, "axe"), 3);
  EXPECT_EQ(list_.add_weap2(2, 6, "rocket"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  EXPECT_EQ(tallies(record(list_, "P").kill_list),
            (std::vector<Tally>{{6, 1, "rocket"}, {5, 3, "axe"}}));
  EXPECT_TRUE(record(list_, "P").death_list.empty());
  EXPECT_EQ(tallies(record(list_, "Q").death_list), (std::vector<Tally>{{6, 1, "rocket"}}));
  EXPECT_TRUE(record(list_, "Q").kill_list.empty());
  EXPECT_EQ(record(list_, "P").kill_list.begin()->text_name(), "rocket");

  testing::internal::CaptureStderr();
  // An unknown id gives 0, which no successful call returns, since a first use already gives 1.
  EXPECT_EQ(list_.add_weap1(9, 5, "axe"), 0);
  EXPECT_EQ(list_.add_weap2(9, 5, "axe"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(ADD_WEAP) + ADD_WEAP);
  EXPECT_EQ(tallies(record(list_, "P").kill_list).size(), 2u);
}

TEST_F(PlayerListTest, AccidentsTeamKillsAndFlagEventsCountForTheNamedPlayer) {
  list_.accident("Pat", 12, "lava");
  list_.accident("Pat", 12, "lava");
  list_.accident("Pat", 13, "fall");
  // This reference is read again after Kim has been added at the front, so a record has to stay at
  // its address when other players come in.
  const pllist& pat = record(list_, "Pat");
  EXPECT_EQ(pat.accidents, 3);
  EXPECT_EQ(pat.frags + pat.deaths, 0);
  EXPECT_EQ(tallies(pat.accident_list), (std::vector<Tally>{{13, 1, "fall"}, {12, 2, "lava"}}));
  // An accident is a frag of the player by himself.
  EXPECT_EQ(fraglist.exists(pat.id, pat.id, 12), 2);
  EXPECT_EQ(fraglist.exists(pat.id, pat.id, 13), 1);
  // times_fragged() counts different methods, not kills: three accidents by methods 12, 12 and 13
  // give 2, while exists() gives the kills for one method.
  EXPECT_EQ(fraglist.times_fragged(pat.id, pat.id), 2);

  list_.teamkill("Pat", 30);
  list_.teamkill("Kim", 30);
  list_.add_ctf("Kim", 40, "flag");
  list_.add_ctf("Kim", 40, "flag");
  EXPECT_EQ(pat.teamkills, 1);
  const pllist& kim = record(list_, "Kim");
  EXPECT_EQ(kim.teamkills, 1);
  EXPECT_EQ(tallies(kim.ctf_list), (std::vector<Tally>{{40, 2, "flag"}}));
  EXPECT_EQ(kim.frags + kim.deaths + kim.accidents, 0);
  EXPECT_EQ(fraglist.times_fragged(kim.id, kim.id), 0);
  EXPECT_EQ(list_.tot_num(), 2);
}

TEST_F(PlayerListTest, SortsByScoreLargestFirstKeepingEqualScoresInOrder) {
  // With frags, deaths and accidents of {10, 4, 2}, {5, 0, 0} and {6, 3, 0}, mode 1 scores P 8, Q
  // 5 and R 6, giving P, R, Q. Mode 2 also takes off the deaths, scoring 4, 5 and 3, giving Q, P,
  // R.
  struct Case {
    const char* what;
    int mode;
    Counts p, q, r;
    std::vector<std::string> order;
  } cases[] = {
      {"frags minus accidents, ties stay", 1, {5, 0, 0}, {7, 0, 0}, {7, 0, 0}, {"Q", "R", "P"}},
      {"frags minus accidents", 1, {10, 4, 2}, {5, 0, 0}, {6, 3, 0}, {"P", "R", "Q"}},
      {"unknown modes sort like mode 1", 7, {10, 4, 2}, {5, 0, 0}, {6, 3, 0}, {"P", "R", "Q"}},
      {"rank: frags minus deaths minus accidents",
       2,
       {10, 4, 2},
       {5, 0, 0},
       {6, 3, 0},
       {"Q", "P", "R"}},
      {"negative ranks", 2, {0, 3, 0}, {0, 1, 1}, {0, 0, 1}, {"R", "Q", "P"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerList list;
    add_in_list_order(list, {"P", "Q", "R"});
    give(list, "P", c.p);
    give(list, "Q", c.q);
    give(list, "R", c.r);
    testing::internal::CaptureStderr();
    list.sort(c.mode, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(names_in_order(list), c.order);
    // Modes 1 and 2 leave the statuses alone, unlike the head-to-head modes 3 and 4, which write
    // their keys there.
    for (const pllist& p : list.records()) EXPECT_EQ(p.status, 0) << p.name;
  }
}

TEST_F(PlayerListTest, HeadToHeadSortsCountMethodsAndLeaveTheKeysInStatus) {
  add_in_list_order(list_, {"Z", "Y", "X", "W"});  // W 1, X 2, Y 3, Z 4
  // W killed X with two methods, Y three times with one, Z never.
  fraglist.add(1, 2, 5);
  fraglist.add(1, 2, 6);
  fraglist.add(1, 3, 5);
  fraglist.add(1, 3, 5);
  fraglist.add(1, 3, 5);
  // Z killed W with two methods, X once, Y never; W killed himself.
  fraglist.add(4, 1, 5);
  fraglist.add(4, 1, 7);
  fraglist.add(2, 1, 5);
  fraglist.add(1, 1, 9);

  // Mode 3 ranks the players by how many methods player 1 killed them with: X 2, Y 1, W 1 for his
  // own death, Z 0. Y's three deaths by one method count once, and Y stays ahead of W because he
  // stood there before.
  list_.sort(3, 1);
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"X", "Y", "W", "Z"}));
  EXPECT_EQ(record(list_, "X").status, 2);
  EXPECT_EQ(record(list_, "Y").status, 1);
  EXPECT_EQ(record(list_, "W").status, 1);
  EXPECT_EQ(record(list_, "Z").status, 0);

  // Mode 4 turns the question round and ranks by how many methods each player killed player 1
  // with: Z 2, X 1, W 1, Y 0. It starts from the order the sort before it left.
  list_.sort(4, 1);
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"Z", "X", "W", "Y"}));
  EXPECT_EQ(record(list_, "Z").status, 2);
  EXPECT_EQ(record(list_, "X").status, 1);
  EXPECT_EQ(record(list_, "W").status, 1);
  EXPECT_EQ(record(list_, "Y").status, 0);
}

// A player page's sorts one after another, held against the bubble sort they stand for, run on a
// copy of the list: the same order and the same statuses after every sort.
TEST_F(PlayerListTest, HeadToHeadSortsInARowGiveWhatTheBubbleSortGives) {
  struct Rec {
    int id;
    int status;
    bool operator==(const Rec&) const = default;
  };
  const auto copy = [this] {
    std::vector<Rec> recs;
    for (const pllist& p : list_.records()) recs.push_back({p.id, p.status});
    return recs;
  };
  // Passes over neighbours from the front until one exchanges nothing; a pass ends at an absent
  // record; every pair looked at gets its keys as statuses.
  const auto bubble = [](std::vector<Rec> recs, int mode, int who) {
    // fraglist.add() takes the killer first, but times_fragged() takes the victim first. Mode 3
    // thus asks how often who killed r, and mode 4 how often r killed who.
    const auto key = [mode, who](const Rec& r) {
      return mode == 3 ? fraglist.times_fragged(r.id, who) : fraglist.times_fragged(who, r.id);
    };
    for (bool exchanged = true; exchanged;) {
      exchanged = false;
      for (std::size_t a = 0; a + 1 < recs.size() && recs[a + 1].status != -1; ++a) {
        recs[a].status = key(recs[a]);
        recs[a + 1].status = key(recs[a + 1]);
        // The strict comparison keeps equal keys in their old order and lets the loop end;
        // exchanging equal neighbours would go on forever. The exchange moves each status along
        // with its id.
        if (recs[a].status < recs[a + 1].status) {
          std::swap(recs[a], recs[a + 1]);
          exchanged = true;
        }
      }
    }
    return recs;
  };

  // The fixed seed makes every run play the same maps, so a failure comes back at the same map and
  // sort.
  std::mt19937 rng(11);
  const int players = 40;
  for (int i = 0; i < players; ++i) list_.add("p" + std::to_string(i));
  // The maps share one list, so each starts from the order the sorts of the previous map left
  // behind.
  for (int map = 0; map < 12; ++map) {
    list_.clear();
    fraglist.clear();
    std::vector<int> present;
    for (int i = 0; i < players; ++i) {
      // The draws can repeat, so a player may be in present more than once and is then picked more
      // often for kills.
      if (rng() % 3 != 0) present.push_back(list_.exists("p" + std::to_string(rng() % players)));
    }
    for (int kill = 0; kill < 300; ++kill) {
      const int k = present[rng() % present.size()];
      // One kill in eight is made a self-kill on purpose. With the five methods drawn below, keys
      // run from 0 to 5, so forty players give many ties and the order among equals is put to the
      // test.
      const int v = rng() % 8 == 0 ? k : present[rng() % present.size()];
      fraglist.add(k, v, static_cast<int>(rng() % 5));
    }
    if (map % 3 == 1) list_.set_absent(present.front());  // an observer
    list_.sort(1, 0);
    for (int who = 1; who <= players; ++who) {
      // On maps 2, 6 and 10, halfway through the ids, an absent player comes in at the front and
      // the frags change, so keys worked out for the earlier sorts no longer hold.
      if (map % 4 == 2 && who == players / 2) {
        // Someone turns up in between, and kills and is killed.
        for (const pllist& p : list_.records()) {
          if (p.status != -1) continue;
          const int late = list_.exists(p.name);
          fraglist.add(late, present.back(), 1);
          fraglist.add(present.back(), late, 2);
          // exists() has just reordered the records this loop walks, so it must not go on.
          break;
        }
      }
      for (const int mode : {3, 4}) {
        // The expected result is taken before the real sort, from the same order and statuses. A
        // difference ends the test, because the sorts that follow would start from a wrong list.
        const std::vector<Rec> expected = bubble(copy(), mode, who);
        list_.sort(mode, who);
        ASSERT_EQ(copy(), expected) << "map " << map << " sort(" << mode << ", " << who << ")";
      }
    }
  }
}

TEST_F(PlayerListTest, APlayerTurningUpBetweenHeadToHeadSortsIsSortedFromWhereHeStands) {
  add_in_list_order(list_, {"Z", "Y", "X", "W"});  // W 1, X 2, Y 3, Z 4
  list_.clear();
  // Each lookup by name moves its player to the front, so looking up Y, X, W in turn leaves the
  // order W, X, Y.
  list_.exists("Y");
  list_.exists("X");
  list_.exists("W");  // W X Y present, Z absent
  fraglist.add(1, 2, 5);
  fraglist.add(1, 3, 5);
  list_.sort(3, 1);
  // The second sort meets a list already in order and must leave it as it is, ties included.
  list_.sort(3, 1);
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"X", "Y", "W", "Z"}));
  // Z comes in at the front and is killed once: equal to X and Y, and in front of them.
  list_.exists("Z");
  fraglist.add(1, 4, 5);
  list_.sort(3, 1);
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"Z", "X", "Y", "W"}));
  EXPECT_EQ(record(list_, "Z").status, 1);
  EXPECT_EQ(record(list_, "W").status, 0);
}

TEST_F(PlayerListTest, HeadToHeadSortOfASinglePresentPlayerKeepsHisStatus) {
  add_in_list_order(list_, {"Solo", "Gone"});
  list_.clear();
  list_.exists("Solo");
  fraglist.add(2, 1, 5);  // Solo killed Gone with two methods: his key against Gone is 2
  fraglist.add(2, 1, 6);
  // Keys are written while comparing two present neighbours, and Solo has none, so his status
  // stays 0 instead of becoming 2.
  list_.sort(4, 1);
  EXPECT_EQ(record(list_, "Solo").status, 0);
  EXPECT_EQ(record(list_, "Gone").status, -1);
}

TEST_F(PlayerListTest, SortOrdersOnlyThePresentPlayersInFront) {
  add_in_list_order(list_, {"A", "B", "C", "D"});
  list_.clear();
  list_.exists("B");
  list_.exists("A");  // A, B present; C, D absent
  give(list_, "B", {4, 0, 0});
  give(list_, "A", {1, 0, 0});
  testing::internal::CaptureStderr();
  list_.sort(1, 0);
  // Player 1 is D, who has no entries in fraglist, so every key is 0 and the order from the first
  // sort has to stand.
  list_.sort(3, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"B", "A", "C", "D"}));
  EXPECT_EQ(record(list_, "C").status, -1);
  EXPECT_EQ(record(list_, "D").status, -1);
}

TEST_F(PlayerListTest, AnObserverMovesBehindThePresentPlayers) {
  add_in_list_order(list_, {"Obs", "Q", "R", "S"});
  give(list_, "Q", {1, 0, 0});
  give(list_, "R", {2, 0, 0});
  give(list_, "S", {3, 0, 0});
  const int obs = list_.exists("Obs");
  // Moves him behind the last present player, which keeps the present ones together at the front
  // as the sorts need. cur_num() still counts him: it stays at 4.
  list_.set_absent(obs);
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"Q", "R", "S", "Obs"}));
  EXPECT_EQ(record(list_, "Obs").status, -1);
  EXPECT_EQ(list_.cur_num(), 4);

  testing::internal::CaptureStderr();
  list_.sort(1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(names_in_order(list_), (std::vector<std::string>{"S", "R", "Q", "Obs"}));

  // He comes back by name, and goes again after the next map starts.
  list_.exists("Obs");
  EXPECT_EQ(list_.records().front().name, "Obs");
  list_.clear();
  // He is absent already after clear(), so there is nothing to move and he stays at the front.
  list_.set_absent(obs);
  EXPECT_EQ(list_.records().front().name, "Obs");
}

TEST_F(PlayerListTest, OnlyPresentPlayersWithEnoughEventsGetAPage) {
  const int saved = NOSTATS;
  // NOSTATS is a global, so it is put back at the end. Three events are just enough: 1 + 1 + 1
  // passes and 1 + 1 + 0 does not.
  NOSTATS = 3;
  add_in_list_order(list_, {"Enough", "Short", "Obs", "Gone"});
  give(list_, "Enough", {1, 1, 1});
  give(list_, "Short", {1, 1, 0});
  give(list_, "Obs", {3, 0, 0});
  // The id is kept because asking for it by name after set_absent() would make him present again
  // and spoil the check. The same goes for Gone and clear() below.
  const int obs = list_.exists("Obs");
  list_.set_absent(obs);
  EXPECT_TRUE(list_.has_page(list_.exists("Enough")));
  EXPECT_FALSE(list_.has_page(list_.exists("Short"))) << "two events, three needed";
  EXPECT_FALSE(list_.has_page(obs)) << "an observer is absent, whatever his counts";
  const int gone = list_.exists("Gone");
  list_.clear();
  EXPECT_FALSE(list_.has_page(gone)) << "absent from the map";
  EXPECT_FALSE(list_.has_page(0));
  EXPECT_FALSE(list_.has_page(99));
  NOSTATS = 0;
  list_.exists("Gone");
  EXPECT_TRUE(list_.has_page(gone)) << "present with no events is enough without a minimum";
  NOSTATS = saved;
}

TEST_F(PlayerListTest, PresentPlayersBehindAnAbsentOneAreLeftOutWithAWarningPerPass) {
  struct Case {
    const char* what;
    std::vector<int> run_frags;  // the present players in front of the absent one
    int behind;                  // present players behind him
    std::vector<std::string> order;
    // The number of passes times the players behind the absent one. Frags {1, 2, 3} need two
    // passes with exchanges and one without, so one player behind gives 3 warnings; {1, 3} needs
    // two passes, and two players behind give 4.
    int warnings;
  } cases[] = {
      {"one exchange: two passes", {1, 3}, 2, {"P1", "P0", "X", "B0", "B1"}, 4},
      {"smallest first: three passes", {1, 2, 3}, 1, {"P2", "P1", "P0", "X", "B0"}, 3},
      {"already in order: one pass", {3, 2, 1}, 2, {"P0", "P1", "P2", "X", "B0", "B1"}, 2},
      {"nobody in front but the first", {5}, 1, {"P0", "X", "B0"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerList list;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.run_frags.size(); ++i) names.push_back("P" + itos(i));
    names.push_back("X");
    for (int i = 0; i < c.behind; ++i) names.push_back("B" + itos(i));
    add_in_list_order(list, names);
    for (std::size_t i = 0; i < c.run_frags.size(); ++i) {
      give(list, "P" + itos(i), {c.run_frags[i], 0, 0});
    }
    // These players have more frags than anyone in front, so a sort that went past the absent
    // player would bring them forward and fail the order check.
    for (int i = 0; i < c.behind; ++i) give(list, "B" + itos(i), {10 + i, 0, 0});
    // This comes after all the counts are given. record() supplies the id without a lookup, so the
    // order set up above is still intact when the sort starts.
    PlayerListTestAccess::mark_absent_in_place(list, record(list, "X").id);

    testing::internal::CaptureStderr();
    list.sort(1, 0);
    std::string expected;
    for (int i = 0; i < c.warnings; ++i) expected += WARNING;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    EXPECT_EQ(names_in_order(list), c.order);
  }
}

TEST_F(PlayerListTest, DebugTableListsEveryPlayerWithTabsByNameLength) {
  add_in_list_order(list_, {"Seven77", "Eight888", "FifteenCharsXYZ", "SixteenCharsWXYZ"});
  list_.clear();
  // The lookup inside give() brings Eight888 to the front, so he heads the table although he was
  // added as the second name. Names under 8 characters get two tabs, those of 8 to 15 one, and the
  // 16-character name none, so its id follows directly.
  give(list_, "Eight888", {2, 1, 0});
  {
    DebugFile debug_file;
    list_.list();
    EXPECT_EQ(debug_file.text(),
              "name\t\tid\tfrags\tdeaths\n"
              "Eight888\t3\t2\t1\n"
              "Seven77\t\t4\t0\t0\n"
              "FifteenCharsXYZ\t2\t0\t0\n"
              "SixteenCharsWXYZ1\t0\t0\n");
  }
  // The block above has ended, so the first file is closed and the flags are restored before this
  // one opens. DEBUG is then switched off with the file still open, which shows that the flag
  // alone keeps list() from writing.
  DebugFile quiet;
  flags &= ~DEBUG;
  list_.list();
  EXPECT_EQ(quiet.text(), "");
}

}  // namespace
