// The map statistics page: the players' table, the tables of teams and weapons, the player pages,
// and the map's line on the index page.
#include "report/MapPage.h"

#include <initializer_list>
#include <limits>
#include <optional>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "model/TeamList.h"
#include "model/WeapStat.h"
#include "recognition/LineFilter.h"
#include "report/Gif.h"
#include "report/HtmlFile.h"
#include "report/MapTables.h"
#include "report/PlayerPage.h"

// Writes a map's page in one pass from top to bottom, so the order of calls in write_map_page is
// the order of sections on the page. Shared state steers it: flags chooses text or images, team
// columns and player links, while map, num_stats, teamlist and weaponstats are read as they stand
// at that moment. players_heading also sorts the list, so it has to run before player_row prints
// the rows. Each table is opened by its heading function and closed elsewhere: by write_map_page
// for the players, by team_table for the teams.
const std::string leftbar = "\x80\x81\x81\x81";
const std::string rightbar = "\x81\x81\x81\x82";

std::string efficiency(int frags, int deaths, int accidents) {
  // Widened before the addition, since two large ints could overflow their sum.
  const long long lost = static_cast<long long>(deaths) + accidents;
  if (lost == 0) return frags > 0 ? "100.00" : "0.00";
  const long double total = static_cast<long double>(frags) + static_cast<long double>(lost);
  // The counts a log gives are never negative; a damaged season database's may be: a share of
  // nothing, or one beyond what an int holds, is shown as none.
  if (total <= 0) return "0";
  // 10 frags, 5 deaths and 1 accident give 10 / 16 * 100 = 62.5, which the cast below cuts to 62.
  const long double percent = static_cast<long double>(frags) / total * 100.0L;
  // Tested before the cast, because converting a floating value that int cannot hold is undefined
  // behaviour.
  if (!(percent > std::numeric_limits<int>::min() && percent < std::numeric_limits<int>::max()))
    return "0";
  return itos(static_cast<int>(percent));
}

namespace {

// The name image of text T at height h.
void image_of(HtmlFile& page, const std::string& rel, std::string_view text, int height) {
  page.image(rel, name_to_gif(text), height);
}

// Heading images at their natural height, with the separator between each two.
void image_row(HtmlFile& page, const std::string& rel,
               std::initializer_list<std::string_view> texts, std::string_view separator) {
  bool first = true;
  for (std::string_view text : texts) {
    if (!first) page.print(separator);
    first = false;
    image_of(page, rel, text, -1);
  }
}

// The players' table's heading row; sorts the players into the table's order.
void players_heading(HtmlFile& page, const std::string& rel, PlayerList& players, bool by_rank) {
  const bool text_mode = flags & ALLTEXT;
  const bool teams = flags & TEAMPLAY;
  page.print("<BR><TABLE ALIGN=CENTER BORDER=1><TR>\n");
  page.print("<TH COLSPAN=1 ROWSPAN=1>");
  page.print("<TH>");
  if (text_mode) {
    if (teams) page.print("Team<TH>");
    // Sort key 2 goes with rank as the first number column, key 1 with frags, so the rows descend
    // from the same choice of by_rank as the headings and the cells of player_row.
    players.sort(by_rank ? 2 : 1, 0);
    if (by_rank) {
      page.print("   Rank   <TH>\n");
      page.print("   Frags  <TH>\n");
    } else {
      page.print("   Frags   <TH>\n");
      page.print("   Rank   <TH>\n");
    }
    page.print("  Deaths <TH>\n");
    page.print("  Kills  <TH>\n");
    page.print("Accidents<TH>\n");
    page.print("Efficiency</TR>\n");
  } else {
    if (teams) {
      image_of(page, rel, "   TEAM   ", -1);
      page.print("<TH>");
    }
    players.sort(by_rank ? 2 : 1, 0);
    image_row(page, rel,
              {by_rank ? "   RANK   " : "  FRAGS   ", by_rank ? "  FRAGS   " : "   RANK   ",
               "  DEATHS  ", "   KILLS   ", "ACCIDENTS ", "EFFICIENCY"},
              "<TH>");
  }
}

// The players' table's row of a listed player.
void player_row(HtmlFile& page, const std::string& rel, const pllist& p, bool by_rank) {
  const bool text_mode = flags & ALLTEXT;
  const bool teams = flags & TEAMPLAY;
  const bool links = flags & PLAYERSTATS;
  page.print("<TR><TH>");
  // The map number and the player's id, four digits each: map 7 and player 12 link to
  // "00070012.htm". weapon_table builds the same name for its leaders.
  if (links) page.href(pad4(num_stats) + pad4(p.id) + ".htm");
  if (text_mode) {
    page.print(html_escape(p.text_name));
  } else {
    page.image(rel, p.gif_name, -1);
  }
  if (links) page.print("</A>");
  if (teams) {
    page.print("<TH>");
    // A team without a name leaves its cell empty but still present, so the numbers after it stay
    // under their headings.
    if (std::optional<std::string> team = teamlist.get_name(p.team)) {
      if (text_mode) {
        page.print(html_escape(*team));  // the operator's own word, as typed
      } else {
        image_of(page, rel, *team, -1);
      }
    }
  }
  // p.frags counts kills before accidents are taken off. With 20 kills, 8 deaths and 3 accidents,
  // the rank is 9, the Frags column shows 17, the Kills column 20, and the efficiency is 20 of 31,
  // or 64.
  const int rank = p.frags - p.deaths - p.accidents;
  const int frags = p.frags - p.accidents;
  page.print("<TH>");
  page.print(by_rank ? rank : frags);
  page.print("<TH>");
  page.print(by_rank ? frags : rank);
  page.print("<TH>");
  page.print(p.deaths);
  page.print("<TH>");
  page.print(p.frags);
  page.print("<TH>");
  page.print(p.accidents);
  page.print("<TH>");
  page.print(efficiency(p.frags, p.deaths, p.accidents));
  page.print("</TR>\n");
}

// The team table's heading, above its rows (team_table).
void teams_heading(HtmlFile& page, const std::string& rel) {
  if (flags & ALLTEXT) {
    page.print("Team Stats<BR>\n");
    page.print("<BR><TABLE ALIGN=CENTER BORDER=1><TR>\n");
    page.print("<TH COLSPAN=1 ROWSPAN=1>");
    page.print("<TH>Won By\n");
    page.print("<TH>Frags");
    page.print("<TH>Deaths");
    page.print("<TH>Accidents</TR>\n");
  } else {
    image_of(page, rel, "TEAM STATS", 15);
    page.print("<BR><BR><TABLE ALIGN=CENTER BORDER=1><TR>\n");
    page.print("<TH COLSPAN=1 ROWSPAN=1><TH>");
    image_row(page, rel, {"WON BY", " FRAGS ", " DEATHS ", "ACCIDENTS "}, "<TH>\n");
  }
}

}  // namespace

std::string write_map_page(PlayerList& players, bool index_line,
                           const std::function<void()>& settle_teams) {
  const bool teams = flags & TEAMPLAY;
  const bool links = flags & PLAYERSTATS;
  const std::string rel = dir_path.get_gif_path("rel");
  const std::string page_name = "map_" + pad4(num_stats) + ".htm";
  // An empty name has no image of its own.
  const std::string_view shown_map = map.empty() ? std::string_view("UNKNOWN") : map;
  HtmlFile page(dir_path.get_html_path(), page_name);

  // mainhtml must be an open index page when index_line is set; without it the pointer is not
  // touched. The map's name is an image here in text mode too.
  if (index_line) {
    mainhtml->href(page_name);
    mainhtml->image(rel, name_to_gif(shown_map), 15);
    mainhtml->print("</A><BR><BR>\n");
  }

  page.print_title("Quake Match Stats : " + html_escape(map));
  page.set_background(rel + "back.gif");
  page.print_body();
  page.center(1);
  image_of(page, rel, "QUAKE DEATHMATCH STATS", 20);
  page.br(2);
  if (links) {
    image_of(page, rel, "CLICK ON THE PLAYER NAME FOR DETAILED STATS", 10);
    page.br(2);
  }
  image_of(page, rel, shown_map, 15);
  page.br(1);

  // Has to come before the players' table, whose rows read each player's team and look up its name
  // in teamlist.
  if (teams) settle_teams();

  const bool by_rank = ORDER_BY == 1;
  players_heading(page, rel, players, by_rank);
  for (const pllist& p : players.records()) {
    // Players without a page of their own get no row either, so a link in this table is given only
    // to those has_page accepts.
    if (PlayerList::has_page(p)) player_row(page, rel, p, by_rank);
  }
  page.print("</TABLE><BR><BR>\n");

  if (teams) {
    teams_heading(page, rel);
    team_table(teamlist, page);
  }

  // weapon_table takes the list as const and prints it in the order it finds, so the sorting is
  // done here; team_table sorts its own list.
  weaponstats.sort();
  weapon_table(weaponstats, page);

  if (links) do_player_stats(players);

  page.br(3);
  page.href("index.htm");
  image_of(page, rel, leftbar, 15);
  image_of(page, rel, "MAIN", 15);
  image_of(page, rel, rightbar, 15);
  page.print("</A></CENTER></BODY></HTML>\n");
  page.close();
  return page_name;
}
