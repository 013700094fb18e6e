// The standings page: the table of the season's players and the picture of its leaders.
#include "season/Standings.h"

#include <array>
#include <utility>

#include "report/Gif.h"
#include "report/MapPage.h"
#include "run/Globals.h"
#include "season/Chart.h"
#include "season/Database.h"

namespace {

// The text-mode headings, and the texts of their images.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> COLUMNS = {{
    {"Player", "PLAYER"},
    {"Maps", "MAPS"},
    {"Frags", "FRAGS"},
    {"Kills", "KILLS"},
    {"Deaths", "DEATHS"},
    {"Accidents", "ACCIDENTS"},
    {"Team kills", "TEAM KILLS"},
    {"Efficiency", "EFFICIENCY"},
    {"Best map", "BEST MAP"},
    {"Last map", "LAST MAP"},
}};

// A map's name as its page shows it: an empty one has no image of its own.
std::string_view shown_map(const std::string& name) {
  // Both branches are views, so the result refers either to the literal or to the caller's string
  // and stays valid as long as name does. A bare literal here would make the conditional build a
  // temporary std::string and leave the view dangling.
  return name.empty() ? std::string_view("UNKNOWN") : std::string_view(name);
}

// A Quake name, in text or as its name image.
void name_cell(HtmlFile& page, const std::string& rel, std::string_view raw, bool text_mode) {
  // Escaping comes after textname, so markup characters in the converted name are escaped too.
  if (text_mode) {
    page.print(html_escape(textname(raw)));
  } else {
    page.image(rel, name_to_gif(raw), -1);
  }
}

void map_link(HtmlFile& page, const std::string& rel, const std::string& file,
              const std::string& name, bool text_mode) {
  page.href(file);
  name_cell(page, rel, shown_map(name), text_mode);
  page.print("</A>");
}

// Draws one line for each of the first CHART_PLAYERS rows, in the order given, or fewer when there
// are fewer rows. All lines are accumulated over the same list of maps.
void draw_leaders(Database& db, const std::vector<StandingsRow>& rows,
                  const std::string& chart_file) {
  const std::vector<long long> maps = db.map_numbers();
  std::vector<ChartLine> lines;
  for (std::size_t i = 0; i < rows.size() && i < CHART_PLAYERS; ++i) {
    lines.push_back({rows[i].name, cumulative(maps, db.frags_by_map(rows[i].player))});
  }
  // front() and back() are undefined on an empty vector, so a season without maps gets empty
  // labels.
  const std::string first = maps.empty() ? "" : "map_" + pad4(static_cast<int>(maps.front()));
  const std::string last = maps.empty() ? "" : "map_" + pad4(static_cast<int>(maps.back()));
  std::string error;
  // A failed drawing is only reported on the console; the page is still written.
  if (!draw_chart(chart_file, lines, first, last, error)) {
    console("Couldn't write " + chart_file + ": " + error + "\n");
  }
}

}  // namespace

void standings_page(Database& db, const std::string& page_file, const std::string& chart_file) {
  const bool text_mode = flags & ALLTEXT;
  const std::string rel = dir_path.get_gif_path("rel");
  const std::vector<StandingsRow> rows = db.standings(NOSTATS);
  draw_leaders(db, rows, chart_file);

  HtmlFile page(dir_path.get_html_path(), page_file);
  page.print_title("Quake Season Standings");
  page.set_background(rel + "back.gif");
  page.print_body();
  page.center(1);
  page.image(rel, name_to_gif("QUAKE DEATHMATCH STATS"), 20);
  page.br(2);
  page.image(rel, name_to_gif("SEASON STANDINGS"), 15);
  page.br(2);
  // The picture was written to chart_file but is shown as STANDINGS_CHART under rel, so both must
  // lead to the same file.
  page.image(rel, STANDINGS_CHART, -1);
  page.br(1);

  page.print("<BR><TABLE ALIGN=CENTER BORDER=1><TR>\n");
  // The cells below follow the order of COLUMNS: the name, six numbers, the efficiency and two map
  // links make its ten headings.
  for (const auto& [text, image] : COLUMNS) {
    page.print("<TH>");
    if (text_mode) {
      page.print(text);
    } else {
      page.image(rel, name_to_gif(image), -1);
    }
  }
  page.print("</TR>\n");
  for (const StandingsRow& row : rows) {
    page.print("<TR><TH>");
    name_cell(page, rel, row.name, text_mode);
    // Frags are kills less accidents, so 30 kills and 4 accidents show 26, and 2 kills with 5
    // accidents show -3. Team kills are not subtracted.
    for (const int value : {row.maps, row.kills - row.accidents, row.kills, row.deaths,
                            row.accidents, row.team_kills}) {
      page.print("<TH>");
      page.print(value);
    }
    page.print("<TH>");
    page.print(efficiency(row.kills, row.deaths, row.accidents));
    page.print("<TH>");
    map_link(page, rel, row.best_page, row.best_map, text_mode);
    page.print("<TH>");
    map_link(page, rel, row.last_page, row.last_map, text_mode);
    page.print("</TR>\n");
  }
  page.print("</TABLE><BR><BR>\n");

  page.br(3);
  // This link spans the three images and ends at the closing tag printed after them.
  page.href("index.htm");
  page.image(rel, name_to_gif(leftbar), 15);
  page.image(rel, name_to_gif("MAIN"), 15);
  page.image(rel, name_to_gif(rightbar), 15);
  page.print("</A></CENTER></BODY></HTML>\n");
  page.close();
}
