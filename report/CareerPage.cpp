// The career pages: the season's figures gathered once for every person, then each page made as
// text and written only when it differs from the page in place.
#include "report/CareerPage.h"

#include <fcntl.h>
#include <gd.h>
#include <gdfonts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "report/Chart.h"
#include "report/ConsoleFont.h"
#include "report/Gif.h"
#include "report/MapPage.h"
#include "report/Palette.h"
#include "report/Standings.h"

namespace {

// What the pages show of each person, gathered in one pass over the season.
struct Careers {
  // Each person's lines (places in person_results), in page order.
  std::unordered_map<long long, std::vector<std::size_t>> lines;
  std::vector<int> places;  // each person line's place on its map
  struct Best {
    long long other = 0;
    int count = 0;
  };
  std::unordered_map<long long, Best> victim;   // whom he killed most
  std::unordered_map<long long, Best> nemesis;  // who killed him most
  // His kills by method: (method, kills).
  std::unordered_map<long long, std::map<long long, int>> weapons;
};

// The more kills, or as many of a person first seen earlier.
void keep_best(Careers::Best& best, long long other, int count) {
  if (count > best.count || (count == best.count && other < best.other)) best = {other, count};
}

Careers gather(const PeopleSeason& season, const std::vector<SeasonKills>& kills) {
  Careers careers;
  const std::vector<SeasonResult>& results = season.person_results;
  careers.places.resize(results.size(), 1);
  for (std::size_t start = 0; start < results.size();) {
    std::size_t end = start;
    while (end < results.size() && results[end].map == results[start].map) ++end;
    for (std::size_t i = start; i < end; ++i) {
      const int frags = results[i].kills - results[i].accidents;
      for (std::size_t j = start; j < end; ++j) {
        if (results[j].kills - results[j].accidents > frags) ++careers.places[i];
      }
      careers.lines[results[i].player].push_back(i);
    }
    start = end;
  }
  // Kills between persons, summed over the season; a person's kills of himself (two of his
  // names) are no victim's.
  std::unordered_map<std::uint64_t, int> pairs;
  for (const SeasonKills& k : kills) {
    const long long killer = season.people.person_of(k.killer);
    const long long victim = season.people.person_of(k.victim);
    if (killer == victim) continue;
    pairs[(static_cast<std::uint64_t>(killer) << 32) ^ static_cast<std::uint32_t>(victim)] +=
        k.count;
    careers.weapons[killer][k.method] += k.count;
  }
  for (const auto& [key, count] : pairs) {
    const auto killer = static_cast<long long>(key >> 32);
    const auto victim = static_cast<long long>(key & 0xffffffffu);
    keep_best(careers.victim[killer], victim, count);
    keep_best(careers.nemesis[victim], killer, count);
  }
  return careers;
}

// A career's picture: smaller than the standings' (one line needs no legend), since a season has
// thousands of them and the picture's encoding costs in proportion to its pixels.
constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 128;
constexpr int PLOT_LEFT = 40;
constexpr int PLOT_RIGHT = PICTURE_WIDTH - 10;
constexpr int PLOT_TOP = 10;
constexpr int PLOT_BOTTOM = PICTURE_HEIGHT - 24;

void small_text(gdImagePtr image, int x, int y, const std::string& text, int colour) {
  std::string copy = text;
  gdImageString(image, gdFontGetSmall(), x, y, reinterpret_cast<unsigned char*>(copy.data()),
                colour);
}

// His frags map by map (bars) and cumulative (the line) after each of his maps, which maps number
// one a point, as the bytes of a GIF file; none without memory for it. Both axes carry several
// labelled ticks: frags at round steps, maps by their page numbers.
std::optional<std::string> career_picture(const std::vector<int>& totals,
                                          const std::vector<ChartMap>& maps) {
  const GdImage picture(gdImageCreate(PICTURE_WIDTH, PICTURE_HEIGHT));
  if (!picture) return std::nullopt;
  gdImagePtr image = picture.get();
  gdImageColorAllocate(image, 0, 0, 0);  // the background
  const int grey = gdImageColorAllocate(image, 96, 96, 96);
  const int grid = gdImageColorAllocate(image, 40, 40, 40);
  const int text = gdImageColorAllocate(image, 0xdf, 0x9f, 0x8f);
  const PaletteColour c = LINE_PALETTE[0];
  const int line = gdImageColorAllocate(image, c.red, c.green, c.blue);
  const PaletteColour b = LINE_PALETTE[1];
  const int bar = gdImageColorAllocate(image, b.red, b.green, b.blue);
  std::vector<int> per_map(totals.size());
  int low = 0;
  int high = 0;
  for (std::size_t i = 0; i < totals.size(); ++i) {
    per_map[i] = totals[i] - (i == 0 ? 0 : totals[i - 1]);
    low = std::min({low, totals[i], per_map[i]});
    high = std::max({high, totals[i], per_map[i]});
  }
  const std::vector<int> values = frag_ticks(low, high);
  const long long bottom_value = values.front();
  const long long top_value = values.back() > values.front() ? values.back() : values.front() + 1;
  const auto y_of = [&](long long value) {
    return PLOT_BOTTOM - static_cast<int>((value - bottom_value) * (PLOT_BOTTOM - PLOT_TOP) /
                                          (top_value - bottom_value));
  };
  const auto x_of = [&](std::size_t i) {
    if (totals.size() <= 1) return PLOT_LEFT;
    return PLOT_LEFT + static_cast<int>(static_cast<long long>(i) * (PLOT_RIGHT - PLOT_LEFT) /
                                        static_cast<long long>(totals.size() - 1));
  };
  constexpr int GLYPH_WIDTH = 6;  // gd's small font
  for (const int value : values) {
    gdImageLine(image, PLOT_LEFT, y_of(value), PLOT_RIGHT, y_of(value), value == 0 ? grey : grid);
    const std::string number = std::to_string(value);
    small_text(image, PLOT_LEFT - 4 - GLYPH_WIDTH * static_cast<int>(number.size()),
               y_of(value) - 6, number, text);
  }
  gdImageLine(image, PLOT_LEFT, PLOT_TOP, PLOT_LEFT, PLOT_BOTTOM, grey);
  gdImageLine(image, PLOT_LEFT, PLOT_BOTTOM, PLOT_RIGHT, PLOT_BOTTOM, grey);
  if (!maps.empty()) {
    std::size_t widest = 1;
    for (const ChartMap& map : maps) widest = std::max(widest, std::to_string(map.number).size());
    const auto label_room = static_cast<int>(widest + 2) * GLYPH_WIDTH;
    const auto most =
        static_cast<std::size_t>(std::max(1, (PLOT_RIGHT - PLOT_LEFT) / label_room) + 1);
    int free = 0;  // the first pixel a label may take
    for (const std::size_t i : map_ticks(maps, most)) {
      const std::string number = std::to_string(maps[i].number);
      const int width = GLYPH_WIDTH * static_cast<int>(number.size());
      const int at = std::max(x_of(i) - width / 2, 0);
      if (at < free || at + width > PICTURE_WIDTH) continue;
      gdImageLine(image, x_of(i), PLOT_BOTTOM, x_of(i), PLOT_BOTTOM + 3, grey);
      small_text(image, at, PLOT_BOTTOM + 5, number, text);
      free = at + width + GLYPH_WIDTH;
    }
  }
  // Each map's own frags, a bar from 0; then the running total over them.
  const int half =
      std::max(1, (PLOT_RIGHT - PLOT_LEFT) / std::max<int>(1, static_cast<int>(totals.size())) / 3);
  for (std::size_t i = 0; i < per_map.size(); ++i) {
    const int top = std::min(y_of(0), y_of(per_map[i]));
    const int base = std::max(y_of(0), y_of(per_map[i]));
    gdImageFilledRectangle(image, std::max(PLOT_LEFT, x_of(i) - half), top,
                           std::min(PLOT_RIGHT, x_of(i) + half), base, bar);
  }
  gdImageSetThickness(image, 2);
  if (totals.size() == 1) {
    gdImageFilledRectangle(image, x_of(0) - 1, y_of(totals[0]) - 1, x_of(0) + 1,
                           y_of(totals[0]) + 1, line);
  }
  // One point a pixel column, the last map's that falls in it.
  std::size_t from = 0;
  for (std::size_t i = 1; i < totals.size(); ++i) {
    if (i + 1 < totals.size() && x_of(i) == x_of(i + 1)) continue;
    gdImageLine(image, x_of(from), y_of(totals[from]), x_of(i), y_of(totals[i]), line);
    from = i;
  }
  gdImageSetThickness(image, 1);
  return gif_of(image);
}

// The text a page shows of a raw name (a map's): its printable form.
std::string shown_text(std::string_view raw) { return printable_utf8(raw); }

class Page {
 public:
  Page(std::string& out, bool text_mode, std::string rel)
      : out_(out), text_mode_(text_mode), rel_(std::move(rel)) {}
  void put(std::string_view s) { out_ += s; }
  void put(long long n) { out_ += std::to_string(n); }
  // A name: in text mode its text, escaped; otherwise its name image (drawn from raw), with the
  // text as its ALT and the season style's class css_class (none in a table's cells, which size
  // their images).
  void name(std::string_view text, std::string_view raw, std::string_view css_class = {}) {
    if (text_mode_) {
      out_ += html_escape(text);
    } else {
      image(name_to_gif(raw), text, css_class);
    }
  }
  // A heading or label: as text, or as the image of its capitals.
  void label(std::string_view text, std::string_view capitals, std::string_view css_class = {}) {
    if (text_mode_) {
      out_ += html_escape(text);
    } else {
      image(name_to_gif(capitals), text, css_class);
    }
  }
  void image(std::string_view file, std::string_view alt, std::string_view css_class,
             std::string_view size = {}) {
    out_ += "<IMG SRC=\"";
    out_ += html_url(rel_ + std::string(file));
    out_ += "\" ALT=\"";
    out_ += html_escape(alt);
    out_ += "\"";
    out_ += size;
    if (!css_class.empty()) {
      out_ += " CLASS=\"";
      out_ += css_class;
      out_ += "\"";
    }
    out_ += ">";
  }
  void link(std::string_view href) {
    out_ += "<a href=\"";
    out_ += html_url(href);
    out_ += "\">";
  }

 private:
  std::string& out_;
  bool text_mode_;
  std::string rel_;
};

const Person& person_or(const PeopleSeason& season, long long number, const Person& fallback) {
  const Person* person = season.people.find(number);
  return person != nullptr ? *person : fallback;
}

std::string map_label(long long number) { return "map_" + pad4(static_cast<int>(number)); }

// The page's text, and the cumulative frags of the picture.
std::string page_text(const PeopleSeason& season, const Careers& careers, const Person& person,
                      const std::unordered_map<long long, std::string>& methods,
                      const std::string& chart, std::vector<int>& totals) {
  const bool text_mode = flags & ALLTEXT;
  const std::string rel = dir_path.get_gif_path("rel");
  std::string out = season_page_head(person.text + " \xE2\x80\x93 season career");
  // The body as HtmlFile::print_body writes it on the other pages.
  out += "<BODY BACKGROUND=\"" + html_url(rel + "back.gif") +
         "\" BGCOLOR=\"#000000\" TEXT=\"#df9f8f\" LINK=\"#FFFFFF\" ALINK=\"#FFFFFF\" "
         "VLINK=\"#CCCCCC\">\n";
  Page page(out, text_mode, rel);
  const auto found = careers.lines.find(person.number);
  static const std::vector<std::size_t> none;
  const std::vector<std::size_t>& lines = found == careers.lines.end() ? none : found->second;

  int kills = 0, deaths = 0, accidents = 0, team_kills = 0;
  for (const std::size_t i : lines) {
    const SeasonResult& r = season.person_results[i];
    kills += r.kills;
    deaths += r.deaths;
    accidents += r.accidents;
    team_kills += r.team_kills;
  }
  const int maps = static_cast<int>(lines.size());
  std::optional<RatingState> rating;
  if (!lines.empty()) {
    const auto period = season.period_of_map.find(season.person_results[lines.back()].map);
    if (period != season.period_of_map.end())
      rating = season.ratings.as_of(person.number, period->second);
  }

  page.put("<h1>");
  page.name(person.text, person.raw, "title");
  page.put("</h1>\n<p>");
  page.link(STANDINGS_PAGE);
  page.label("Season standings", "SEASON STANDINGS", "heading");
  page.put("</a> \xC2\xB7 ");
  page.link("index.htm");
  page.label("All maps", "ALL MAPS", "heading");
  page.put("</a></p>\n");

  // His totals.
  page.put("<DIV CLASS=\"table\"><table>\n<tr>");
  for (const auto& [text, capitals] : {std::pair{"Maps", "MAPS"},
                                       {"Frags", "FRAGS"},
                                       {"Kills", "KILLS"},
                                       {"Deaths", "DEATHS"},
                                       {"Accidents", "ACCIDENTS"},
                                       {"Team kills", "TEAM KILLS"},
                                       {"Efficiency", "EFFICIENCY"},
                                       {"Rating", "RATING"}}) {
    page.put("<th>");
    page.label(text, capitals);
  }
  page.put("</tr>\n<tr>");
  for (const int value : {maps, kills - accidents, kills, deaths, accidents, team_kills}) {
    page.put("<td>");
    page.put(value);
  }
  page.put("<td>");
  page.put(efficiency(kills, deaths, accidents));
  page.put("<td>");
  page.put(rating_text(rating, maps));
  page.put("</tr>\n</table></DIV>\n");

  // Whom he killed most, and who killed him most.
  const auto other = [&](const char* text, const char* capitals,
                         const std::unordered_map<long long, Careers::Best>& best) {
    page.put("<p>");
    page.label(text, capitals, "heading");
    page.put(": ");
    const auto entry = best.find(person.number);
    if (entry == best.end()) {
      page.put("\xE2\x80\x93");
    } else {
      const Person& them = person_or(season, entry->second.other, person);
      page.link(person_page_name(them.number));
      page.name(them.text, them.raw, "heading");
      page.put("</a> (");
      page.put(entry->second.count);
      page.put(entry->second.count == 1 ? " kill)" : " kills)");
    }
    page.put("</p>\n");
  };
  other("Favourite victim", "FAVOURITE VICTIM", careers.victim);
  other("Nemesis", "NEMESIS", careers.nemesis);

  // His frags, map by map.
  page.put("<h2>");
  page.label("Frags map by map", "FRAGS MAP BY MAP", "heading");
  page.put("</h2>\n<p>");
  totals.clear();
  int sum = 0;
  for (const std::size_t i : lines) {
    sum += season.person_results[i].kills - season.person_results[i].accidents;
    totals.push_back(sum);
  }
  page.image(
      chart,
      "Frags of " + person.text + " map by map (bars) and cumulative (the line) over " +
          std::to_string(maps) + (maps == 1 ? " map: " : " maps: ") + std::to_string(sum),
      "chart",
      " WIDTH=" + std::to_string(PICTURE_WIDTH) + " HEIGHT=" + std::to_string(PICTURE_HEIGHT));
  page.put("</p>\n");

  // His kills by weapon, the most first.
  page.put("<h2>");
  page.label("Kills by weapon", "KILLS BY WEAPON", "heading");
  page.put("</h2>\n<DIV CLASS=\"table\"><table>\n<tr><th>");
  page.label("Weapon", "WEAPON");
  page.put("<th>");
  page.label("Kills", "KILLS");
  page.put("</tr>\n");
  if (const auto weapons = careers.weapons.find(person.number); weapons != careers.weapons.end()) {
    std::vector<std::pair<std::string, int>> rows;
    for (const auto& [method, count] : weapons->second) {
      const auto name = methods.find(method);
      rows.emplace_back(name != methods.end() ? name->second : "?", count);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [name, count] : rows) {
      page.put("<tr><td>");
      page.put(html_escape(name));
      page.put("<td>");
      page.put(count);
      page.put("</tr>\n");
    }
  }
  page.put("</table></DIV>\n");

  // Every map he played.
  page.put("<h2>");
  page.label("Maps", "MAPS", "heading");
  page.put("</h2>\n<DIV CLASS=\"table\"><table>\n<tr>");
  for (const auto& [text, capitals] : {std::pair{"Map", "MAP"},
                                       {"Date", "DATE"},
                                       {"Frags", "FRAGS"},
                                       {"Deaths", "DEATHS"},
                                       {"Efficiency", "EFFICIENCY"},
                                       {"Place", "PLACE"},
                                       {"Rating", "RATING"},
                                       {"Player page", "PLAYER PAGE"}}) {
    page.put("<th>");
    page.label(text, capitals);
  }
  page.put("</tr>\n");
  int played = 0;
  for (const std::size_t i : lines) {
    const SeasonResult& r = season.person_results[i];
    ++played;
    const SeasonMap& map = season.maps[season.place_of_map.at(r.map)];
    page.put("<tr><td>");
    const bool own = own_page_name(map.page);
    if (own) page.link(map.page);
    page.put(map_label(map.number));
    page.put(" ");
    const std::string map_name = map.name.empty() ? "UNKNOWN" : map.name;
    page.name(shown_text(map_name), map_name);
    if (own) page.put("</a>");
    page.put("<td>");
    if (map.played) page.put(html_escape(printable_utf8(*map.played)));
    page.put("<td>");
    page.put(r.kills - r.accidents);
    page.put("<td>");
    page.put(r.deaths);
    page.put("<td>");
    page.put(efficiency(r.kills, r.deaths, r.accidents));
    page.put("<td>");
    page.put(careers.places[i]);
    page.put("<td>");
    std::optional<RatingState> after;
    if (const auto period = season.period_of_map.find(r.map); period != season.period_of_map.end())
      after = season.ratings.as_of(person.number, period->second);
    page.put(rating_text(after, played));
    page.put("<td>");
    if (static_cast<std::size_t>(r.line) < map.player_pages.size()) {
      page.link(map.player_pages[static_cast<std::size_t>(r.line)]);
      page.label("page", "PAGE");
      page.put("</a>");
    }
    page.put("</tr>\n");
  }
  page.put("</table></DIV>\n");
  page.put("</body>\n</html>\n");
  return out;
}

// The whole file at path, or none when it cannot be read.
std::optional<std::string> file_text(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char block[65536];
  ssize_t got = 0;
  while ((got = ::read(fd, block, sizeof block)) > 0)
    text.append(block, static_cast<std::size_t>(got));
  ::close(fd);
  if (got < 0) return std::nullopt;
  return text;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Writes text to path, a file made anew beside its place; synced later, all together.
void write_beside(const std::string& path, std::string_view text) {
  const int fd = open_for_writing(path, true);
  if (fd < 0) fatal("Couldn't write " + path + ": " + std::strerror(errno) + "\n");
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      const int cause = errno;
      ::close(fd);
      fatal("Couldn't write " + path + ": " + std::strerror(cause) + "\n");
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::close(fd) != 0) fatal("Couldn't write " + path + ": " + std::strerror(errno) + "\n");
}

// Whether name is "person_" with at least four digits and then suffix.
bool person_file(std::string_view name, std::string_view suffix) {
  constexpr std::string_view head = "person_";
  if (!name.starts_with(head) || !name.ends_with(suffix)) return false;
  const std::string_view digits =
      name.substr(head.size(), name.size() - head.size() - suffix.size());
  return digits.size() >= 4 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A picture to draw, and the file it goes to.
struct Picture {
  std::string path;
  std::vector<int> totals;
  std::vector<ChartMap> maps;  // one a point
};

// Draws and writes the pictures. Drawing and encoding them is most of the processor time of the
// career pages, and each is drawn on its own, so a few threads share them out; the files are
// written in order by this one.
void draw_pictures(const std::vector<Picture>& pictures) {
  constexpr std::size_t MOST_THREADS = 4;
  constexpr std::size_t PER_THREAD = 64;  // below this many a thread is not worth its start
  std::vector<std::optional<std::string>> gifs(pictures.size());
  const std::size_t threads =
      std::min<std::size_t>({MOST_THREADS, std::max(1u, std::thread::hardware_concurrency()),
                             pictures.size() / PER_THREAD + 1});
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < pictures.size();) {
      const Picture& p = pictures[i];
      try {
        gifs[i] = career_picture(p.totals, p.maps);
      } catch (const std::bad_alloc&) {
        // Left empty: reported below, by this thread.
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (!gifs[i]) fatal("Couldn't write " + pictures[i].path + ": no memory for the picture\n");
    write_beside(pictures[i].path, *gifs[i]);
  }
}

}  // namespace

CareerFiles career_pages(const PeopleSeason& season, const std::vector<SeasonKills>& kills,
                         const std::unordered_map<long long, std::string>& methods) {
  CareerFiles files;
  const Careers careers = gather(season, kills);
  const std::string html = dir_path.get_html_path();
  const std::string images = dir_path.get_gif_path("full");
  std::unordered_map<std::string, bool> current;  // file name, of the HTML folder
  std::vector<int> totals;
  std::vector<Picture> pictures;
  for (const Person& person : season.people.all()) {
    const std::string page = person_page_name(person.number);
    const std::string chart = "person_" + pad4(static_cast<int>(person.number)) + ".gif";
    current.emplace(page, true);
    current.emplace(chart, false);
    const std::string text = page_text(season, careers, person, methods, chart, totals);
    if (const std::optional<std::string> old = file_text(html + page);
        old && *old == text && exists(images + chart)) {
      ++files.unchanged;
      continue;
    }
    const std::string temp = html + page + std::string(TEMP_SUFFIX);
    files.renames.emplace_back(temp, html + page);
    write_beside(temp, text);
    const std::string chart_temp = images + chart + std::string(TEMP_SUFFIX);
    files.renames.emplace_back(chart_temp, images + chart);
    std::vector<ChartMap> maps;
    if (!totals.empty()) {
      for (const std::size_t line : careers.lines.at(person.number)) {
        maps.push_back({season.person_results[line].map, ""});
      }
    }
    pictures.push_back({chart_temp, totals, std::move(maps)});
    ++files.written;
  }
  draw_pictures(pictures);
  // The pages and pictures are on disk before the season that names them is committed: one sync
  // of their file systems for all of them, rather than one a file.
  if (files.written > 0) {
    for (const std::string& folder : {html, images}) {
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
      }
    }
  }
  // The pages of persons who are no more: joined to another, or gone with their maps.
  std::error_code failed;
  for (const auto& [folder, suffix] : {std::pair{html, ".htm"}, {images, ".gif"}}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
      const std::string name = entry.path().filename().string();
      if (person_file(name, suffix) && !current.contains(name))
        files.stale.push_back(folder + name);
    }
  }
  return files;
}
