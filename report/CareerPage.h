// The career pages: "person_NNNN.htm" for each person of the season (NNNN his number), with his
// totals, every map he played, his favourite victim and his nemesis, his kills by weapon and a
// picture of his frags ("person_NNNN.gif" in the image folder). Reads what the season gives;
// writes pages beside their places for the caller to put in place.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "season/Database.h"
#include "season/People.h"

struct CareerFiles {
  // The pages and pictures written, each under its temporary name, full paths: (temporary, final).
  std::vector<std::pair<std::string, std::string>> renames;
  // The pages and pictures of persons who are no more (joined to others), full paths.
  std::vector<std::string> stale;
  int written = 0;    // pages written
  int unchanged = 0;  // pages that were already as they would be written
};

// Writes every person's page whose text differs from the page in place (or whose picture is
// missing), with its picture. kills: the season's kill pairs by player; methods: names by id.
CareerFiles career_pages(const PeopleSeason& season, const std::vector<SeasonKills>& kills,
                         const std::unordered_map<long long, std::string>& methods);
