// End-to-end helper: a site's files, its links and images, its registry.
#include "support/Site.h"

#include <set>
#include <stdexcept>

#include "support/Scratch.h"

namespace fs = std::filesystem;

std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_symlink() && entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
    }
  }
  return files;
}

std::vector<std::string> references(const std::string& page) {
  std::vector<std::string> found;
  for (const std::string attribute : {"HREF=\"", "SRC=\""}) {
    for (auto at = page.find(attribute); at != std::string::npos;
         at = page.find(attribute, at + 1)) {
      const auto start = at + attribute.size();
      found.push_back(page.substr(start, page.find('"', start) - start));
    }
  }
  return found;
}

std::vector<std::string> broken_references(const fs::path& html) {
  std::vector<std::string> broken;
  std::set<std::string> seen = {"index.htm"};
  std::vector<std::string> pages = {"index.htm"};
  while (!pages.empty()) {
    const std::string page = pages.back();
    pages.pop_back();
    for (const std::string& ref : references(read_file(html / page))) {
      if (!fs::is_regular_file(html / ref)) {
        broken.push_back(page + " -> " + ref);
      } else if (ref.ends_with(".htm") && seen.insert(ref).second) {
        pages.push_back(ref);
      }
    }
  }
  return broken;
}

std::vector<std::pair<std::string, std::string>> registry_entries(const std::string& files_dat) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < files_dat.size();) {
    std::size_t end = files_dat.find('\n', at);
    if (end == std::string::npos) end = files_dat.size();
    std::string line = files_dat.substr(at, end - at);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
    entries.emplace_back(lines[i], lines[i + 1]);
  return entries;
}

std::vector<std::string> missing_images(const fs::path& images) {
  std::vector<std::string> missing;
  for (const auto& [name, file] : registry_entries(read_file(images / "files.dat"))) {
    if (!name.empty() && !fs::is_regular_file(images / file)) missing.push_back(file);
  }
  return missing;
}

std::vector<std::string> map_links(const std::string& index) {
  std::vector<std::string> links;
  for (const std::string& ref : references(index)) {
    if (ref.starts_with("map_")) links.push_back(ref);
  }
  return links;
}

void make_site(const Workdir& dir) {
  dir.copy_fixture("twomaps");
  fs::copy_file(fs::path(EXAMPLES_DIR) / "conchars.gif", dir / "conchars.gif");
  for (int night = 0; night < 2; ++night) {
    const RunResult r = dir.run({"-p", "game.log"});
    if (r.status != 0) throw std::runtime_error("the site could not be made: " + r.err);
  }
}

std::string game(const std::string& map, const std::vector<std::string>& lines,
                 bool last_line_end) {
  std::string log = "\x1d" + std::string(35, '\x1e') + "\x1f\n\n\x02" + map + "\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    log += lines[i];
    if (i + 1 < lines.size() || last_line_end) log += "\n";
  }
  return log;
}
