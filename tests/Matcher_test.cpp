// The matcher: which pattern fits a line, the names cut out around it, chat refusal, and the event
// a line becomes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "recognition/QString.h"
#include "run/Globals.h"
#include "support/MemoryLimit.h"
#include "support/ScratchImages.h"

namespace {

using Text = std::optional<std::string>;

// One getnames call and the names it should cut. An absent text ({}) and an empty one ("") differ:
// in these cases an empty middle marks a pattern with a single name at its end or just before the
// end text. A missing first name is an empty string, a missing second one an empty optional.
struct Cut {
  const char* why;
  std::string line;
  Text start, middle, end;
  std::string first;
  Text second;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Cut;
// without it a failing case would be printed as raw bytes.
void PrintTo(const Cut& c, std::ostream* os) { *os << c.why; }

class Getnames : public testing::TestWithParam<Cut> {};

TEST_P(Getnames, CutsTheNamesAroundTheFixedTexts) {
  const Cut& c = GetParam();
  Names names = getnames(c.line, c.start, c.middle, c.end);
  EXPECT_EQ(names.first, c.first);
  EXPECT_EQ(names.second, c.second);
}

// The cuts follow where the texts are found in the line. "x by y start Z" has its start text after
// the middle, so no room is left for a first name and the second is all that follows " by ". In
// "Bob's A rides B" the end text stands before the middle, so no second name is cut. The last
// argument turns why into the test's name, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, Getnames,
    testing::Values(
        Cut{"middle_only",
            "Bob was ax-murdered by Alice",
            {},
            " was ax-murdered by ",
            {},
            "Bob",
            "Alice"},
        Cut{"middle_and_end",
            "Bob chewed on Alice's boomstick",
            {},
            " chewed on ",
            "'s boomstick",
            "Bob",
            "Alice"},
        Cut{"start_middle_end", "[k] Bob ate Al's rocket!", "[k] ", " ate ", "'s rocket!", "Bob",
            "Al"},
        Cut{"middle_twice_cuts_at_the_first",
            "A rides B rides C's rocket",
            {},
            " rides ",
            "'s rocket",
            "A",
            "B rides C"},
        Cut{"nothing_after_the_middle", "Bob died", {}, " died", {}, "Bob", {}},
        Cut{"middle_before_the_start_gives_empty_first",
            "x by y start Z",
            "start ",
            " by ",
            {},
            "",
            "y start Z"},
        Cut{"end_before_the_second_name", "Bob's A rides B", {}, " rides ", "'s", "Bob's A", {}},
        Cut{"empty_killer",
            "Bob chewed on 's boomstick",
            {},
            " chewed on ",
            "'s boomstick",
            "Bob",
            {}},
        Cut{"name_ends_the_pattern", "The lava claims Bob", "The lava claims ", "", {}, "Bob", {}},
        Cut{"name_ends_the_pattern_before_an_end",
            "Flag returned by Bob!",
            "Flag returned by ",
            "",
            "!",
            "Bob",
            {}},
        Cut{"name_in_the_middle_of_the_line",
            "x: The lava claims Bob",
            "The lava claims ",
            "",
            {},
            "Bob",
            {}}),
    [](const testing::TestParamInfo<Cut>& info) { return std::string(info.param.why); });

// A result of 1 says that each given text occurs somewhere, not that names can be cut. getnames
// therefore has to cope with texts out of order, as in its case
// middle_before_the_start_gives_empty_first.
TEST(Match, EveryPresentTextMustOccurAnywhereInAnyOrder) {
  const std::string line = "Bob chewed on Alice's boomstick";
  EXPECT_EQ(match(line, {}, " chewed on ", "'s boomstick"), 1);
  EXPECT_EQ(match(line, "'s boom", "Bob", {}), 1) << "order does not matter";
  EXPECT_EQ(match(line, {}, " chewed on ", "'s rocket"), 0);
  EXPECT_EQ(match(line, {}, {}, {}), 1) << "no text at all fits every line";
  EXPECT_EQ(match(line, "", "", ""), 1) << "an empty text is found anywhere";
  EXPECT_EQ(match(line, {}, "bob", {}), 0) << "case counts";
}

// The pattern the matcher takes, as trying every pattern in turn finds it: framed on both sides
// first, then on one side, then on none; within a pass the newest first.
const qstring* first_fitting_by_trying(const QStringList& defs, std::string_view line) {
  // framed counts the outer texts a pattern has: 2 is start and end, 1 is either, 0 is neither. An
  // older pattern with both thus wins over a newer one with neither.
  for (int framed = 2; framed >= 0; --framed) {
    for (const qstring* p : defs.patterns()) {
      if (int{p->start.has_value()} + int{p->end.has_value()} != framed) continue;
      if (match(line, p->start, p->middle, p->end) == 1) return p;
    }
  }
  return nullptr;
}

TEST(Matcher, ThePatternAndNamesFromOneScanAreThoseOfTryingEveryPatternInTurn) {
  // A small alphabet makes the texts of many patterns overlap, repeat within a line, and stand
  // before or after one another.
  std::mt19937 rng(21);
  const std::string alphabet = "ab 'x";
  const auto piece = [&](int longest) {
    std::string s(rng() % (longest + 1), ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  int fitted = 0;
  for (int round = 0; round < 40; ++round) {
    QStringList defs;
    std::vector<std::string> texts;
    const int patterns = 1 + round % 13;
    for (int i = 0; i < patterns; ++i) {
      // True for i = 0 as well, so a type is set before the first pattern is added.
      if (i % 3 == 0) defs.add_type("M" + std::to_string(i), KIND_DEATHS);
      std::string line;
      switch (rng() % 4) {
        case 0:  // NAME middle NAME
          line = "NAME" + piece(4) + "NAME";
          break;
        case 1:  // start NAME middle NAME end
          line = "a" + piece(3) + "NAME" + piece(4) + "NAME" + piece(3);
          break;
        case 2:  // start NAME: the name runs to the end of the line
          line = "b" + piece(4) + "NAME";
          break;
        default:  // NAME end
          line = "NAME" + piece(5) + "x";
      }
      defs.add_string(line, 0);
      // Cuts the pattern line at each NAME and keeps the pieces: "aNAMEb" gives "a" and "b". After
      // the last NAME find returns npos, and substr clips the huge length to what is left.
      for (std::size_t at = 0; at < line.size();) {
        const std::size_t name = line.find("NAME", at);
        texts.push_back(line.substr(at, name - at));
        if (name == std::string::npos) break;
        at = name + 4;
      }
    }
    for (int l = 0; l < 300; ++l) {
      // Lines of the patterns' own texts among random bytes, so that many fit some pattern.
      std::string line;
      for (int parts = rng() % 6; parts > 0; --parts) {
        line += rng() % 2 ? texts[rng() % texts.size()] : piece(4);
      }
      SCOPED_TRACE("line \"" + line + "\"");
      const qstring* expected = first_fitting_by_trying(defs, line);
      // Compares the pointers, not the texts, so of two patterns with equal texts the same one
      // must be chosen.
      ASSERT_EQ(defs.first_fitting(line), expected);
      const std::optional<Names> names = defs.cut_names(line);
      ASSERT_EQ(names.has_value(), expected != nullptr);
      if (!expected) continue;
      ++fitted;
      const Names cut = getnames(line, expected->start, expected->middle, expected->end);
      EXPECT_EQ(names->first, cut.first);
      EXPECT_EQ(names->second, cut.second);
    }
  }
  // Of 40 * 300 = 12000 lines more than 3000 must have fitted, or the names would have been
  // compared on too few.
  EXPECT_GT(fitted, 3000) << "most lines fit some pattern";
}

TEST(Matcher, MessageTablesCostABoundedMultipleOfTheFileWhateverItsMessages) {
  // Four megabytes of distinct messages: texts of many byte values above 127, and long texts.
  // Their tables take some thirty bytes per byte of the file; a table row per node of the search
  // took over a kilobyte. The limit lies between, well clear of both.
  if (address_space_is_reserved()) GTEST_SKIP() << "the sanitizers reserve address space";
  constexpr std::size_t SIZE = 4 << 20;
  std::mt19937 rng(41);
  // Draws bytes from lowest to 255 and puts a small letter at every fifth place, beginning with
  // the first. With lowest at 128 no text can hold a line feed or "NAME", either of which would
  // split the message elsewhere.
  const auto random_text = [&rng](std::size_t length, int lowest) {
    std::string s(length, ' ');
    for (char& c : s) c = static_cast<char>(lowest + rng() % (256 - lowest));
    for (std::size_t i = 0; i < length; i += 5) s[i] = static_cast<char>('a' + rng() % 26);
    return s;
  };
  const std::string shapes[] = {"high bytes", "long texts"};
  for (const std::string& shape : shapes) {
    SCOPED_TRACE(shape);
    const auto path = std::filesystem::temp_directory_path() /
                      ("vextrom-large-" + std::to_string(getpid()) + ".dat");
    std::string last;
    {
      // The enclosing block closes the stream before the file is read, so the last messages have
      // been written out. With texts of 12 bytes a message and its line feed take 3 * 12 + 8 + 1 =
      // 45 bytes, with 300 they take 909.
      std::ofstream file(path, std::ios::binary);
      file << "definitions\nDEATHS=GENERATED\n";
      for (std::size_t written = 0; written < SIZE; written += last.size() + 1) {
        const std::size_t length = shape == "long texts" ? 300 : 12;
        last = random_text(length, 128) + "NAME" + random_text(length, 128) + "NAME" +
               random_text(length, 128);
        file << last << '\n';
      }
    }
    // Puts Bob and Al where the two NAMEs of the last message stood. With texts of 12 bytes the
    // NAMEs begin at 12 and 28, so the middle begins at 16 and is 28 - 4 - 12 = 12 bytes long.
    const std::string line =
        "x" + last.substr(0, last.find("NAME")) + "Bob" +
        last.substr(last.find("NAME") + 4, last.rfind("NAME") - 4 - last.find("NAME")) + "Al" +
        last.substr(last.rfind("NAME") + 4);
    // The death test runs in a child process, so running out of memory there leaves the other
    // tests alone. The room is 50 bytes per byte of the file, between the thirty needed and the
    // kilobyte of a row per node. Exit code 3 means that the tables were built but the names came
    // out wrong.
    EXPECT_EXIT(run_with_room(50 * SIZE,
                              [&] {
                                QStringList defs;
                                defs.init_from(path.string());
                                const std::optional<Names> names = defs.cut_names(line);
                                if (!names || !names->second || *names->second != "Al") {
                                  std::_Exit(3);
                                }
                              }),
                testing::ExitedWithCode(0), "");
    std::filesystem::remove(path);
  }
}

// Loads definitions into a fresh table; kills land on the process-wide player list, so every test
// uses names of its own.
class Checkdeath : public testing::Test {
 protected:
  ScratchImages images;
  QStringList defs;
  void load(const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("vextrom-defs-" + std::to_string(getpid()) + ".dat");
    // The unnamed stream is closed at the end of this statement, so the file is complete when
    // init_from opens it.
    std::ofstream(path, std::ios::binary) << "definitions\n" << text;
    defs.init_from(path.string());
    std::filesystem::remove(path);
  }
  void SetUp() override { flags = PLAYERSTATS; }
  // Null means that the list holds no such player, which the tests use to show that a refused line
  // made no record.
  static const pllist* find(const std::string& name) {
    for (const pllist& p : playerlist.records()) {
      if (p.name == name) return &p;
    }
    return nullptr;
  }
};

TEST_F(Checkdeath, AKillCreditsTheNameAfterTheMiddleAsKiller) {
  load("DEATHS=Axe\nNAME was ax-murdered by NAME\n");
  EXPECT_EQ(defs.checkdeath("Vic1 was ax-murdered by Kil1"), 1);
  ASSERT_NE(find("Kil1"), nullptr);
  EXPECT_EQ(find("Kil1")->frags, 1);
  EXPECT_EQ(find("Vic1")->deaths, 1);
  EXPECT_EQ(find("Kil1")->id + 1, find("Vic1")->id) << "the killer is made first";
}

TEST_F(Checkdeath, AReversedKillMessageNamesTheKillerFirst) {
  load("DEATHS=-Quad\nNAME rips NAME a new one\nDEATHS=Plain\nNAME squishes NAME\n");
  // The minus sign in "DEATHS=-Quad" swaps the roles for the pattern under it: the first name cut,
  // Kil2, gets the frag and the second, "Vic2!", the death.
  EXPECT_EQ(defs.checkdeath("Kil2 rips Vic2! a new one"), 1);
  EXPECT_EQ(find("Kil2")->frags, 1);
  EXPECT_EQ(find("Vic2!")->deaths, 1);
  EXPECT_EQ(defs.checkdeath("Vic3 squishes Kil3"), 1) << "without the marker the order stays";
  EXPECT_EQ(find("Kil3")->frags, 1);
}

TEST_F(Checkdeath, AKillWithoutAKillerIsNotUsed) {
  load("DEATHS=Shotgun\nNAME chewed on NAME's boomstick\n");
  // The pattern fits, but nothing stands between " chewed on " and "'s boomstick". The line is
  // given up whole: the victim gets no record either.
  EXPECT_EQ(defs.checkdeath("Vic4 chewed on 's boomstick"), 0);
  EXPECT_EQ(find("Vic4"), nullptr);
}

TEST_F(Checkdeath, FramedPatternsAreTriedFirstAndLaterLinesFirstWithinAPass) {
  // The framed pattern was read first, yet it wins over the later middle-only one.
  load(
      "DEATHS=Framed\n[NAME] hits NAME hard\nDEATHS=Loose\nNAME hits NAME\n"
      "DEATHS=Loose later\nNAME hits NAME\n");
  // The newer " hits " patterns fit this line too and would cut the killer as "Kil5 hard"; a
  // player named Kil5 proves that the framed one was taken.
  EXPECT_EQ(defs.checkdeath("[Vic5] hits Kil5 hard"), 1);
  ASSERT_NE(find("Kil5"), nullptr);
  EXPECT_EQ(find("Kil5")->kill_list.begin()->name(), "Framed");
  EXPECT_EQ(defs.checkdeath("Vic6 hits Kil6"), 1);
  EXPECT_EQ(find("Kil6")->kill_list.begin()->name(), "Loose later");
}

TEST_F(Checkdeath, AccidentsTeamKillsAndFlagEventsCreditTheirOnePlayer) {
  load(
      "ACCIDENT=Lava\nNAME visits the Volcano God\nACCIDENT=Claimed\nThe lava claims NAME\n"
      "TEAM=Team\nNAME checks his glasses\nCTF=Capture\nNAME captured the flag\n");
  EXPECT_EQ(defs.checkdeath("Acc7 visits the Volcano God"), 1);
  EXPECT_EQ(defs.checkdeath("The lava claims Acc8"), 1);
  EXPECT_EQ(defs.checkdeath("Tk9 checks his glasses"), 1);
  EXPECT_EQ(defs.checkdeath("Cap10 captured the flag"), 1);
  EXPECT_EQ(find("Acc7")->accidents, 1);
  EXPECT_EQ(find("Acc8")->accidents, 1) << "a name ending the pattern is the player's";
  EXPECT_EQ(find("Tk9")->teamkills, 1);
  ASSERT_FALSE(find("Cap10")->ctf_list.empty());
  EXPECT_EQ(find("Cap10")->ctf_list.begin()->name(), "Capture");
}

TEST_F(Checkdeath, ChatQuotingAKillIsRefusedAndRefusalIsFinal) {
  // The talk pattern would take these lines without a chat sign, but it is never tried.
  load("DEATHS=Axe\nNAME was ax-murdered by NAME's axe\nDEATHS=Talk\nNAME: NAME\n");
  // The axe pattern comes before the talk pattern because it has an end text, and it fits. The
  // chat sign ": " then lies in the first name here and in the second name in the next line. A
  // talk pattern tried after that would have made a record for Carl11.
  EXPECT_EQ(defs.checkdeath("Carl11: Vic11 was ax-murdered by Kil11's axe"), 0);
  EXPECT_EQ(defs.checkdeath("Vic12 was ax-murdered by Kil12: lol's axe"), 0);
  EXPECT_EQ(find("Kil11"), nullptr);
  EXPECT_EQ(find("Carl11"), nullptr);
  EXPECT_EQ(find("Vic12"), nullptr);
}

TEST_F(Checkdeath, LinesNoPatternFitsAreNotUsed) {
  load("DEATHS=Axe\nNAME was ax-murdered by NAME\n");
  EXPECT_EQ(defs.checkdeath("Bob entered the arena"), 0);
}

}  // namespace
