// The reader's view of a site: pages read through the registry and the player pages' titles.
#include "support/ReaderView.h"

#include <algorithm>
#include <map>
#include <vector>

#include "support/Query.h"
#include "support/Scratch.h"

namespace fs = std::filesystem;

namespace {

// Splits at line feeds without keeping them. A final line feed adds no empty line, but empty lines
// in between are kept: "a\n\nb" gives three.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string::npos) lf = text.size();
    lines.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
  return lines;
}

// Renders pages of one html folder in a form that can be compared as text. It keeps the image
// registry and the titles already read, so a reader should not outlive changes to the folder.
class Reader {
 public:
  explicit Reader(const fs::path& html) : html_(html) {
    if (!fs::exists(html / "images" / "files.dat")) return;
    const std::vector<std::string> registry = lines_of(read_file(html / "images" / "files.dat"));
    // The registry holds pairs of lines, the text and then its image file, and is turned round
    // here to look up by file. A last line without a partner is ignored.
    for (std::size_t i = 0; i + 1 < registry.size(); i += 2) texts_[registry[i + 1]] = registry[i];
  }

  // A page with its images as texts and its player links as names; the rows of each table
  // sorted, since rows of equal figures may stand in any order.
  std::string page(const std::string& name) {
    if (!fs::exists(html_ / name)) return "MISSING " + name + "\n";
    std::string text = read_file(html_ / name);
    text = replaced(text, "SRC=\"images/", [&](const std::string& file) {
      const auto found = texts_.find(file);
      // An image the registry does not know keeps its file name, so it stays visible in the
      // comparison.
      return found == texts_.end() ? "images/" + file : "[" + found->second + "]";
    });
    text = replaced(text, "HREF=\"", [&](const std::string& target) {
      // Twelve characters are eight digits and ".htm". For "00120034.htm" the view shows "player
      // 0012" and the page's title, leaving out the last four digits.
      if (target.size() == 12 && target.ends_with(".htm") &&
          std::all_of(target.begin(), target.begin() + 8,
                      [](char c) { return c >= '0' && c <= '9'; })) {
        return "player " + target.substr(0, 4) + " " + title(target);
      }
      return target;
    });
    std::vector<std::string> lines = lines_of(text);
    for (std::size_t i = 0; i < lines.size();) {
      std::size_t j = i;
      while (j < lines.size() && lines[j].starts_with("<TR><TH>")) ++j;
      // Sorts one unbroken run of table rows, from i up to j. Any other line ends the run, so rows
      // do not move between tables separated by one.
      std::sort(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(j));
      // With no row at i the run is empty, and stepping by one keeps the loop from standing still.
      i = j == i ? i + 1 : j;
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }

  // The player pages a page links to, by the names they show.
  std::map<std::string, std::string> player_pages(const std::string& name) {
    // The map orders pages by shown name and not by place on the page, and links with the same
    // digits and title share one entry.
    std::map<std::string, std::string> pages;
    if (!fs::exists(html_ / name)) return pages;
    const std::string text = read_file(html_ / name);
    for (std::size_t at = text.find("HREF=\""); at != std::string::npos;
         at = text.find("HREF=\"", at + 1)) {
      // The 6 is the length of HREF=" up to and including the quote.
      const std::size_t end = text.find('"', at + 6);
      const std::string target = text.substr(at + 6, end - at - 6);
      if (target.size() == 12 && target.ends_with(".htm") && target[0] >= '0' && target[0] <= '9') {
        pages[target.substr(0, 4) + " " + title(target)] = target;
      }
    }
    return pages;
  }

 private:
  template <class Replace>
  static std::string replaced(const std::string& text, const std::string& before, Replace with) {
    // Replaces what stands between before and the next quote, keeping before itself. The search
    // resumes at that quote, so inserted text is not searched again.
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(before); at != std::string::npos;
         at = text.find(before, from)) {
      const std::size_t end = text.find('"', at + before.size());
      if (end == std::string::npos) break;
      out.append(text, from, at + before.size() - from);
      out += with(text.substr(at + before.size(), end - at - before.size()));
      from = end;
    }
    out.append(text, from, std::string::npos);
    return out;
  }

  // Looks a title up once per page and remembers it, even when it is "MISSING", since many pages
  // may link to the same player.
  std::string title(const std::string& page) {
    const auto known = titles_.find(page);
    if (known != titles_.end()) return known->second;
    std::string shown = "MISSING";
    if (fs::exists(html_ / page)) {
      const std::string text = read_file(html_ / page);
      const std::size_t open = text.find("<TITLE>");
      const std::size_t close = text.find("</TITLE>");
      if (open != std::string::npos && close != std::string::npos) {
        shown = text.substr(open + 7, close - open - 7);
      }
    }
    return titles_[page] = shown;
  }

  fs::path html_;
  std::map<std::string, std::string> texts_;
  std::map<std::string, std::string> titles_;
};

}  // namespace

// Follows the site as a reader would: the index, each map page it links to, then the player pages
// of that map. A player linked from several maps is therefore written out under each.
std::string reader_view(const fs::path& dir) {
  const fs::path html = dir / "html";
  Reader reader(html);
  std::string view = "INDEX\n" + reader.page("index.htm");
  const std::string index = read_file(html / "index.htm");
  for (std::size_t at = index.find("<A HREF=\"map_"); at != std::string::npos;
       at = index.find("<A HREF=\"map_", at + 1)) {
    // The 9 skips <A HREF=" so that the page name starts at map_.
    const std::size_t end = index.find('"', at + 9);
    const std::string page = index.substr(at + 9, end - at - 9);
    view += "MAP " + page + "\n" + reader.page(page);
    for (const auto& [player, file] : reader.player_pages(page)) {
      view += "PLAYER " + player + "\n" + reader.page(file);
    }
  }
  if (fs::exists(html / "standings.htm")) view += "STANDINGS\n" + reader.page("standings.htm");
  // Pages that no link reaches, or that a run left half done, would show up here.
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(html)) {
    const std::string name = entry.path().filename().string();
    // Names of twelve characters are listed alike, so their number is compared but not their
    // digits. The index backup is left out.
    if (name != "index.bak") files.push_back(name.size() == 12 ? "player page" : name);
  }
  // A directory is listed in no fixed order, so the names are sorted to make two views comparable.
  std::sort(files.begin(), files.end());
  view += "FILES\n";
  for (const std::string& name : files) view += name + "\n";
  if (fs::exists(dir / "season.db")) {
    // Each query orders its rows, so that equal data gives equal text. The last one sorts by id
    // without showing it, so the order of the maps counts but not their ids.
    for (const char* query : {"SELECT * FROM player_totals ORDER BY 1, 2, 3, 4, 5, 6",
                              "SELECT * FROM map_results ORDER BY 1, 2, 3, 4, 5, 6, 7",
                              "SELECT * FROM frag_pairs ORDER BY 1, 2, 3, 4, 5",
                              "SELECT * FROM method_kills ORDER BY 1, 2, 3",
                              "SELECT page, name FROM map ORDER BY id"}) {
      view += std::string("DB ") + query + "\n" + rows_of(dir / "season.db", query);
    }
  }
  return view;
}
