// The player pages and the weapon table through whole runs: every section in both modes, the
// head-to-head order, the flag section's rule, the weapon lead, and a whole site whose every link
// and image leads somewhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Run.h"
#include "support/Scratch.h"
#include "support/Site.h"

namespace {

const char* const PAGES[] = {"map_0000.htm", "00000001.htm", "00000002.htm",
                             "00000003.htm", "00000004.htm", "00000005.htm"};

// One map, "Arena": P&t kills Dan twice with the rocket, then Eve with the rocket and the axe;
// Eve blows herself up; Dan has one accident in lava and three in slime; Tom kills a team mate
// once and P&t twice; Flo takes a flag and does nothing else.
class PlayerPages : public testing::Test {
 protected:
  Workdir dir;
  void SetUp() override { dir.copy_fixture("playerpages"); }
  std::string expected(const std::string& variant, const std::string& file) {
    return fixture("playerpages/expected/" + variant + "/" + file);
  }
};

TEST_F(PlayerPages, TextModeWritesEverySectionByteForByte) {
  RunResult r = dir.run({"-x", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* page : PAGES) {
    EXPECT_EQ(dir.read(std::string("html/") + page), expected("text", page)) << page;
  }
  EXPECT_FALSE(dir.exists("html/00000006.htm"));
  const std::string progress = std::string(80, ' ') + "\rDoing tables for map Arena 5 players ";
  for (const char* written : {"0\r", "1\r", "2\r", "3\r", "4\r"}) {
    EXPECT_EQ(count_of(r.err, progress + written), 1u) << written;
  }
}

TEST_F(PlayerPages, ImageModeDrawsEverySectionWithRegisteredImages) {
  RunResult r = dir.run({"game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* page : PAGES) {
    EXPECT_EQ(dir.read(std::string("html/") + page), expected("image", page)) << page;
  }
  EXPECT_EQ(dir.read("html/images/files.dat"), expected("image", "files.dat"));
  const SiteWalk site = walk_site(dir / "html");
  EXPECT_THAT(site.broken_images, testing::IsEmpty());
  EXPECT_THAT(site.broken_links, testing::IsEmpty());
}

TEST_F(PlayerPages, CaptureTheFlagGamesGiveEveryPageAFlagSection) {
  RunResult r = dir.run({"-x", "-g", "ctf", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first page draws "CAPTURE THE FLAG" right after "TEAM KILLS" (19): image 20.
  const std::string flag_heading = "<IMG SRC=\"images/00020.gif\" HEIGHT=15 BORDER=0><BR>\n<BR>\n";
  EXPECT_NE(dir.read("html/00000001.htm")
                .find("2 times\n<BR>\n<BR>\n" + flag_heading +
                      "P&amp;t received no CTF bonuses<BR>\n<BR>\n<A HREF=\"map_0000.htm\">"),
            std::string::npos);
  EXPECT_NE(dir.read("html/00000005.htm")
                .find(flag_heading + "Flo  Flag once<BR>\n<BR>\n<BR>\n<A HREF=\"map_0000.htm\">"),
            std::string::npos);
  for (const char* page : {"00000002.htm", "00000003.htm", "00000004.htm"}) {
    EXPECT_EQ(count_of(dir.read(std::string("html/") + page), " received no CTF bonuses"), 1u)
        << page;
  }
}

TEST(WeaponTable, TheLeadGoesOnlyToAGreaterCountAndTotalsCountTheirMapOnly) {
  Workdir dir;
  dir.write("death.dat",
            "defs\nDEATHS=Rocket\nNAME rides NAME's rocket\nACCIDENT=Lava\nNAME visits the "
            "Volcano God\n");
  const std::string sep = "\x1d" + std::string(35, '\x1e') + "\x1f";
  const auto kills = [](const std::string& killer, int n) {
    std::string lines;
    for (int i = 0; i < n; ++i) lines += "X rides " + killer + "'s rocket\n";
    return lines;
  };
  // P is player 1, X 2, Q 3.
  dir.write("game.log", "start\n" + sep + "\n\n\x02One\n" + kills("P", 3) + kills("Q", 3) + sep +
                            "\n\n\x02Two\n" + kills("P", 3) + kills("Q", 4) + sep +
                            "\n\n\x02Three\nX visits the Volcano God\n");
  RunResult r = dir.run({"-x", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string head = "<TH COLSPAN=1 ROWSPAN=1><TH>No. of kills<TH>Most By</TR>";
  EXPECT_NE(dir.read("html/map_0000.htm")
                .find(head + "<TR><TH>Rocket<TH>6<TH>\n<A HREF=\"00000001.htm\">P</A></TR>" +
                      "<TR><TH>Total<TH>6</TR>\n</TABLE>"),
            std::string::npos);
  EXPECT_NE(dir.read("html/map_0001.htm")
                .find(head + "<TR><TH>Rocket<TH>7<TH>\n<A HREF=\"00010003.htm\">Q</A></TR>" +
                      "<TR><TH>Total<TH>7</TR>\n</TABLE>"),
            std::string::npos);
  EXPECT_NE(dir.read("html/map_0002.htm").find(head + "<TR><TH>Total<TH>0</TR>\n</TABLE>"),
            std::string::npos)
      << "a map without kills";
}

// A log of several maps: players come and go, use several weapons, have accidents, team kills
// and flag events, and one map is left to players who do little.
std::string evening() {
  const std::string sep = "\x1d" + std::string(35, '\x1e') + "\x1f";
  const std::string names[] = {"Ann", "Ben", "Cy", "Dot", "Ed", "Fay", "Gus"};
  const std::string weapons[] = {"'s rocket", "'s boomstick", "'s shaft"};
  std::string log = "console start\n";
  for (int m = 0; m < 4; ++m) {
    log += sep + "\n\n\x02Map " + std::to_string(m) + "\n";
    for (int i = 0; i < 12 + 5 * m; ++i) {
      const std::string& killer = names[(i * 3 + m) % (4 + m % 3)];
      const std::string& victim = names[(i * 5 + 2 * m + 1) % (4 + m % 3)];
      log += victim + (i % 4 == 3 ? " ate " : " rides ") + killer + weapons[(i + m) % 3] + "\n";
      if (i % 7 == 2) log += victim + " visits the Volcano God\n";
      if (i % 9 == 4) log += killer + " mows down a teammate\n";
      if (i % 11 == 5) log += killer + " got the enemy flag\n";
    }
  }
  return log;
}

TEST(Site, EveryLinkAndImageOfAManyMapSiteLeadsToAFile) {
  Workdir dir;
  dir.write(
      "death.dat",
      "defs\nDEATHS=Rocket\nNAME rides NAME's rocket\nDEATHS=Shotgun\n"
      "NAME ate NAME's boomstick\nNAME rides NAME's boomstick\nDEATHS=Lightning\n"
      "NAME rides NAME's shaft\nNAME ate NAME's shaft\nDEATHS=Rocket\nNAME ate NAME's rocket\n"
      "ACCIDENT=Lava\nNAME visits the Volcano God\nTEAM=Team kill\n"
      "NAME mows down a teammate\nCTF=Flag\nNAME got the enemy flag\n");
  dir.write("game.log", evening());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"game.log"}, {"-n", "4", "game.log"}}) {
    // The second run continues the site of the first, with fewer players listed.
    RunResult r = dir.run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const SiteWalk site = walk_site(dir / "html");
    EXPECT_THAT(site.broken_links, testing::IsEmpty());
    EXPECT_THAT(site.broken_images, testing::IsEmpty());
    EXPECT_THAT(site.unreached_pages, testing::IsEmpty());
    EXPECT_GT(site.images, site.pages.size());
  }
  const SiteWalk site = walk_site(dir / "html");
  EXPECT_EQ(count_of(dir.read("html/index.htm"), "<A HREF=\"map_"), 8u);
  EXPECT_GE(site.pages.size(), 1u + 8u + 19u);
  // Maps 0 to 3 have 4, 5, 6 and 4 players, all with pages in the first run.
  for (const char* page :
       {"map_0007.htm", "00000004.htm", "00010005.htm", "00020006.htm", "00030004.htm"}) {
    EXPECT_TRUE(site.pages.contains(page)) << page;
  }
  EXPECT_FALSE(dir.exists("html/00000005.htm"));
}

}  // namespace
