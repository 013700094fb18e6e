// The league page "league.htm": the standings over every site of a PostgreSQL season database,
// with each person's sites, the picture of the leaders' cumulative frags over the league's maps
// above the table, and the aliases that sites disagree on below it. Links only to pages of the
// site that writes it. Writes through HtmlFile and the name images, like the standings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/Chart.h"
#include "season/League.h"
#include "season/PgConnection.h"

inline constexpr std::string_view LEAGUE_PAGE = "league.htm";
inline constexpr std::string_view LEAGUE_CHART = "league.gif";

// The persons whose kills + deaths + accidents over the league reach min_events, in the league's
// order.
std::vector<const LeaguePerson*> league_rows(const League& league, int min_events);

// The running totals of the first CHART_PLAYERS rows over every map of the league, in its order.
std::vector<ChartLine> league_leader_lines(const League& league,
                                           const std::vector<const LeaguePerson*>& rows);

// The ALT of the league's picture: what it draws, and the legend's names and totals.
std::string league_chart_alt(const std::vector<const LeaguePerson*>& rows,
                             const std::vector<ChartLine>& lines, std::size_t maps);

// Writes the page under page_file in html_folder and its picture as chart_file (full path); the
// page refers to the picture by its own name, LEAGUE_CHART, in the image folder as pages see it.
// Follows -x and -n as the standings do. A file that cannot be written ends the run.
void league_page(const League& league, const std::string& html_folder, const std::string& page_file,
                 const std::string& chart_file);

// The run's entry: reads the league for site from the schema, writes "league.htm" into
// html_folder and "league.gif" into image_folder (the run's, dir_path's, each ending in "/"),
// each beside its place, saves the name image registry when the page added names to it (opening
// it first when the run has none open), then puts them in place. Throws PgError when the
// database cannot be read, having changed no file. With -j only, nothing at all.
void write_league_page(PgConnection& connection, std::string_view schema, std::string_view site,
                       const std::string& html_folder, const std::string& image_folder);
