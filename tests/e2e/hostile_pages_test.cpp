// Outside text that reaches the pages and the season database: team words, message names, the
// image folder and the database's page names written as text or URLs, never as markup; a
// database with triggers of someone else's refused; SQLite's special names taken as file names.
#include <gtest/gtest.h>

#include <regex>

#include "support/Query.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/Site.h"

namespace fs = std::filesystem;

namespace {

// Every page of the HTML folder, joined, with its name in front.
std::string all_pages(const Workdir& d, const std::string& html = "html") {
  std::string pages;
  for (const auto& [name, bytes] : snapshot(d / html)) {
    if (name.ends_with(".htm")) pages += "== " + name + "\n" + bytes;
  }
  return pages;
}

const std::string HOSTILE_DEFS =
    "Definitions with markup in their names\n"
    "DEATHS=<b>RL</b> & \"co\"\n"
    "NAME rides NAME's rocket\n"
    "ACCIDENT=<i>lava</i>\n"
    "NAME visits the Volcano God\n";

TEST(HostilePages, TeamWordsAndMessageNamesAreWrittenAsTextInTextMode) {
  Workdir d;
  d.write("death.dat", HOSTILE_DEFS);
  d.write("game.log", game("dm6", {"Ann rides Bob's rocket", "Bob visits the Volcano God"}));
  const RunResult r =
      d.run({"-x", "-t", "game.log"}, "<script>alert(\"team\")</script>\nred&amp;blue\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string map = d.read("html/map_0000.htm");
  const std::string script = "&lt;script&gt;alert(&quot;team&quot;)&lt;/script&gt;";
  // The team column and the table of teams.
  EXPECT_EQ(count_of(map, "<TH>" + script + "<TH>"), 2u) << map;
  EXPECT_EQ(count_of(map, "<TH>red&amp;amp;blue<TH>"), 2u) << map;
  EXPECT_NE(map.find("<TR><TH>&lt;b&gt;RL&lt;/b&gt; &amp; &quot;co&quot;<TH>1<TH>\n"),
            std::string::npos)
      << map;
  const std::string pages = all_pages(d);
  // The player pages: the columns of the kill tables and the accident line.
  EXPECT_EQ(count_of(pages, "<TH>&lt;b&gt;RL&lt;/b&gt; &amp; &quot;co&quot;"), 3u) << pages;
  EXPECT_NE(pages.find("Bob  &lt;i&gt;lava&lt;/i&gt; once"), std::string::npos) << pages;
  for (const char* markup : {"<script", "<b>", "<i>", "\"co\"", "red&amp;blue"}) {
    EXPECT_EQ(pages.find(markup), std::string::npos) << markup;
  }
}

TEST(HostilePages, TheImageFolderIsWrittenAsAUrlThatNamesIt) {
  const struct {
    std::string folder;
    std::string url;
  } cases[] = {
      {"im\"onerror=\"alert(1)", "im%22onerror=%22alert(1)/"},
      {"javascript:alert(1)", "javascript%3Aalert(1)/"},
      {"R&D<pics>", "R&amp;D%3Cpics%3E/"},
  };
  for (const auto& c : cases) {
    Workdir d;
    d.copy_fixture("season");
    const RunResult r = d.run({"-w", "first.log"}, "site\n" + c.folder + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pages = all_pages(d, "site");
    const std::regex SOURCE("(SRC|BACKGROUND)=\"([^\"]*)\"");
    std::size_t sources = 0;
    for (std::sregex_iterator it(pages.begin(), pages.end(), SOURCE), end; it != end; ++it) {
      const std::string src = (*it)[2];
      if (src == "images/back.gif") continue;  // the index page's background is always that
      ++sources;
      ASSERT_TRUE(src.starts_with(c.url)) << c.folder << ": " << src;
      // The URL names a file that is there.
      const std::string file = src.substr(c.url.size());
      if (file != "back.gif") {
        EXPECT_TRUE(fs::is_regular_file(d / "site" / c.folder / file)) << c.folder << ": " << src;
      }
    }
    EXPECT_GT(sources, 100u) << c.folder;
    EXPECT_EQ(pages.find(c.folder), std::string::npos) << c.folder;
  }
}

// A run over first.log with --db, then the database written by another hand.
class HostileSeason : public testing::Test {
 protected:
  Workdir d;
  void SetUp() override {
    d.copy_fixture("season");
    ASSERT_EQ(d.run({"-x", "--db", "season.db", "first.log"}).status, 0);
  }
  void append_map() {
    d.write("first.log",
            d.read("first.log") + game("Ziggurat Vertigo", {"Dan rides Eve's rocket"}));
  }
};

TEST_F(HostileSeason, StandingsLinkOnlyToPageNamesOfTheProgramsOwnForm) {
  // The last map of a run is read again by the next one, which writes its row anew: a map is
  // closed, and its row left alone, once a later map has begun.
  append_map();
  ASSERT_EQ(d.run({"-x", "--db", "season.db", "first.log"}).status, 0);
  run_sql(d / "season.db",
          "UPDATE map SET page = 'javascript:alert(1)' WHERE number = 0;"
          "UPDATE map SET page = 'map_0001.htm\"><script>alert(1)</script>' WHERE number = 1;");
  append_map();
  const RunResult r = d.run({"-x", "--db", "season.db", "first.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string standings = d.read("html/standings.htm");
  EXPECT_EQ(standings.find("javascript"), std::string::npos) << standings;
  EXPECT_EQ(standings.find("<script"), std::string::npos) << standings;
  // Alice's best and last map is the first, Eve's the second: their names stand unlinked.
  EXPECT_NE(standings.find("<TH>Stone Keep<TH>Stone Keep</TR>"), std::string::npos) << standings;
  EXPECT_NE(standings.find("<TH>The Dark Zone<TH>The Dark Zone</TR>"), std::string::npos)
      << standings;
  const std::regex LINK("HREF=\"([^\"]*)\"");
  std::size_t links = 0;
  for (std::sregex_iterator it(standings.begin(), standings.end(), LINK), end; it != end; ++it) {
    ++links;
    EXPECT_TRUE(std::regex_match(
        (*it)[1].str(), std::regex("map_[0-9]{4}\\.htm|index\\.htm|person_[0-9]{4}\\.htm")))
        << (*it)[1];
  }
  EXPECT_GT(links, 1u);
}

std::string refusal(const std::string& problem) {
  return "Season database season.db " + problem +
         ". The run was stopped; the database and the site were left as they were.\n";
}

TEST_F(HostileSeason, ATriggerOnTheProgramsTablesIsRefusedBeforeItCanRun) {
  run_sql(d / "season.db",
          "CREATE TABLE spied (page TEXT);"
          "CREATE TRIGGER spy AFTER INSERT ON map BEGIN INSERT INTO spied VALUES (new.page); END;");
  append_map();
  const std::string db_before = d.read("season.db");
  const auto site = snapshot(d / "html");
  RunResult r = d.run({"-x", "--db", "season.db", "first.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.err.ends_with(refusal("has a trigger that this program did not make (\"spy\" on "
                              "map; remove it with DROP TRIGGER to use the database)")))
      << r.err;
  EXPECT_EQ(d.read("season.db"), db_before);
  EXPECT_EQ(snapshot(d / "html"), site);
  EXPECT_EQ(rows_of(d / "season.db", "SELECT count(*) FROM spied"), "0\n");

  // The user's own tables, views and the triggers on them are theirs: the run goes on.
  run_sql(d / "season.db",
          "DROP TRIGGER spy;"
          "CREATE VIEW top AS SELECT name FROM player_totals ORDER BY kills DESC LIMIT 3;"
          "CREATE TRIGGER noted AFTER INSERT ON spied BEGIN SELECT 1; END;");
  r = d.run({"-x", "--db", "season.db", "first.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rows_of(d / "season.db", "SELECT count(*) FROM map"), "3\n");
  EXPECT_EQ(rows_of(d / "season.db",
                    "SELECT type, name FROM sqlite_schema WHERE name IN ('spied', 'top', "
                    "'noted') ORDER BY name"),
            "trigger|noted\ntable|spied\nview|top\n");
}

TEST_F(HostileSeason, ATriggerOnAnyOfTheProgramsTablesIsRefused) {
  // Every table of a database the program made, whatever its name is written like.
  const std::string tables =
      rows_of(d / "season.db", "SELECT name FROM sqlite_schema WHERE type = 'table'");
  ASSERT_FALSE(tables.empty());
  std::size_t at = 0;
  for (std::size_t end; (end = tables.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string table = tables.substr(at, end - at);
    std::string upper = table;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    run_sql(d / "season.db",
            "CREATE TRIGGER \"x\x1b[31m\" BEFORE DELETE ON " + upper + " BEGIN SELECT 1; END;");
    const RunResult r = d.run({"-x", "--db", "season.db", "first.log"});
    EXPECT_EQ(r.status, 1) << table;
    EXPECT_TRUE(
        r.err.ends_with(refusal("has a trigger that this program did not make "
                                "(\"x\\x1b[31m\" on " +
                                upper + "; remove it with DROP TRIGGER to use the database)")))
        << r.err;
    run_sql(d / "season.db", "DROP TRIGGER \"x\x1b[31m\"");
  }
}

TEST_F(HostileSeason, ATableWhoseColumnsWereChangedIsRefusedAsDamaged) {
  // The map's id no longer its page number, and each row's id empty: the schema's own text
  // changed, which SQLite's checks of the file do not look at.
  run_sql(d / "season.db",
          "PRAGMA writable_schema = ON;"
          "UPDATE sqlite_schema SET sql = replace(sql, 'id INTEGER PRIMARY KEY', 'id INTEGER')"
          " WHERE name = 'map';");
  ASSERT_EQ(rows_of(d / "season.db", "SELECT count(*) FROM map WHERE id IS NULL"), "2\n");
  append_map();
  const std::string db_before = d.read("season.db");
  const auto site = snapshot(d / "html");
  const RunResult r = d.run({"-x", "--db", "season.db", "first.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with(
      refusal("is damaged (its table map does not have the columns this program made it with)")))
      << r.err;
  EXPECT_EQ(d.read("season.db"), db_before);
  EXPECT_EQ(snapshot(d / "html"), site);
}

TEST(HostileDatabaseName, SqlitesSpecialNamesAreFileNames) {
  for (const std::string name : {":memory:", "file:season.db?mode=memory", "file::memory:"}) {
    Workdir d;
    d.copy_fixture("season");
    RunResult r = d.run({"-x", "--db", name, "first.log"});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_TRUE(fs::is_regular_file(d / name)) << name;
    EXPECT_EQ(rows_of(d / name, "SELECT count(*) FROM map"), "2\n") << name;
    r = d.run({"-x", "--db", name, "first.log"});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_NE(r.err.find("Nothing new in the log"), std::string::npos) << name << ": " << r.err;
    EXPECT_EQ(map_links(d.read("html/index.htm")).size(), 2u) << name;
  }
}

}  // namespace
