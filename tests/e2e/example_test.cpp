// The bundled examples: the README's example run over the example evening, and examples/game.log,
// two real matches behind the level banners the game prints, whose numbers the server's own
// end-of-match statistics confirm.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <regex>

#include "support/Query.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/Site.h"

namespace {

namespace fs = std::filesystem;

TEST(ExampleEvening, TheExampleRunMakesAWholeDrawnSiteAndNamesItsIndexPage) {
  Workdir dir;
  Workdir::Options options;
  options.program = (fs::path(EXAMPLES_DIR).parent_path() / "scripts" / "example-site.sh").string();
  options.no_stdin = true;
  RunResult r = dir.run({VEXTROM_BIN, (dir / "site").string()}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path html = fs::canonical(dir / "site" / "html");
  EXPECT_EQ(r.out, (html / "index.htm").string() + "\n");
  EXPECT_EQ(r.err.find("console font"), std::string::npos) << "the bundled font is usable";
  EXPECT_EQ(read_file(html / "images" / "back.gif"),
            read_file(fs::path(EXAMPLES_DIR) / "back.gif"));

  // Six maps of four players each, every page reached and every image in place.
  const SiteWalk site = walk_site(html);
  EXPECT_THAT(site.broken_links, testing::IsEmpty());
  EXPECT_THAT(site.broken_images, testing::IsEmpty());
  EXPECT_THAT(site.unreached_pages, testing::IsEmpty());
  std::size_t maps = 0, players = 0;
  for (const std::string& page : site.pages) {
    maps += std::regex_match(page, std::regex("map_\\d{4}\\.htm"));
    players += std::regex_match(page, std::regex("\\d{8}\\.htm"));
  }
  EXPECT_EQ(maps, 6u);
  EXPECT_EQ(players, 24u);
  // Every name is drawn: each map page's four rows begin with a linked name image.
  const std::regex drawn_row("<TR><TH><A HREF=\"\\d{8}\\.htm\"><IMG SRC=\"images/\\d{5}\\.gif\"");
  for (const std::string& name : site.pages) {
    if (!name.starts_with("map_")) continue;
    const std::string page = read_file(html / name);
    EXPECT_EQ(std::distance(std::sregex_iterator(page.begin(), page.end(), drawn_row),
                            std::sregex_iterator()),
              4)
        << name;
  }
}

TEST(ExampleEvening, TheSeasonRunRecordsBothEveningsAndNamesItsStandingsPage) {
  Workdir dir;
  Workdir::Options options;
  options.program = (fs::path(EXAMPLES_DIR).parent_path() / "scripts" / "example-site.sh").string();
  options.no_stdin = true;
  RunResult r = dir.run({"--season", VEXTROM_BIN, (dir / "site").string()}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path html = fs::canonical(dir / "site" / "html");
  EXPECT_EQ(r.out, (html / "standings.htm").string() + "\n" + (html / "index.htm").string() + "\n");
  // Two nights: six maps, then the four of the team evening, its every player answered.
  EXPECT_EQ(map_links(read_file(html / "index.htm")).size(), 10u);
  const fs::path db = dir / "site" / "season.db";
  EXPECT_EQ(rows_of(db, "SELECT count(DISTINCT page) FROM map_results"), "10\n");
  EXPECT_EQ(rows_of(db, "SELECT count(*) FROM map_results WHERE page = 'map_0006.htm'"), "8\n");
  EXPECT_EQ(r.err.find("Standard input has ended"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(html / "images" / "standings.gif"));
  const SiteWalk site = walk_site(html);
  EXPECT_THAT(site.broken_links, testing::IsEmpty());
  EXPECT_THAT(site.broken_images, testing::IsEmpty());
}

TEST(ExampleGame, AgreesWithTheServersOwnStatistics) {
  Workdir dir;
  for (const char* file : {"game.log", "death.dat", "conchars.gif"}) {
    std::filesystem::copy_file(std::filesystem::path(EXAMPLES_DIR) / file, dir / file);
  }
  RunResult r = dir.run({"-x", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(dir.read("html/index.htm"), "<A HREF=\"map_"), 2u);
  EXPECT_EQ(r.err.find("console font"), std::string::npos) << "the bundled font is usable";

  // The duel: "Dar: 18 (15) 85.7%" and "darkstorm: 3 (-15) 14.3%" in the log's own summary.
  const std::string duel = dir.read("html/map_0001.htm");
  EXPECT_NE(duel.find("<TITLE>Quake Match Stats : The Dark Zone</TITLE>"), std::string::npos);
  EXPECT_NE(duel.find(">Dar</A><TH>15<TH>18<TH>3<TH>18<TH>0<TH>85</TR>"), std::string::npos);
  EXPECT_NE(duel.find(">darkstorm</A><TH>-15<TH>3<TH>18<TH>3<TH>0<TH>14</TR>"), std::string::npos);

  // The 2on2: "johnny_cz: 23 (0) 2 . 54.0%", where the summary's 23 also takes off his two
  // team kills.
  const std::string team_game = dir.read("html/map_0000.htm");
  EXPECT_NE(team_game.find("<TITLE>Quake Match Stats : Claustrophobopolis</TITLE>"),
            std::string::npos);
  EXPECT_NE(team_game.find(">johnny_cz</A><TH>4<TH>25<TH>21<TH>27<TH>2<TH>54</TR>"),
            std::string::npos);
  // Four players in the players' table, the first table of the page.
  EXPECT_EQ(count_of(team_game.substr(0, team_game.find("</TABLE>")), "<TR><TH>"), 4u);
}

}  // namespace
