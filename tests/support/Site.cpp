// End-to-end helper: a site walked from its index page; a site's files and its registry.
#include "support/Site.h"

#include <deque>
#include <stdexcept>

#include "support/Scratch.h"

namespace fs = std::filesystem;

namespace {

// The quoted values that follow each occurrence of attribute (such as `<A HREF="`) in page.
std::vector<std::string> values_of(const std::string& page, const std::string& attribute) {
  // The match is exact, case and blanks included. A value without its closing quote ends the
  // search, and the values found before it are kept.
  std::vector<std::string> values;
  for (auto at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
    const std::size_t begin = at + attribute.size();
    const std::size_t end = page.find('"', begin);
    if (end == std::string::npos) break;
    values.push_back(page.substr(begin, end - begin));
  }
  return values;
}

bool is_gif(const fs::path& file) {
  if (!fs::is_regular_file(file)) return false;
  // A file shorter than six bytes gives a shorter head, which matches neither signature.
  const std::string head = read_file(file).substr(0, 6);
  return head == "GIF87a" || head == "GIF89a";
}

}  // namespace

SiteWalk walk_site(const fs::path& html_dir, const std::vector<std::string>& starts) {
  SiteWalk walk;
  std::deque<std::string> queue(starts.begin(), starts.end());
  // Pages are marked when they are queued, not when they are read, so pages that link to each
  // other are read once and the walk ends. Each start page must exist, as read_file throws
  // otherwise.
  walk.pages.insert(starts.begin(), starts.end());
  while (!queue.empty()) {
    const std::string name = queue.front();
    queue.pop_front();
    const std::string page = read_file(html_dir / name);
    for (const std::string& target : values_of(page, "<A HREF=\"")) {
      // Counts each link, repeated ones too; a missing target is likewise listed once for each
      // link to it. The target is looked up whole as a file name, so one with a "#" part would
      // count as broken.
      ++walk.links;
      if (!fs::is_regular_file(html_dir / target)) {
        walk.broken_links.push_back(name + " -> " + target);
      } else if (walk.pages.insert(target).second) {
        queue.push_back(target);
      }
    }
    for (const std::string& source : values_of(page, "<IMG SRC=\"")) {
      ++walk.images;
      if (!is_gif(html_dir / source)) walk.broken_images.push_back(name + " -> " + source);
    }
  }
  // Looks at the folder itself, not at folders below it, and only at names ending in exactly
  // ".htm".
  for (const fs::directory_entry& entry : fs::directory_iterator(html_dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".htm" && !walk.pages.contains(name)) {
      walk.unreached_pages.push_back(name);
    }
  }
  return walk;
}

std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // is_regular_file follows a symbolic link to its target, so links have to be ruled out
    // separately.
    if (!entry.is_symlink() && entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
    }
  }
  return files;
}

std::vector<std::pair<std::string, std::string>> registry_entries(const std::string& files_dat) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < files_dat.size();) {
    std::size_t end = files_dat.find('\n', at);
    // A last line without a line feed still counts, while a line feed at the very end adds no
    // empty line: "a\nb" and "a\nb\n" both give two lines.
    if (end == std::string::npos) end = files_dat.size();
    std::string line = files_dat.substr(at, end - at);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  std::vector<std::pair<std::string, std::string>> entries;
  // Lines are taken in pairs, and a last line without a partner is left out: five lines give two
  // entries.
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
    entries.emplace_back(lines[i], lines[i + 1]);
  return entries;
}

std::vector<std::string> missing_images(const fs::path& images) {
  std::vector<std::string> missing;
  // Throws when files.dat itself is missing, as read_file does.
  for (const auto& [name, file] : registry_entries(read_file(images / "files.dat"))) {
    if (!name.empty() && !fs::is_regular_file(images / file)) missing.push_back(file);
  }
  return missing;
}

std::vector<std::string> map_links(const std::string& index) {
  std::vector<std::string> links;
  for (const std::string& ref : values_of(index, "HREF=\"")) {
    if (ref.starts_with("map_")) links.push_back(ref);
  }
  return links;
}

void make_site(const Workdir& dir) {
  dir.copy_fixture("twomaps");
  // copy_file throws when its target exists, so a second make_site in the same dir fails here.
  fs::copy_file(fs::path(EXAMPLES_DIR) / "conchars.gif", dir / "conchars.gif");
  // The second run finds the site the first one left and updates it.
  for (int night = 0; night < 2; ++night) {
    const RunResult r = dir.run({"-p", "game.log"});
    if (r.status != 0) throw std::runtime_error("the site could not be made: " + r.err);
  }
}

std::string game(const std::string& map, const std::vector<std::string>& lines,
                 bool last_line_end) {
  // The map's name stands behind a \x02 byte, after a bar of 1 + 35 + 1 = 37 bytes and an empty
  // line.
  std::string log = "\x1d" + std::string(35, '\x1e') + "\x1f\n\n\x02" + map + "\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    log += lines[i];
    // With last_line_end false, the lines {"a", "b"} end the log as "a\nb". Without lines it makes
    // no difference, and the log ends with the line feed after the map's name.
    if (i + 1 < lines.size() || last_line_end) log += "\n";
  }
  return log;
}
