// The season's persons as a user meets them: an alias file joins a man's names in the views, the
// standings and his career page; a changed file is applied without a map read; a broken one
// changes nothing; --suggest-aliases finds the real logs' two-client player from the database
// alone; a nightly run rewrites only the career pages of the players it met; every page escapes
// what a name holds.
#include <gd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <regex>

#include "report/Palette.h"
#include "support/PgServer.h"
#include "support/Query.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/SeasonStore.h"
#include "support/Site.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* REAL_LOGS[] = {
    "ktlogparser_a",
    "ktlogparser_b",
    "ktlogparser_darkstorm_vs_Dar_dmm3_dm6_000",
    "ktlogparser_johnny_cz_2on2_dm2_000",
    "ktlogparser_ojoj",
    "ktlogparser_pleuraxeraphim_vs_n_x_povdmm4_000",
};

// The six real logs as one season's log.
void write_real_season(Workdir& dir) {
  std::string log;
  for (const char* name : REAL_LOGS) log += fixture(std::string("real-logs/") + name + ".log");
  dir.write("season.log", log);
  dir.write("death.dat", read_file(fs::path(EXAMPLES_DIR) / "death.dat"));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string::npos) lf = text.size();
    lines.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
  return lines;
}

ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The rows of the maps table of a career page: map link, then the cells.
std::vector<std::string> career_maps(const std::string& page) {
  static const std::regex ROW("<tr><td><a href=\"(map_[0-9]{4}\\.htm)\">");
  std::vector<std::string> maps;
  for (std::sregex_iterator it(page.begin(), page.end(), ROW), end; it != end; ++it)
    maps.push_back((*it)[1]);
  return maps;
}

class People : public testing::TestWithParam<Storage> {};

INSTANTIATE_TEST_SUITE_P(Storages, People, BOTH_STORAGES, storage_name);

TEST_P(People, AnAliasJoinsTheRealLogsTwoClientsInTheViewsTheStandingsAndHisPage) {
  SKIP_WITHOUT_STORAGE(GetParam());
  Workdir dir;
  write_real_season(dir);
  const SeasonStore store(GetParam(), dir.path());
  dir.write("aliases.txt", "# one man, two clients\nJohnNy_cz = johnny_cz\n");
  const RunResult r = dir.run(store.args({"-m", "-x", "--db", "season.db", "season.log"}));
  ASSERT_EQ(r.status, 0) << r.err;
  // Each client alone: two maps and one, never together.
  EXPECT_EQ(store.rows("SELECT name, maps FROM player_totals WHERE lower(name) = 'johnny_cz' "
                       "ORDER BY name"),
            "JohnNy_cz|2\njohnny_cz|1\n");
  EXPECT_EQ(store.rows("SELECT maps FROM person_totals WHERE lower(person) = 'johnny_cz'"), "3\n");
  // (A difference, not a comparison: the storages write their booleans apart.)
  EXPECT_EQ(store.rows("SELECT p.kills - (SELECT sum(kills) FROM player_totals WHERE "
                       "lower(name) = 'johnny_cz') FROM person_totals p WHERE p.person = "
                       "'JohnNy_cz'"),
            "0\n");
  EXPECT_EQ(store.rows("SELECT count(*) FROM ratings WHERE person = 'JohnNy_cz'"), "3\n");

  const std::string standings = dir.read("html/standings.htm");
  static const std::regex NAME("<TR><TH><A HREF=\"(person_[0-9]{4})\\.htm\">([^<]*)</A>");
  std::map<std::string, std::string> people;  // name, page
  for (std::sregex_iterator it(standings.begin(), standings.end(), NAME), end; it != end; ++it)
    people[(*it)[2]] = (*it)[1];
  ASSERT_TRUE(people.contains("JohnNy_cz"));
  EXPECT_FALSE(people.contains("johnny_cz"));
  const std::string page = dir.read("html/" + people["JohnNy_cz"] + ".htm");
  EXPECT_EQ(career_maps(page).size(), 3u);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page.substr(0, 200);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<meta name=\"viewport\""), std::string::npos);

  // Every standings name leads to a career page, and every career page to its maps and player
  // pages, with no dead link or missing image.
  const SiteWalk walk = walk_site(dir / "html", {"index.htm", "standings.htm"});
  EXPECT_EQ(walk.broken_links, std::vector<std::string>{});
  EXPECT_EQ(walk.broken_images, std::vector<std::string>{});
  EXPECT_NE(page.find("href=\"0"), std::string::npos) << "links to his player pages";

  // His picture: each map's frags as a bar and the running total as a line, both axes with
  // several labelled ticks (frags left of the plot, map numbers under it).
  const std::string gif = dir.read("html/images/" + people["JohnNy_cz"] + ".gif");
  const std::unique_ptr<gdImage, void (*)(gdImagePtr)> picture(
      gdImageCreateFromGifPtr(static_cast<int>(gif.size()), const_cast<char*>(gif.data())),
      gdImageDestroy);
  ASSERT_NE(picture, nullptr);
  gdImagePtr image = picture.get();
  const auto has = [&](int x, int y, int red, int green, int blue) {
    const int colour = gdImageGetPixel(image, x, y);
    return gdImageRed(image, colour) == red && gdImageGreen(image, colour) == green &&
           gdImageBlue(image, colour) == blue;
  };
  constexpr int PLOT_LEFT = 40;     // where the plot begins, right of the frags labels
  constexpr int PLOT_BOTTOM = 104;  // where it ends, above the map labels
  const auto text_at = [&](int x, int y) { return has(x, y, 0xdf, 0x9f, 0x8f); };
  // Labels: runs of rows (frags) or columns (maps) holding the text colour, apart from each other.
  const auto runs = [](const std::vector<bool>& marks) {
    int count = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) count += marks[i] && (i == 0 || !marks[i - 1]);
    return count;
  };
  std::vector<bool> frag_rows(static_cast<std::size_t>(gdImageSY(image)));
  for (int y = 0; y < gdImageSY(image); ++y)
    for (int x = 0; x < PLOT_LEFT - 2; ++x) frag_rows[y] = frag_rows[y] || text_at(x, y);
  std::vector<bool> map_columns(static_cast<std::size_t>(gdImageSX(image)));
  for (int x = 0; x < gdImageSX(image); ++x)
    for (int y = PLOT_BOTTOM + 4; y < gdImageSY(image); ++y)
      map_columns[x] = map_columns[x] || text_at(x, y);
  EXPECT_GE(runs(frag_rows), 3) << "frags ticks";
  int map_labels = 0;  // columns of text, a gap of a few pixels between labels
  for (int x = 0, gap = 99; x < gdImageSX(image); ++x) {
    if (map_columns[x]) {
      if (gap > 3) ++map_labels;
      gap = 0;
    } else {
      ++gap;
    }
  }
  EXPECT_GE(map_labels, 2) << "map ticks";
  int bar_pixels = 0;
  int line_pixels = 0;
  for (int y = 0; y < gdImageSY(image); ++y) {
    for (int x = PLOT_LEFT; x < gdImageSX(image); ++x) {
      bar_pixels += has(x, y, LINE_PALETTE[1].red, LINE_PALETTE[1].green, LINE_PALETTE[1].blue);
      line_pixels += has(x, y, LINE_PALETTE[0].red, LINE_PALETTE[0].green, LINE_PALETTE[0].blue);
    }
  }
  EXPECT_GT(bar_pixels, 0) << "frags map by map";
  EXPECT_GT(line_pixels, 0) << "frags cumulative";
}

TEST_P(People, SuggestedAliasesComeFromTheDatabaseAloneAndChangeNothing) {
  SKIP_WITHOUT_STORAGE(GetParam());
  Workdir dir;
  write_real_season(dir);
  const SeasonStore store(GetParam(), dir.path());
  const auto run = [&](const std::vector<std::string>& args) { return dir.run(store.args(args)); };
  ASSERT_EQ(run({"-m", "-x", "--db", "season.db", "season.log"}).status, 0);
  const auto before = snapshot(dir.path());
  const std::string rows_before = store.pg() ? store.rows("SELECT * FROM run") : "";
  const RunResult r = run({"--db", "season.db", "--suggest-aliases"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The first suggestion: the two clients, its evidence on the line before.
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_TRUE(
      lines[0].starts_with("# \"JohnNy_cz\" (2 maps) and \"johnny_cz\" (1 map) are equal "
                           "but for letter case"))
      << lines[0];
  EXPECT_EQ(lines[1], "JohnNy_cz = johnny_cz");
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].starts_with("#"), i % 2 == 0) << lines[i];
  EXPECT_EQ(snapshot(dir.path()), before) << "nothing changed";
  if (store.pg()) {
    EXPECT_EQ(store.rows("SELECT * FROM run"), rows_before);
  }

  // Once joined, they are suggested no more.
  dir.write("aliases.txt", "JohnNy_cz = johnny_cz\n");
  ASSERT_EQ(run({"-m", "-x", "--db", "season.db", "season.log"}).status, 0);
  EXPECT_EQ(run({"--db", "season.db", "--suggest-aliases"}).out.find("johnny_cz"),
            std::string::npos);
  if (store.pg()) return;  // what follows is of files

  // It reads a database and nothing else.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--suggest-aliases", "season.log"},
        {"--db", "season.db", "--suggest-aliases", "season.log"},
        {"--db", "none.db", "--suggest-aliases"}}) {
    const RunResult refused = dir.run(args);
    EXPECT_EQ(refused.status, 1) << args.back();
    EXPECT_EQ(count_of(refused.err, "\n"), 1u) << refused.err;
  }
  EXPECT_FALSE(dir.exists("none.db"));
}

// Each case over an SQLite file and over a PostgreSQL database of its own.
class PeopleSeason : public testing::TestWithParam<Storage> {
 protected:
  Workdir dir;
  std::optional<SeasonStore> store;
  void SetUp() override {
    SKIP_WITHOUT_STORAGE(GetParam());
    dir.copy_fixture("season");
    store.emplace(GetParam(), dir.path());
  }
  RunResult run(const std::vector<std::string>& args) const { return dir.run(store->args(args)); }
  std::string db(const std::string& sql) { return store->rows(sql); }
};

INSTANTIATE_TEST_SUITE_P(Storages, PeopleSeason, BOTH_STORAGES, storage_name);

TEST_P(PeopleSeason, AChangedAliasFileIsAppliedWithoutAMapRead) {
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  const std::string index = dir.read("html/index.htm");
  const ino_t map_page = inode_of(dir / "html/map_0000.htm");
  ASSERT_TRUE(dir.exists("html/person_0003.htm"));  // Carl's

  dir.write("aliases.txt", "\xEF\xBB\xBF# Bob's second client\r\nBob = Carl\r\n");
  const RunResult r = run({"-x", "--db", "season.db", "first.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("The aliases have changed since the last run"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(" players\r"), std::string::npos) << "no map page written";
  EXPECT_EQ(dir.read("html/index.htm"), index);
  EXPECT_EQ(inode_of(dir / "html/map_0000.htm"), map_page);
  EXPECT_EQ(db("SELECT name, person, line FROM alias"), "Carl|Bob|1\n");
  // Bob (Stone Keep and The Dark Zone) and Carl (Stone Keep): two maps, the one they met on
  // counted once.
  EXPECT_EQ(db("SELECT person, maps FROM person_totals ORDER BY person"),
            "Alice|2\nBob|2\nDan|1\nEve|1\n");
  const std::string standings = dir.read("html/standings.htm");
  EXPECT_NE(standings.find("<A HREF=\"person_0001.htm\">Bob</A><TH>2<TH>"), std::string::npos)
      << standings;
  EXPECT_EQ(standings.find("Carl"), std::string::npos);
  EXPECT_FALSE(dir.exists("html/person_0003.htm")) << "Carl's page went with him";
  EXPECT_FALSE(dir.exists("html/images/person_0003.gif"));

  // The same file again: nothing new, nothing changed.
  const auto before = snapshot(dir.path() / "html");
  const RunResult again = run({"-x", "--db", "season.db", "first.log"});
  EXPECT_NE(again.err.find("Nothing new in the log"), std::string::npos) << again.err;
  EXPECT_EQ(snapshot(dir.path() / "html"), before);
}

TEST_P(PeopleSeason, ABrokenAliasFileStopsTheRunWithOneMessageAndChangesNothing) {
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"Bob Carl\n", "aliases.txt, line 1: this is not an alias line"},
      {"# ok\n\nBob = Bob\n", "aliases.txt, line 3: \"Bob\" is given as an alias of itself"},
      {"Team = Bob\nBob = Carl\n", "aliases.txt, line 2: \"Bob\" is an alias of \"Team\""},
      {"A = Bob\nB = Bob\n", "aliases.txt, line 2: \"Bob\" is given to \"B\", but line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dir.write("aliases.txt", c.text);
    const auto before = snapshot(dir.path());
    const RunResult r = run({"-x", "--db", "season.db", "second.log"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  // One named on the command line must be there; aliases need a season.
  EXPECT_EQ(run({"-x", "--db", "season.db", "--aliases", "none.txt", "second.log"}).status, 1);
  EXPECT_EQ(run({"-x", "--aliases", "aliases.txt", "second.log"}).status, 1);
}

TEST_P(PeopleSeason, ANightlyRunRewritesOnlyTheCareerPagesOfItsPlayers) {
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  std::map<std::string, ino_t> before;
  for (const char* page :
       {"person_0001", "person_0002", "person_0003", "person_0004", "person_0005"}) {
    before[page] = inode_of(dir / "html" / (std::string(page) + ".htm"));
    ASSERT_NE(before[page], 0u) << page;
  }
  // The second log's one map: Alice, Carl and Frank.
  ASSERT_EQ(run({"-x", "--db", "season.db", "second.log"}).status, 0);
  for (const char* page : {"person_0001", "person_0004", "person_0005"})
    EXPECT_EQ(inode_of(dir / "html" / (std::string(page) + ".htm")), before[page]) << page;
  for (const char* page : {"person_0002", "person_0003"})
    EXPECT_NE(inode_of(dir / "html" / (std::string(page) + ".htm")), before[page]) << page;
  EXPECT_TRUE(dir.exists("html/person_0006.htm"));  // Frank's, new
  EXPECT_EQ(career_maps(dir.read("html/person_0002.htm")),
            (std::vector<std::string>{"map_0000.htm", "map_0001.htm", "map_0002.htm"}));
}

TEST_P(PeopleSeason, WhatANameHoldsIsEscapedOnEveryPageAndExactInTheDatabase) {
  const std::string person = "<i>&\"\xC3\xA9";  // é
  dir.write("aliases.txt", person + " = Bob\n");
  ASSERT_EQ(run({"-x", "--db", "season.db", "first.log"}).status, 0);
  EXPECT_EQ(db("SELECT person FROM person_totals WHERE person LIKE '<%'"), person + "\n");
  // The career pages show the text as it is; the standings, as they show every name, its
  // printable form in the console's characters ("(" for "<", a blank for a quote).
  for (const auto& [page, shown] :
       {std::pair{"html/person_0001.htm", "&lt;i&gt;&amp;&quot;\xC3\xA9"},
        {"html/person_0002.htm", "&lt;i&gt;&amp;&quot;\xC3\xA9"},
        {"html/standings.htm", ">(i)&amp; "}}) {
    const std::string text = dir.read(page);
    EXPECT_EQ(text.find("<i>"), std::string::npos) << page;
    EXPECT_NE(text.find(shown), std::string::npos) << page;
  }
}

}  // namespace
