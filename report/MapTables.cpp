// The tables of the map page that the model's lists give: kills per weapon, and the teams.
#include "report/MapTables.h"

#include <iterator>
#include <optional>
#include <string>

#include "base/Settings.h"
#include "base/Text.h"
#include "model/Player.h"
#include "recognition/QString.h"
#include "report/Gif.h"

// Prints the two tables that follow the players' table, one row per record, reading flags for text
// or images and writing straight to the page it is given. weapon_table expects its list already
// sorted and writes a complete table, from heading to total. team_table sorts the teams itself,
// but writes only rows and the closing tag, so the caller must have opened the table and printed
// its headings.
void weapon_table(const WeapStats& weapons, HtmlFile& page) {
  const bool text_mode = flags & ALLTEXT;
  const bool links = flags & PLAYERSTATS;
  const std::string rel = dir_path.get_gif_path("rel");
  const auto image_of = [&page, &rel](std::string_view text, int height) {
    page.image(rel, name_to_gif(text), height);
  };

  image_of("WEAPON STATS", 15);
  page.print("<BR><BR><TABLE ALIGN=CENTER BORDER=1><TR>\n");
  page.print("<TH COLSPAN=1 ROWSPAN=1>");
  if (text_mode) {
    page.print("<TH>No. of kills");
    page.print("<TH>Most By</TR>");
  } else {
    page.print("<TH>\n");
    image_of("NO OF KILLS", -1);
    page.print("<TH>\n");
    image_of("MOST BY", -1);
  }

  for (const weap_node& w : weapons.records()) {
    page.print("<TR><TH>");
    // A method that stringlist cannot name leaves an empty cell, and its kills are still shown.
    if (const std::optional<std::string> method = stringlist.get_method(w.method)) {
      if (text_mode) {
        page.print(html_escape(*method));
      } else {
        image_of(*method, -1);
      }
    }
    page.print("<TH>");
    page.print(w.kills);
    page.print("<TH>\n");
    // A leader who gets no page of his own (too few events, or an observer) is not linked.
    const bool link = links && playerlist.has_page(w.best_player);
    if (link) page.href(pad4(num_stats) + pad4(w.best_player) + ".htm");
    if (const std::optional<std::string> name = playerlist.get_name(w.best_player)) {
      if (text_mode) {
        page.print(html_escape(textname(*name)));
      } else {
        image_of(*name, -1);
      }
    }
    if (link) page.print("</A>");
    page.print("</TR>");
  }

  if (text_mode) {
    page.print("<TR><TH>Total");
  } else {
    page.print("<TR><TH>");
    image_of("TOTAL", -1);
  }
  page.print("<TH>");
  page.print(weapons.total());
  page.print("</TR>\n");
  page.print("</TABLE>");
}

// The teams' totals must be settled before this call, since the sort and the cells read them.
void team_table(TeamList& teams, HtmlFile& page) {
  teams.sort();
  const bool text_mode = flags & ALLTEXT;
  const std::string rel = dir_path.get_gif_path("rel");
  for (auto it = teams.records().begin(); it != teams.records().end(); ++it) {
    const team_node& t = *it;
    page.print("<TR><TH>");
    if (text_mode) {
      // The operator's own word, as typed.
      page.print(html_escape(t.name));
    } else {
      page.image(rel, t.gif_name, -1);
    }
    // The lead over the team in the next row, which is why the sort comes first; the last team has
    // none below it. Scores of 30, 22 and 5 in that order show 8, 17 and "--".
    if (const auto next = std::next(it); next == teams.records().end()) {
      page.print("<TH>--\n");
    } else {
      page.print("<TH>");
      page.print(t.score() - next->score());
    }
    page.print("<TH>");
    page.print(t.score());
    page.print("<TH>");
    page.print(t.deaths);
    page.print("<TH>");
    page.print(t.accidents);
  }
  page.print("</TABLE><BR><BR>");
}
