// End-to-end helper: walks a written site from its index page, following every link, and reports
// the links and images that lead nowhere.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

struct SiteWalk {
  std::set<std::string> pages;               // reached from the index, names in the HTML folder
  std::size_t links = 0;                     // links followed
  std::size_t images = 0;                    // image tags seen
  std::vector<std::string> broken_links;     // "page -> target" for a target that is missing
  std::vector<std::string> broken_images;    // "page -> source" for a missing or non-GIF file
  std::vector<std::string> unreached_pages;  // pages of the folder that no link leads to
};

// Walks the site in html_dir from "index.htm". Pages refer to each other by bare names and to
// images relative to html_dir.
SiteWalk walk_site(const std::filesystem::path& html_dir);
