// End-to-end helper: a site walked from its index page.
#include "support/Site.h"

#include <deque>

#include "support/Scratch.h"

namespace fs = std::filesystem;

namespace {

// The quoted values that follow each occurrence of attribute (such as `<A HREF="`) in page.
std::vector<std::string> values_of(const std::string& page, const std::string& attribute) {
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
  const std::string head = read_file(file).substr(0, 6);
  return head == "GIF87a" || head == "GIF89a";
}

}  // namespace

SiteWalk walk_site(const fs::path& html_dir) {
  SiteWalk walk;
  std::deque<std::string> queue = {"index.htm"};
  walk.pages.insert("index.htm");
  while (!queue.empty()) {
    const std::string name = queue.front();
    queue.pop_front();
    const std::string page = read_file(html_dir / name);
    for (const std::string& target : values_of(page, "<A HREF=\"")) {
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
  for (const fs::directory_entry& entry : fs::directory_iterator(html_dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".htm" && !walk.pages.contains(name)) {
      walk.unreached_pages.push_back(name);
    }
  }
  return walk;
}
