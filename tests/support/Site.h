// End-to-end helper: what a built site holds, and whether it hangs together (every link and image
// of the pages reachable from the index page, every image of the registry, in place).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/Run.h"

// Every regular file under folder (symbolic links left out), by path relative to it, with its
// bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder);

// The HREF values of a page in order, then its SRC values in order.
std::vector<std::string> references(const std::string& page);

// The references of "index.htm" in html, and of every page in html reached from it through
// links, that name no file there.
std::vector<std::string> broken_references(const std::filesystem::path& html);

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
