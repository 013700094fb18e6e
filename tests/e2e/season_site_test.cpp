// A season of two generated evenings recorded with --db, held against the site the runs wrote:
// the views against the map pages and the player pages, the standings page against the views, its
// picture's legend against the standings, and every link and image of the site, standings
// included.
#include <gd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "report/Chart.h"
#include "report/ConsoleFont.h"
#include "support/ConsoleText.h"
#include "support/Query.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/Site.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> split(const std::string& text, const std::string& at) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t found; (found = text.find(at, from)) != std::string::npos;) {
    parts.push_back(text.substr(from, found - from));
    from = found + at.size();
  }
  parts.push_back(text.substr(from));
  return parts;
}

// A name as a text-mode page shows it (its printable form, HTML-escaped, in Latin-1 on the map
// pages, in UTF-8 on the standings) turned into the database's text: entities undone, UTF-8.
std::string as_database_text(const std::string& shown, bool latin1 = true) {
  static const std::pair<std::string, char> ENTITIES[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  std::string text;
  for (std::size_t i = 0; i < shown.size();) {
    const auto entity = std::find_if(std::begin(ENTITIES), std::end(ENTITIES), [&](const auto& e) {
      return shown.compare(i, e.first.size(), e.first) == 0;
    });
    const unsigned char c =
        entity == std::end(ENTITIES) ? static_cast<unsigned char>(shown[i]) : entity->second;
    i += entity == std::end(ENTITIES) ? 1 : entity->first.size();
    if (c < 0x80 || !latin1) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xc0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return text;
}

// The rows of the players' table of a text-mode map page: name, then kills, deaths, accidents.
std::map<std::string, std::array<int, 3>> map_page_rows(const std::string& page) {
  // Rank, Frags, Deaths, Kills, Accidents, Efficiency.
  static const std::regex ROW(
      "<TR><TH><A HREF=\"[0-9]+\\.htm\">([^<]*)</A><TH>-?[0-9]+<TH>(-?[0-9]+)<TH>([0-9]+)"
      "<TH>([0-9]+)<TH>([0-9]+)<TH>");
  std::map<std::string, std::array<int, 3>> rows;
  for (const std::string& line : lines_of(page)) {
    std::smatch m;
    if (!std::regex_search(line, m, ROW)) continue;
    rows[as_database_text(m[1])] = {std::stoi(m[4]), std::stoi(m[3]), std::stoi(m[5])};
    EXPECT_EQ(std::stoi(m[2]), std::stoi(m[4]) - std::stoi(m[5])) << "Frags is Kills - Accidents";
  }
  return rows;
}

// The head-to-head tables of a text-mode player page as frag_pairs rows, "page|killer|victim|
// method|count": from the table of whom he killed, and apart from the table of who killed him.
void player_page_pairs(const std::string& file_name, const std::string& page,
                       std::multiset<std::string>& from_kills,
                       std::multiset<std::string>& from_deaths) {
  static const std::regex TITLE("<TITLE>Player Stats : ([^<]*)</TITLE>");
  static const std::regex ROW(
      "^<TR><TH>(?:<A HREF=\"[0-9]+\\.htm\">)?([^<]+)(?:</A>)?<TH>(.*)</TR>$");
  std::smatch title;
  ASSERT_TRUE(std::regex_search(page, title, TITLE)) << file_name;
  const std::string player = as_database_text(title[1]);
  const std::string map_page = "map_" + file_name.substr(0, 4) + ".htm";
  // Each table is there unless its sentence stands in for it.
  std::vector<bool> tables;
  if (page.find(" didn't kill a soul!") == std::string::npos) tables.push_back(true);
  if (page.find(" wasn't killed once!") == std::string::npos) tables.push_back(false);

  std::size_t at = 0;
  for (const bool kills : tables) {
    at = page.find("<TABLE BORDER=1 ALIGN=CENTER>", at);
    ASSERT_NE(at, std::string::npos) << file_name;
    const std::size_t end = page.find("</TABLE>", at);
    const std::vector<std::string> lines = lines_of(page.substr(at, end - at));
    at = end;
    ASSERT_GE(lines.size(), 3u) << file_name;
    // "<TH>Shotgun<TH>Rocket<TH><IMG ...></TR>": the methods, then the total's heading.
    std::vector<std::string> methods = split(lines[1], "<TH>");
    methods.erase(methods.begin());
    methods.pop_back();
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {  // the last row holds the totals
      std::smatch row;
      ASSERT_TRUE(std::regex_match(lines[i], row, ROW)) << file_name << ": " << lines[i];
      const std::string other = as_database_text(row[1]);
      const std::vector<std::string> counts = split(row[2], "<TH>");
      ASSERT_EQ(counts.size(), methods.size() + 1) << file_name << ": " << lines[i];
      for (std::size_t j = 0; j < methods.size(); ++j) {
        if (counts[j] == "0") continue;
        const std::string& killer = kills ? player : other;
        const std::string& victim = kills ? other : player;
        (kills ? from_kills : from_deaths)
            .insert(map_page + "|" + killer + "|" + victim + "|" + methods[j] + "|" + counts[j]);
      }
    }
  }
}

using Image = GdImage;

Image read_gif(const fs::path& path) {
  const std::string bytes = read_file(path);
  return Image(
      gdImageCreateFromGifPtr(static_cast<int>(bytes.size()), const_cast<char*>(bytes.data())));
}

std::string text_of_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

class GeneratedSeason : public testing::Test {
 protected:
  Workdir dir;

  void SetUp() override {
    fs::copy_file(fs::path(EXAMPLES_DIR) / "death.dat", dir / "death.dat");
    fs::copy_file(fs::path(EXAMPLES_DIR) / "conchars.gif", dir / "conchars.gif");
    // Two evenings of the same crowd: more players than the picture shows, many with names
    // coloured in the game's upper half of the character set.
    make_log("--seed 7 --maps 5 --players 8 --distinct 14 --output first.log");
    make_log("--seed 8 --maps 4 --players 8 --distinct 14 --output second.log");
    for (const char* log : {"first.log", "second.log"}) {
      const RunResult r = dir.run({"-x", "--db", "season.db", log});
      ASSERT_EQ(r.status, 0) << r.err;
    }
  }

  void make_log(const std::string& args) {
    const std::string command =
        "cd '" + dir.path().string() + "' && '" MAKE_LOG_BIN "' --deaths death.dat " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::string db(const std::string& sql) { return rows_of(dir / "season.db", sql); }
  std::vector<std::string> listed() { return map_links(dir.read("html/index.htm")); }
};

TEST_F(GeneratedSeason, TheViewsHoldWhatTheMapPagesAndThePlayerPagesShow) {
  ASSERT_EQ(listed().size(), 9u);
  std::string pages;
  for (const std::string& page : listed()) pages += page + "\n";
  EXPECT_EQ(db("SELECT page FROM map ORDER BY number"), pages);

  // player_totals against the sums of the map pages' columns, and map_results against each row.
  std::map<std::string, std::array<int, 4>> sums;  // maps, kills, deaths, accidents
  std::multiset<std::string> page_lines;
  for (const std::string& page : listed()) {
    for (const auto& [name, row] : map_page_rows(dir.read("html/" + page))) {
      std::array<int, 4>& sum = sums[name];
      sum = {sum[0] + 1, sum[1] + row[0], sum[2] + row[1], sum[3] + row[2]};
      page_lines.insert(page + "|" + name + "|" + std::to_string(row[0]) + "|" +
                        std::to_string(row[1]) + "|" + std::to_string(row[2]));
    }
  }
  ASSERT_GT(sums.size(), CHART_PLAYERS);
  std::string totals;
  for (const auto& [name, sum] : sums) {
    totals += name + "|" + std::to_string(sum[0]) + "|" + std::to_string(sum[1]) + "|" +
              std::to_string(sum[2]) + "|" + std::to_string(sum[3]) + "\n";
  }
  // A text-mode page cannot tell apart two players whose names print alike: their rows are added
  // up by the text here too. player_totals has one row per exact name.
  EXPECT_EQ(db("SELECT name, sum(maps), sum(kills), sum(deaths), sum(accidents) FROM player_totals "
               "GROUP BY name ORDER BY name"),
            totals);
  EXPECT_EQ(db("SELECT count(*) FROM player_totals"),
            db("SELECT count(DISTINCT player) FROM result"));
  EXPECT_NE(db("SELECT count(*) FROM player_totals"),
            db("SELECT count(DISTINCT name) FROM player_totals"))
      << "the evenings hold players whose names print alike";
  const std::vector<std::string> results =
      lines_of(db("SELECT page, name, kills, deaths, accidents FROM map_results"));
  EXPECT_EQ(std::multiset<std::string>(results.begin(), results.end()), page_lines);

  // frag_pairs against both head-to-head tables of every player page.
  std::multiset<std::string> from_kills;
  std::multiset<std::string> from_deaths;
  static const std::regex PLAYER_PAGE("[0-9]{8}\\.htm");
  for (const auto& entry : fs::directory_iterator(dir / "html")) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, PLAYER_PAGE)) continue;
    player_page_pairs(name, read_file(entry.path()), from_kills, from_deaths);
  }
  const std::vector<std::string> pairs = lines_of(db("SELECT * FROM frag_pairs"));
  const std::multiset<std::string> recorded(pairs.begin(), pairs.end());
  EXPECT_GT(recorded.size(), 100u);
  EXPECT_EQ(from_kills, recorded);
  EXPECT_EQ(from_deaths, recorded);

  // Every run: its log as seen from the database's folder, when it ran, its first and last page.
  const std::vector<std::string> runs =
      lines_of(db("SELECT log, first_page, last_page, ran_at FROM run ORDER BY id"));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].starts_with("first.log|map_0000.htm|map_0004.htm|")) << runs[0];
  EXPECT_TRUE(runs[1].starts_with("second.log|map_0005.htm|map_0008.htm|")) << runs[1];
  static const std::regex WHEN(".*\\|[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
  for (const std::string& run : runs) EXPECT_TRUE(std::regex_match(run, WHEN)) << run;
}

TEST_F(GeneratedSeason, TheStandingsAndTheirPictureShowTheFiguresOfTheRecordedMaps) {
  // Per person (the exact names that print alike) from the recorded lines: his maps in page
  // order with kills, deaths, accidents and team kills, two of his names on one map one line.
  struct Season {
    std::string name;  // the printable text, which two players can share
    std::string raw;
    std::vector<std::string> pages;
    std::vector<int> frags;
    int kills = 0, deaths = 0, accidents = 0, team_kills = 0;
    bool shown = false;
  };
  std::map<std::string, Season> seasons;
  for (const std::string& line :
       lines_of(db("SELECT hex(p.name_raw), p.name, m.page, r.kills, r.deaths, r.accidents, "
                   "r.team_kills FROM result r JOIN map m ON m.id = r.map JOIN player p ON "
                   "p.id = r.player ORDER BY p.id"))) {
    const std::vector<std::string> f = split(line, "|");
    ASSERT_EQ(f.size(), 7u) << line;
    Season& s = seasons[f[1]];
    if (s.raw.empty()) s.raw = text_of_hex(f[0]);  // drawn from his first name
    s.name = f[1];
    // His maps in page order (the page names sort so).
    const auto at = std::lower_bound(s.pages.begin(), s.pages.end(), f[2]);
    const auto place = static_cast<std::size_t>(at - s.pages.begin());
    if (at == s.pages.end() || *at != f[2]) {
      s.pages.insert(at, f[2]);
      s.frags.insert(s.frags.begin() + static_cast<std::ptrdiff_t>(place), 0);
    }
    s.frags[place] += std::stoi(f[3]) - std::stoi(f[5]);
    s.kills += std::stoi(f[3]);
    s.deaths += std::stoi(f[4]);
    s.accidents += std::stoi(f[5]);
    s.team_kills += std::stoi(f[6]);
  }

  static const std::regex ROW(
      "<TR><TH><A HREF=\"person_[0-9]{4,}\\.htm\">([^<]*)</A><TH>([0-9]+)<TH>(-?[0-9]+)<TH>([0-9]+)"
      "<TH>([0-9]+)<TH>([0-9]+)<TH>([0-9]+)<TH>([0-9.]+)<TH>[^<]+<TH><A "
      "HREF=\"(map_[0-9]{4}\\.htm)\">[^<]*</A>([^<]*)<TH><A "
      "HREF=\"(map_[0-9]{4}\\.htm)\">[^<]*</A>([^<]*)</TR>");
  // Each map's name on the standings is followed by its date.
  std::map<std::string, std::string> dates;
  for (const std::string& line : lines_of(db("SELECT page, played FROM map"))) {
    const std::size_t bar = line.find('|');
    dates[line.substr(0, bar)] = " " + line.substr(bar + 1);
  }
  std::vector<const Season*> rows;  // in the page's order
  for (const std::string& line : lines_of(dir.read("html/standings.htm"))) {
    std::smatch m;
    if (!std::regex_match(line, m, ROW)) continue;
    const std::string name = as_database_text(m[1], false);
    SCOPED_TRACE(name);
    // The row of a player not shown yet whose text and figures these are.
    Season* row = nullptr;
    for (auto& [text, s] : seasons) {
      if (s.shown || s.name != name) continue;
      const int events = s.kills + s.deaths + s.accidents;
      // The map page's efficiency: kills in kills, deaths and accidents, truncated to whole
      // percent.
      const std::string efficiency =
          s.deaths + s.accidents == 0 ? (s.kills > 0 ? "100.00" : "0.00")
                                      : std::to_string(static_cast<int>(
                                            static_cast<long double>(s.kills) / events * 100.0L));
      // His best map is the first of those with his most frags; his last, his latest.
      const auto best = std::max_element(s.frags.begin(), s.frags.end());
      const std::vector<std::string> figures = {
          std::to_string(s.pages.size()),
          std::to_string(s.kills - s.accidents),
          std::to_string(s.kills),
          std::to_string(s.deaths),
          std::to_string(s.accidents),
          std::to_string(s.team_kills),
          efficiency,
          s.pages[static_cast<std::size_t>(best - s.frags.begin())],
          s.pages.back()};
      bool same = true;
      for (std::size_t i = 0; i + 1 < figures.size(); ++i)
        same = same && m[i + 2].str() == figures[i];
      same = same && m[11].str() == figures.back();
      if (same) {
        row = &s;
        break;
      }
    }
    ASSERT_NE(row, nullptr) << "no player with these figures: " << line;
    row->shown = true;
    EXPECT_EQ(m[10].str(), dates[m[9].str()]) << line;
    EXPECT_EQ(m[12].str(), dates[m[11].str()]) << line;
    // By frags, largest first; in a tie, who came first comes first.
    if (!rows.empty()) {
      const Season& before = *rows.back();
      EXPECT_GE(before.kills - before.accidents, row->kills - row->accidents);
      if (before.kills - before.accidents == row->kills - row->accidents) {
        EXPECT_LE(before.pages.front(), row->pages.front());
      }
    }
    rows.push_back(row);
  }
  EXPECT_EQ(rows.size(), seasons.size()) << "no minimum: every player";

  // The legend: the ten leaders, each in his line's colour, with his frags; nobody else.
  const Image picture = read_gif(dir / "html/images/standings.gif");
  const Image font = read_gif(dir / "conchars.gif");
  ASSERT_TRUE(picture && font);
  std::set<std::pair<int, int>> places;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string entry =
        rows[i]->raw + " " + std::to_string(rows[i]->kills - rows[i]->accidents);
    const auto place =
        find_text(picture.get(), font.get(), entry, chart_colour(i), CHART_TEXT_SCALE);
    EXPECT_EQ(place.has_value(), i < CHART_PLAYERS) << rows[i]->name;
    if (place) places.insert(*place);
  }
  EXPECT_EQ(places.size(), CHART_PLAYERS) << "each in a place of its own";
}

TEST_F(GeneratedSeason, EveryLinkAndImageResolvesStandingsIncluded) {
  const SiteWalk walk = walk_site(dir / "html", {"index.htm", "standings.htm"});
  EXPECT_EQ(walk.broken_links, std::vector<std::string>{});
  EXPECT_EQ(walk.broken_images, std::vector<std::string>{});
  EXPECT_EQ(walk.unreached_pages, std::vector<std::string>{});
  EXPECT_EQ(missing_images(dir / "html/images"), std::vector<std::string>{});
  const std::string standings = dir.read("html/standings.htm");
  EXPECT_NE(standings.find("<A HREF=\"index.htm\">"), std::string::npos);
  EXPECT_NE(standings.find("<IMG SRC=\"images/standings.gif\""), std::string::npos);
}

}  // namespace
