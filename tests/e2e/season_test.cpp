// A season over many runs, as a user meets it: --db records every map page in the season
// database, whole runs or none; a growing log is read on where the last run stopped; a second run
// over the same HTML folder is refused; the standings page sums the season up; the database files
// it cannot use are refused with the site and the database left as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "report/Chart.h"
#include "support/GifColours.h"
#include "support/PgServer.h"
#include "support/Query.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/SeasonStore.h"
#include "support/Site.h"

namespace fs = std::filesystem;

namespace {

// A map as the console prints it, its lines given as one text that ends them.
std::string map_text(const std::string& name, const std::string& lines) {
  return game(name, {lines}, false);
}

// The parts of text between the separators at.
std::vector<std::string> split(const std::string& text, const std::string& at) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t next; (next = text.find(at, from)) != std::string::npos; from = next + at.size())
    parts.push_back(text.substr(from, next - from));
  if (from < text.size()) parts.push_back(text.substr(from));
  return parts;
}

// How many maps a run wrote: each has one progress line ending in " players" (those of its player
// pages go on with a count).
std::size_t maps_written(const RunResult& r) { return count_of(r.err, " players\r"); }

// The expected page with every {TEXT} replaced by the file of TEXT's name image in the registry
// ({leftbar} and {rightbar} stand for the bar's ends): the pages' own images and the tables come
// first, so the numbers the standings' images get depend on them.
std::string with_images(std::string page, const std::string& registry) {
  // "images/{TEXT}": a brace elsewhere (the style sheet's) is the page's own.
  constexpr std::string_view MARK = "images/{";
  for (auto open = page.find(MARK); open != std::string::npos; open = page.find(MARK, open)) {
    open += MARK.size() - 1;
    const auto close = page.find('}', open);
    std::string text = page.substr(open + 1, close - open - 1);
    if (text == "leftbar") text = "\x80\x81\x81\x81";
    if (text == "rightbar") text = "\x81\x81\x81\x82";
    const auto at = registry.find(text + "\n");
    const bool whole_line = at != std::string::npos && (at == 0 || registry[at - 1] == '\n');
    const std::string file = whole_line ? registry.substr(at + text.size() + 1, 9) : "MISSING";
    page.replace(open, close - open + 1, file);
  }
  return page;
}

// The columns of the rows of a text-mode map page ordered by rank: per player, Kills, Deaths,
// Accidents.
std::map<std::string, std::array<int, 3>> page_rows(const std::string& page) {
  static const std::regex ROW(
      "<TR><TH><A HREF=\"[0-9]+\\.htm\">([^<]*)</A><TH>(-?[0-9]+)<TH>(-?[0-9]+)<TH>([0-9]+)"
      "<TH>([0-9]+)<TH>([0-9]+)<TH>");
  std::map<std::string, std::array<int, 3>> rows;
  for (std::sregex_iterator it(page.begin(), page.end(), ROW), end; it != end; ++it) {
    const std::smatch& m = *it;
    rows[m[1]] = {std::stoi(m[5]), std::stoi(m[4]), std::stoi(m[6])};
    EXPECT_EQ(std::stoi(m[3]), std::stoi(m[5]) - std::stoi(m[6])) << "Frags is Kills - Accidents";
  }
  return rows;
}

// The season's cases, each over an SQLite file and over a PostgreSQL database of its own.
class Season : public testing::TestWithParam<Storage> {
 protected:
  Workdir dir;
  std::optional<SeasonStore> store;
  void SetUp() override {
    SKIP_WITHOUT_STORAGE(GetParam());
    dir.copy_fixture("season");
    store.emplace(GetParam(), dir.path());
  }

  RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
    return dir.run(store->args(args), input);
  }
  RunResult run(const std::vector<std::string>& args, const Workdir::Options& options) {
    return dir.run(store->args(args), options);
  }
  std::string db(const std::string& sql) { return store->rows(sql); }
  // The database and the index tell the same story: the same pages, in the same order.
  void expect_database_agrees_with_index() {
    std::string pages;
    for (const std::string& page : map_links(dir.read("html/index.htm"))) pages += page + "\n";
    EXPECT_EQ(db("SELECT page FROM map ORDER BY number"), pages);
  }
  // Every player's totals in the database against the sums of the map pages' columns.
  void expect_totals_are_the_sums_of_the_pages() {
    std::map<std::string, std::array<int, 4>> sums;  // maps, kills, deaths, accidents
    for (const std::string& page : map_links(dir.read("html/index.htm"))) {
      for (const auto& [name, row] : page_rows(dir.read("html/" + page))) {
        std::array<int, 4>& sum = sums[name];
        sum = {sum[0] + 1, sum[1] + row[0], sum[2] + row[1], sum[3] + row[2]};
      }
    }
    std::string expected;
    for (const auto& [name, sum] : sums) {
      expected += name + "|" + std::to_string(sum[0]) + "|" + std::to_string(sum[1]) + "|" +
                  std::to_string(sum[2]) + "|" + std::to_string(sum[3]) + "\n";
    }
    EXPECT_EQ(db("SELECT name, maps, kills, deaths, accidents FROM player_totals ORDER BY name"),
              expected);
  }
};

TEST_P(Season, TwoLogsMakeOneSeasonWhoseTotalsAreThePagesSums) {
  RunResult first = run({"-x", "--db", "season.db", "first.log"});
  ASSERT_EQ(first.status, 0) << first.err;
  RunResult second = run({"-x", "--db=season.db", "second.log"});
  ASSERT_EQ(second.status, 0) << second.err;

  expect_database_agrees_with_index();
  expect_totals_are_the_sums_of_the_pages();
  // Worked out from the two logs: Bob's team kill, the pairs without anyone's own record.
  EXPECT_EQ(db("SELECT name, team_kills FROM player_totals WHERE team_kills > 0"), "Bob|1\n");
  EXPECT_EQ(db("SELECT page, killer, victim, method, count FROM frag_pairs "
               "ORDER BY page, killer, victim, method"),
            "map_0000.htm|Bob|Alice|Rocket|1\n"
            "map_0000.htm|Bob|Carl|Rocket|1\n"
            "map_0000.htm|Carl|Alice|Shotgun|1\n"
            "map_0000.htm|Carl|Dan|Shotgun|1\n"
            "map_0001.htm|Alice|Bob|Rocket|1\n"
            "map_0001.htm|Alice|Eve|Shotgun|1\n"
            "map_0002.htm|Alice|Carl|Rocket|2\n"
            "map_0002.htm|Carl|Frank|Shotgun|1\n");
  EXPECT_EQ(db("SELECT k.page, m.name, k.method, k.kills FROM method_kills k JOIN map m ON m.page "
               "= k.page ORDER BY k.page, k.method"),
            "map_0000.htm|Stone Keep|Rocket|2\n"
            "map_0000.htm|Stone Keep|Shotgun|2\n"
            "map_0001.htm|The Dark Zone|Rocket|1\n"
            "map_0001.htm|The Dark Zone|Shotgun|1\n"
            "map_0002.htm|The Abandoned Base|Rocket|2\n"
            "map_0002.htm|The Abandoned Base|Shotgun|1\n");
  if (store->pg()) {
    // A league's site may run anywhere: its folder and logs by their paths there.
    const std::string real = fs::canonical(dir.path()).string();
    EXPECT_EQ(db("SELECT log, folder, first_page, last_page FROM run ORDER BY id"),
              real + "/first.log|" + real + "/html|map_0000.htm|map_0001.htm\n" + real +
                  "/second.log|" + real + "/html|map_0002.htm|map_0002.htm\n");
  } else {
    // The folder and the logs within it as seen from the database's folder: they move with it.
    const std::string runs = db("SELECT log, site, first_page, last_page FROM run ORDER BY id");
    EXPECT_EQ(
        runs,
        "first.log|html|map_0000.htm|map_0001.htm\nsecond.log|html|map_0002.htm|map_0002.htm\n");
  }

  EXPECT_EQ(dir.read("html/standings.htm"),
            with_images(dir.read("expected/standings.htm"), dir.read("html/images/files.dat")));
}

// The sample queries of the README, as written there: each "sqlite3 ... season.db" command's SQL.
std::vector<std::string> readme_queries() {
  const std::string readme = read_file(fs::path(EXAMPLES_DIR) / ".." / "README.md");
  const std::string command = "sqlite3 -header -column season.db \"";
  std::vector<std::string> queries;
  for (auto at = readme.find(command); at != std::string::npos; at = readme.find(command, at)) {
    at += command.size();
    std::string sql = readme.substr(at, readme.find('"', at) - at);
    // The command is wrapped over lines in the README.
    for (auto lf = sql.find('\n'); lf != std::string::npos; lf = sql.find('\n', lf)) {
      const auto text = sql.find_first_not_of(' ', lf + 1);
      sql.replace(lf, text - lf, " ");
    }
    queries.push_back(sql);
  }
  return queries;
}

TEST_P(Season, TheReadmesSampleQueriesGiveTheSeasonsFigures) {
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  ASSERT_EQ(run({"-x", "--db", "season.db", "second.log"}).status, 0);
  const std::vector<std::string> queries = readme_queries();
  ASSERT_EQ(queries.size(), 5u);
  // Worked out from the two logs: top ten by frags, Bob's maps, the pairs over the season.
  EXPECT_EQ(db(queries[0]),
            "Alice|3|3|4|2\nBob|2|2|2|1\nCarl|2|2|3|3\nDan|1|0|0|1\nEve|1|0|0|1\nFrank|1|-1|0|1\n");
  EXPECT_EQ(db(queries[1]),
            "map_0000.htm|Stone Keep|NULL|2|0\nmap_0001.htm|The Dark Zone|NULL|0|1\n");
  EXPECT_EQ(db(queries[2]),
            "Alice|Carl|2\nAlice|Bob|1\nAlice|Eve|1\nBob|Alice|1\nBob|Carl|1\nCarl|Alice|1\n"
            "Carl|Dan|1\nCarl|Frank|1\n");
  // No aliases: the persons are the players.
  EXPECT_EQ(db(queries[3]), "Alice|3|3\nBob|2|2\nCarl|2|2\nDan|1|0\nEve|1|0\nFrank|1|-1\n");
  // Bob's two maps, a rating after each: on Stone Keep he had the most frags (2; Carl 1, Alice
  // and Dan none), so he rose above a newcomer's 1500; nobody is sure of him yet.
  const std::vector<std::string> bob = split(db(queries[4]), "\n");
  ASSERT_GE(bob.size(), 2u);
  EXPECT_TRUE(bob[0].starts_with("map_0000.htm|")) << bob[0];
  EXPECT_TRUE(bob[1].starts_with("map_0001.htm|")) << bob[1];
  const std::vector<std::string> first = split(bob[0], "|");
  ASSERT_EQ(first.size(), 3u);
  EXPECT_GT(std::stod(first[1]), 1500.0);
  EXPECT_GT(std::stod(first[2]), 300.0);
}

TEST_P(Season, InTeamPlayEachLineCarriesTheTeamItsPageShows) {
  // Asked newest first: Frank is red, Carl an observer (off the page, so not recorded), and the
  // input ends before Alice has a team.
  RunResult r = run({"-x", "-t", "-p", "--db", "season.db", "second.log"}, "red observer\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(db("SELECT p.name, r.team FROM result r JOIN player p ON p.id = r.player "
               "ORDER BY p.name"),
            "Alice|NULL\nFrank|red\n");
  EXPECT_NE(dir.read("html/map_0000.htm").find("<TR><TH>Frank<TH>red<TH>"), std::string::npos);
}

TEST_P(Season, MapPagesAndIndexAreTheSameWithOrWithoutTheDatabase) {
  Workdir plain;
  plain.copy_fixture("season");
  ASSERT_EQ(plain.run({"-x", "first.log"}).status, 0);
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  for (const char* page : {"index.htm", "map_0000.htm", "map_0001.htm"}) {
    EXPECT_EQ(dir.read(std::string("html/") + page), plain.read(std::string("html/") + page))
        << page;
  }
  EXPECT_FALSE(plain.exists("html/standings.htm"));
  EXPECT_FALSE(plain.exists("html/images/standings.gif"));
}

TEST_P(Season, StandingsInImageModeResolveEveryLinkAndImageAndFollowTheMinimum) {
  ASSERT_EQ(run({"--db", "season.db", "first.log"}).status, 0);
  RunResult r = run({"-n", "2", "--db", "season.db", "second.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = dir.read("html/standings.htm");

  static const std::regex REFERENCE("(?:SRC|HREF)=\"([^\"]+)\"");
  int references = 0;
  for (std::sregex_iterator it(page.begin(), page.end(), REFERENCE), end; it != end; ++it) {
    ++references;
    EXPECT_TRUE(dir.exists("html/" + (*it)[1].str())) << (*it)[1];
  }
  // Two heading images and the picture, eleven column headings, the link to the index with its
  // three images, and per player his name in a link to his page and two links, each around a map
  // name image.
  EXPECT_EQ(references, 3 + 11 + 4 + 4 * 6);
  EXPECT_EQ(page.find("<TH>Player"), std::string::npos) << "headings are images";
  // Dan and Eve had one death each, fewer than 2 frags + deaths + accidents: left out.
  EXPECT_EQ(count_of(page, "<TR><TH><A HREF=\"person_"), 4u);
  const std::string registry = dir.read("html/images/files.dat");
  for (const char* heading : {"PLAYER\n", "TEAM KILLS\n", "BEST MAP\n", "SEASON STANDINGS\n"}) {
    EXPECT_NE(registry.find(heading), std::string::npos) << heading;
  }

  int width = 0;
  int height = 0;
  const auto colours = gif_colours(dir / "html/images/standings.gif", width, height);
  EXPECT_GT(width, 0);
  // Four leaders: four line colours, no fifth.
  for (std::size_t i = 0; i < 5; ++i) {
    const PaletteColour c = chart_colour(i);
    EXPECT_EQ(colours.count({c.red, c.green, c.blue}), i < 4 ? 1u : 0u) << i;
  }
}

TEST_P(Season, ASecondRunOverTheUnchangedLogChangesNothing) {
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  const auto before = snapshot(dir.path());
  RunResult again = run({"-x", "--db", "season.db", "first.log"});
  EXPECT_EQ(again.status, 0);
  // A league's site draws its league page's names again (this site has no console font), and
  // leaves the page as it was: no other site changed the league.
  const std::string league_font =
      GetParam() == Storage::sqlite
          ? ""
          : "Couldn't open the console font conchars.gif: No such file or directory. Names are "
            "drawn in the built-in console font.\n";
  EXPECT_EQ(again.err,
            "Updating existing files....\n"
            "Nothing new in the log first.log since the last run: nothing was changed.\n" +
                league_font);
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_P(Season, AMapAppendedToTheLogIsTheOneMapTheNextRunAdds) {
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  const std::size_t size = dir.read("first.log").size();
  dir.write("first.log", dir.read("first.log") + "Dan: bed time\n" +
                             map_text("Ziggurat Vertigo", "Dan rides Eve's rocket\n"));
  RunResult r = run({"-x", "--db", "season.db", "first.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The last map of the first run was left open: it is read again from the line that began it.
  const std::string first = dir.read("first.log").substr(0, size);
  const std::size_t open = first.rfind("\x1d\x1e");
  ASSERT_NE(open, std::string::npos);
  EXPECT_NE(r.err.find("Reading the log first.log on from byte " + std::to_string(open) +
                       ", the start of the map the last run left open.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(maps_written(r), 2u) << "the open map again, and the new one";
  EXPECT_EQ(db("SELECT page, map, name, kills, deaths FROM map_results WHERE page = "
               "'map_0002.htm' ORDER BY name"),
            "map_0002.htm|Ziggurat Vertigo|Dan|0|1\nmap_0002.htm|Ziggurat Vertigo|Eve|1|0\n");
  EXPECT_EQ(db("SELECT count(*) FROM map"), "3\n");
  expect_database_agrees_with_index();
  expect_totals_are_the_sums_of_the_pages();
  EXPECT_EQ(dir.read("comm.txt"), "") << "the chat before the map belongs to the map before it";
}

TEST_P(Season, ALineStillBeingWrittenIsLeftForTheNextRun) {
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  // The client has written half of the next banner: read now, the half line would be no banner,
  // and the rest of it, read next time, no banner either.
  const std::string banner = map_text("Ziggurat Vertigo", "Dan rides Eve's rocket\n");
  dir.write("first.log", dir.read("first.log") + banner.substr(0, 10));
  RunResult half = run({"-x", "--db", "season.db", "first.log"});
  EXPECT_EQ(half.status, 0);
  EXPECT_NE(half.err.find("Nothing new in the log first.log"), std::string::npos) << half.err;

  dir.write("first.log", dir.read("first.log") + banner.substr(10));
  RunResult whole = run({"-x", "--db", "season.db", "first.log"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(db("SELECT map FROM map_results WHERE name = 'Eve' ORDER BY page"),
            "The Dark Zone\nZiggurat Vertigo\n");
  expect_database_agrees_with_index();
}

TEST_P(Season, AReplacedLogIsReadFromTheStartWithAMessage) {
  struct Case {
    const char* why;
    std::string log;
    int maps;
  } cases[] = {
      {"shorter", fixture("season/second.log"), 1},
      {"longer, other bytes before where the last run stopped",
       fixture("season/second.log") + fixture("season/first.log"), 3},
  };
  for (const Case& c : cases) {
    Workdir d;
    d.copy_fixture("season");
    const SeasonStore s(GetParam(), d.path());
    ASSERT_EQ(d.run(s.args({"-x", "--db", "season.db", "first.log"})).status, 0);
    d.write("first.log", c.log);
    RunResult r = d.run(s.args({"-x", "--db", "season.db", "first.log"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_of(r.err,
                       "The log first.log is not the one the last run read (rotated, "
                       "truncated or replaced): reading it from the start.\n"),
              1u)
        << c.why;
    EXPECT_EQ(s.rows("SELECT count(*) FROM map"), std::to_string(2 + c.maps) + "\n") << c.why;
    EXPECT_EQ(map_links(d.read("html/index.htm")).size(), static_cast<std::size_t>(2 + c.maps));
  }
}

TEST_P(Season, MapsTheIndexDoesNotListAreRemovedAndTheirPartOfTheLogReadAgain) {
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  const std::string index = dir.read("html/index.htm");
  dir.write("first.log", dir.read("first.log") + map_text("Ziggurat Vertigo",
                                                          "Dan rides Eve's "
                                                          "rocket\n"));
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  // As if the run had been stopped after its commit, before its index was put in place.
  dir.write("html/index.htm", index);

  RunResult r = run({"-x", "--db", "season.db", "first.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Removed 1 map that the index does not list from the season database (a "
                       "run was stopped before it finished): their part of the log is read "
                       "again.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(maps_written(r), 1u) << "the map is read again, from the line that began it";
  expect_database_agrees_with_index();
  expect_totals_are_the_sums_of_the_pages();
  EXPECT_EQ(db("SELECT count(*) FROM map"), "3\n");
}

TEST_P(Season, OverwritingTheSiteStartsTheSeasonAfresh) {
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  ASSERT_EQ(run({"-x", "--db", "season.db", "second.log"}).status, 0);
  RunResult r = run({"-i", "-x", "--db", "season.db", "first.log"}, "O\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Removed 3 maps"), std::string::npos);
  EXPECT_EQ(maps_written(r), 2u) << "the log is read from the start";
  expect_database_agrees_with_index();
  expect_totals_are_the_sums_of_the_pages();
}

TEST_P(Season, ASecondRunOverTheSameFolderIsRefusedAtOnceAndHarmsNothing) {
  for (const bool with_db : {false, true}) {
    Workdir d;
    d.copy_fixture("season");
    const SeasonStore s(GetParam(), d.path());
    std::vector<std::string> args = {"-i", "-x", "first.log"};
    if (with_db) args = s.args({"--db", "season.db", "-i", "-x", "first.log"});
    ASSERT_EQ(d.run({"-x", "second.log"}).status, 0);  // an index, so -i asks

    RunResult refused;
    Workdir::Options options;
    options.input = "U\n";
    options.hold_input_until = "Update or overwrite existing files? (U/O)";
    options.meanwhile = [&] { refused = d.run({"-x", "--db", "other.db", "second.log"}); };
    RunResult first = d.run(args, options);

    EXPECT_EQ(refused.status, 1) << with_db;
    EXPECT_EQ(refused.err,
              "Another run is writing into the HTML folder html/: this run was refused. Try "
              "again when it has finished.\n");
    EXPECT_FALSE(d.exists("other.db"));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(map_links(d.read("html/index.htm")).size(), 3u) << "one map, then two";
    if (with_db) {
      EXPECT_EQ(s.rows("SELECT count(*) FROM map"), "2\n");
    }
  }
}

// Found by trying: two sites with one image folder (-w) both ran, and each numbered its new
// images from the same registry, so that one site's pages showed the other's players.
TEST(SeasonFolders, ARunIntoAnImageFolderThatAnotherRunWritesIntoIsRefused) {
  Workdir d;
  d.copy_fixture("season");
  ASSERT_EQ(d.run({"second.log"}).status, 0);  // an index, so -i asks
  const std::string shared = (d / "html/images").string();
  const std::string message = "Another run is writing into the image folder " + shared +
                              "/: this run was refused. Try again when it has finished.\n";

  // The other run writes into its own HTML folder, but names this site's image folder.
  RunResult refused;
  Workdir::Options options;
  options.input = "U\n";
  options.hold_input_until = "Update or overwrite existing files? (U/O)";
  options.meanwhile = [&] { refused = d.run({"-w", "second.log"}, "other\n" + shared + "\n"); };
  const RunResult first = d.run({"-i", "first.log"}, options);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.ends_with(message)) << refused.err;
  EXPECT_FALSE(d.exists("other"));
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(map_links(d.read("html/index.htm")).size(), 3u);

  // A folder outside both, held by a run (here this process): refused too, and taken once free.
  const fs::path outside = d / "shared";
  fs::create_directory(outside);
  const int held = open(outside.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const std::string answers = "other\n" + outside.string() + "\n";
  refused = d.run({"-w", "second.log"}, answers);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.ends_with("Another run is writing into the image folder " +
                                    outside.string() +
                                    "/: this run was refused. Try again when it has finished.\n"))
      << refused.err;
  EXPECT_FALSE(d.exists("other"));
  EXPECT_TRUE(fs::is_empty(outside));
  close(held);
  const RunResult free = d.run({"-w", "second.log"}, answers);
  ASSERT_EQ(free.status, 0) << free.err;
  EXPECT_TRUE(d.exists("shared/files.dat"));
}

TEST_P(Season, ARunKilledWhileItsTransactionIsOpenLeavesTheDatabaseAsItWas) {
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  dir.write("first.log", dir.read("first.log") + map_text("Ziggurat Vertigo",
                                                          "Dan rides Eve's "
                                                          "rocket\n"));
  const std::string before = db("SELECT * FROM map_results ORDER BY page, name");
  const std::string runs = db("SELECT * FROM run");
  // The transaction is taken before the question: killed while it waits for the answer. Kills
  // all through long runs are in the tests of killed updates.
  Workdir::Options options;
  options.signal_after = "Update or overwrite";
  options.signal = SIGKILL;
  RunResult killed = run({"-i", "-x", "--db", "season.db", "first.log"}, options);
  EXPECT_EQ(killed.status, 128 + SIGKILL);
  EXPECT_EQ(db("SELECT * FROM map_results ORDER BY page, name"), before);
  EXPECT_EQ(db("SELECT * FROM run"), runs);

  RunResult next = run({"-x", "--db", "season.db", "first.log"});
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(maps_written(next), 2u) << "the map left open again, and the new one";
  expect_database_agrees_with_index();
}

INSTANTIATE_TEST_SUITE_P(Storages, Season, BOTH_STORAGES, storage_name);

// The database files a run refuses. Each leaves the site and the database as they were.
struct Refusal {
  const char* why;
  std::function<void(Workdir&)> make;
  std::string db;       // the --db argument
  std::string problem;  // what the message says of the file
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.why; }

class SeasonRefusal : public testing::TestWithParam<Refusal> {};

void make_season(Workdir& d) {
  ASSERT_EQ(d.run({"-x", "--db", "season.db", "first.log"}).status, 0);
  d.write("first.log", d.read("first.log") + map_text("Ziggurat Vertigo",
                                                      "Dan rides Eve's "
                                                      "rocket\n"));
}

std::string refusal(const std::string& db, const std::string& problem) {
  return "Season database " + db + " " + problem +
         ". The run was stopped; the database and the site were left as they were.\n";
}

// A run over first.log with the database, refused with the message; the site and the database
// are compared before and after.
// Before the run, after the snapshots, before_run is called.
void expect_refused(
    Workdir& d, const std::string& db, const std::string& message,
    const std::function<void()>& before_run = [] {}) {
  const auto site = snapshot(d / "html");
  const bool had_db = fs::is_regular_file(d / db);
  const std::string db_before = had_db ? d.read(db) : "";
  before_run();
  RunResult r = d.run({"-x", "--db", db, "first.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with(message)) << r.err;
  EXPECT_EQ(count_of(r.err, "Season database"), 1u);
  EXPECT_EQ(snapshot(d / "html"), site);
  EXPECT_EQ(fs::exists(d / "html"), !site.empty()) << "a folder made for the run is gone again";
  if (had_db) {
    EXPECT_EQ(d.read(db), db_before);
  }
}

TEST_P(SeasonRefusal, EndsWithOneMessageNamingTheFileAndChangesNothing) {
  const Refusal& c = GetParam();
  Workdir d;
  d.copy_fixture("season");
  c.make(d);
  expect_refused(d, c.db, refusal(c.db, c.problem));
}

TEST(SeasonRefusals, TheDatabaseOfAnotherSiteIsRefused) {
  Workdir d;
  d.copy_fixture("season");
  make_season(d);
  run_sql(d / "season.db", "UPDATE run SET site = '/srv/quake/html'");
  const std::string here = fs::canonical(d.path()).string() + "/html";
  expect_refused(
      d, "season.db",
      refusal("season.db", "holds the season of the HTML folder /srv/quake/html, not of " + here));
}

TEST(SeasonRefusals, ADatabaseLockedByAnotherProcessIsRefused) {
  Workdir d;
  d.copy_fixture("season");
  make_season(d);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((d / "season.db").c_str(), &other), SQLITE_OK);
  // Taken after the snapshots: closing any other descriptor of the file would let it go.
  expect_refused(d, "season.db", refusal("season.db", "is locked by another process"), [&] {
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  });
  sqlite3_close(other);
}

TEST(SeasonRefusals, ARunOverAnotherFolderWithTheSameDatabaseIsRefusedAsLocked) {
  Workdir d;
  d.copy_fixture("season");
  make_season(d);
  RunResult refused;
  Workdir::Options options;
  options.input = "U\n";
  options.hold_input_until = "Update or overwrite existing files? (U/O)";
  options.meanwhile = [&] {
    refused = d.run({"-w", "-x", "--db", "season.db", "second.log"}, "other\nimages\n");
  };
  RunResult first = d.run({"-i", "-x", "--db", "season.db", "first.log"}, options);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.ends_with(refusal("season.db", "is locked by another process")))
      << refused.err;
  EXPECT_FALSE(d.exists("other"));
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(rows_of(d / "season.db", "SELECT count(*) FROM map"), "3\n");
}

TEST(SeasonRefusals, ADiskThatFillsDuringTheCommitLeavesTheDatabaseAsItWas) {
  Workdir d;
  d.copy_fixture("season");
  make_season(d);
  // Thirty maps of the same twenty players: the database must grow by more than the limit
  // allows, while every page, and the journal of the database pages it changes, stays below it.
  std::string maps;
  for (int m = 0; m < 30; ++m) {
    std::string lines;
    for (int k = 0; k < 20; ++k) {
      lines +=
          "P" + std::to_string(k) + " rides P" + std::to_string((k + m + 1) % 20) + "'s rocket\n";
    }
    maps += map_text("Arena " + std::to_string(m), lines);
  }
  d.write("first.log", d.read("first.log") + maps);
  const std::string db_before = d.read("season.db");
  const std::string standings = d.read("html/standings.htm");
  const std::string rows =
      rows_of(d / "season.db", "SELECT * FROM map_results ORDER BY page, name");

  Workdir::Options options;
  options.file_size_limit = static_cast<long long>(db_before.size()) + 16 * 1024;
  RunResult r = d.run({"-x", "--db", "season.db", "first.log"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(maps_written(r), 31u + 1u) << "the map left open is written again first";
  const auto message = r.err.find("Season database season.db could not be");
  ASSERT_NE(message, std::string::npos) << r.err;
  EXPECT_GT(message, r.err.rfind(" players\r")) << "the commit comes after the last page";
  EXPECT_TRUE(
      r.err.ends_with(". The run was stopped; the database and the site were left as "
                      "they were.\n"));
  EXPECT_EQ(rows_of(d / "season.db", "SELECT * FROM map_results ORDER BY page, name"), rows);
  EXPECT_EQ(d.read("season.db"), db_before);
  EXPECT_EQ(d.read("html/standings.htm"), standings);
  EXPECT_FALSE(d.exists("html/standings.htm.tmp"));
  EXPECT_FALSE(d.exists("html/images/standings.gif.tmp"));
}

TEST(SeasonRefusals, AStandingsPageThatCannotBePutInPlaceEndsTheRunAndTheNextRunMendsIt) {
  Workdir d;
  d.copy_fixture("season");
  make_season(d);
  const std::string index = d.read("html/index.htm");
  fs::remove(d / "html/standings.htm");
  fs::create_directories(d / "html/standings.htm/in-the-way");

  RunResult r = d.run({"-x", "--db", "season.db", "first.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("Couldn't put html/standings.htm in place: Is a directory\n"))
      << r.err;
  EXPECT_EQ(d.read("html/index.htm"), index);
  EXPECT_FALSE(d.exists("html/standings.htm.tmp"));
  EXPECT_FALSE(d.exists("html/images/standings.gif.tmp"));

  fs::remove_all(d / "html/standings.htm");
  r = d.run({"-x", "--db", "season.db", "first.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Removed 1 map that the index does not list"), std::string::npos) << r.err;
  EXPECT_EQ(maps_written(r), 1u);
  EXPECT_EQ(rows_of(d / "season.db", "SELECT count(*) FROM map"),
            std::to_string(map_links(d.read("html/index.htm")).size()) + "\n");
  EXPECT_TRUE(d.exists("html/standings.htm"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SeasonRefusal,
    testing::Values(
        Refusal{"not_sqlite", [](Workdir& d) { d.write("season.db", "just some notes\n"); },
                "season.db", "is not an SQLite database"},
        Refusal{"damaged",
                [](Workdir& d) {
                  make_season(d);
                  std::string bytes = d.read("season.db");
                  bytes.replace(3 * 4096, 4096, std::string(4096, 'U'));
                  d.write("season.db", bytes);
                },
                "season.db", "is damaged (database disk image is malformed)"},
        Refusal{"newer_schema",
                [](Workdir& d) {
                  make_season(d);
                  run_sql(d / "season.db", "PRAGMA user_version = 6");
                },
                "season.db",
                "has schema version 6, newer than this program's 5 (it was made by a newer "
                "version of the program)"},
        Refusal{"folder_missing", [](Workdir&) {}, "nowhere/season.db",
                "cannot be opened or created there (unable to open database file)"},
        Refusal{"folder_is_a_file", [](Workdir&) {}, "first.log/season.db",
                "cannot be opened or created there (unable to open database file)"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.why); });

}  // namespace
