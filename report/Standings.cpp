// The standings page: the table of the season's players and the picture of its leaders.
#include "report/Standings.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <utility>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "report/Gif.h"
#include "report/HtmlFile.h"
#include "report/MapPage.h"

namespace {

// The text-mode headings, and the texts of their images.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> COLUMNS = {{
    {"Player", "PLAYER"},
    {"Maps", "MAPS"},
    {"Frags", "FRAGS"},
    {"Kills", "KILLS"},
    {"Deaths", "DEATHS"},
    {"Accidents", "ACCIDENTS"},
    {"Team kills", "TEAM KILLS"},
    {"Efficiency", "EFFICIENCY"},
    {"Rating", "RATING"},
    {"Best map", "BEST MAP"},
    {"Last map", "LAST MAP"},
}};

// A map's name as its page shows it: an empty one has no image of its own.
std::string_view shown_map(const std::string& name) {
  // The result views either a constant or name's own characters, so name has to outlive it.
  return name.empty() ? std::string_view("UNKNOWN") : std::string_view(name);
}

// A Quake name, in text or as its name image.
void name_cell(HtmlFile& page, const std::string& rel, std::string_view raw, bool text_mode) {
  // A text is made printable and then escaped, while the image form is a finished IMG tag and has
  // to go out as it is.
  page.print(text_mode ? html_escape(printable_utf8(raw)) : season_name_image(rel, raw));
}

// The map's name, linked to its page when the page's name is one of ours, then its date in the
// text the database shows: one evening's maps of the same name (all of them, with -m) tell apart
// by it.
void map_link(HtmlFile& page, const std::string& rel, const SeasonMap& map, bool text_mode) {
  // Decided once and kept, so that the closing tag is written exactly when the link was opened. A
  // name that fails the check still shows, without a link.
  const bool link = own_page_name(map.page);
  if (link) page.href(map.page);
  name_cell(page, rel, shown_map(map.name), text_mode);
  if (link) page.print("</A>");
  if (map.played && !map.played->empty())
    page.print(" " + html_escape(printable_utf8(*map.played)));
}

// Each map's place in page order, by its id.
std::unordered_map<long long, std::size_t> places_of(const std::vector<SeasonMap>& maps) {
  // A place is an index into maps, and leader_lines uses it for the running totals as well, so it
  // holds only while maps keeps its order. Should a number occur twice, emplace keeps the first
  // place.
  std::unordered_map<long long, std::size_t> places;
  for (std::size_t i = 0; i < maps.size(); ++i) places.emplace(maps[i].number, i);
  return places;
}

// The season pages' style sheet. The body's own attributes (HtmlFile::print_body) give the
// background image and the colours of the site; these rules repeat the colours for the rest.
constexpr std::string_view SEASON_STYLE =
    "body{background-color:#000;color:#df9f8f;margin:8px;text-align:center}\n"
    "a:link,a:active{color:#fff}a:visited{color:#ccc}\n"
    "img{border:0;max-width:100%;vertical-align:middle}\n"
    // A heading keeps its height and its shape: a phone's narrow page shrinks it within its box.
    "img.title{height:20px;object-fit:contain}img.heading{height:15px;object-fit:contain}\n"
    "img.chart{height:auto}\n"
    "div.table{overflow-x:auto;margin:16px 0}\n"
    "table{margin:0 auto;border-collapse:collapse;background-color:#000}\n"
    "th,td{border:1px solid #808080;padding:2px 4px;white-space:nowrap}\n"
    // The names stay in sight while the table scrolls sideways.
    "tr>th:first-child{position:sticky;left:0;background-color:#000}\n"
    // Console-font images, 8 pixels high, at twice their size, pixels kept sharp.
    "th img,td img{height:16px;max-width:none;image-rendering:pixelated}\n"
    // A desktop's screen holds the whole table with names one and a half times their size.
    "@media (min-width:1024px){th img,td img{height:12px;image-rendering:auto}}\n";

}  // namespace

// The order matters: the head comes first, and the background has to be set before print_body,
// which writes it among the body's attributes. The body stays open for the caller's content until
// season_page_foot ends it.
void season_page_top(HtmlFile& page, const std::string& rel, std::string_view title,
                     std::string_view heading) {
  page.print(season_page_head(title));
  page.set_background(rel + "back.gif");
  page.print_body();
  page.print(season_name_image(rel, "QUAKE DEATHMATCH STATS", "title"));
  page.br(2);
  page.print(season_name_image(rel, heading, "heading"));
  page.br(2);
}

// The bars and the word lie in one link, opened by href and ended by the literal closing tag. As
// page is closed here, this has to be the last call that writes to it.
void season_page_foot(HtmlFile& page, const std::string& rel) {
  page.br(2);
  page.href("index.htm");
  page.print(season_name_image(rel, leftbar, "heading"));
  page.print(season_name_image(rel, "MAIN", "heading"));
  page.print(season_name_image(rel, rightbar, "heading"));
  page.print("</A></BODY></HTML>\n");
  page.close();
}

// Ends before the body, which print_body opens with its own attributes. The title is the only part
// that comes from the caller and so the only one escaped.
std::string season_page_head(std::string_view title) {
  std::string head = "<!DOCTYPE html>\n<html lang=\"en\"><head>\n<meta charset=\"utf-8\">\n";
  head += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  head += "<title>" + html_escape(title) + "</title>\n<style>\n";
  head += SEASON_STYLE;
  head += "</style>\n</head>\n";
  return head;
}

// name_to_gif gets the raw bytes, and only the ALT goes through printable_utf8. The class is
// written unescaped, so it has to be a plain class name, like the literals passed in this file.
std::string season_name_image(const std::string& rel, std::string_view raw,
                              std::string_view css_class) {
  std::string tag = "<IMG SRC=\"" + html_url(rel + name_to_gif(raw)) + "\" ALT=\"" +
                    html_escape(printable_utf8(raw)) + "\"";
  if (!css_class.empty()) tag += " CLASS=\"" + std::string(css_class) + "\"";
  return tag + ">";
}

// The names are escaped here, so the caller puts the result into the attribute as it is. Leaders A
// and B with last totals 120 and 95 over maps 1 to 12 give "Cumulative frags of the 2 leading
// players, map by map, from map 1 to map 12: A 120, B 95".
std::string chart_alt(const std::vector<ChartLine>& lines, const std::vector<ChartMap>& maps) {
  const std::size_t shown = std::min(lines.size(), CHART_PLAYERS);
  // Without a line or a map there is nothing to name, and front() and back() below need at least
  // one map.
  if (shown == 0 || maps.empty()) return "Cumulative frags of the leading players: none yet";
  std::string alt = "Cumulative frags of the ";
  alt += shown == 1 ? std::string("leading player")
                    : itos(static_cast<int>(shown)) + " leading players";
  alt += ", map by map, from map " + itos(static_cast<int>(maps.front().number)) + " to map " +
         itos(static_cast<int>(maps.back().number)) + ":";
  for (std::size_t i = 0; i < shown; ++i) {
    // The totals are running sums, so the last one is the whole season's.
    const int total = lines[i].totals.empty() ? 0 : lines[i].totals.back();
    alt += (i == 0 ? " " : ", ") + html_escape(printable_utf8(lines[i].name)) + " " + itos(total);
  }
  return alt;
}

bool own_page_name(std::string_view page) {
  constexpr std::string_view head = "map_";
  constexpr std::string_view tail = ".htm";
  if (!page.starts_with(head) || !page.ends_with(tail)) return false;
  // The subtraction can't wrap: the head and the tail share no characters at their ends, so a name
  // that passes both tests is at least eight characters long.
  const std::string_view digits = page.substr(head.size(), page.size() - head.size() - tail.size());
  // Ten digits are enough for the largest 32-bit int, and the limit keeps the sum below from
  // overflowing a long long.
  if (digits.size() < 4 || digits.size() > 10) return false;
  long long number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  // The range is tested first, so the cast loses nothing. Writing the number again then settles
  // the zeros: "0012" gives 12 and "0012" again and passes, while "00012" also gives "0012" and
  // fails.
  return number <= std::numeric_limits<int>::max() && pad4(static_cast<int>(number)) == digits;
}

// Adds up the results per player, drops those with too few events, then sorts. The rows keep
// pointers to elements of maps, so the caller's vector has to outlive them and must not grow or be
// reordered meanwhile.
std::vector<StandingsRow> season_standings(const std::vector<SeasonMap>& maps,
                                           const std::vector<SeasonResult>& results,
                                           const std::unordered_map<long long, std::string>& names,
                                           int min_events) {
  const std::unordered_map<long long, std::size_t> places = places_of(maps);
  // A player's row in the making. First, last and best are places in maps, so that earlier and
  // later are plain comparisons; they become pointers only for the rows that are kept.
  struct Sum {
    StandingsRow row;
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t best = 0;
    int best_frags = 0;
  };
  std::unordered_map<long long, Sum> sums;
  for (const SeasonResult& r : results) {
    const auto place = places.find(r.map);
    // A result whose map isn't in the list counts for nothing here, and leader_lines skips it too,
    // so the table and the picture add up the same results.
    if (place == places.end()) continue;
    const std::size_t at = place->second;
    const int frags = r.kills - r.accidents;
    auto [entry, first_line] = sums.try_emplace(r.player);
    Sum& sum = entry->second;
    // The first result sets the starting values. Frags can be negative (2 kills and 5 accidents
    // make -3), so a best_frags left at 0 would beat a player whose maps all ended below zero.
    if (first_line) {
      sum.row.player = r.player;
      sum.first = sum.last = sum.best = at;
      sum.best_frags = frags;
    }
    ++sum.row.maps;
    sum.row.kills += r.kills;
    sum.row.deaths += r.deaths;
    sum.row.accidents += r.accidents;
    sum.row.team_kills += r.team_kills;
    sum.first = std::min(sum.first, at);
    sum.last = std::max(sum.last, at);
    // Results may come in any order, so a tie is settled by place: 30 frags at place 5 and then 30
    // at place 2 move the best map to place 2.
    if (frags > sum.best_frags || (frags == sum.best_frags && at < sum.best)) {
      sum.best = at;
      sum.best_frags = frags;
    }
  }

  std::vector<Sum> kept;
  for (auto& [player, sum] : sums) {
    const StandingsRow& row = sum.row;
    // Events are counted, not frags: with min_events 10, a player with 4 kills, 5 deaths and no
    // accidents has 9 and is left out.
    if (row.kills + row.deaths + row.accidents < min_events) continue;
    // A player without an entry in names keeps his row, with an empty name.
    if (const auto name = names.find(player); name != names.end()) sum.row.name = name->second;
    sum.row.best = &maps[sum.best];
    sum.row.last = &maps[sum.last];
    kept.push_back(std::move(sum));
  }
  // The hash map yields the players in no fixed order and std::sort isn't stable, so the
  // comparison must leave no ties. The player's number, which is unique here, decides last.
  std::sort(kept.begin(), kept.end(), [](const Sum& a, const Sum& b) {
    const int frags_a = a.row.kills - a.row.accidents;
    const int frags_b = b.row.kills - b.row.accidents;
    if (frags_a != frags_b) return frags_a > frags_b;
    if (a.first != b.first) return a.first < b.first;
    return a.row.player < b.row.player;
  });
  std::vector<StandingsRow> rows;
  rows.reserve(kept.size());
  for (Sum& sum : kept) rows.push_back(std::move(sum.row));
  return rows;
}

// Expects rows in the standings' order, as it takes the leaders from the front. Each line has one
// total per map, in the order of maps.
std::vector<ChartLine> leader_lines(const std::vector<SeasonMap>& maps,
                                    const std::vector<SeasonResult>& results,
                                    const std::vector<StandingsRow>& rows) {
  const std::unordered_map<long long, std::size_t> places = places_of(maps);
  std::unordered_map<long long, std::size_t> leaders;  // player, line
  std::vector<ChartLine> lines;
  for (std::size_t i = 0; i < rows.size() && i < CHART_PLAYERS; ++i) {
    leaders.emplace(rows[i].player, i);
    // The zeros stand for maps the player missed, where his line then runs on level.
    lines.push_back({rows[i].name, std::vector<int>(maps.size(), 0)});
  }
  // Each map's frags at its place, then summed up from the left.
  for (const SeasonResult& r : results) {
    const auto leader = leaders.find(r.player);
    const auto place = places.find(r.map);
    if (leader == leaders.end() || place == places.end()) continue;
    // Only this map's frags so far. With 10 on the first map, none on the second and 5 on the
    // third, the line holds 10, 0, 5, and the sums below make it 10, 10, 15.
    lines[leader->second].totals[place->second] += r.kills - r.accidents;
  }
  for (ChartLine& line : lines)
    std::partial_sum(line.totals.begin(), line.totals.end(), line.totals.begin());
  return lines;
}

namespace {

// The season's maps as the picture's axis labels them.
std::vector<ChartMap> chart_maps(const std::vector<SeasonMap>& maps) {
  // One entry per map in the same order, so that an entry and the total at the same index belong
  // together.
  std::vector<ChartMap> axis;
  axis.reserve(maps.size());
  // The date stays empty until the season records one per map.
  for (const SeasonMap& map : maps) axis.push_back({map.number, ""});
  return axis;
}

}  // namespace

std::string person_page_name(long long number) {
  // pad4 takes an int, so the number has to fit one.
  return "person_" + pad4(static_cast<int>(number)) + ".htm";
}

// The rows are worked out first, since the picture's lines are taken from them, and the picture is
// drawn before the page is opened. The rows point into season.maps, which stays unchanged
// throughout.
void standings_page(const PeopleSeason& season, const std::string& page_file,
                    const std::string& chart_file) {
  const bool text_mode = flags & ALLTEXT;
  const std::string rel = dir_path.get_gif_path("rel");
  const std::vector<SeasonMap>& maps = season.maps;
  const std::vector<SeasonResult>& results = season.person_results;
  std::unordered_map<long long, std::string> names;
  for (const Person& person : season.people.all()) names.emplace(person.number, person.raw);
  const std::vector<StandingsRow> rows = season_standings(maps, results, names, NOSTATS);
  // The index of the last period, counted from 0: the table shows the ratings as they stand at the
  // season's end.
  const int period = season.ratings.periods() - 1;
  const std::vector<ChartLine> lines = leader_lines(maps, results, rows);
  const std::vector<ChartMap> axis = chart_maps(maps);
  if (std::string error; !draw_chart(chart_file, lines, axis, error)) {
    fatal("Couldn't write " + chart_file + ": " + error + "\n");
  }

  HtmlFile page(dir_path.get_html_path(), page_file, true);
  season_page_top(page, rel, "Quake Season Standings", "SEASON STANDINGS");
  // The ALT text comes escaped from chart_alt. The width and height give the picture's shape, and
  // the style sheet scales it down on a narrow page.
  page.print("<IMG SRC=\"" + html_url(rel + std::string(STANDINGS_CHART)) + "\" ALT=\"" +
             chart_alt(lines, axis) + "\" WIDTH=" + itos(CHART_WIDTH) +
             " HEIGHT=" + itos(CHART_HEIGHT) + " CLASS=\"chart\">\n");

  page.print("<DIV CLASS=\"table\"><TABLE><TR>\n");
  // The headings come from COLUMNS, but the cells below are written one by one. A change to either
  // needs the same change in the other: the name, six numbers, efficiency, rating and two maps
  // make the 11 columns.
  for (const auto& [text, image] : COLUMNS) {
    page.print("<TH>");
    page.print(text_mode ? std::string(text) : season_name_image(rel, image));
  }
  page.print("</TR>\n");
  for (const StandingsRow& row : rows) {
    page.print("<TR><TH>");
    page.href(person_page_name(row.player));
    name_cell(page, rel, row.name, text_mode);
    page.print("</A>");
    // In the order of the headings from "Maps" to "Team kills"; the second value is the frags,
    // which no field of the row holds.
    for (const int value : {row.maps, row.kills - row.accidents, row.kills, row.deaths,
                            row.accidents, row.team_kills}) {
      page.print("<TH>");
      page.print(value);
    }
    page.print("<TH>");
    page.print(efficiency(row.kills, row.deaths, row.accidents));
    page.print("<TH>");
    page.print(rating_text(season.ratings.as_of(row.player, period), row.maps));
    page.print("<TH>");
    // Neither pointer can be null here, as season_standings sets both for each row it keeps.
    map_link(page, rel, *row.best, text_mode);
    page.print("<TH>");
    map_link(page, rel, *row.last, text_mode);
    page.print("</TR>\n");
  }
  page.print("</TABLE></DIV>\n");

  season_page_foot(page, rel);
}
