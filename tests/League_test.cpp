// The league over the sites of a PostgreSQL season database: persons joined across sites by
// their printable names and the sites' aliases (a contradicted alias applied at its own site
// only, and listed), totals by site, one order of maps and rows for every site; and its page,
// which links only to the writing site's own pages and shows every text as text.
#include "season/League.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "base/Settings.h"
#include "report/FileList.h"
#include "report/LeaguePage.h"
#include "support/GifColours.h"
#include "support/LeagueSchema.h"
#include "support/PgServer.h"
#include "support/Scratch.h"
#include "support/ScratchImages.h"

namespace fs = std::filesystem;

namespace {

using Aliases = std::vector<std::pair<std::string, std::string>>;

TEST(LeaguePersonOf, ASitesAliasAppliesEverywhereUnlessAnotherSiteContradictsIt) {
  const Aliases one = {{"alpha", "Bob"}};
  const Aliases agreeing = {{"alpha", "Bob"}, {"beta", "Bob"}};
  const Aliases contradicting = {{"beta", "Cy"}, {"gamma", "Dee"}};
  const Aliases outvoted = {{"alpha", "P"}, {"beta", "Q"}, {"gamma", "Q"}};
  const struct {
    const Aliases* aliases;
    const char* site;
    const char* person;
  } cases[] = {
      {&one, "alpha", "Bob"},         {&one, "beta", "Bob"},
      {&agreeing, "gamma", "Bob"},    {&contradicting, "alpha", "x"},
      {&contradicting, "beta", "Cy"}, {&contradicting, "gamma", "Dee"},
      {&outvoted, "delta", "x"},      {&outvoted, "alpha", "P"},
      {&outvoted, "beta", "Q"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(league_person_of("x", c.site, *c.aliases), c.person) << c.site;
  }
  EXPECT_EQ(league_person_of("x", "alpha", {}), "x");
}

// A site name that would be markup.
const std::string GAMMA = "gamma<i>&\"";

// Three sites filled by hand in a schema of the test's own. Players 1 Ann, 2 Bob, 3 bobby, 4 Cy,
// 5 Dee, 6 x, 7 "Ann" in red letters (another raw name that prints as Ann). Aliases: alpha
// bobby = Bob (no other site has one: applied everywhere); beta x = <s>Cy</s> (a person's text
// that would be markup) and gamma x = Dee (contradicting: each at its own site only, x stays x at
// alpha). Map names and dates with markup print without it ("<" is "(" in the console's
// characters) but are raw bytes in the database. The league's order of maps:
// alpha 1 (day 1, 20:00), gamma 1 (the same time: site names decide), beta 1 (21:00), alpha 2
// (day 2).
class LeagueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_PG();
    db_.emplace(*test_pg_uri());
    schema_ = unique_pg_name("league");
    make_league_schema(*db_, schema_);
    LeagueRows rows(*db_, schema_);
    const long long alpha = rows.site("alpha");
    const long long beta = rows.site("beta");
    const long long gamma = rows.site(GAMMA);
    rows.site("delta");  // no map yet
    long long id = 0;
    for (const char* raw : {"Ann", "Bob", "bobby", "Cy", "Dee", "x", "\xC1nn"})
      ASSERT_EQ(rows.player(raw), ++id);
    const long long run1 = rows.run(alpha, "2026-01-01 20:00:00+00");
    const long long run2 = rows.run(beta, "2026-01-01 21:00:00+00");
    const long long run3 = rows.run(gamma, "2026-01-01 20:00:00+00");
    const long long run4 = rows.run(alpha, "2026-01-02 20:00:00+00");
    rows.map(alpha, 1, run1, "map_0001.htm", "dm1", "[[1, 5, 2, 1, 0], [3, 3, 4, 0, 1]]");
    rows.map(alpha, 2, run4, "map_0002.htm", "dm2",
             "[[2, 4, 1, 0, 0], [6, 1, 3, 0, 0], [7, 2, 2, 0, 0]]");
    rows.map(beta, 1, run2, "map_0001.htm", "e1m1", "[[2, 6, 0, 0, 0], [6, 2, 5, 1, 0]]",
             "2026-01-01 <i>21:05</i>");
    rows.map(gamma, 1, run3, "javascript:alert(1)", "<b>dm6</b>",
             "[[6, 3, 1, 0, 0], [1, 0, 3, 0, 0], [5, 1, 0, 0, 0]]");
    rows.alias(alpha, "bobby", "Bob");
    rows.alias(beta, "x", "<s>Cy</s>");
    rows.alias(gamma, "x", "Dee");
    // Each site's persons by their numbers (the first id of their names at the site).
    rows.rating(alpha, 1, "[[1, 1510.5, 300, 0.06], [2, 1489.5, 300, 0.06]]");
    rows.rating(alpha, 2, "[[2, 1500, 290, 0.06], [6, 1480, 320, 0.06], [1, 1520, 280, 0.06]]");
    rows.rating(beta, 1, "[[2, 1600, 300, 0.06], [6, 1400, 300, 0.06]]");
    rows.rating(gamma, 1, "[[5, 1550, 300, 0.06], [1, 1450, 300, 0.06]]");
  }
  void TearDown() override {
    if (db_ && !db_->lost()) db_->run("DROP SCHEMA " + db_->identifier(schema_) + " CASCADE");
  }

  std::optional<PgConnection> db_;
  std::string schema_;
};

std::string figures(int maps, long long kills, long long deaths, long long accidents,
                    long long team_kills) {
  return std::to_string(maps) + " " + std::to_string(kills) + "/" + std::to_string(deaths) + "/" +
         std::to_string(accidents) + "/" + std::to_string(team_kills);
}

// One line a person: text, totals, first, best and last map places, career page, then each site.
std::string shown(const League& league) {
  std::string text;
  for (const LeaguePerson& p : league.persons) {
    text += p.text + " " + figures(p.maps, p.kills, p.deaths, p.accidents, p.team_kills) + " " +
            std::to_string(p.first) + " " + std::to_string(p.best) + " " + std::to_string(p.last) +
            " " + (p.career ? std::to_string(*p.career) : "-");
    for (const LeagueSiteTotals& s : p.sites)
      text += " | " + s.site + " " + figures(s.maps, s.kills, s.deaths, s.accidents, s.team_kills);
    text += "\n";
  }
  return text;
}

TEST_F(LeagueTest, PersonsJoinAcrossSitesWithTheirTotalsBySite) {
  const League league = read_league(*db_, schema_, "alpha");
  EXPECT_EQ(league.sites, (std::vector<std::string>{"alpha", "beta", GAMMA}));
  ASSERT_EQ(league.maps.size(), 4u);
  std::string maps;
  for (const LeagueMap& m : league.maps)
    maps += m.site + " " + std::to_string(m.number) + " " + m.name + (m.own ? " own" : "") + "\n";
  EXPECT_EQ(maps, "alpha 1 dm1 own\n" + GAMMA + " 1 <b>dm6</b>\nbeta 1 e1m1\nalpha 2 dm2 own\n");
  EXPECT_EQ(league.maps[2].played, "2026-01-01 <i>21:05</i>");
  EXPECT_FALSE(league.maps[0].played);

  // Bob: bobby's line at alpha (alpha's alias, applied there) and Bob's at alpha and beta. Ann:
  // both her names at alpha and her line at gamma. x: Dee at gamma (one person twice on one map:
  // that map once, the lines summed), Cy at beta, himself at alpha. Frags 13, 6, 4, 1, 1: Cy and
  // x tie, Cy's first map (beta 1) is the earlier.
  EXPECT_EQ(shown(league),
            "Bob 3 13/5/0/1 0 2 3 2 | alpha 2 7/5/0/1 | beta 1 6/0/0/0\n"
            "Ann 3 7/7/1/0 0 0 3 1 | alpha 2 7/4/1/0 | " +
                GAMMA +
                " 1 0/3/0/0\n"
                "Dee 1 4/1/0/0 1 1 1 - | " +
                GAMMA +
                " 1 4/1/0/0\n"
                "<s>Cy</s> 1 2/5/1/0 2 2 2 - | beta 1 2/5/1/0\n"
                "x 1 1/3/0/0 3 3 3 6 | alpha 1 1/3/0/0\n");
  // Drawn from a name that prints as he is shown, the first by id; Cy has none of his own.
  EXPECT_EQ(league.persons[1].raw, "Ann");
  EXPECT_EQ(league.persons[3].raw, "<s>Cy</s>");

  ASSERT_EQ(league.contradicting.size(), 2u);
  EXPECT_EQ(league.contradicting[0].name + " " + league.contradicting[0].site + " " +
                league.contradicting[0].person,
            "x beta <s>Cy</s>");
  EXPECT_EQ(league.contradicting[1].name + " " + league.contradicting[1].site + " " +
                league.contradicting[1].person,
            "x " + GAMMA + " Dee");

  // -n over the league's totals: kills + deaths + accidents Bob 18, Ann 15, Cy 8, Dee 5, x 4.
  std::string kept;
  for (const LeaguePerson* p : league_rows(league, 8)) kept += p->text + " ";
  EXPECT_EQ(kept, "Bob Ann <s>Cy</s> ");

  const std::vector<ChartLine> lines = league_leader_lines(league, league_rows(league, 0));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].totals, (std::vector<int>{3, 3, 9, 13}));
  EXPECT_EQ(lines[1].totals, (std::vector<int>{4, 4, 4, 6}));
  EXPECT_EQ(lines[2].totals, (std::vector<int>{0, 4, 4, 4}));
  EXPECT_EQ(lines[4].totals, (std::vector<int>{0, 0, 0, 1}));
}

TEST_F(LeagueTest, EverySiteReadsTheSameLeagueWithItsOwnMapsAndCareerPages) {
  const League alpha = read_league(*db_, schema_, "alpha");
  const League beta = read_league(*db_, schema_, "beta");
  const League gamma = read_league(*db_, schema_, GAMMA);
  const League delta = read_league(*db_, schema_, "delta");
  const auto careers = [](const League& league) {
    std::string text;
    for (const LeaguePerson& p : league.persons)
      text += p.text + "=" + (p.career ? std::to_string(*p.career) : "-") + " ";
    return text;
  };
  const auto own = [](const League& league) {
    std::string text;
    for (const LeagueMap& m : league.maps) text += m.own ? "1" : "0";
    return text;
  };
  // beta's persons: Bob (2) and x, who is Cy there (6). gamma's: Dee (5: Dee and x) and Ann (1).
  EXPECT_EQ(careers(beta), "Bob=2 Ann=- Dee=- <s>Cy</s>=6 x=- ");
  EXPECT_EQ(careers(gamma), "Bob=- Ann=1 Dee=5 <s>Cy</s>=- x=- ");
  EXPECT_EQ(careers(delta), "Bob=- Ann=- Dee=- <s>Cy</s>=- x=- ");
  EXPECT_EQ(own(alpha), "1001");
  EXPECT_EQ(own(beta), "0010");
  EXPECT_EQ(own(gamma), "0100");
  EXPECT_EQ(own(delta), "0000");
  EXPECT_EQ(own(read_league(*db_, schema_, "nowhere")), "0000");
  // Apart from those, one league.
  for (const League* other : {&beta, &gamma, &delta}) {
    ASSERT_EQ(other->persons.size(), alpha.persons.size());
    for (std::size_t i = 0; i < alpha.persons.size(); ++i) {
      EXPECT_EQ(other->persons[i].text, alpha.persons[i].text);
      EXPECT_EQ(other->persons[i].kills, alpha.persons[i].kills);
      EXPECT_EQ(other->persons[i].best, alpha.persons[i].best);
    }
  }
}

TEST_F(LeagueTest, AMapOfMoreLinesThanABatchCountsOnceWithAllItsLines) {
  // 25,000 lines of Ann on one map of a fourth site, read in batches of 20,000.
  LeagueRows rows(*db_, schema_);
  const long long epsilon = rows.site("epsilon");
  std::string lines = "[";
  for (int i = 0; i < 25000; ++i) lines += i == 0 ? "[1, 1, 0, 0, 0]" : ", [1, 1, 0, 0, 0]";
  lines += "]";
  rows.map(epsilon, 1, rows.run(epsilon, "2026-01-03 20:00:00+00"), "map_0001.htm", "dm3", lines);
  const League league = read_league(*db_, schema_, "epsilon");
  ASSERT_EQ(league.persons.size(), 5u);
  const LeaguePerson& ann = league.persons[0];
  EXPECT_EQ(ann.text, "Ann");
  EXPECT_EQ(figures(ann.maps, ann.kills, ann.deaths, ann.accidents, ann.team_kills),
            figures(4, 25007, 7, 1, 0));
  ASSERT_EQ(ann.sites.size(), 3u);
  EXPECT_EQ(ann.sites[1].site + " " + figures(ann.sites[1].maps, ann.sites[1].kills, 0, 0, 0),
            "epsilon 1 25000/0/0/0");
  EXPECT_EQ(ann.frags.back(), (std::pair<std::size_t, long long>{4, 25000}));
}

TEST_F(LeagueTest, TeamsAreSkippedAndLinesOfAnotherFormAreRefusedNamingTheMap) {
  LeagueRows rows(*db_, schema_);
  const long long epsilon = rows.site("epsilon");
  rows.map(epsilon, 7, rows.run(epsilon, "2026-01-03 20:00:00+00"), "map_0007.htm", "dm3", "[]");
  const std::string update = "UPDATE " + db_->identifier(schema_) +
                             ".map SET lines = $1::json WHERE site = $2 AND number = 7";
  // Ann's kills over the league: 7 elsewhere, and what this map adds.
  const auto ann_kills = [&](const std::string& lines) {
    db_->run(update, PgParams().text(lines).integer(epsilon));
    for (const LeaguePerson& p : read_league(*db_, schema_, "epsilon").persons) {
      if (p.text == "Ann") return p.kills;
    }
    return -1LL;
  };
  EXPECT_EQ(ann_kills("[]"), 7);
  EXPECT_EQ(ann_kills(R"([[1, 2, 0, 0, 0, "r]e\"d, [x"], [7, 3, 1, 0, 0, null]])"), 12);
  EXPECT_EQ(ann_kills(R"([[2, 2, 0, 0, 0, "a\\"], [1, 1, 0, 0, 0, "]"]])"), 8);
  for (const std::string lines :
       {R"({"a": 1})", R"("text")", "[1, 2]", "[[1, 2.5, 0, 0, 0]]", "[[1, 2, 0, 0]]",
        "[[1, 2, 0, 0, 0, 7]]", "[[1, 99999999999, 0, 0, 0]]", "[[1, -2, 0, 0, 0]]",
        "[[1, 2, 0, 0, 0, [1]]]"}) {
    SCOPED_TRACE(lines);
    db_->run(update, PgParams().text(lines).integer(epsilon));
    try {
      read_league(*db_, schema_, "epsilon");
      ADD_FAILURE() << "read";
    } catch (const PgError& e) {
      EXPECT_EQ(e.problem,
                "map 7 of the site epsilon holds player lines that are not of this "
                "program's form");
    }
    EXPECT_TRUE(db_->idle());
  }
}

TEST_F(LeagueTest, TextsComeAsUtf8WhateverTheSessionsEncodingAndItIsSetBack) {
  LeagueRows rows(*db_, schema_);
  const long long alpha =
      db_->run("SELECT id FROM " + db_->identifier(schema_) + ".site WHERE name = 'alpha'")
          .integer(0, 0);
  const long long beta =
      db_->run("SELECT id FROM " + db_->identifier(schema_) + ".site WHERE name = 'beta'")
          .integer(0, 0);
  rows.alias(alpha, "Zo\xC3\xAB", "Zed");
  rows.alias(beta, "Zo\xC3\xAB", "Z\xC3\xB6\xC3\xB6");
  db_->set_client_encoding("LATIN1");
  const League league = read_league(*db_, schema_, "alpha");
  EXPECT_EQ(db_->run("SHOW client_encoding").text(0, 0), "LATIN1");
  db_->set_client_encoding("UTF8");
  std::string names;
  for (const LeagueAlias& a : league.contradicting) names += a.name + " " + a.person + "\n";
  EXPECT_EQ(names, "Zo\xC3\xAB Zed\nZo\xC3\xAB Z\xC3\xB6\xC3\xB6\nx <s>Cy</s>\nx Dee\n");
}

// The page written into a scratch site: html/ and its image folder html/images/.
class LeaguePageTest : public LeagueTest {
 protected:
  void SetUp() override {
    LeagueTest::SetUp();
    if (IsSkipped()) return;
    saved_flags_ = flags;
    saved_nostats_ = NOSTATS;
    NOSTATS = 0;
    site_ = make_scratch_dir("vextrom-league");
  }
  void TearDown() override {
    if (!site_.empty()) {
      flags = saved_flags_;
      NOSTATS = saved_nostats_;
      fs::remove_all(site_);
    }
    LeagueTest::TearDown();
  }
  // Writes the page of site into folder (under the scratch site) and returns it.
  std::string page_of(const std::string& site, const std::string& folder = "html") {
    const fs::path html = site_ / folder;
    fs::create_directories(html / "images");
    write_league_page(*db_, schema_, site, html.string() + "/", (html / "images").string() + "/");
    return read_file(html / "league.htm");
  }

  ScratchImages images_;
  fs::path site_;
  int saved_flags_ = 0;
  int saved_nostats_ = 0;
};

std::multiset<std::string> links_of(const std::string& page) {
  std::multiset<std::string> links;
  const std::regex href("HREF=\"([^\"]*)\"", std::regex::icase);
  for (auto it = std::sregex_iterator(page.begin(), page.end(), href); it != std::sregex_iterator();
       ++it) {
    links.insert((*it)[1]);
  }
  return links;
}

TEST_F(LeaguePageTest, LinksOnlyToItsOwnSitesPagesAndNamesOtherSitesMaps) {
  flags |= ALLTEXT;
  const std::string page = page_of("alpha");
  // Ann's best map is alpha 1; the last map of Bob, Ann and x, and x's best, alpha 2; the career
  // pages of alpha's persons Ann (1), Bob (2) and x (6); the index. Nothing else.
  EXPECT_EQ(links_of(page),
            (std::multiset<std::string>{"map_0001.htm", "map_0002.htm", "map_0002.htm",
                                        "map_0002.htm", "map_0002.htm", "person_0001.htm",
                                        "person_0002.htm", "person_0006.htm", "index.htm"}));
  EXPECT_EQ(page.find("javascript"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(page.find("<s>"), std::string::npos);

  const std::string gamma = "gamma&lt;i&gt;&amp;&quot;";
  // Rows in the league's order, each with his sites and totals; another site's maps named with
  // their site and never linked, this site's linked.
  const std::vector<std::string> rows = {
      "<TR><TH><A HREF=\"person_0002.htm\">Bob</A><TH>alpha, beta<TH>3<TH>13<TH>13<TH>5<TH>0<TH>1"
      "<TH>",
      "<TH>e1m1 2026-01-01 (i)21:05(/i) (beta)<TH><A HREF=\"map_0002.htm\">dm2</A> "
      "(alpha)</TR>\n",
      "<TR><TH><A HREF=\"person_0001.htm\">Ann</A><TH>alpha, " + gamma +
          "<TH>3<TH>6<TH>7<TH>7<TH>1<TH>0<TH>",
      "<TH><A HREF=\"map_0001.htm\">dm1</A> (alpha)<TH><A HREF=\"map_0002.htm\">dm2</A> "
      "(alpha)</TR>\n",
      "<TR><TH>Dee<TH>" + gamma + "<TH>1<TH>4<TH>4<TH>1<TH>0<TH>0<TH>",
      "<TH>(b)dm6(/b) (" + gamma + ")<TH>(b)dm6(/b) (" + gamma + ")</TR>\n",
      "<TR><TH>&lt;s&gt;Cy&lt;/s&gt;<TH>beta<TH>1<TH>1<TH>2<TH>5<TH>1<TH>0<TH>",
      "<TR><TH><A HREF=\"person_0006.htm\">x</A><TH>alpha<TH>1<TH>1<TH>1<TH>3<TH>0<TH>0<TH>",
      // The aliases that are not applied across sites.
      "<TR><TH>x<TH>beta<TH>&lt;s&gt;Cy&lt;/s&gt;</TR>\n",
      "<TR><TH>x<TH>" + gamma + "<TH>Dee</TR>\n",
  };
  std::size_t at = 0;
  for (const std::string& row : rows) {
    const std::size_t found = page.find(row, at);
    ASSERT_NE(found, std::string::npos) << row << "\n" << page;
    at = found + row.size();
  }
  EXPECT_NE(page.find("<TH>Player<TH>Site<TH>Maps<TH>Frags<TH>Kills<TH>Deaths<TH>Accidents"
                      "<TH>Team kills<TH>Efficiency<TH>Best map<TH>Last map</TR>"),
            std::string::npos);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  EXPECT_NE(page.find("<title>Quake League Standings</title>"), std::string::npos);

  // The picture, in place, and nothing left beside the places.
  int width = 0;
  int height = 0;
  EXPECT_FALSE(gif_colours(site_ / "html/images/league.gif", width, height).empty());
  EXPECT_EQ(width, CHART_WIDTH);
  EXPECT_EQ(height, CHART_HEIGHT);
  EXPECT_FALSE(fs::exists(site_ / "html/league.htm.tmp"));
  EXPECT_FALSE(fs::exists(site_ / "html/images/league.gif.tmp"));
  EXPECT_NE(page.find("ALT=\"Cumulative frags of the league's 5 leading players, map by map over "
                      "its 4 maps in the order they were recorded: Bob 13, Ann 6, Dee 4, "
                      "&lt;s&gt;Cy&lt;/s&gt; 1, x "
                      "1\""),
            std::string::npos);
}

TEST_F(LeaguePageTest, TwoSitesWriteTheSameTableButForTheirLinks) {
  flags |= ALLTEXT;
  const std::regex links("<A HREF=\"[^\"]*\">|</A>");
  const std::string alpha = std::regex_replace(page_of("alpha", "a"), links, "");
  const std::string beta = std::regex_replace(page_of("beta", "b"), links, "");
  EXPECT_EQ(alpha, beta);
  // beta's own: its map, Bob's and Cy's career pages.
  EXPECT_EQ(links_of(page_of("beta", "c")),
            (std::multiset<std::string>{"map_0001.htm", "map_0001.htm", "map_0001.htm",
                                        "person_0002.htm", "person_0006.htm", "index.htm"}));
}

TEST_F(LeaguePageTest, NamesAreImagesWithTheirTextEscapedAsAlt) {
  flags &= ~ALLTEXT;
  const std::string page = page_of("alpha");
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("ALT=\"(b)dm6(/b)\"> (gamma&lt;i&gt;&amp;&quot;)"), std::string::npos);
  EXPECT_NE(page.find("ALT=\"&lt;s&gt;Cy&lt;/s&gt;\">"), std::string::npos);
  EXPECT_EQ(page.find("<s>"), std::string::npos);
  EXPECT_NE(page.find("ALT=\"BEST MAP\">"), std::string::npos);
}

TEST_F(LeaguePageTest, ALeagueWithoutMapsHasAnEmptyTableAndStillNamesItsContradictions) {
  flags |= ALLTEXT;
  db_->run("DELETE FROM " + db_->identifier(schema_) + ".map");
  const std::string page = page_of("alpha");
  EXPECT_NE(page.find("ALT=\"Cumulative frags of the league's leading players: none yet\""),
            std::string::npos);
  EXPECT_NE(page.find("<TH>Last map</TR>\n</TABLE>"), std::string::npos);
  EXPECT_NE(page.find("<TR><TH>x<TH>beta<TH>&lt;s&gt;Cy&lt;/s&gt;</TR>\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(site_ / "html/images/league.gif"));
}

TEST_F(LeaguePageTest, WithNoRegistryOpenTheSitesOwnIsOpenedAndSavedWithTheNamesDrawn) {
  // A run with nothing new in its log: no registry open, the site's images folder its own.
  flags &= ~ALLTEXT;
  const fs::path html = site_ / "html";
  fs::create_directories(html / "images");
  write_file(html / "images/files.dat", "OLD TEXT\n00000.gif\n");
  const VextromDir saved_dir = dir_path;
  std::unique_ptr<FileList> saved_list = std::move(filelist);
  dir_path.set_html_path(html.string());
  dir_path.set_gif_path("images");
  write_league_page(*db_, schema_, "alpha", dir_path.get_html_path(),
                    dir_path.get_gif_path("full"));
  const std::string registry = read_file(html / "images/files.dat");
  filelist = std::move(saved_list);
  dir_path = saved_dir;

  EXPECT_NE(registry.find("OLD TEXT\n00000.gif\n"), std::string::npos) << registry;
  const std::string page = read_file(html / "league.htm");
  // Every name image the page shows is there and the registry names it.
  const std::regex image("SRC=\"[^\"]*/(\\d+\\.gif)\" ALT=\"([^\"]*)\"");
  int images = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), image);
       it != std::sregex_iterator(); ++it, ++images) {
    const std::string file = (*it)[1];
    EXPECT_TRUE(fs::exists(html / "images" / file)) << file;
    EXPECT_NE(registry.find("\n" + file + "\n"), std::string::npos) << file;
  }
  EXPECT_GT(images, 20);
  EXPECT_NE(registry.find("\nLEAGUE STANDINGS\n"), std::string::npos) << registry;
  EXPECT_NE(registry.find("\nBob\n"), std::string::npos) << registry;

  // A site of its own, for the browser check (tests/browser/league_check.py) to open.
  if (const char* keep = std::getenv("VEXTROM_KEEP_LEAGUE_SITE")) {
    fs::copy_file(fs::path(EXAMPLES_DIR) / "back.gif", html / "images/back.gif");
    fs::remove_all(keep);
    fs::create_directories(keep);
    fs::copy(html, keep, fs::copy_options::recursive);
  }
}

TEST_F(LeaguePageTest, SumsBeyondAnIntAreShownWhole) {
  // A database another machine can write may hold any figures: Ann twice on one map of two
  // thousand million kills each, then once more on another.
  flags |= ALLTEXT;
  LeagueRows rows(*db_, schema_);
  const long long epsilon = rows.site("epsilon");
  const long long run = rows.run(epsilon, "2026-01-03 20:00:00+00");
  rows.map(epsilon, 1, run, "map_0001.htm", "dm3",
           "[[1, 2000000000, 0, 0, 0], [7, 2000000000, 0, 0, 0]]");
  rows.map(epsilon, 2, run, "map_0002.htm", "dm4", "[[1, 2000000000, 0, 0, 0]]");
  const std::string page = page_of("epsilon");
  EXPECT_NE(page.find("<TR><TH>Ann<TH>alpha, epsilon, gamma&lt;i&gt;&amp;&quot;<TH>5<TH>"
                      "6000000006<TH>6000000007<TH>7<TH>1<TH>0<TH>100.00<TH>"),
            std::string::npos)
      << page;
}

TEST_F(LeaguePageTest, WithJOnlyNoPageIsWritten) {
  const int saved_java = JAVA;
  JAVA = 2;
  const fs::path html = site_ / "html";
  fs::create_directories(html / "images");
  write_league_page(*db_, schema_, "alpha", html.string() + "/", (html / "images").string() + "/");
  JAVA = saved_java;
  EXPECT_TRUE(fs::is_empty(html / "images"));
  EXPECT_FALSE(fs::exists(html / "league.htm"));
}

TEST_F(LeaguePageTest, ADatabaseThatCannotBeReadLeavesTheFilesInPlaceAsTheyWere) {
  flags |= ALLTEXT;
  const fs::path html = site_ / "html";
  fs::create_directories(html / "images");
  write_file(html / "league.htm", "old page");
  write_file(html / "images/league.gif", "old picture");
  db_->run("DROP TABLE " + db_->identifier(schema_) + ".alias");
  EXPECT_THROW(write_league_page(*db_, schema_, "alpha", html.string() + "/",
                                 (html / "images").string() + "/"),
               PgError);
  EXPECT_EQ(read_file(html / "league.htm"), "old page");
  EXPECT_EQ(read_file(html / "images/league.gif"), "old picture");
  EXPECT_FALSE(fs::exists(html / "league.htm.tmp"));
  // The session is usable again: no transaction was left open.
  EXPECT_TRUE(db_->idle());
}

}  // namespace
