// End-to-end helper: what a built site holds and whether it hangs together: a walk from its index
// page over every link and image, its files, its registry, and sites and logs made for the tests.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/Run.h"

struct SiteWalk {
  std::set<std::string> pages;               // reached from the index, names in the HTML folder
  std::size_t links = 0;                     // links followed
  std::size_t images = 0;                    // image tags seen
  std::vector<std::string> broken_links;     // "page -> target" for a target that is missing
  std::vector<std::string> broken_images;    // "page -> source" for a missing or non-GIF file
  std::vector<std::string> unreached_pages;  // pages of the folder that no link leads to
};

// Walks the site in html_dir from "index.htm", or from the pages starts names. Pages refer to each
// other by bare names and to images relative to html_dir.
SiteWalk walk_site(const std::filesystem::path& html_dir,
                   const std::vector<std::string>& starts = {"index.htm"});

// Every regular file under folder (symbolic links left out), by path relative to it, with its
// bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder);

// The entries of a registry file: name, then file; carriage returns before line feeds dropped.
std::vector<std::pair<std::string, std::string>> registry_entries(const std::string& files_dat);

// The files named by the registry "files.dat" of images that are not there (an empty text has no
// image of its own).
std::vector<std::string> missing_images(const std::filesystem::path& images);

// The index page's map links, in order ("map_0000.htm" ...).
std::vector<std::string> map_links(const std::string& index);

// The site of earlier nights in dir: the two-map fixture's games run twice without player pages,
// so four maps, their images and registry, and the backup of the second run's update.
void make_site(const Workdir& dir);

// A log of one map and its lines, each ended by a line feed unless last_line_end says otherwise.
std::string game(const std::string& map, const std::vector<std::string>& lines,
                 bool last_line_end = true);
