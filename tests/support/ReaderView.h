// A site and its season as a reader sees them, in one text that two sites can be compared by: the
// maps in the order of the index, each map page and player page and the standings page with every
// name image read as the text it shows (through the registry files.dat) and every player page
// link as the player it names, the rows of a table in a settled order, and the season
// database's views, sorted. Player page numbers and image numbers, which a later run gives
// afresh, thus make no difference.
#pragma once

#include <filesystem>
#include <string>

// dir holds html/ and, with a season, season.db.
std::string reader_view(const std::filesystem::path& dir);
