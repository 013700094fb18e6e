// The index page: its head, how many maps an existing one lists, and which of its lines an update
// keeps. Owns the lists of the old page's maps (listed_maps, dropped_maps); writes through the
// index page that report/HtmlFile.h declares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// The part of an old index page that an update keeps: its first bytes, whole lines, however long,
// NUL bytes and all, up to the first line that holds "</HTML>", which goes with all after it. A
// last line without a line feed is a line too. The maps are counted from these lines, and the
// continued page is begun with them: both must agree.
struct KeptIndexPart {
  std::uint64_t bytes = 0;
  std::size_t lines = 0;
};

// Finds the kept part of an open old index page, reading it from where it stands in blocks of a
// fixed size, and no further than the line feed that ends the first line holding "</HTML>", all
// that decides the part, so that nothing after it (which may be long or unreadable) is
// read. A read that fails ends the run.
// each_line, when given, is handed the first bytes of every kept line (at least all that
// listed_map looks at), in order.
KeptIndexPart find_kept_index_part(TextFile& page,
                                   const std::function<void(std::string_view)>& each_line = {});

// Writes the kept part of an open old index page, read from its start in blocks, to out as the
// continued page begins: each of its lines with a line feed, a carriage return right before a
// line feed dropped (a last line without a line feed keeps a carriage return it ends with). A page
// that cannot be read again from its start ends the run. The lines that link to a map in dropped
// are left out.
void copy_kept_index_part(TextFile& page, const KeptIndexPart& kept, TextFile& out,
                          const std::vector<int>& dropped = {});

// Copies the whole of an open file, read from its start in blocks, to out byte for byte.
void copy_whole_file(TextFile& file, TextFile& out);
