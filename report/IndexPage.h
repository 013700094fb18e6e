// The index page: its head, how many maps an existing one lists, and which of its lines an update
// keeps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/TextFile.h"

void find_num_stats();
void index_header();

// The page numbers of the maps the old index page lists, in its order, as find_num_stats found
// them.
extern std::vector<int> listed_maps;
// The numbers of the maps whose lines a continued index page leaves out: maps of a season that
// went from it.
extern std::vector<int> dropped_maps;

// The number of the map page that an index line links to ("<A HREF=\"map_0007.htm\">..." gives
// 7); -1 for a line that links to none.
int listed_map(std::string_view line);

// The lines of an old index page that an update keeps, each without its line feed, as views into
// page: whole lines, however long, NUL bytes and all, with a carriage return right before a line
// feed dropped, up to the first line that holds "</HTML>", which goes with all after it. A last
// line without a line feed is a line too, and keeps a carriage return it ends with. The maps are
// counted from these lines, and the continued page is begun with them: both must agree.
std::vector<std::string_view> kept_index_lines(std::string_view page);

// The bytes of an open old index page: all of them (whole), for a continued page that keeps a
// copy, or only up to the line feed that ends the first line holding "</HTML>", all that
// kept_index_lines looks at, so that nothing after it (which may be long or unreadable) is read.
// A read that fails ends the run.
std::string read_index_page(TextFile& page, bool whole);
