// The league page: the table of the league's persons and the picture of its leaders.
#include "report/LeaguePage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "report/FileList.h"
#include "report/Gif.h"
#include "report/HtmlFile.h"
#include "report/MapPage.h"
#include "report/Standings.h"
#include "season/Database.h"

namespace {

// The text-mode headings, and the texts of their images.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> COLUMNS = {{
    {"Player", "PLAYER"},
    {"Site", "SITE"},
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
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> ALIAS_COLUMNS = {{
    {"Name", "NAME"},
    {"Site", "SITE"},
    {"Person", "PERSON"},
}};

class Writer {
 public:
  Writer(HtmlFile& page, std::string rel, bool text_mode)
      : page_(page), rel_(std::move(rel)), text_mode_(text_mode) {}

  // A name: in text mode its text, escaped; otherwise its image drawn from raw, the text its ALT.
  void name(std::string_view text, std::string_view raw) {
    if (text_mode_) {
      page_.print(html_escape(text));
    } else {
      page_.print("<IMG SRC=\"" + html_url(rel_ + name_to_gif(raw)) + "\" ALT=\"" +
                  html_escape(text) + "\">");
    }
  }
  // A text of the alias file (UTF-8), drawn as far as the console font goes.
  void alias_text(std::string_view text) { name(text, raw_of_utf8(text)); }
  void heading(std::string_view text, std::string_view capitals) {
    page_.print(text_mode_ ? std::string(text) : season_name_image(rel_, capitals));
  }
  // The map's name, linked to its page where it is one of this site's own pages, its date as the
  // database shows it, and its site: another site's maps are named, never linked.
  void map(const LeagueMap& map) {
    const bool link = map.own && own_page_name(map.page);
    if (link) page_.href(map.page);
    const std::string_view shown = map.name.empty() ? std::string_view("UNKNOWN") : map.name;
    name(printable_utf8(shown), shown);
    if (link) page_.print("</A>");
    if (map.played && !map.played->empty())
      page_.print(" " + html_escape(printable_utf8(*map.played)));
    page_.print(" (" + html_escape(map.site) + ")");
  }

 private:
  HtmlFile& page_;
  std::string rel_;
  bool text_mode_;
};

// A running total as the picture takes it: one that no int holds (only a hostile database has
// such) at the nearest end.
int as_int(long long value) {
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// The efficiency of sums, as the standings give it; sums too large for it (only a hostile
// database has such) are scaled down together.
std::string sum_efficiency(long long kills, long long deaths, long long accidents) {
  constexpr long long most = std::numeric_limits<int>::max() / 3;
  if (const long long largest = std::max({kills, deaths, accidents}); largest > most) {
    const long long divisor = largest / most + 1;
    kills /= divisor;
    deaths /= divisor;
    accidents /= divisor;
  }
  return efficiency(static_cast<int>(kills), static_cast<int>(deaths), static_cast<int>(accidents));
}

std::string sites_text(const LeaguePerson& person) {
  std::string text;
  for (const LeagueSiteTotals& site : person.sites) {
    if (!text.empty()) text += ", ";
    text += site.site;
  }
  return text;
}

}  // namespace

std::vector<const LeaguePerson*> league_rows(const League& league, int min_events) {
  std::vector<const LeaguePerson*> rows;
  for (const LeaguePerson& person : league.persons) {
    if (person.kills + person.deaths + person.accidents >= min_events) rows.push_back(&person);
  }
  return rows;
}

std::vector<ChartLine> league_leader_lines(const League& league,
                                           const std::vector<const LeaguePerson*>& rows) {
  std::vector<ChartLine> lines;
  for (std::size_t i = 0; i < rows.size() && i < CHART_PLAYERS; ++i) {
    ChartLine line{rows[i]->raw, std::vector<int>(league.maps.size(), 0)};
    long long total = 0;
    auto frags = rows[i]->frags.begin();
    for (std::size_t place = 0; place < league.maps.size(); ++place) {
      for (; frags != rows[i]->frags.end() && frags->first == place; ++frags)
        total += frags->second;
      line.totals[place] = as_int(total);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string league_chart_alt(const std::vector<const LeaguePerson*>& rows,
                             const std::vector<ChartLine>& lines, std::size_t maps) {
  if (lines.empty() || maps == 0)
    return "Cumulative frags of the league's leading players: none yet";
  std::string alt = "Cumulative frags of the league's ";
  alt += lines.size() == 1 ? std::string("leading player")
                           : itos(static_cast<int>(lines.size())) + " leading players";
  alt += ", map by map over its " + itos(static_cast<int>(maps)) + (maps == 1 ? " map" : " maps") +
         " in the order they were recorded:";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int total = lines[i].totals.empty() ? 0 : lines[i].totals.back();
    alt += (i == 0 ? " " : ", ") + html_escape(rows[i]->text) + " " + itos(total);
  }
  return alt;
}

void league_page(const League& league, const std::string& html_folder, const std::string& page_file,
                 const std::string& chart_file) {
  const bool text_mode = flags & ALLTEXT;
  const std::string rel = dir_path.get_gif_path("rel");
  const std::vector<const LeaguePerson*> rows = league_rows(league, NOSTATS);
  const std::vector<ChartLine> lines = league_leader_lines(league, rows);
  std::vector<ChartMap> axis;
  axis.reserve(league.maps.size());
  for (std::size_t i = 0; i < league.maps.size(); ++i)
    axis.push_back({static_cast<long long>(i + 1), ""});
  if (std::string error; !draw_chart(chart_file, lines, axis, error)) {
    fatal("Couldn't write " + chart_file + ": " + error + "\n");
  }

  HtmlFile page(html_folder, page_file, true);
  Writer out(page, rel, text_mode);
  season_page_top(page, rel, "Quake League Standings", "LEAGUE STANDINGS");
  page.print("<IMG SRC=\"" + html_url(rel + std::string(LEAGUE_CHART)) + "\" ALT=\"" +
             league_chart_alt(rows, lines, league.maps.size()) + "\" WIDTH=" + itos(CHART_WIDTH) +
             " HEIGHT=" + itos(CHART_HEIGHT) + " CLASS=\"chart\">\n");

  page.print("<DIV CLASS=\"table\"><TABLE><TR>\n");
  for (const auto& [text, image] : COLUMNS) {
    page.print("<TH>");
    out.heading(text, image);
  }
  page.print("</TR>\n");
  for (const LeaguePerson* person : rows) {
    page.print("<TR><TH>");
    if (person->career) page.href(person_page_name(*person->career));
    out.name(person->text, person->raw);
    if (person->career) page.print("</A>");
    page.print("<TH>");
    page.print(html_escape(sites_text(*person)));
    for (const long long value :
         {static_cast<long long>(person->maps), person->kills - person->accidents, person->kills,
          person->deaths, person->accidents, person->team_kills}) {
      page.print("<TH>");
      page.print(std::to_string(value));
    }
    page.print("<TH>");
    page.print(sum_efficiency(person->kills, person->deaths, person->accidents));
    page.print("<TH>");
    out.map(league.maps[person->best]);
    page.print("<TH>");
    out.map(league.maps[person->last]);
    page.print("</TR>\n");
  }
  page.print("</TABLE></DIV>\n");

  if (!league.contradicting.empty()) {
    page.print(season_name_image(rel, "ALIASES NOT APPLIED ACROSS SITES", "heading"));
    page.print("\n<DIV CLASS=\"table\"><TABLE><TR>\n");
    for (const auto& [text, image] : ALIAS_COLUMNS) {
      page.print("<TH>");
      out.heading(text, image);
    }
    page.print("</TR>\n");
    for (const LeagueAlias& alias : league.contradicting) {
      page.print("<TR><TH>");
      out.alias_text(alias.name);
      page.print("<TH>");
      page.print(html_escape(alias.site));
      page.print("<TH>");
      out.alias_text(alias.person);
      page.print("</TR>\n");
    }
    page.print("</TABLE></DIV>\n");
  }

  season_page_foot(page, rel);
}

namespace {

// Whether the two files hold the same bytes; false when either cannot be read.
bool same_bytes(const std::string& one, const std::string& other) {
  std::ifstream a(one, std::ios::binary);
  std::ifstream b(other, std::ios::binary);
  if (!a || !b) return false;
  return std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
}

}  // namespace

void write_league_page(PgConnection& connection, std::string_view schema, std::string_view site,
                       const std::string& html_folder, const std::string& image_folder) {
  if (JAVA == 2) return;  // -j only writes no page at all
  const League league = read_league(connection, schema, site);
  // A run with nothing new in its log has no name image registry open: the site's own is opened.
  if (!filelist) filelist = std::make_unique<FileList>(image_folder);
  const int images = filelist->get_num_files();
  const std::string page = std::string(LEAGUE_PAGE) + std::string(TEMP_SUFFIX);
  const std::string chart = image_folder + std::string(LEAGUE_CHART) + std::string(TEMP_SUFFIX);
  league_page(league, html_folder, page, chart);
  // The registry knows every image before a page in place shows it.
  if (filelist->get_num_files() != images) filelist->update();
  // The picture first: the page in place never refers to a picture of an older league.
  for (const auto& [temp, final_name] :
       {std::pair(chart, image_folder + std::string(LEAGUE_CHART)),
        std::pair(html_folder + page, html_folder + std::string(LEAGUE_PAGE))}) {
    // A league that has not changed leaves its files as they were (a run with nothing new in its
    // log changes nothing then).
    if (same_bytes(temp, final_name)) {
      std::remove(temp.c_str());
      continue;
    }
    if (const int cause = put_in_place(temp, final_name); cause != 0) {
      fatal("Couldn't put " + final_name + " in place: " + std::strerror(cause) + "\n");
    }
  }
}
