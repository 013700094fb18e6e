// The message definitions: the split of pattern lines per section kind, section headers, orders,
// the reports on bad lines, and the lookup from method id to name.
#include "recognition/QString.h"

#include <gtest/gtest.h>

#include "run/Globals.h"
#include "support/Run.h"

namespace {

using Text = std::optional<std::string>;
// Stands for a part the pattern does not have, which differs from an empty part: "NAMENAME" gives
// an absent start and end but a middle of "".
const Text absent = std::nullopt;

class Definitions : public testing::Test {
 protected:
  Workdir dir;
  QStringList list;  // never the run's own table, which the filter tests rely on being empty

  // flags is a global shared by the tests of one process, so a value set by an earlier test would
  // otherwise carry over into these.
  void SetUp() override { flags = 0; }

  // Loads content as the definition file; returns what went to the console error stream.
  std::string load(const std::string& content) {
    dir.write("death.dat", content);
    // The capture starts after the file is written, so only what init_from prints is returned.
    // Reading it back also ends the capture, which must happen before the next one since gtest
    // allows one at a time.
    testing::internal::CaptureStderr();
    list.init_from((dir / "death.dat").string());
    return testing::internal::GetCapturedStderr();
  }

  // The names come in the order of types(), newest section first, not in file order.
  std::vector<std::string> section_names() const {
    std::vector<std::string> names;
    for (const qtype* t : list.types()) names.push_back(t->name);
    return names;
  }
};

// A death line is cut at its first two NAMEs, so "Ouch! NAME ate NAME's rocket!" gives "Ouch! ", "
// ate " and "'s rocket!", and a third NAME stays as text. The other player kinds are cut at the
// first NAME only. Timer lines ignore NAME: START and END keep the whole line as middle, MINUTES
// and SECONDS cut at the first X, so "aXbX" gives "a" and "bX".
TEST_F(Definitions, PatternLinesSplitByTheirSectionKind) {
  struct Case {
    std::string section;
    int kind;
    std::string line;
    Text start, middle, end;
    // 1 for every kind that names players; for timers 2 to 5 by how the section name begins, so
    // "STARTUP" counts as START. The comparison minds case: "minutes" gives 0, as does
    // "COUNTDOWN", and then no part is set.
    int form;
  } cases[] = {
      {"Rocket", KIND_DEATHS, "NAME was blown apart by NAME's rocket", absent,
       " was blown apart by ", "'s rocket", 1},
      {"Rocket", KIND_DEATHS, "Ouch! NAME ate NAME's rocket!", "Ouch! ", " ate ", "'s rocket!", 1},
      {"Rocket", KIND_DEATHS, "NAMENAME", absent, "", absent, 1},
      {"Squish", KIND_DEATHS, "NAME squishes NAME!", absent, " squishes ", absent, 1},
      {"Squish", KIND_DEATHS, "NAME  squishes  NAME", absent, "  squishes  ", absent, 1},
      {"Axe", KIND_DEATHS, "NAME was axed by NAME for NAME", absent, " was axed by ", " for NAME",
       1},
      {"Lava", KIND_ACCIDENT, "NAME visits the volcano god", absent, " visits the volcano god",
       absent, 1},
      {"Lava", KIND_ACCIDENT, "The lava took NAME", "The lava took ", "", absent, 1},
      {"Team", KIND_TEAM, "NAME mows down a teammate", absent, " mows down a teammate", absent, 1},
      {"Flag", KIND_CTF, "Flag: NAME got the flag NAME", "Flag: ", " got the flag NAME", absent, 1},
      {"START", KIND_TIMER, "The match has begun!", absent, "The match has begun!", absent, 2},
      {"STARTUP", KIND_TIMER, "Go NAME", absent, "Go NAME", absent, 2},
      {"END", KIND_TIMER, " The match is over ", absent, " The match is over ", absent, 3},
      {"MINUTES", KIND_TIMER, "Match ends in X minutes", "Match ends in ", " minutes", absent, 4},
      {"SECONDS left", KIND_TIMER, "X seconds", absent, " seconds", absent, 5},
      {"SECONDS", KIND_TIMER, "aXbX", "a", "bX", absent, 5},
      {"COUNTDOWN", KIND_TIMER, "Get ready X", absent, absent, absent, 0},
      {"minutes", KIND_TIMER, "Match ends in X minutes", absent, absent, absent, 0},
  };
  for (const Case& c : cases) {
    QStringList one;
    // Kept as a reference because the pattern must point at this very section in the list, not at
    // an equal copy.
    const qtype& section = one.add_type(c.section, c.kind);
    one.add_string(c.line, 1);
    // An assertion that stops the test, since the next line would index into an empty list.
    ASSERT_EQ(one.patterns().size(), 1u) << c.line;
    const qstring& q = *one.patterns()[0];
    EXPECT_EQ(q.start, c.start) << c.line;
    EXPECT_EQ(q.middle, c.middle) << c.line;
    EXPECT_EQ(q.end, c.end) << c.line;
    EXPECT_EQ(q.form, c.form) << c.line;
    EXPECT_EQ(q.reversed, 1) << c.line;
    EXPECT_EQ(q.type, &section) << c.line;
  }
}

// A death line needs two NAMEs, the other player kinds one, and a MINUTES or SECONDS line an X.
// Case counts, so "name fell" and "x seconds" fail, and a real number such as the 5 in "Match ends
// in 5 minutes" does not replace the X.
TEST_F(Definitions, LinesWithoutTheirPlaceholdersAreReportedAndDropped) {
  struct Case {
    int kind;
    std::string section, line;
  } cases[] = {
      {KIND_DEATHS, "Rocket", "NAME died"},
      {KIND_DEATHS, "Rocket", "Bob killed Alice"},
      {KIND_DEATHS, "Rocket", "NAMEAME died"},
      {KIND_ACCIDENT, "Lava", "name fell"},
      {KIND_TEAM, "Team", "Nobody mows down a teammate"},
      {KIND_CTF, "Flag", "x got the flag"},
      {KIND_TIMER, "MINUTES", "Match ends in 5 minutes"},
      {KIND_TIMER, "SECONDS", "x seconds"},
  };
  for (const Case& c : cases) {
    QStringList one;
    one.add_type(c.section, c.kind);
    testing::internal::CaptureStderr();
    one.add_string(c.line, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Invalid line detected :\n  " + c.line + "\n");
    EXPECT_TRUE(one.patterns().empty()) << c.line;
  }
}

TEST_F(Definitions, LinesWithoutALetterAreIgnoredSilently) {
  list.add_type("Rocket", KIND_DEATHS);
  testing::internal::CaptureStderr();
  for (const char* line : {"", "   ", "-----", "!!! 123 ???"}) list.add_string(line, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(list.patterns().empty());
}

// The name is all that follows the first "=", spaces included: "DEATHS=a=b" names "a=b", and
// "DEATHS weird = Rocket" names " Rocket". A leading "-" is a marker and is removed for deaths,
// accidents and team kills, but stays in the name for CTF and TIMER. A repeated or empty name
// still opens a section of its own.
TEST_F(Definitions, HeadersGiveSectionsWithIdsKindsNamesAndMarkers) {
  const std::string err = load(
      "DEATHS=Rocket\n"
      "DEATHS=-Squish\n"
      "ACCIDENT=-Lava\n"
      "TEAMKILL=-Team kills\n"
      "CTF=-Flag\n"
      "TIMER=-END\n"
      "DEATHS=\n"
      "DEATHS=-\n"
      "DEATHS weird = Rocket\n"
      "DEATHS=Rocket\n"
      "DEATHS=a=b\n");
  // Every header is taken; that no section holds a message is the one thing said.
  EXPECT_EQ(err,
            (dir / "death.dat").string() +
                " defines no messages: nothing in the log will be counted. Each section "
                "header (DEATHS=RL) needs its messages below it (NAME rides NAME's rocket).\n");
  // Newest first, each with its id in file order.
  ASSERT_EQ(list.types().size(), 11u);
  const struct {
    std::string name;
    int kind;
  } expected[] = {{"a=b", KIND_DEATHS},    {"Rocket", KIND_DEATHS},   {" Rocket", KIND_DEATHS},
                  {"", KIND_DEATHS},       {"", KIND_DEATHS},         {"-END", KIND_TIMER},
                  {"-Flag", KIND_CTF},     {"Team kills", KIND_TEAM}, {"Lava", KIND_ACCIDENT},
                  {"Squish", KIND_DEATHS}, {"Rocket", KIND_DEATHS}};
  for (std::size_t i = 0; i < 11; ++i) {
    const qtype& t = *list.types()[i];
    EXPECT_EQ(t.name, expected[i].name) << i;
    EXPECT_EQ(t.kind, expected[i].kind) << i;
    // Eleven headers get the ids 0 to 10, so entry 0, "a=b", has id 10 and entry 10, the first
    // "Rocket", has id 0.
    EXPECT_EQ(t.id, static_cast<int>(10 - i)) << i;
  }
}

// The "-" of "DEATHS=-Squish" ends up as reversed 1 on the pattern below it, while "CTF=-Flag"
// leaves reversed at 0. The newest-first order runs across sections, so the last line of the file
// leads.
TEST_F(Definitions, PatternsCarryTheirSectionsMarkerAndAreKeptNewestFirst) {
  const std::string err = load(
      "DEATHS=-Squish\n"
      "NAME squishes NAME\n"
      "CTF=-Flag\n"
      "NAME got the flag\n"
      "DEATHS=Rocket\n"
      "NAME rides NAME's rocket\n"
      "NAME ate NAME's rocket\n");
  EXPECT_EQ(err, "");
  const auto patterns = list.patterns();
  ASSERT_EQ(patterns.size(), 4u);
  const struct {
    std::string middle;
    int reversed;
    std::string section;
  } expected[] = {{" ate ", 0, "Rocket"},
                  {" rides ", 0, "Rocket"},
                  {" got the flag", 0, "-Flag"},
                  {" squishes ", 1, "Squish"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(patterns[i]->middle, expected[i].middle) << i;
    EXPECT_EQ(patterns[i]->reversed, expected[i].reversed) << i;
    EXPECT_EQ(patterns[i]->type->name, expected[i].section) << i;
  }
}

// With no section open, message lines are dropped without a report. A header keyword without "="
// gives two reports and leaves the current section as it was, here none at first and later Lava.
TEST_F(Definitions, LinesBeforeTheFirstHeaderAndBadHeaders) {
  const std::string err = load(
      "Any first line, even NAME was killed by NAME\n"
      "\n"
      "=====\n"
      "NAME rides NAME's rocket\n"
      "DEATHS no equals sign\n"
      "NAME was shafted by NAME\n"
      "ACCIDENT=-Lava\n"
      "NAME visits the volcano god\n"
      "ACCIDENT Slime\n"
      "NAME gulped a load of slime\n");
  EXPECT_EQ(err,
            "Argh. Shouldn't get here!\n"
            "Invalid line detected :\n  DEATHS no equals sign\n"
            "Argh. Shouldn't get here!\n"
            "Invalid line detected :\n  ACCIDENT Slime\n");
  EXPECT_EQ(section_names(), std::vector<std::string>{"Lava"});
  // The rejected header opened nothing: the slime line belongs to the section before it.
  const auto patterns = list.patterns();
  ASSERT_EQ(patterns.size(), 2u);
  EXPECT_EQ(patterns[0]->middle, " gulped a load of slime");
  // The slime line takes the marker of Lava along with its section, though its own header had
  // none.
  EXPECT_EQ(patterns[0]->reversed, 1);
  EXPECT_EQ(patterns[0]->type->name, "Lava");
  EXPECT_EQ(patterns[1]->middle, " visits the volcano god");
}

// A last line without a newline is still read, and the carriage return of "\r\n" is cut off;
// otherwise the end would be "'s rocket\r" and match no log line.
TEST_F(Definitions, HeaderOnTheFirstLineCountsAndLineEndsAreNotPartOfTheLine) {
  load(
      "DEATHS=Rocket\r\nNAME rides NAME's rocket\r\nNAME ate NAME's rocket\n"
      "NAME takes NAME's rocket");
  EXPECT_EQ(section_names(), std::vector<std::string>{"Rocket"});
  const auto patterns = list.patterns();
  ASSERT_EQ(patterns.size(), 3u);
  EXPECT_EQ(patterns[0]->middle, " takes ");
  EXPECT_EQ(patterns[0]->end, "'s rocket");
  EXPECT_EQ(patterns[1]->end, "'s rocket");
  EXPECT_EQ(patterns[2]->end, "'s rocket");
}

TEST_F(Definitions, OverlongLineEndsTheReadingWithAWarningNamingIt) {
  const std::string longest(2047 - std::string("NAME  NAME").size(), 'a');
  const std::string err = load(
      "DEATHS=Rocket\n"
      "NAME " +
      longest + " NAME\r\n" + "NAME x NAME" + std::string(2037, 'b') + "\n" +
      "NAME y NAME\n"
      "DEATHS=Never read\n");
  const std::string path = (dir / "death.dat").string();
  EXPECT_EQ(err,
            path + " line 3 is longer than 2047 characters; the rest of the file was ignored.\n");
  // What was read before the overlong line is kept; neither the good line after it nor the later
  // section is taken.
  EXPECT_EQ(section_names(), std::vector<std::string>{"Rocket"});
  ASSERT_EQ(list.patterns().size(), 1u);
  EXPECT_EQ(list.patterns()[0]->middle, " " + longest + " ");
}

TEST_F(Definitions, MissingFileIsFatal) {
  // gtest runs the statement in a child process, so the exit does not end the test run. The
  // anchors demand that nothing else is printed.
  EXPECT_EXIT(
      list.init_from((dir / "nothere.dat").string()), testing::ExitedWithCode(1),
      "^Couldn't open " + (dir / "nothere.dat").string() + "\nNo such file or directory\n$");
}

// Ids count all sections in file order whatever their kind, and a section without messages takes
// one too. Two sections of the same name keep separate ids, here 0 and 2.
TEST_F(Definitions, MethodIdGivesItsSectionsName) {
  load("DEATHS=Rocket\nACCIDENT=Lava\nDEATHS=Rocket\nTIMER=END\n");
  EXPECT_EQ(list.get_method(0), "Rocket");
  EXPECT_EQ(list.get_method(1), "Lava");
  EXPECT_EQ(list.get_method(2), "Rocket");
  EXPECT_EQ(list.get_method(3), "END");
  // One past the last id and a negative one: both must give no name and a report, not read outside
  // the list.
  for (int id : {4, -1}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(list.get_method(id), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Argh! QStringList::get_method returning NULL!\n");
  }
}

}  // namespace
