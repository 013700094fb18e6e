// Six real QuakeWorld matches as the judge: each log is run as one merged map with the shipped
// "death.dat", and its pages are held against another parser's reading of the same log (its JSON
// beside the log) and against the server's own statistics block at the end of the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Json.h"
#include "support/Run.h"
#include "support/Scratch.h"

namespace {

// Our kill sections and the reading's weapon classes. Each section belongs to one class; the
// class Q_ROCKET_LAUNCHER takes in two sections, the quad rocket and the killer-first "rips NAME
// a new one". No other section occurs in these logs: a page that shows one fails the test.
const std::map<std::string, std::string> KILL_CLASS = {
    {"SG", "SHOTGUN"},
    {"QUAD SG", "Q_SHOTGUN"},
    {"SSG", "SUPER_SHOTGUN"},
    {"QUAD SSG", "Q_SUPER_SHOTGUN"},
    {"NG", "NAILGUN"},
    {"SNG", "SUPER_NAILGUN"},
    {"QUAD SNG", "Q_SUPER_NAILGUN"},
    {"GL", "GRENADE_LAUNCHER"},
    {"RL", "ROCKET_LAUNCHER"},
    {"QUAD RL", "Q_ROCKET_LAUNCHER"},
    {"QUAD RIP", "Q_ROCKET_LAUNCHER"},
    {"LG", "LIGHTNING_GUN"},
    {"TELEFRAG", "TELEFRAG"},
};

// Our accident sections and the classes of the reading's suicides, which take in lava, squishes
// and traps too. "X was telefragged by his teammate" names no killer: "death.dat" makes it X's
// accident TEAM TELE, and the reading lists it as a team kill with a victim only (class TELEFRAG)
// and counts it for nobody. Its key here is that section's name.
const std::string TEAM_TELE = "TEAM TELE";
const std::map<std::string, std::string> ACCIDENT_CLASS = {
    {"OWN RL", "ROCKET_LAUNCHER"},
    {"OWN GL", "GRENADE_LAUNCHER"},
    {"LAVA", "LAVA"},
    {"SQUISHED", "SQUISH"},
    {"TRAP", "TRAP"},
    {TEAM_TELE, TEAM_TELE},
};

// The fixed texts of the match timer lines that these servers print ("[5] minutes remaining",
// "[1] second", "[2] minutes overtime follows" after a number in brackets).
const char* const TIMER_LINES[] = {"The match has begun!", "The match is over"};
const char* const TIMER_AFTER_NUMBER[] = {" minute", " second"};

struct RealLog {
  const char* name;
  // Which deaths the server's rank takes off (its deaths are frags - rank, as the block's
  // "Deaths" top score confirms). The newer servers of the 4on4 games count every death, those at
  // a team mate's hands too; a team-kill line names only the killer, so the relation holds per
  // team: the team's deaths + accidents + team kills (each of which kills one of the team). The
  // older server of the 2on2 game (figures like "23 (0) 2 . 54.0%") counts deaths and suicides
  // only, per player. In the duels both come to the same.
  bool rank_counts_team_kills;
  // The map's name, where the log has a level banner (a readable client's 37 underscores).
  const char* banner_title = nullptr;
};

void PrintTo(const RealLog& log, std::ostream* out) { *out << log.name; }

const RealLog REAL_LOGS[] = {
    {"ktlogparser_a", true},
    {"ktlogparser_b", true},
    {"ktlogparser_ojoj", true, "Castle of the Damned"},
    {"ktlogparser_johnny_cz_2on2_dm2_000", false},
    {"ktlogparser_darkstorm_vs_Dar_dmm3_dm6_000", true},
    {"ktlogparser_pleuraxeraphim_vs_n_x_povdmm4_000", true},
};

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (std::size_t at; (at = text.find(separator, begin)) != std::string::npos;) {
    parts.push_back(text.substr(begin, at - begin));
    begin = at + separator.size();
  }
  parts.push_back(text.substr(begin));
  return parts;
}

// The lines of a text, each cut at its first carriage return as the program cuts them.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines = split(text, "\n");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (std::string& line : lines) line = line.substr(0, line.find('\r'));
  return lines;
}

// The text between the first begin after from and the end after it; empty when either is missing.
std::string between(const std::string& text, const std::string& begin, const std::string& end,
                    std::size_t from = 0) {
  const std::size_t b = text.find(begin, from);
  if (b == std::string::npos) return "";
  const std::size_t e = text.find(end, b + begin.size());
  if (e == std::string::npos) return "";
  return text.substr(b + begin.size(), e - b - begin.size());
}

bool is_chat(const std::string& line) { return line.find(": ") != std::string::npos; }

bool is_timer_line(const std::string& line) {
  for (const char* text : TIMER_LINES) {
    if (line.starts_with(text)) return true;
  }
  const std::size_t close = line.find(']');
  if (!line.starts_with('[') || close == std::string::npos || close == 1) return false;
  if (line.find_first_not_of("0123456789", 1) != close) return false;
  for (const char* text : TIMER_AFTER_NUMBER) {
    if (line.compare(close + 1, std::string(text).size(), text) == 0) return true;
  }
  return false;
}

// ---- The reading: every obituary, and the totals per player counted from them.

struct Obituary {
  std::string type;    // "frag", "suicide", "teamkill"
  std::string weapon;  // the weapon class
  std::string killer;  // empty for a suicide and for a team kill that names only its victim
  std::string victim;  // the suicider for a suicide; empty for a team kill that names its killer
};

struct Totals {
  int kills = 0, deaths = 0, suicides = 0, teamkills = 0;
  std::string frags, rank, friendkills, team;  // the server's figures, as the reading copied them
};

struct Reading {
  std::vector<Obituary> obituaries;
  std::map<std::string, Totals> players;
};

std::string member_or_empty(const Json& object, const char* key) {
  const Json* value = object.find(key);
  return value == nullptr ? "" : value->text();
}

Reading read_reading(const std::string& json) {
  const Json document = Json::parse(json);
  Reading reading;
  for (const Json& frag : document["frags"].items()) {
    Obituary obituary{frag["type"].text(), frag["weaponclass"].text(),
                      member_or_empty(frag, "killer"), member_or_empty(frag, "victim")};
    if (obituary.type == "suicide") obituary.victim = frag["suicider"].text();
    reading.obituaries.push_back(obituary);
  }
  const Json& players = document["players"];
  for (std::size_t i = 0; i < players.keys().size(); ++i) {
    const Json& p = players.items()[i];
    reading.players[players.keys()[i]] = {
        p["kills"].integer(),
        p["deaths"].integer(),
        p["suicides"].integer(),
        p["teamkills"].integer(),
        p["frags"].text(),
        p["rank"].text(),
        member_or_empty(p, "friendkills"),
        p["team"].text(),
    };
  }
  return reading;
}

// ---- The server's statistics block ("Player statistics:" to the top scores).

struct ServerFigures {
  std::string team;  // empty in a duel
  int frags = 0;
  int rank = 0;
  int friendkills = 0;  // 0 where the block has no such column
  double efficiency = 0;
};

std::map<std::string, ServerFigures> server_statistics(const std::string& log) {
  std::map<std::string, ServerFigures> players;
  const std::vector<std::string> lines = lines_of(log);
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != "Player statistics:") ++at;
  if (at + 1 >= lines.size()) return players;
  const bool has_friendkills = lines[at + 1].find("friendkills") != std::string::npos;
  std::string team;
  for (at += 2; at + 1 < lines.size() && lines[at].find("top score") == std::string::npos; ++at) {
    const std::string& line = lines[at];
    if (line.starts_with("Team [") && line.ends_with("]:")) {
      team = line.substr(6, line.size() - 8);
    } else if (line.starts_with("_ ") && line.ends_with(":")) {
      // "  45 (-11) 2 44.6%", "  23 (0) 2 . 54.0%", "  18 (15) 85.7%"
      std::vector<std::string> words;
      for (const std::string& word : split(lines[at + 1], " ")) {
        if (!word.empty() && word != ".") words.push_back(word);
      }
      const std::size_t expected = has_friendkills ? 4 : 3;
      if (words.size() != expected) throw std::runtime_error("figures line: " + lines[at + 1]);
      ServerFigures figures;
      figures.team = team;
      figures.frags = std::stoi(words[0]);
      figures.rank = std::stoi(words[1].substr(1));
      if (has_friendkills) figures.friendkills = std::stoi(words[2]);
      figures.efficiency = std::stod(words.back());
      players[line.substr(2, line.size() - 3)] = figures;
    }
  }
  return players;
}

// ---- Our pages, written in text mode (-x) with the rank order.

struct Row {
  std::string page;  // the player page's file name
  int rank = 0, frags = 0, deaths = 0, kills = 0, accidents = 0;
  double efficiency = 0;
};

// The rows of the map page's table of players.
std::map<std::string, Row> player_rows(const std::string& map_page) {
  std::map<std::string, Row> rows;
  const std::string table = map_page.substr(0, map_page.find("</TABLE>"));
  for (const std::string& part : split(table, "<TR><TH><A HREF=\"")) {
    const std::size_t quote = part.find("\">");
    const std::size_t end = part.find("</A>");
    if (quote == std::string::npos || end == std::string::npos) continue;
    const std::vector<std::string> cells = split(between(part + "\n", "</A>", "</TR>"), "<TH>");
    if (cells.size() != 7) throw std::runtime_error("map page row: " + part);
    rows[part.substr(quote + 2, end - quote - 2)] = {
        part.substr(0, quote), std::stoi(cells[1]), std::stoi(cells[2]), std::stoi(cells[3]),
        std::stoi(cells[4]),   std::stoi(cells[5]), std::stod(cells[6])};
  }
  return rows;
}

// A table of a player page: the players he killed, or those who killed him, by section.
struct KillTable {
  std::map<std::string, std::map<std::string, int>> cells;  // other player -> section -> kills
  std::map<std::string, int> row_totals;                    // other player -> kills
  std::map<std::string, int> column_totals;                 // section -> kills (the total row)
  int total = 0;
};

KillTable read_kill_table(const std::string& section) {
  KillTable table;
  const std::string body = between(section, "<TABLE BORDER=1 ALIGN=CENTER>", "</TABLE>");
  if (body.empty()) return table;
  std::vector<std::string> columns = split(between(body, "ROWSPAN=1>\n", "</TR>"), "<TH>");
  // The first piece is empty and the last the image of "TOTAL".
  columns = std::vector<std::string>(columns.begin() + 1, columns.end() - 1);
  for (const std::string& part : split(body, "<TR><TH>")) {
    const std::string row = part.substr(0, part.find("</TR>"));
    const bool totals = row.starts_with("<IMG");
    if (!totals && !row.starts_with("<A HREF=")) continue;
    const std::string name = totals ? "" : between(row, "\">", "</A>");
    const std::vector<std::string> cells = split(row.substr(row.find('>') + 1), "<TH>");
    if (cells.size() != columns.size() + 2) throw std::runtime_error("kill table row: " + row);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const int n = std::stoi(cells[i + 1]);
      (totals ? table.column_totals[columns[i]] : table.cells[name][columns[i]]) = n;
    }
    (totals ? table.total : table.row_totals[name]) = std::stoi(cells.back());
  }
  return table;
}

struct PlayerPage {
  KillTable killed, killed_by;
  std::map<std::string, int> accidents;  // section -> count
  int teamkills = -1;                    // -1 when the page says nothing readable
};

PlayerPage read_player_page(const std::string& page, const std::string& name) {
  // Cut at the section headings, the only images drawn 15 high before the foot: the players he
  // killed, those who killed him, his accidents, his team kills.
  const std::vector<std::string> sections = split(page, "HEIGHT=15 BORDER=0>");
  if (sections.size() < 5) throw std::runtime_error("player page of " + name);
  PlayerPage result;
  result.killed = read_kill_table(sections[1]);
  result.killed_by = read_kill_table(sections[2]);
  const std::string accidents = sections[3].substr(0, sections[3].rfind("<IMG"));
  for (const std::string& line : lines_of(accidents)) {
    std::string text = line.substr(0, line.find("<BR>"));
    if (text.empty() || text == name + " didn't have any accidents") continue;
    if (!text.starts_with(name + "  ")) throw std::runtime_error("accident line: " + line);
    text = text.substr(name.size() + 2);
    if (text.ends_with(" once")) {
      result.accidents[text.substr(0, text.size() - 5)] = 1;
    } else {
      const std::size_t gap = text.rfind("  ");
      result.accidents[text.substr(0, gap)] = std::stoi(text.substr(gap + 2));
    }
  }
  const std::string& teamkills = sections[4];
  if (teamkills.find(name + " didn't kill any team mates") != std::string::npos) {
    result.teamkills = 0;
  } else if (teamkills.find(name + " killed team members\n once\n") != std::string::npos) {
    result.teamkills = 1;
  } else {
    const std::string count = between(teamkills, name + " killed team members\n", " times\n");
    if (!count.empty()) result.teamkills = std::stoi(count);
  }
  return result;
}

// The weapon table: section -> kills and leader ("Most By"), and the total row.
struct WeaponTable {
  std::map<std::string, std::pair<int, std::string>> rows;
  int total = -1;
};

WeaponTable read_weapon_table(const std::string& map_page) {
  WeaponTable table;
  const std::string body = between(map_page, "<TH>No. of kills<TH>Most By</TR>", "</TABLE>");
  for (const std::string& part : split(body, "<TR><TH>")) {
    if (part.starts_with("Total<TH>")) {
      table.total = std::stoi(part.substr(9));
    } else if (const std::size_t cell = part.find("<TH>"); cell != std::string::npos) {
      table.rows[part.substr(0, cell)] = {std::stoi(part.substr(cell + 4)),
                                          between(part, "\">", "</A>")};
    }
  }
  return table;
}

// ---- The tests: one run per log, its pages read back.

class RealLogJudge : public testing::TestWithParam<RealLog> {
 protected:
  Workdir dir;
  std::string log;
  Reading reading;
  std::map<std::string, ServerFigures> server;
  std::map<std::string, Row> rows;
  std::map<std::string, PlayerPage> pages;
  std::string map_page;

  void SetUp() override {
    const std::string name = GetParam().name;
    log = fixture("real-logs/" + name + ".log");
    reading = read_reading(fixture("real-logs/" + name + ".json"));
    server = server_statistics(log);
    dir.write("game.log", log);
    dir.write("death.dat", read_file(std::filesystem::path(EXAMPLES_DIR) / "death.dat"));
    const RunResult r = dir.run({"-m", "-x", "game.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The match ends at its end line; nothing after it is counted, so no second page is made.
    ASSERT_TRUE(dir.exists("html/map_0000.htm"));
    EXPECT_FALSE(dir.exists("html/map_0001.htm"));
    map_page = dir.read("html/map_0000.htm");
    rows = player_rows(map_page);
    for (const auto& [player, row] : rows) {
      pages[player] = read_player_page(dir.read("html/" + row.page), player);
    }
  }

  // How many team telefrags the reading lists with player as their victim.
  int team_telefrags_of(const std::string& player) const {
    int n = 0;
    for (const Obituary& o : reading.obituaries) {
      n += o.type == "teamkill" && o.killer.empty() && o.victim == player;
    }
    return n;
  }
  int accidents_of_page(const std::string& player, const std::string& section) const {
    const auto& accidents = pages.at(player).accidents;
    const auto at = accidents.find(section);
    return at == accidents.end() ? 0 : at->second;
  }
};

TEST_P(RealLogJudge, EveryPlayersFiguresAgreeWithTheReadingAndTheServer) {
  std::set<std::string> ours, read, served;
  for (const auto& [player, row] : rows) ours.insert(player);
  for (const auto& [player, totals] : reading.players) read.insert(player);
  for (const auto& [player, figures] : server) served.insert(player);
  ASSERT_EQ(ours, read);
  ASSERT_EQ(ours, served);

  struct TeamSums {
    int server_deaths = 0, our_deaths = 0, friendkills_beyond_ours = 0, team_telefrags = 0;
  };
  std::map<std::string, TeamSums> teams;
  for (const auto& [player, row] : rows) {
    SCOPED_TRACE(player);
    const Totals& expected = reading.players.at(player);
    const ServerFigures& s = server.at(player);
    const PlayerPage& page = pages.at(player);
    const int telefragged = team_telefrags_of(player);

    EXPECT_EQ(row.kills, expected.kills);
    EXPECT_EQ(row.deaths, expected.deaths);
    EXPECT_EQ(page.teamkills, expected.teamkills);
    // Accidents = the reading's suicides + the team telefrags it counts for nobody.
    EXPECT_EQ(row.accidents, expected.suicides + telefragged);
    EXPECT_EQ(accidents_of_page(player, TEAM_TELE), telefragged);

    // The reading copied the server's figures.
    EXPECT_EQ(expected.frags, std::to_string(s.frags));
    EXPECT_EQ(expected.rank, std::to_string(s.rank));
    EXPECT_EQ(expected.team, s.team);
    if (!expected.friendkills.empty()) {
      EXPECT_EQ(expected.friendkills, std::to_string(s.friendkills));
    }
    // The server's frags = kills - suicides - friendkills, where our suicides are the accidents
    // but the team telefrags, and its friendkills take in our team kills.
    const int suicides = row.accidents - accidents_of_page(player, TEAM_TELE);
    EXPECT_EQ(s.frags, row.kills - suicides - s.friendkills)
        << "server frags = kills - suicides - friendkills";
    EXPECT_GE(s.friendkills, page.teamkills) << "server friendkills >= our team kills";
    if (!GetParam().rank_counts_team_kills) {
      EXPECT_EQ(s.frags - s.rank, row.deaths + row.accidents)
          << "server deaths (frags - rank) = deaths + accidents";
    }

    // A duel has no team kills: the server's frags and rank are our Frags and Rank columns, and
    // its efficiency, kills / (kills + deaths + suicides) to a tenth, is our figure cut to a
    // whole per cent.
    if (s.team.empty()) {
      EXPECT_EQ(row.frags, s.frags) << "duel: our Frags column = server frags";
      EXPECT_EQ(row.rank, s.rank) << "duel: our Rank column = server rank";
      EXPECT_GE(s.efficiency, row.efficiency - 0.05) << "duel: efficiency, cut";
      EXPECT_LT(s.efficiency, row.efficiency + 1.05) << "duel: efficiency, cut";
    }

    TeamSums& team = teams[s.team.empty() ? player : s.team];
    team.server_deaths += s.frags - s.rank;
    team.our_deaths += row.deaths + row.accidents + page.teamkills;
    team.friendkills_beyond_ours += s.friendkills - page.teamkills;
    team.team_telefrags += telefragged;
  }
  for (const auto& [team, sums] : teams) {
    SCOPED_TRACE(team);
    // The server charges a team telefrag to the team mate whom its line does not name.
    EXPECT_EQ(sums.friendkills_beyond_ours, sums.team_telefrags)
        << "per team: server friendkills - our team kills = team telefrags suffered";
    if (GetParam().rank_counts_team_kills) {
      EXPECT_EQ(sums.server_deaths, sums.our_deaths)
          << "per team: server deaths (frags - rank) = deaths + accidents + team kills";
    }
  }
}

TEST_P(RealLogJudge, EveryKillerVictimPairAgreesOnBothPlayerPages) {
  using Pairs = std::map<std::pair<std::string, std::string>, int>;  // (player, class) -> kills
  // A table's cells and column totals, summed by the reading's weapon classes.
  const auto by_class = [](const KillTable& table, Pairs& cells,
                           std::map<std::string, int>& column) {
    for (const auto& [other, sections] : table.cells) {
      for (const auto& [section, n] : sections) {
        ASSERT_TRUE(KILL_CLASS.contains(section)) << section;
        if (n != 0) cells[{other, KILL_CLASS.at(section)}] += n;
      }
    }
    for (const auto& [section, n] : table.column_totals) {
      ASSERT_TRUE(KILL_CLASS.contains(section)) << section;
      column[KILL_CLASS.at(section)] += n;
    }
  };

  for (const auto& [player, row] : rows) {
    SCOPED_TRACE(player);
    const PlayerPage& page = pages.at(player);
    Pairs killed, killed_by;
    std::map<std::string, int> killed_total, killed_by_total, kills_by_class, deaths_by_class;
    std::map<std::string, int> accidents;
    for (const Obituary& o : reading.obituaries) {
      if (o.type == "frag" && o.killer == player) {
        ++killed[{o.victim, o.weapon}];
        ++killed_total[o.victim];
        ++kills_by_class[o.weapon];
      }
      if (o.type == "frag" && o.victim == player) {
        ++killed_by[{o.killer, o.weapon}];
        ++killed_by_total[o.killer];
        ++deaths_by_class[o.weapon];
      }
      if (o.type == "suicide" && o.victim == player) ++accidents[o.weapon];
      if (o.type == "teamkill" && o.killer.empty() && o.victim == player) ++accidents[TEAM_TELE];
    }

    Pairs cells;
    std::map<std::string, int> columns;
    by_class(page.killed, cells, columns);
    EXPECT_EQ(cells, killed) << "whom he killed, with what";
    EXPECT_EQ(page.killed.row_totals, killed_total);
    EXPECT_EQ(columns, kills_by_class);
    EXPECT_EQ(page.killed.total, row.kills);

    cells.clear();
    columns.clear();
    by_class(page.killed_by, cells, columns);
    EXPECT_EQ(cells, killed_by) << "who killed him, with what";
    EXPECT_EQ(page.killed_by.row_totals, killed_by_total);
    EXPECT_EQ(columns, deaths_by_class);
    EXPECT_EQ(page.killed_by.total, row.deaths);

    std::map<std::string, int> accident_lines;
    for (const auto& [section, n] : page.accidents) {
      ASSERT_TRUE(ACCIDENT_CLASS.contains(section)) << section;
      accident_lines[ACCIDENT_CLASS.at(section)] += n;
    }
    EXPECT_EQ(accident_lines, accidents) << "his accidents, by kind";
  }
}

TEST_P(RealLogJudge, WeaponTableCountsEveryFragOfTheReadingByWeapon) {
  const WeaponTable table = read_weapon_table(map_page);
  std::map<std::string, int> ours, read;
  int frags = 0;
  for (const auto& [section, row] : table.rows) {
    ASSERT_TRUE(KILL_CLASS.contains(section)) << section;
    ours[KILL_CLASS.at(section)] += row.first;
  }
  for (const Obituary& o : reading.obituaries) {
    if (o.type != "frag") continue;
    ++read[o.weapon];
    ++frags;
  }
  EXPECT_EQ(ours, read);
  EXPECT_EQ(table.total, frags);

  // "Most By" names a player with the most kills of the section, as his page's total row has it.
  for (const auto& [section, row] : table.rows) {
    SCOPED_TRACE(section);
    int most = 0;
    for (const auto& [player, page] : pages) {
      const auto at = page.killed.column_totals.find(section);
      if (at != page.killed.column_totals.end()) most = std::max(most, at->second);
    }
    ASSERT_TRUE(pages.contains(row.second)) << row.second;
    EXPECT_EQ(pages.at(row.second).killed.column_totals.at(section), most);
  }
}

// The lines of the log that the reading's obituaries stand for, found in log order from the
// match's start line: for each obituary, the next line that is not chat, begins with one of its
// players and a blank, and holds the other one after that (killer-first lines begin with the
// killer). Stops at an obituary it cannot find.
std::vector<std::string> obituary_lines(const std::vector<std::string>& lines,
                                        const Reading& reading) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < lines.size() && !lines[at].starts_with("The match has begun!")) ++at;
  const auto reads_as = [](const std::string& line, const std::string& first,
                           const std::string& other) {
    return !first.empty() && line.starts_with(first + " ") &&
           line.find(other, first.size()) != std::string::npos;
  };
  for (const Obituary& o : reading.obituaries) {
    while (at < lines.size() &&
           (is_chat(lines[at]) || !(reads_as(lines[at], o.victim, o.killer) ||
                                    reads_as(lines[at], o.killer, o.victim)))) {
      ++at;
    }
    if (at == lines.size()) break;
    found.push_back(lines[at++]);
  }
  return found;
}

TEST_P(RealLogJudge, NoObituaryOrTimerLineReachesComm) {
  // The end line closes the map and "comm.txt" starts afresh, so after the run above it holds
  // only what follows the end line. A second run over the log without its end line keeps the
  // whole log in one "comm.txt".
  const std::vector<std::string> lines = lines_of(log);
  std::string without_end;
  std::size_t end_lines = 0;
  for (const std::string& line : split(log, "\n")) {
    if (line.starts_with("The match is over")) {
      ++end_lines;
    } else {
      without_end += line + "\n";
    }
  }
  ASSERT_EQ(end_lines, 1u);
  without_end.pop_back();
  Workdir whole;
  whole.write("game.log", without_end);
  whole.write("death.dat", read_file(std::filesystem::path(EXAMPLES_DIR) / "death.dat"));
  const RunResult r = whole.run({"-m", "-x", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string comm = whole.read("comm.txt");
  const std::string after_end = dir.read("comm.txt");
  EXPECT_TRUE(comm.ends_with(after_end) && comm.size() > after_end.size())
      << "the first run's comm.txt is what matched nothing after the end line";

  const std::vector<std::string> comm_lines = lines_of(comm);
  const std::set<std::string> left(comm_lines.begin(), comm_lines.end());
  const std::vector<std::string> obituaries = obituary_lines(lines, reading);
  ASSERT_EQ(obituaries.size(), reading.obituaries.size()) << "every obituary found in the log";
  for (const std::string& line : obituaries) EXPECT_FALSE(left.contains(line)) << line;

  std::size_t timer_lines = 0;
  for (const std::string& line : lines) timer_lines += is_timer_line(line);
  EXPECT_GE(timer_lines, 3u) << "the log has a start, an end and time lines";
  for (const std::string& line : comm_lines) EXPECT_FALSE(is_timer_line(line)) << line;
}

TEST_P(RealLogJudge, WithoutMergingNoMapStartsAndTheRunSaysSo) {
  // A client's console log holds no level start line of its own: without -m no page is made,
  // and the run ends with the hint.
  if (GetParam().banner_title != nullptr) GTEST_SKIP() << "this log has a level banner";
  Workdir plain;
  plain.write("game.log", log);
  plain.write("death.dat", read_file(std::filesystem::path(EXAMPLES_DIR) / "death.dat"));
  const RunResult r = plain.run({"-x", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(plain.exists("html/map_0000.htm"));
  EXPECT_TRUE(
      r.err.ends_with("No level start was found in the log, so no map page was made; "
                      "with -m the whole log is read as one map.\n"))
      << r.err;
}

TEST_P(RealLogJudge, ALevelBannerNamesThePageWithTheMergedFigures) {
  // A readable log's banner starts the map: without -m, the one page carries the title, and every
  // page is the merged run's but for the name.
  const char* const title = GetParam().banner_title;
  if (title == nullptr) GTEST_SKIP() << "this log has no level banner";
  Workdir plain;
  plain.write("game.log", log);
  plain.write("death.dat", read_file(std::filesystem::path(EXAMPLES_DIR) / "death.dat"));
  const RunResult r = plain.run({"-x", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("No level start")));
  EXPECT_FALSE(plain.exists("html/map_0001.htm"));
  const auto named = [&](std::string page) {
    for (std::size_t at; (at = page.find("All Maps")) != std::string::npos;) {
      page.replace(at, 8, title);
    }
    return page;
  };
  EXPECT_THAT(plain.read("html/map_0000.htm"),
              testing::HasSubstr("<TITLE>Quake Match Stats : " + std::string(title) + "</TITLE>"));
  EXPECT_EQ(plain.read("html/map_0000.htm"), named(map_page));
  for (const auto& [player, row] : rows) {
    EXPECT_EQ(plain.read("html/" + row.page), named(dir.read("html/" + row.page))) << player;
  }
  EXPECT_EQ(plain.read("html/index.htm"), named(dir.read("html/index.htm")));
}

INSTANTIATE_TEST_SUITE_P(RealLogs, RealLogJudge, testing::ValuesIn(REAL_LOGS),
                         [](const testing::TestParamInfo<RealLog>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
