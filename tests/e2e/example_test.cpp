// The bundled example game, as the README's example run makes it: two real matches whose numbers
// the server's own end-of-match statistics confirm.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Run.h"
#include "support/Scratch.h"

namespace {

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
