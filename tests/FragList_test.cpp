// The frag matrix and `frag`: counts per method, head-to-head counts, and what one kill books.
#include "model/FragList.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "report/Gif.h"
#include "run/Globals.h"
#include "support/ScratchImages.h"

namespace {

constexpr const char* NO_NAME = "A player seems to have no name... using NONAME\n";

TEST(FragListTest, CountsKillsPerMethodAndHeadToHeadPerMethodUsed) {
  FragList list;
  list.add(1, 2, 5);
  list.add(1, 2, 5);
  EXPECT_EQ(list.exists(1, 2, 5), 2);
  EXPECT_EQ(list.times_fragged(2, 1), 1);

  list.add(1, 2, 6);
  EXPECT_EQ(list.exists(1, 2, 6), 1);
  EXPECT_EQ(list.times_fragged(2, 1), 2);

  // The first argument is the victim: swapped, it asks for the kills the other way round.
  EXPECT_EQ(list.times_fragged(1, 2), 0);
  list.add(2, 1, 5);
  EXPECT_EQ(list.times_fragged(1, 2), 1);
  EXPECT_EQ(list.times_fragged(2, 1), 2);
  EXPECT_EQ(list.exists(2, 1, 5), 1);
  EXPECT_EQ(list.exists(1, 2, 5), 2);

  EXPECT_EQ(list.exists(2, 1, 6), 0);
  EXPECT_EQ(list.exists(1, 3, 5), 0);
  EXPECT_EQ(list.exists(3, 2, 5), 0);
  EXPECT_EQ(list.times_fragged(3, 1), 0);

  list.clear();
  EXPECT_EQ(list.exists(1, 2, 5), 0);
  EXPECT_EQ(list.exists(2, 1, 5), 0);
  EXPECT_EQ(list.times_fragged(2, 1), 0);
  list.add(1, 2, 6);
  EXPECT_EQ(list.exists(1, 2, 6), 1);
  EXPECT_EQ(list.times_fragged(2, 1), 1);
}

// frag works on the process-wide player list and matrix; every test starts a fresh map and uses
// names of its own, since ids last for the whole process.
class FragTest : public testing::Test {
 protected:
  void SetUp() override {
    tag_ = "#" + itos(playerlist.tot_num());
    playerlist.clear();
    fraglist.clear();
  }
  void TearDown() override {
    playerlist.clear();
    fraglist.clear();
  }

  static const pllist& record(const std::string& name) {
    for (const pllist& p : playerlist.records()) {
      if (p.name == name) return p;
    }
    ADD_FAILURE() << "no record " << name;
    static const pllist none;
    return none;
  }

  static int tally_count(const TallyList& list, int method) {
    for (const tally_node& t : list) {
      if (t.method == method) return t.count;
    }
    return 0;
  }

  // A name of this test's own, also when the tests run again in the same process.
  std::string name(const char* base) const { return base + tag_; }

  ScratchImages images_;
  std::string tag_;
};

TEST_F(FragTest, BooksTheKillersFragAndTheVictimsDeath) {
  const int before = playerlist.tot_num();
  frag(name("FtKiller"), name("FtVictim"), 4, "rocket");
  frag(name("FtKiller"), name("FtVictim"), 4, "rocket");
  frag(name("FtKiller"), name("FtVictim"), 5, "axe");

  const pllist& killer = record(name("FtKiller"));
  const pllist& victim = record(name("FtVictim"));
  // Both new: the killer is made first.
  EXPECT_EQ(killer.id, before + 1);
  EXPECT_EQ(victim.id, before + 2);
  EXPECT_EQ(playerlist.cur_num(), 2);
  EXPECT_EQ(playerlist.records().front().name, name("FtVictim"));

  EXPECT_EQ(killer.frags, 3);
  EXPECT_EQ(killer.deaths, 0);
  EXPECT_EQ(tally_count(killer.kill_list, 4), 2);
  EXPECT_EQ(tally_count(killer.kill_list, 5), 1);
  EXPECT_TRUE(killer.death_list.empty());
  EXPECT_EQ(victim.frags, 0);
  EXPECT_EQ(victim.deaths, 3);
  EXPECT_EQ(tally_count(victim.death_list, 4), 2);
  EXPECT_EQ(tally_count(victim.death_list, 5), 1);
  EXPECT_TRUE(victim.kill_list.empty());

  EXPECT_EQ(fraglist.exists(killer.id, victim.id, 4), 2);
  EXPECT_EQ(fraglist.exists(killer.id, victim.id, 5), 1);
  EXPECT_EQ(fraglist.exists(victim.id, killer.id, 4), 0);
  EXPECT_EQ(fraglist.times_fragged(victim.id, killer.id), 2);
}

TEST_F(FragTest, AKillOfHimselfIsAFragAndADeathOfTheSamePlayer) {
  testing::internal::CaptureStderr();
  frag(name("FtSelf"), name("FtSelf"), 4, "rocket");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const pllist& self = record(name("FtSelf"));
  EXPECT_EQ(self.frags, 1);
  EXPECT_EQ(self.deaths, 1);
  EXPECT_EQ(tally_count(self.kill_list, 4), 1);
  EXPECT_EQ(tally_count(self.death_list, 4), 1);
  EXPECT_EQ(fraglist.exists(self.id, self.id, 4), 1);
  EXPECT_EQ(playerlist.cur_num(), 1);
}

TEST_F(FragTest, APlayerFromAnEarlierMapStartsAgainFromNothing) {
  frag(name("FtOld"), name("FtGone"), 4, "rocket");
  const int old_id = record(name("FtOld")).id;
  playerlist.clear();
  fraglist.clear();

  frag(name("FtNew"), name("FtOld"), 5, "axe");
  const pllist& old = record(name("FtOld"));
  EXPECT_EQ(old.id, old_id);
  EXPECT_EQ(old.status, 0);
  EXPECT_EQ(old.frags, 0);
  EXPECT_EQ(old.deaths, 1);
  EXPECT_TRUE(old.kill_list.empty());
  EXPECT_EQ(tally_count(old.death_list, 5), 1);
  EXPECT_EQ(record(name("FtGone")).status, -1);
  EXPECT_EQ(record(name("FtNew")).id, playerlist.tot_num());
  EXPECT_EQ(playerlist.cur_num(), 2);
  EXPECT_EQ(playerlist.records().front().name, name("FtOld"));
  EXPECT_EQ(fraglist.exists(old_id, record(name("FtGone")).id, 4), 0);
}

TEST_F(FragTest, AnEmptyKillerNameIsCountedForNONAME) {
  testing::internal::CaptureStderr();
  frag("", name("FtNoKiller"), 4, "rocket");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), NO_NAME);
  const pllist& noname = record("NONAME");
  EXPECT_EQ(noname.frags, 1);
  EXPECT_EQ(fraglist.exists(noname.id, record(name("FtNoKiller")).id, 4), 1);
}

TEST_F(FragTest, NameImagesAreAskedForKillerMethodVictim) {
  const int before = filelist->get_num_files();
  frag(name("FtImgKiller"), name("FtImgVictim"), 4, name("FtImgMethod"));
  ASSERT_EQ(filelist->get_num_files(), before + 3);
  const std::string* killer = filelist->get_file(name("FtImgKiller"));
  const std::string* method = filelist->get_file(name("FtImgMethod"));
  const std::string* victim = filelist->get_file(name("FtImgVictim"));
  ASSERT_TRUE(killer && method && victim);
  // Numbers go up in order of first request, in file names of equal width.
  EXPECT_LT(*killer, *method);
  EXPECT_LT(*method, *victim);

  // A known killer with a known method and a new victim: only the victim's image is new.
  frag(name("FtImgKiller"), name("FtImgVictim2"), 4, name("FtImgMethod"));
  EXPECT_EQ(filelist->get_num_files(), before + 4);
  EXPECT_EQ(record(name("FtImgVictim2")).gif_name, *filelist->get_file(name("FtImgVictim2")));
}

}  // namespace
