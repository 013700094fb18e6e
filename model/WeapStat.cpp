// Kills per weapon: counts fed by every kill, the leader of each method, and the weapon table of
// the map page. Uses the player list for the leaders' names and pages.
#include "model/WeapStat.h"

#include <algorithm>
#include <new>

#include "report/Gif.h"
#include "run/Globals.h"

namespace {

constexpr std::string_view MEMORY_MESSAGE = "Couldn't get memory for a weapstats.\n";

}  // namespace

void WeapStats::add(int method, int n, int player, int count) {
  total_kills += n;
  for (weap_node& w : records_) {
    if (w.method != method) continue;
    w.kills += n;
    if (count > w.best_count) {
      w.best_player = player;
      w.best_count = count;
    }
    return;
  }
  try {
    records_.insert(records_.begin(), weap_node{method, n, player, count});
  } catch (const std::bad_alloc&) {
    fatal(MEMORY_MESSAGE);
  }
}

void WeapStats::sort() {
  std::stable_sort(records_.begin(), records_.end(),
                   [](const weap_node& a, const weap_node& b) { return a.kills > b.kills; });
}

void WeapStats::do_table(HtmlFile& page) {
  const bool text_mode = flags & ALLTEXT;
  const bool links = flags & PLAYERSTATS;
  const std::string rel = dir_path.get_gif_path("rel");
  const auto image_of = [&page, &rel](std::string_view text, int height) {
    page.image(rel, name_to_gif(text), height);
  };

  image_of("WEAPON STATS", 15);
  page.print("<BR><BR><TABLE ALIGN=CENTER BORDER=1><TR>\n");
  page.print("<TH COLSPAN=1 ROWSPAN=1>");
  if (text_mode) {
    page.print("<TH>No. of kills");
    page.print("<TH>Most By</TR>");
  } else {
    page.print("<TH>\n");
    image_of("NO OF KILLS", -1);
    page.print("<TH>\n");
    image_of("MOST BY", -1);
  }

  for (const weap_node& w : records_) {
    page.print("<TR><TH>");
    if (const std::optional<std::string> method = stringlist.get_method(w.method)) {
      if (text_mode) {
        page.print(html_escape(*method));
      } else {
        image_of(*method, -1);
      }
    }
    page.print("<TH>");
    page.print(w.kills);
    page.print("<TH>\n");
    // A leader who gets no page of his own (too few events, or an observer) is not linked.
    const bool link = links && playerlist.has_page(w.best_player);
    if (link) page.href(pad4(num_stats) + pad4(w.best_player) + ".htm");
    if (const std::optional<std::string> name = playerlist.get_name(w.best_player)) {
      if (text_mode) {
        page.print(html_escape(textname(*name)));
      } else {
        image_of(*name, -1);
      }
    }
    if (link) page.print("</A>");
    page.print("</TR>");
  }

  if (text_mode) {
    page.print("<TR><TH>Total");
  } else {
    page.print("<TR><TH>");
    image_of("TOTAL", -1);
  }
  page.print("<TH>");
  page.print(total_kills);
  page.print("</TR>\n");
  page.print("</TABLE>");
}

void WeapStats::clear() {
  records_.clear();
  total_kills = 0;
}
