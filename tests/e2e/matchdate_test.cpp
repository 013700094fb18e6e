// The date of each map: the first "matchdate: " line of the stretch of log a map is read from
// gives it, wherever that line stands; the season records it and the standings show it after the
// map's name, escaped; nothing else of the site changes.
#include <gtest/gtest.h>

#include <regex>

#include "support/Query.h"
#include "support/ReaderView.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/Site.h"

namespace fs = std::filesystem;

namespace {

std::string example(const std::string& name) { return read_file(fs::path(EXAMPLES_DIR) / name); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    lines.push_back(text.substr(at, lf - at));
    at = lf == std::string::npos ? text.size() : lf + 1;
  }
  return lines;
}

std::string hex_of(const std::string& bytes) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : bytes) {
    hex += HEX[static_cast<unsigned char>(c) >> 4];
    hex += HEX[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

// Four maps, the dates in the places a log can have them: the log's first line, before any level
// start; a second date in the same map, which does not count; a date after a timer END, read past
// by the search for the next level start; a map without one; an empty one.
const std::string LOG =
    "matchdate: 2011-01-16 20:36:24 CET\n"
    "Ann: ready\n" +
    game("Stone Keep", {"Bob rides Ann's rocket", "Bob rides Ann's rocket",
                        "matchdate: Sat Oct 20, 22:23:17 2007", "Ann rides Bob's rocket",
                        "The match is over", "matchdate: 2011-01-27 15:43:28 MSK"}) +
    game("Ziggurat Vertigo", {"Cat rides Dan's rocket", "Changing map"}) +
    game("The Dark Zone", {"Dan rides Cat's rocket"}) +
    game("Castle of the Damned", {"matchdate: ", "Bob rides Cat's rocket"});

class MatchDate : public testing::Test {
 protected:
  Workdir dir;
  void SetUp() override {
    dir.write("death.dat", example("death.dat"));
    dir.write("conchars.gif", example("conchars.gif"));
  }
  RunResult run(std::vector<std::string> args, const std::string& log = "game.log") {
    args.insert(args.end(), {"--db", "season.db", log});
    return dir.run(args);
  }
  std::string db(const std::string& sql) { return rows_of(dir / "season.db", sql); }
  // The standings' Best map and Last map cells, one line a player, in the page's order.
  std::string map_cells() {
    static const std::regex ROW(
        "<TR><TH><A HREF=\"person_[0-9]{4,}\\.htm\">([^<]*)</A><TH>.*<TH>(<A [^>]*>[^<]*</A>[^<]*)"
        "<TH>(.*)</TR>");
    std::string cells;
    for (const std::string& line : lines_of(dir.read("html/standings.htm"))) {
      std::smatch m;
      if (std::regex_match(line, m, ROW))
        cells += m[1].str() + ": " + m[2].str() + " | " + m[3].str() + "\n";
    }
    return cells;
  }
};

TEST_F(MatchDate, EachMapHasTheFirstDateOfItsStretchWhereverItStands) {
  dir.write("game.log", LOG);
  const RunResult r = run({"-x"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(db("SELECT page, name, quote(played) FROM map ORDER BY id"),
            "map_0000.htm|Stone Keep|'2011-01-16 20:36:24 CET'\n"
            "map_0001.htm|Ziggurat Vertigo|'2011-01-27 15:43:28 MSK'\n"
            "map_0002.htm|The Dark Zone|NULL\n"
            "map_0003.htm|Castle of the Damned|''\n");
  EXPECT_EQ(db("SELECT DISTINCT page, played FROM map_results ORDER BY page"),
            "map_0000.htm|2011-01-16 20:36:24 CET\n"
            "map_0001.htm|2011-01-27 15:43:28 MSK\n"
            "map_0002.htm|NULL\n"
            "map_0003.htm|\n");
  // By frags: Ann 2 and Cat 2, Bob 1 and Dan 1, each tie in the order of their first maps. A map
  // without a date, or with an empty one, shows its name alone.
  EXPECT_EQ(map_cells(),
            "Ann: <A HREF=\"map_0000.htm\">Stone Keep</A> 2011-01-16 20:36:24 CET | "
            "<A HREF=\"map_0000.htm\">Stone Keep</A> 2011-01-16 20:36:24 CET\n"
            "Cat: <A HREF=\"map_0002.htm\">The Dark Zone</A> | "
            "<A HREF=\"map_0003.htm\">Castle of the Damned</A>\n"
            "Bob: <A HREF=\"map_0000.htm\">Stone Keep</A> 2011-01-16 20:36:24 CET | "
            "<A HREF=\"map_0003.htm\">Castle of the Damned</A>\n"
            "Dan: <A HREF=\"map_0001.htm\">Ziggurat Vertigo</A> 2011-01-27 15:43:28 MSK | "
            "<A HREF=\"map_0002.htm\">The Dark Zone</A>\n");
  // The line itself is handled as before: no message knows it.
  EXPECT_EQ(dir.read("comm.txt"), "matchdate: \n");
}

TEST_F(MatchDate, MergedStretchesTakeTheirDatesTheFirstLineOfTheLogIncluded) {
  dir.write("game.log", LOG);
  const RunResult r = run({"-x", "-m"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first stretch ends at the timer END; the second is the rest, all boundaries dropped.
  EXPECT_EQ(db("SELECT page, name, quote(played) FROM map ORDER BY id"),
            "map_0000.htm|All Maps|'2011-01-16 20:36:24 CET'\n"
            "map_0001.htm|All Maps|'2011-01-27 15:43:28 MSK'\n");
}

TEST_F(MatchDate, TheSiteButTheSeasonPagesIsAsWithoutTheDates) {
  std::string undated;
  for (const std::string& line : lines_of(LOG)) {
    if (!line.starts_with("matchdate: ")) undated += line + "\n";
  }
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"-x"}, {}, {"-m"}}) {
    Workdir plain;
    plain.write("death.dat", example("death.dat"));
    plain.write("conchars.gif", example("conchars.gif"));
    plain.write("game.log", undated);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--db", "season.db", "game.log"});
    ASSERT_EQ(plain.run(args).status, 0);
    fs::remove_all(dir / "html");
    fs::remove(dir / "season.db");
    dir.write("game.log", LOG);
    ASSERT_EQ(run(options).status, 0);
    const auto site = [](const Workdir& d) {
      std::map<std::string, std::string> files = snapshot(d / "html");
      // The season's own pages show the dates: the standings, and each career page's maps.
      std::erase_if(files, [](const auto& file) {
        return file.first == "standings.htm" ||
               (file.first.starts_with("person_") && file.first.ends_with(".htm"));
      });
      return files;
    };
    EXPECT_EQ(site(dir), site(plain)) << "options " << testing::PrintToString(options);
  }
}

TEST_F(MatchDate, ADateOfAnyBytesIsRecordedAsTextAndEscapedOnTheStandings) {
  const std::string hostile = "<script>alert(\"&amp;\")</script> \x80\xe9\xff\x01";
  const std::string longest(2000, '9');
  dir.write("game.log",
            game("Stone Keep", {"matchdate: " + hostile, "Bob rides Ann's rocket"}) +
                game("The Dark Zone", {"matchdate: " + longest, "Ann rides Bob's rocket"}));
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"-x"}, {}}) {
    fs::remove_all(dir / "html");
    fs::remove(dir / "season.db");
    const RunResult r = run(options);
    ASSERT_EQ(r.status, 0) << r.err;
    // As the log wrote it, and in the printable text of names: quotes print as blanks, brackets
    // as parentheses, the upper half as its lower, a control byte as "#".
    EXPECT_EQ(db("SELECT hex(played_raw) FROM map ORDER BY id"),
              hex_of(hostile) + "\n" + hex_of(longest) + "\n");
    EXPECT_EQ(db("SELECT played FROM map ORDER BY id"),
              "(script)alert( &amp; )(/script) \xc2\xab"
              "i\xc2\xab#\n" +
                  longest + "\n");
    const std::string page = dir.read("html/standings.htm");
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find(" (script)alert( &amp;amp; )(/script) \xc2\xab"
                        "i\xc2\xab#<TH>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find(" " + longest + "</TR>"), std::string::npos);
    // Each career page's maps carry their dates, escaped alike.
    int careers = 0;
    for (const auto& entry : fs::directory_iterator(dir / "html")) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("person_") || !name.ends_with(".htm")) continue;
      ++careers;
      const std::string career = dir.read("html/" + name);
      EXPECT_EQ(career.find("<script"), std::string::npos) << name;
      EXPECT_NE(career.find("<td>(script)alert( &amp;amp; )(/script) \xc2\xab"
                            "i\xc2\xab#<td>"),
                std::string::npos)
          << career;
      EXPECT_NE(career.find("<td>" + longest + "<td>"), std::string::npos) << name;
    }
    EXPECT_EQ(careers, 2);
  }
}

// The four real logs that carry a match date, run as merged maps one after the other into one
// season.
TEST_F(MatchDate, RealLogsShowTheirDatesInTheStandings) {
  const std::vector<std::pair<std::string, std::string>> logs = {
      {"ktlogparser_a", "2008-01-31 23:23:04 CET"},
      {"ktlogparser_b", "Sat Oct 20, 22:23:17 2007"},
      {"ktlogparser_darkstorm_vs_Dar_dmm3_dm6_000", "2011-01-27 15:43:28 MSK"},
      {"ktlogparser_pleuraxeraphim_vs_n_x_povdmm4_000", "2011-01-07 01:11:54 CET"}};
  std::string listed;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    dir.write(logs[i].first + ".log",
              read_file(fs::path(FIXTURE_DIR) / "real-logs" / (logs[i].first + ".log")));
    const RunResult r = run({"-x", "-m"}, logs[i].first + ".log");
    ASSERT_EQ(r.status, 0) << r.err;
    listed += "map_000" + std::to_string(i) + ".htm|" + logs[i].second + "\n";
  }
  EXPECT_EQ(db("SELECT DISTINCT page, played FROM map_results"), listed);
  // Every player's cells name his map with its date.
  static const std::regex CELL("<A HREF=\"(map_000[0-3]\\.htm)\">All Maps</A> ([^<|\n]*)");
  const std::string cells = map_cells();
  std::size_t seen = 0;  // each cell's map with its date, cut before the next cell
  for (std::sregex_iterator it(cells.begin(), cells.end(), CELL), end; it != end; ++it, ++seen) {
    const std::size_t map = static_cast<std::size_t>((*it)[1].str()[7] - '0');
    std::string date = (*it)[2].str();
    if (date.ends_with(' ')) date.pop_back();  // the blank before the next cell's bar
    EXPECT_EQ(date, logs[map].second) << (*it)[0];
  }
  EXPECT_EQ(seen, 2 * lines_of(cells).size()) << cells;
  for (const auto& [log, date] : logs)
    EXPECT_NE(cells.find("</A> " + date), std::string::npos) << log;
}

}  // namespace
