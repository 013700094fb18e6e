// The log generator, tools/make_log: its logs have the shape it promises, the same seed gives the
// same log, and every line its listing credits is credited so by the program's own line filter
// and matcher with the shipped definitions, no more and no less.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "recognition/LineFilter.h"
#include "run/Globals.h"
#include "run/main.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/ScratchImages.h"

namespace {

// Runs the built generator as a child process in a scratch folder and judges what it wrote. The
// GeneratedLog tests feed the log line by line to the program's own filter, gather the credits at
// the end of each map before the model is cleared, and compare the sums with the generator's
// listing. The MakeLog tests look at bytes, sizes, names and exit statuses instead. The model and
// its settings are globals, so the fixture has to set them up before a log is read and clear them
// afterwards.
const std::string DEATHS = std::string(EXAMPLES_DIR) + "/death.dat";
// As raw bytes: 1 + 35 + 1 control characters, then CR LF, 39 bytes in all.
const std::string SEPARATOR = "\x1d" + std::string(35, '\x1e') + "\x1f\r\n";

// Runs the generator with the shipped definitions in dir; its exit status. Its error output is
// left in err.txt.
int make_log(const Workdir& dir, const std::string& args) {
  // The cd lets relative names such as game.log land in the scratch folder. The paths are quoted
  // to stay whole, while args is left bare so that the shell splits it into options.
  const std::string command = "cd '" + dir.path().string() + "' && '" MAKE_LOG_BIN "' --deaths '" +
                              DEATHS + "' " + args + " 2>err.txt";
  const int status = std::system(command.c_str());
  // system() returns a wait status, not the exit code. A generator ended by a signal gives -1,
  // which no test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Empty parts in the middle are kept, but a separator at the very end adds none, and empty text
// gives no parts.
std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, at)) parts.push_back(part);
  return parts;
}

// One credit of the listing: K killer victim, A player, T player or C player, with the method.
using Credit = std::tuple<char, std::string, std::string, std::string>;

std::map<Credit, int> read_listing(const std::string& listing) {
  std::map<Credit, int> credits;
  for (const std::string& line : split(listing, '\n')) {
    const std::vector<std::string> f = split(line, '\t');
    EXPECT_GE(f.size(), 4u) << line;
    // The expectation above does not stop the function, so a short line has to be skipped before
    // f[3] is read.
    if (f.size() < 4) continue;
    // Field 0, the number of the log line, is left out so that equal credits add up: two lines
    // with K, Rocket, Ann and Bob make one key with count 2.
    ++credits[{f[1][0], f[2], f[3], f.size() > 4 ? f[4] : ""}];
  }
  return credits;
}

// Reads a generated log through the program's line filter, map by map, and adds up what the model
// credited for each credit of the listing, and in all.
class GeneratedLog : public testing::Test {
 protected:
  Workdir dir;
  ScratchImages images;

  void SetUp() override {
    flags = PLAYERSTATS;
    ONEMAP = 0;
    ASSERT_TRUE(comm.open((dir / "comm.txt").string(), "w"));
    stringlist.init_from(DEATHS);
    // The listing names a method, while fraglist is asked by number.
    for (const qtype* t : stringlist.types()) method_id[t->name] = t->id;
  }
  // Runs before the Workdir is destroyed, so comm.txt is closed while its folder still exists.
  void TearDown() override {
    clear_stats();
    comm.close();
    stringlist = QStringList();
    flags = 0;
  }

  std::map<std::string, int> method_id;
  std::map<Credit, int> counted;
  std::map<char, int> totals;

  // Adds one map's figures, so it has to run before clear_stats. The listing covers the whole log,
  // hence the sums over several calls.
  void add_up(const std::map<Credit, int>& expected) {
    for (const auto& [credit, count] : expected) {
      const auto& [kind, method, one, two] = credit;
      const int id = playerlist.exists(one);
      // The player took no part in this map, so there is nothing to add.
      if (id == 0) continue;
      const int method_of = method_id.count(method) ? method_id.at(method) : -1;
      int n = 0;
      if (kind == 'K') n = fraglist.exists(id, playerlist.exists(two), method_of);
      // An accident is kept as a kill of oneself, with the same id on both sides.
      if (kind == 'A') n = fraglist.exists(id, id, method_of);
      // Looked up again because current() follows the last lookup, which for a kill was the
      // victim.
      playerlist.exists(one);
      const pllist* p = playerlist.current();
      if (kind == 'T') n = p->teamkills;  // counted without a method
      if (kind == 'C') {
        for (const tally_node& t : p->ctf_list) n += t.name() == method ? t.count : 0;
      }
      counted[credit] += n;
    }
    // Goes over all records whether or not the listing names them, so credits it lacks show up in
    // the totals.
    for (const pllist& p : playerlist.records()) {
      totals['K'] += p.frags;
      totals['A'] += p.accidents;
      totals['T'] += p.teamkills;
      for (const tally_node& t : p.ctf_list) totals['C'] += t.count;
    }
  }

  void check(const std::string& args) {
    ASSERT_EQ(make_log(dir, args + " --output game.log --listing list.txt"), 0)
        << dir.read("err.txt");
    const std::map<Credit, int> expected = read_listing(dir.read("list.txt"));
    std::map<char, int> listed;
    for (const auto& [credit, count] : expected) listed[std::get<0>(credit)] += count;
    // Keeps the test from passing on nothing: an empty listing would agree with an empty model.
    ASSERT_GT(listed['K'], 100) << args;
    counted.clear();
    totals.clear();
    for (std::string line : split(dir.read("game.log"), '\n')) {
      // Splitting at LF leaves the CR of each line end in place.
      cut_line_end(line);
      if (line.empty()) continue;
      // A result of 1 marks the end of a map.
      if (checkline(line) == 1) {
        add_up(expected);
        clear_stats();
      }
    }
    // The last map may have no boundary after it. If it had one, the model is already empty and
    // this adds nothing.
    add_up(expected);
    for (const auto& [credit, count] : expected) {
      const auto& [kind, method, one, two] = credit;
      EXPECT_EQ(counted[credit], count)
          << args << ": " << kind << " " << method << " " << one << " " << two;
    }
    // The loop above cannot see surplus credits. With 120 kills listed and all of them found, a
    // model total of 121 fails only here.
    for (const char kind : {'K', 'A', 'T', 'C'}) {
      EXPECT_EQ(totals[kind], listed[kind]) << args << ": nothing is credited beyond the listing";
    }
  }
};

TEST_F(GeneratedLog, EveryDeathmatchObituaryIsCreditedToItsKillerVictimAndWeapon) {
  check("--seed 3 --maps 4 --players 6 --distinct 9");
}

TEST_F(GeneratedLog, EveryTeamAndFlagEventIsCreditedToItsPlayerAndMethod) {
  check("--seed 4 --maps 4 --mode teamctf --minutes 10");
}

TEST_F(GeneratedLog, AReadableLogIsCreditedAsTheGamesOwnBytesAre) {
  check("--seed 5 --maps 3 --mode ctf --minutes 10 --readable");
}

TEST(MakeLog, LogHasTheShapeAskedForAndTheSameSeedGivesTheSameLog) {
  Workdir dir;
  ASSERT_EQ(make_log(dir, "--seed 9 --maps 3 --output a.log"), 0) << dir.read("err.txt");
  ASSERT_EQ(make_log(dir, "--seed 9 --maps 3 --output b.log"), 0);
  ASSERT_EQ(make_log(dir, "--seed 10 --maps 3 --output c.log"), 0);
  const std::string log = dir.read("a.log");
  EXPECT_EQ(log, dir.read("b.log"));
  EXPECT_NE(log, dir.read("c.log"));
  EXPECT_EQ(count_of(log, "\n"), count_of(log, "\r\n")) << "CR LF line ends";
  EXPECT_EQ(count_of(log, SEPARATOR), 3u) << "one level banner per map";
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](char c) { return static_cast<unsigned char>(c) > 127; }));
  for (const char* shape : {"Downloading ", "%", ": ", " minutes remaining", " seconds\r\n",
                            "The match has begun!\r\n", "The match is over\r\n"}) {
    EXPECT_NE(log.find(shape), std::string::npos) << shape;
  }

  ASSERT_EQ(make_log(dir, "--seed 9 --maps 3 --readable --output r.log"), 0);
  const std::string readable = dir.read("r.log");
  EXPECT_TRUE(std::none_of(readable.begin(), readable.end(),
                           [](char c) { return static_cast<unsigned char>(c) > 127; }));

  // Without the match start and end lines, the same games otherwise.
  ASSERT_EQ(make_log(dir, "--seed 9 --maps 3 --no-timer --output u.log"), 0);
  std::string untimed = dir.read("u.log");
  EXPECT_EQ(count_of(untimed, "The match has begun!"), 0u);
  EXPECT_EQ(count_of(untimed, "The match is over"), 0u);
  std::string timed = log;
  for (const std::string_view line : {"The match has begun!\r\n", "The match is over\r\n"}) {
    // The search resumes at the same place, since erasing moves the following text there.
    for (auto at = timed.find(line); at != std::string::npos; at = timed.find(line, at)) {
      timed.erase(at, line.size());
    }
  }
  EXPECT_EQ(untimed, timed);
}

TEST(MakeLog, SizeIsReachedWithoutBeingPassed) {
  Workdir dir;
  // For 20,000 the log must hold between 19,701 and 20,000 bytes.
  for (const long long size : {20'000LL, 750'000LL}) {
    ASSERT_EQ(make_log(dir, "--seed 2 --mode team --size " + std::to_string(size) +
                                " --output game.log --listing list.txt"),
              0)
        << dir.read("err.txt");
    const std::string log = dir.read("game.log");
    EXPECT_LE(log.size(), static_cast<std::size_t>(size));
    EXPECT_GT(log.size(), static_cast<std::size_t>(size) - 300) << "stopped a line short at most";
    // The listing names only lines the log holds.
    const std::vector<std::string> credits = split(dir.read("list.txt"), '\n');
    ASSERT_FALSE(credits.empty());
    // stoll reads the line number that opens the last entry and stops at the tab.
    EXPECT_LE(std::stoll(credits.back()), static_cast<long long>(count_of(log, "\n")));
  }
}

TEST(MakeLog, ACrowdOfDistinctPlayersAllGetToPlay) {
  Workdir dir;
  ASSERT_EQ(make_log(dir,
                     "--seed 6 --maps 60 --players 6 --distinct 300 --minutes 3 "
                     "--output game.log --listing list.txt"),
            0)
      << dir.read("err.txt");
  std::set<std::string> names;
  for (const std::string& line : split(dir.read("list.txt"), '\n')) {
    const std::vector<std::string> f = split(line, '\t');
    // Players start at field 3, and the set drops repeats. Sixty maps of 6 players offer 360
    // places, enough for 300 names.
    for (std::size_t i = 3; i < f.size(); ++i) names.insert(f[i]);
  }
  EXPECT_EQ(names.size(), 300u);
}

TEST(MakeLog, BundledEveningsAreTheGeneratorsOwnOutput) {
  // The commands examples/SOURCES.md gives for them.
  Workdir dir;
  // Seed and options must stay those the bundled logs were made with. A change in the generator's
  // output fails here until the examples are made anew.
  ASSERT_EQ(make_log(dir, "--seed 13 --maps 6 --distinct 7 --output dm.log"), 0)
      << dir.read("err.txt");
  ASSERT_EQ(make_log(dir, "--seed 12 --maps 4 --mode teamctf --output team.log"), 0);
  EXPECT_EQ(dir.read("dm.log"), read_file(std::string(EXAMPLES_DIR) + "/dm-evening.log"));
  EXPECT_EQ(dir.read("team.log"), read_file(std::string(EXAMPLES_DIR) + "/team-evening.log"));
}

TEST(MakeLog, AWrongOptionIsRefusedWithTheUsage) {
  Workdir dir;
  // A bad value, a size of zero, an option without its value and an unknown option. The
  // definitions are always passed, so their absence cannot be the cause of the refusal.
  for (const char* args : {"--mode duel", "--size 0", "--players", "--colour"}) {
    EXPECT_EQ(make_log(dir, args), 2) << args;
    EXPECT_NE(dir.read("err.txt").find("usage: make_log"), std::string::npos) << args;
  }
}

}  // namespace
