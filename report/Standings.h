// The standings page "standings.htm": one row per player over the whole season, with the picture
// of the leaders' cumulative frags above the table. Reads the season database; writes through
// HtmlFile and the name images, like the other pages.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/Chart.h"
#include "report/HtmlFile.h"
#include "season/Database.h"
#include "season/People.h"

inline constexpr std::string_view STANDINGS_PAGE = "standings.htm";
inline constexpr std::string_view STANDINGS_CHART = "standings.gif";

// One player's season.
struct StandingsRow {
  long long player = 0;
  std::string name;  // raw bytes
  int maps = 0;
  int kills = 0;
  int deaths = 0;
  int accidents = 0;
  int team_kills = 0;
  const SeasonMap* best = nullptr;  // where he had the most frags (kills - accidents); the first
  const SeasonMap* last = nullptr;  // his latest map
};

// The players whose kills + deaths + accidents over the season reach min_events, by frags (kills
// - accidents), largest first; ties in the order the players first appeared: by their first map,
// then by their number in the database (new players are numbered in order of appearance). The
// rows point into maps.
std::vector<StandingsRow> season_standings(const std::vector<SeasonMap>& maps,
                                           const std::vector<SeasonResult>& results,
                                           const std::unordered_map<long long, std::string>& names,
                                           int min_events);

// Whether page is a map page's name as this program makes it: "map_", the number in at least four
// digits with no zeros in front beyond those, ".htm". The standings link only to such names: a
// database that someone else can write could hold any text there.
bool own_page_name(std::string_view page);

// The running totals of the first CHART_PLAYERS rows over every map of the season.
std::vector<ChartLine> leader_lines(const std::vector<SeasonMap>& maps,
                                    const std::vector<SeasonResult>& results,
                                    const std::vector<StandingsRow>& rows);

// The head of a season page (the standings, a player's career: pages of this program's own),
// from the document type to the end of HEAD: UTF-8, a viewport line, the title (plain UTF-8 text,
// escaped here) and a style sheet in the site's colours that lays the page out for a desktop and
// a phone (390 CSS pixels) alike: names at least 12 pixels high (name images at twice their size,
// 16), a table wider than the screen scrolling in its own box, pictures no wider than the page.
// Classes it knows: CLASS="title" (the 20-pixel heading image), "heading" (15 pixels), "chart"
// (a picture with its WIDTH and HEIGHT, scaled down whole), "table" (the DIV around a table).
// The body follows through HtmlFile's set_background and print_body, as on the other pages.
std::string season_page_head(std::string_view title);

// The image of a text in the console font (name_to_gif), under rel, with the text it shows as its
// ALT (printable, UTF-8, escaped) and css_class unless empty: a whole IMG tag.
std::string season_name_image(const std::string& rel, std::string_view raw,
                              std::string_view css_class = {});

// The top of a season page written through page (under rel): its head with title, the body in
// the site's colours, the title image and the page's heading image (heading, raw text).
void season_page_top(HtmlFile& page, const std::string& rel, std::string_view title,
                     std::string_view heading);

// The foot of a season page written through page: the way back to the index, as the bars and
// "MAIN" in the console font, and the end of the document; closes page.
void season_page_foot(HtmlFile& page, const std::string& rel);

// The ALT of the standings' picture: what it draws, and the legend's names and totals.
std::string chart_alt(const std::vector<ChartLine>& lines, const std::vector<ChartMap>& maps);

// A person's career page: "person_0007.htm".
std::string person_page_name(long long number);

// Writes the page of the season's persons under the name page_file in the HTML folder and its
// picture as chart_file in the image folder (full form); the page refers to the picture by its
// own name, STANDINGS_CHART.
void standings_page(const PeopleSeason& season, const std::string& page_file,
                    const std::string& chart_file);
