// A log yields its site: the map pages, the index page, and update runs over the same folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Run.h"
#include "support/Scratch.h"
#include "support/Site.h"

namespace {

// Runs the program over small logs in a scratch folder and compares the pages, the image registry
// and the progress output with stored files or with markup put together here. Most tests share a
// log of two maps, copied afresh for each, so page and image numbers can be written as constants.
// A player page is named by four digits of map number and four of player id, and images are
// numbered in the order they are first needed. A change in that order therefore shifts the
// expected numbers. The update test runs the program three times in one folder, each run building
// on the files of the one before.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The registry's entries in the opposite order: a run lists them newest first, and loading them
// back puts each in front of the one before.
std::string reversed_registry(const std::string& registry) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < registry.size();) {
    const std::size_t end = registry.find('\n', at);
    lines.push_back(registry.substr(at, end - at + 1));
    // Moves just behind the line feed, so the text has to end in one.
    at = end + 1;
  }
  std::string out;
  // An entry is two lines, the text and then its file, so the pairs are turned round but not the
  // lines within them: A, 1, B, 2 becomes B, 2, A, 1.
  for (std::size_t i = lines.size(); i >= 2; i -= 2) out += lines[i - 2] + lines[i - 1];
  return out;
}

// Pads to five digits, so 7 gives 00007.gif. The number may have no more than five digits, as the
// padding is 5 less their count.
std::string gif(int number) {
  std::string digits = std::to_string(number);
  return std::string(5 - digits.size(), '0') + digits + ".gif";
}

// A height of -1 leaves the HEIGHT attribute out; image(9, 15) asks for 00009.gif with HEIGHT=15.
std::string image(int number, int height = -1) {
  return "<IMG SRC=\"images/" + gif(number) + "\"" +
         (height == -1 ? "" : " HEIGHT=" + std::to_string(height)) + " BORDER=0>";
}

class MapPages : public testing::Test {
 protected:
  Workdir dir;
  void SetUp() override { dir.copy_fixture("twomaps"); }
  // The variant is the folder of pages stored for one set of options, such as text-rank.
  std::string expected(const std::string& variant, const std::string& file) {
    return fixture("twomaps/expected/" + variant + "/" + file);
  }
};

TEST_F(MapPages, TextModeByRankWritesEveryPageByteForByte) {
  RunResult r = dir.run({"-x", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("html/index.htm"), expected("text-rank", "index.htm"));
  EXPECT_EQ(dir.read("html/map_0000.htm"), expected("text-rank", "map_0000.htm"));
  EXPECT_EQ(dir.read("html/map_0001.htm"), expected("text-rank", "map_0001.htm"));
  EXPECT_EQ(dir.read("html/images/files.dat"), expected("text-rank", "files.dat"));
  // Ids are kept from map to map: Bob 1, Alice 2, Carl 3 and Dan 4 come from the first, and Eve,
  // new in the second, gets 5.
  for (const char* page : {"00000001.htm", "00000002.htm", "00000003.htm", "00000004.htm",
                           "00010001.htm", "00010002.htm", "00010005.htm"}) {
    EXPECT_EQ(dir.read(std::string("html/") + page), expected("text-rank", page)) << page;
  }
  // Players 3 and 4 are absent from the second map.
  EXPECT_FALSE(dir.exists("html/00010003.htm"));
  EXPECT_FALSE(dir.exists("html/00010004.htm"));
  EXPECT_FALSE(dir.exists("html/map_0002.htm"));
  // A chat line that quotes an obituary is put here whole. Were it credited as a kill, the counts
  // on the pages above would be off.
  EXPECT_EQ(dir.read("comm.txt"), "Carl: Alice rides Bob's rocket\n");
  // The 80 blanks wipe the previous progress line, and the CR takes the cursor back to its start.
  EXPECT_NE(r.err.find(std::string(80, ' ') + "\rDoing tables for map Stone Keep 4 players\r\r"),
            std::string::npos);
  EXPECT_NE(r.err.find("Doing tables for map The Dark Zone 3 players\r\r"), std::string::npos);
  // One progress line per player id, with the pages written so far.
  const std::string progress =
      std::string(80, ' ') + "\rDoing tables for map The Dark Zone 3 players ";
  EXPECT_EQ(count_of(r.err, progress + "0\r"), 1u);
  EXPECT_EQ(count_of(r.err, progress + "1\r"), 1u);
  // The count is shown before the id's own page is written: id 1 shows 0, id 2 shows 1, and ids 3,
  // 4 and 5 all show 2, because 3 and 4 add no page. The third page is written after the last
  // progress line, so 3 is never shown.
  EXPECT_EQ(count_of(r.err, progress + "2\r"), 3u);
  EXPECT_EQ(count_of(r.err, progress + "3\r"), 0u);
}

TEST_F(MapPages, FragsOrderWithoutPlayerPagesPutsFragsFirstAndLinksNothing) {
  RunResult r = dir.run({"-x", "-p", "-o", "frags", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("html/index.htm"), expected("text-frags-nolinks", "index.htm"));
  EXPECT_EQ(dir.read("html/map_0000.htm"), expected("text-frags-nolinks", "map_0000.htm"));
  EXPECT_EQ(dir.read("html/map_0001.htm"), expected("text-frags-nolinks", "map_0001.htm"));
  // With -p no player page may exist, as nothing would lead to it.
  EXPECT_FALSE(dir.exists("html/00000001.htm"));
}

TEST_F(MapPages, ImageModeDrawsHeadingsAndNamesAsRegisteredImages) {
  RunResult r = dir.run({"game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Images in order of first use: index head 0-1, map one's players and methods 2-8 (Bob 2,
  // Rocket 3, Alice 4, Carl 5, Lava 6, Shotgun 7, Dan 8), then the first page: map name 9, click
  // line 10, six column headings 11-16, the weapon table's headings 17-19 and its total 20; the
  // player pages 21-32 (their foot bars 28-30); the map page's foot "MAIN" 33; Eve 34 and the
  // second map's name 35.
  const std::string page = dir.read("html/map_0000.htm");
  // The six headings are followed by Bob's row, his name as image 2 inside the link: rank 2, frags
  // 2, deaths 0, kills 2, accidents 0, efficiency 100.
  const std::string header = "<BR><TABLE ALIGN=CENTER BORDER=1><TR>\n<TH COLSPAN=1 ROWSPAN=1><TH>" +
                             image(11) + "<TH>" + image(12) + "<TH>" + image(13) + "<TH>" +
                             image(14) + "<TH>" + image(15) + "<TH>" + image(16) +
                             "<TR><TH><A HREF=\"00000001.htm\">" + image(2) +
                             "</A><TH>2<TH>2<TH>0<TH>2<TH>0<TH>100.00</TR>\n";
  EXPECT_NE(page.find(header), std::string::npos) << page;
  EXPECT_NE(page.find(image(10, 10) + "<BR>\n<BR>\n" + image(9, 15) + "<BR>\n"), std::string::npos);
  // The heading row of the weapon table is left open in image mode.
  const std::string weapons =
      "</TABLE><BR><BR>\n" + image(17, 15) +
      "<BR><BR><TABLE ALIGN=CENTER BORDER=1><TR>\n<TH COLSPAN=1 ROWSPAN=1><TH>\n" + image(18) +
      "<TH>\n" + image(19) + "<TR><TH>" + image(3) + "<TH>3<TH>\n<A HREF=\"00000001.htm\">" +
      image(2) + "</A></TR><TR><TH>" + image(7) + "<TH>2<TH>\n<A HREF=\"00000003.htm\">" +
      image(5) + "</A></TR><TR><TH>" + image(20) + "<TH>5</TR>\n</TABLE><BR>\n";
  EXPECT_NE(page.find(weapons), std::string::npos) << page;
  // The bars 28 and 30 were drawn for the player pages and are used again; only the word between
  // them is new.
  EXPECT_NE(page.find("<A HREF=\"index.htm\">" + image(28, 15) + image(33, 15) + image(30, 15) +
                      "</A></CENTER></BODY></HTML>\n"),
            std::string::npos);
  const std::string second = dir.read("html/map_0001.htm");
  EXPECT_NE(second.find("<TR><TH><A HREF=\"00010005.htm\">" + image(34) + "</A><TH>-1<TH>0"),
            std::string::npos);
  EXPECT_NE(dir.read("html/index.htm").find("<A HREF=\"map_0001.htm\">" + image(35, 15)),
            std::string::npos);
  EXPECT_NE(dir.read("html/00000003.htm").find(image(5, 10) + "  " + image(6, 10) + image(32)),
            std::string::npos)
      << "Carl's one accident in lava";

  const std::string registry = dir.read("html/images/files.dat");
  // The blanks around a heading belong to the text it is registered under, so they have to match
  // exactly.
  for (auto [text, number] : std::vector<std::pair<std::string, int>>{{"   RANK   ", 11},
                                                                      {"  FRAGS   ", 12},
                                                                      {"  DEATHS  ", 13},
                                                                      {"   KILLS   ", 14},
                                                                      {"ACCIDENTS ", 15},
                                                                      {"EFFICIENCY", 16},
                                                                      {"WEAPON STATS", 17},
                                                                      {"NO OF KILLS", 18},
                                                                      {"MOST BY", 19},
                                                                      {"TOTAL", 20},
                                                                      {"BACK", 29},
                                                                      {" ONCE ", 32},
                                                                      {"MAIN", 33},
                                                                      {"Eve", 34}}) {
    const std::string file = gif(number);
    // The text stands on one line and its file on the next, so finding both together proves the
    // pairing.
    EXPECT_NE(registry.find(text + "\n" + file + "\n"), std::string::npos) << text;
    EXPECT_TRUE(dir.exists("html/images/" + file)) << file;
  }
}

TEST_F(MapPages, MapsWithTooFewPlayersGetNoPageAndNoIndexLine) {
  // The second map has three players, one short of the four asked for.
  RunResult r = dir.run({"-x", "-u", "4", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("html/map_0000.htm"));
  EXPECT_FALSE(dir.exists("html/map_0001.htm"));
  const std::string index = dir.read("html/index.htm");
  EXPECT_EQ(count_of(index, "<A HREF=\"map_"), 1u);
  // The map is still reported as being worked on although no page comes of it.
  EXPECT_NE(r.err.find("Doing tables for map The Dark Zone 3 players"), std::string::npos);
}

// The rows of the players' table, the first table of a map page.
std::size_t player_rows(const std::string& page) {
  // Looks only at the text before the first closing table tag, so the rows of the weapon table are
  // not counted. Without such a tag find gives npos and the whole page is searched.
  return count_of(page.substr(0, page.find("</TABLE>")), "<TR><TH>");
}

TEST_F(MapPages, PlayersBelowTheMinimumGetNoRowNoPageAndNoLinkAnywhere) {
  RunResult r = dir.run({"-x", "-n", "3", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Map one: Carl (5 events) and Alice (3) are listed; Bob (2) and Dan (1) are not.
  const std::string first = dir.read("html/map_0000.htm");
  EXPECT_EQ(player_rows(first), 2u);
  // Carl's 3 kills, 1 accident and 1 death are his five events. Frags are 3 - 1 = 2, rank is 2 - 1
  // = 1, and efficiency is 3 of 5, or 60.
  EXPECT_NE(first.find("<TR><TH><A HREF=\"00000003.htm\">Carl</A><TH>1<TH>2<TH>1<TH>3<TH>1<TH>60"),
            std::string::npos);
  EXPECT_NE(first.find(">Alice</A><TH>-3"), std::string::npos) << "three events are enough";
  EXPECT_TRUE(dir.exists("html/00000002.htm"));
  EXPECT_TRUE(dir.exists("html/00000003.htm"));
  EXPECT_FALSE(dir.exists("html/00000001.htm"));
  EXPECT_FALSE(dir.exists("html/00000004.htm"));
  // Bob leads with the rocket but has no page: his name stands without a link.
  EXPECT_NE(first.find("<TR><TH>Rocket<TH>3<TH>\nBob</TR><TR><TH>Shotgun<TH>2<TH>\n"
                       "<A HREF=\"00000003.htm\">Carl</A></TR>"),
            std::string::npos)
      << first;

  // Alice's page comes first and makes the heading "AND WAS KILLED BY" image 13, "TOTAL" 14.
  const std::string carl = dir.read("html/00000003.htm");
  // Carl's three kills, two of Alice and one of Dan. Dan has no row on the map page but still
  // counts as a victim here, by name alone.
  EXPECT_NE(carl.find("<TR><TH><A HREF=\"00000002.htm\">Alice</A><TH>1<TH>1<TH>2</TR>\n"
                      "<TR><TH>Dan<TH>0<TH>1<TH>1</TR>\n"),
            std::string::npos)
      << carl;
  EXPECT_NE(carl.find("<TH>Rocket<TH><IMG SRC=\"images/00014.gif\" BORDER=0></TR>\n"
                      "<TR><TH>Bob<TH>1<TH>1</TR>\n"),
            std::string::npos)
      << carl;
  const std::string alice = dir.read("html/00000002.htm");
  // Two deaths by Carl and one by Bob are the three events that keep Alice listed.
  EXPECT_NE(alice.find("<TR><TH><A HREF=\"00000003.htm\">Carl</A><TH>1<TH>1<TH>2</TR>\n"
                       "<TR><TH>Bob<TH>0<TH>1<TH>1</TR>\n"),
            std::string::npos)
      << alice;

  // Map two: only Alice is listed; Eve and Bob, whom she killed, have no pages.
  const std::string second = dir.read("html/map_0001.htm");
  EXPECT_EQ(player_rows(second), 1u);
  EXPECT_NE(second.find(">Alice</A>"), std::string::npos);
  EXPECT_NE(dir.read("html/00010002.htm")
                .find("<TR><TH>Eve<TH>1<TH>0<TH>1</TR>\n<TR><TH>Bob<TH>0<TH>1<TH>1</TR>\n"),
            std::string::npos);
  const SiteWalk site = walk_site(dir / "html");
  // Takes in the whole site, so a link to a dropped player is found on whatever page it stands.
  EXPECT_THAT(site.broken_links, testing::IsEmpty()) << "no link to a page that is not written";
  EXPECT_THAT(site.unreached_pages, testing::IsEmpty());
  EXPECT_FALSE(dir.exists("html/00010001.htm"));
  EXPECT_FALSE(dir.exists("html/00010005.htm"));
}

TEST_F(MapPages, JavaOnlyWritesNoMapPageNorIndexLine) {
  RunResult r = dir.run({"-x", "-j", "only", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(dir.exists("html/map_0000.htm"));
  EXPECT_EQ(r.err.find("Doing tables"), std::string::npos);
  const std::string index = expected("text-rank", "index.htm");
  // Everything before the first map link. With no maps listed, the closing tags must follow it
  // directly.
  const std::string head = index.substr(0, index.find("<A HREF=\"map_0000.htm\">"));
  EXPECT_EQ(dir.read("html/index.htm"), head + "</BODY></HTML>\n");
}

TEST_F(MapPages, UpdateRunsAppendToTheIndexAndAnOverwriteStartsItAfresh) {
  ASSERT_EQ(dir.run({"-x", "game.log"}).status, 0);
  const std::string first_index = dir.read("html/index.htm");
  const std::string registry = dir.read("html/images/files.dat");

  RunResult second = dir.run({"-x", "game.log"});
  ASSERT_EQ(second.status, 0) << second.err;
  // The two maps already there are counted, so the new ones carry on as map_0002 and map_0003
  // although the log is the same.
  EXPECT_NE(second.err.find("Updating existing files....\nnum stats = 2\n"), std::string::npos);
  const std::string closing = "</BODY></HTML>\n";
  // The map names keep images 9 and 22 from the first run, since their texts are found in the
  // registry.
  const std::string appended = "<A HREF=\"map_0002.htm\">" + image(9, 15) + "</A><BR><BR>\n" +
                               "<A HREF=\"map_0003.htm\">" + image(22, 15) + "</A><BR><BR>\n";
  // The old closing tags are cut off, the new lines added and the tags written again, so the page
  // has a single end.
  EXPECT_EQ(dir.read("html/index.htm"),
            first_index.substr(0, first_index.size() - closing.size()) + appended + closing);
  EXPECT_EQ(dir.read("html/index.bak"), first_index);
  // Only the map number in the links may differ from the page of the first run.
  EXPECT_EQ(dir.read("html/map_0002.htm"),
            replace_all(expected("text-rank", "map_0000.htm"), "HREF=\"0000", "HREF=\"0002"));
  EXPECT_EQ(dir.read("html/map_0003.htm"),
            replace_all(expected("text-rank", "map_0001.htm"), "HREF=\"0001", "HREF=\"0003"));
  EXPECT_EQ(dir.read("html/images/files.dat"), reversed_registry(registry))
      << "no name gets a second image";

  // With -i the program asks what to do with the existing files, and the O on its input chooses to
  // overwrite. Numbering then begins at 0 again.
  RunResult third = dir.run({"-i", "-x", "game.log"}, "O\n");
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_NE(third.err.find("Overwriting existing files.\nnum stats = 0\n"), std::string::npos);
  EXPECT_EQ(dir.read("html/index.htm"), first_index);
  EXPECT_EQ(dir.read("html/map_0000.htm"), expected("text-rank", "map_0000.htm"));
  // The pages of the second run stay on disk, though the fresh index no longer names them.
  EXPECT_TRUE(dir.exists("html/map_0003.htm")) << "overwriting deletes no page";
  EXPECT_EQ(dir.read("html/images/files.dat"), registry);
}

TEST(MapPage, TextFromTheLogCannotInjectMarkup) {
  Workdir dir;
  dir.write("death.dat", "defs\nDEATHS=Rocket\nNAME rides NAME's rocket\n");
  const std::string sep = "\x1d" + std::string(35, '\x1e') + "\x1f";
  // The map name follows the separator, two line feeds and a byte 2. It holds the angle brackets,
  // the ampersand and the quote, and the second player's name holds brackets too.
  dir.write("game.log", sep + "\n\n\x02<script>x&y\"</script>\nA&B rides C<i>'s rocket\n");
  RunResult r = dir.run({"-x", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = dir.read("html/map_0000.htm");
  EXPECT_NE(page.find("<TITLE>Quake Match Stats : &lt;script&gt;x&amp;y&quot;&lt;/script&gt;"),
            std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  // Player names take another way than the title: their angle brackets become parentheses, while
  // the ampersand is escaped as an entity.
  EXPECT_NE(page.find(">C(i)</A>"), std::string::npos);
  EXPECT_NE(page.find(">A&amp;B</A>"), std::string::npos);
}

TEST(MapPage, EmptyMapNameShowsTheUnknownImageOnThePageAndTheIndex) {
  Workdir dir;
  dir.write("death.dat", "defs\nDEATHS=Rocket\nNAME rides NAME's rocket\n");
  // The level line ends right after its label, which starts a map with an empty name.
  dir.write("game.log", "x Level: \nA rides B's rocket\n");
  RunResult r = dir.run({"-x", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string registry = dir.read("html/images/files.dat");
  const auto at = registry.find("UNKNOWN\n");
  ASSERT_NE(at, std::string::npos);
  // Skips the 8 characters of UNKNOWN and its line feed, then takes the 9 of a file name: five
  // digits and .gif.
  const std::string file = registry.substr(at + 8, 9);
  EXPECT_NE(dir.read("html/index.htm").find("<IMG SRC=\"images/" + file + "\" HEIGHT=15"),
            std::string::npos);
  // The title keeps the empty name; only the images fall back to UNKNOWN.
  EXPECT_NE(dir.read("html/map_0000.htm").find("<TITLE>Quake Match Stats : </TITLE>"),
            std::string::npos);
  // An entry with an empty text would leave two line feeds in a row.
  EXPECT_EQ(registry.find("\n\n"), std::string::npos) << "no entry for the empty text";
}

}  // namespace
