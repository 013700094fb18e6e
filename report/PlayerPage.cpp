// The player pages: for each listed player of a map, whom he killed and who killed him by method,
// his accidents, team kills and flag events, and the way back to the map page. Reads the player
// list and the frag matrix; re-sorts the player list for its head-to-head tables.
#include "report/PlayerPage.h"

#include <string>
#include <vector>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "model/FragList.h"
#include "recognition/LineFilter.h"
#include "report/Gif.h"
#include "report/HtmlFile.h"
#include "report/MapPage.h"

namespace {

// The name image of text at height (-1: natural height).
void image_of(HtmlFile& page, const std::string& rel, std::string_view text, int height) {
  page.image(rel, name_to_gif(text), height);
}

// A player's name as the page shows it as text.
std::string shown(const pllist& p) { return html_escape(p.text_name); }

// Made by the thousand (every row of a head-to-head table links one): the usual numbers are
// written straight into the name.
std::string page_name(int id) {
  if (num_stats >= 0 && num_stats <= 9999 && id >= 0 && id <= 9999) {
    std::string name = "00000000.htm";
    for (int i = 3, n = num_stats; n != 0; --i, n /= 10) name[i] = static_cast<char>('0' + n % 10);
    for (int i = 7, n = id; n != 0; --i, n /= 10) name[i] = static_cast<char>('0' + n % 10);
    return name;
  }
  std::string name = pad4(num_stats);
  name += pad4(id);
  name += ".htm";
  return name;
}

// One line per tally of a player's accidents or flag events: the name, the method and how often.
void tally_line(HtmlFile& page, const std::string& rel, const pllist& p, const tally_node& t) {
  if (flags & ALLTEXT) {
    page.print(shown(p));
    page.print("  ");
    page.print(html_escape(t.name()));
    if (t.count == 1) {
      page.print(" once");
    } else {
      page.print("  ");
      page.print(t.count);
      page.print(" times");
    }
    return;
  }
  page.image(rel, p.gif_name, 10);
  page.print("  ");
  page.image(rel, t.gif_name(), 10);
  if (t.count == 1) {
    image_of(page, rel, " ONCE ", -1);
  } else {
    // Each count drawn is a text of its own, with a blank in front.
    image_of(page, rel, " " + itos(t.count), 10);
    image_of(page, rel, " TIMES ", 10);
  }
}

// The page player's record, made the player list's current one when it is not.
const pllist* page_player(PlayerList& players, int who) {
  const pllist* current = players.current();
  if (current == nullptr || current->id != who) {
    players.set_currptr(who);
    current = players.current();
  }
  return current;
}

}  // namespace

namespace {

// The table of the players whom who killed (kills) or who killed him (!kills), by method.
// The method columns of a head-to-head table, by method number (-1: none), for the cells of its
// rows. Kept from table to table: only the entries of one table's methods are set while it is
// written, and they are set back when it is done.
class MethodColumns {
 public:
  explicit MethodColumns(const TallyList& methods) : methods_(methods) {
    for (const tally_node& t : methods) {
      if (t.method < 0) {
        by_columns_ = false;
        break;
      }
      const auto m = static_cast<std::size_t>(t.method);
      if (m >= column_of_.size()) column_of_.resize(m + 1, -1);
      column_of_[m] = static_cast<int>(columns_++);
    }
  }
  MethodColumns(const MethodColumns&) = delete;
  MethodColumns& operator=(const MethodColumns&) = delete;
  ~MethodColumns() {
    for (const tally_node& t : methods_) {
      if (t.method >= 0 && static_cast<std::size_t>(t.method) < column_of_.size()) {
        column_of_[t.method] = -1;
      }
    }
  }

  // Writes the pair's cells, one per method column, and returns their sum.
  int write_cells(const FragList::PairKills& pair, HtmlFile& page) {
    int sum = 0;
    if (by_columns_) {
      // The pair's kills are walked once, into the columns of their methods.
      cells_.assign(columns_, 0);
      pair.each([&](int method, int count) {
        if (method >= 0 && static_cast<std::size_t>(method) < column_of_.size() &&
            column_of_[method] >= 0) {
          cells_[column_of_[method]] = count;
        }
      });
      for (const int cell : cells_) {
        sum += cell;
        page.print("<TH>");
        page.print(cell);
      }
    } else {
      for (const tally_node& t : methods_) {
        const int cell = pair.count(t.method);
        sum += cell;
        page.print("<TH>");
        page.print(cell);
      }
    }
    return sum;
  }

 private:
  const TallyList& methods_;
  static inline std::vector<int> column_of_;
  static inline std::vector<int> cells_;
  bool by_columns_ = true;
  std::size_t columns_ = 0;
};

// The head of a method's column in the head-to-head tables of image mode: the cell and the
// method's name image. The same in every table of the run, so made once for each method.
const std::string& method_head(const tally_node& t, const std::string& rel) {
  struct Head {
    const MethodLabel* label = nullptr;
    std::string gif_name;  // the image it was made for
    std::string text;
  };
  static std::string heads_rel;
  static std::vector<Head> heads;  // by method number, for those not below 0
  static Head other;               // for a method below 0
  if (heads_rel != rel) {
    heads.clear();
    other = Head{};
    heads_rel = rel;
  }
  if (t.method >= 0 && static_cast<std::size_t>(t.method) >= heads.size())
    heads.resize(static_cast<std::size_t>(t.method) + 1);
  Head& head = t.method >= 0 ? heads[static_cast<std::size_t>(t.method)] : other;
  if (head.label != t.label || head.gif_name != t.gif_name()) {
    head.label = t.label;
    head.gif_name = t.gif_name();
    head.text = "<TH>";
    HtmlFile::append_image(head.text, rel, t.gif_name(), -1);
  }
  return head.text;
}

// The head of a player's row in the head-to-head tables: the row's start, his name and the link
// to his page. The same in every table of a map's pages, so made once for the map.
const std::string& row_head(const pllist& x, bool link, bool text_mode, const std::string& rel) {
  struct Head {
    std::string name;  // whose, by the texts it was made from
    std::string gif_name;
    bool link = false;
    std::string text;
  };
  static int map = -1;
  static std::string map_rel;
  static bool map_text_mode = false;
  static std::vector<Head> heads;  // by player id
  if (map != num_stats || map_rel != rel || map_text_mode != text_mode) {
    heads.clear();
    map = num_stats;
    map_rel = rel;
    map_text_mode = text_mode;
  }
  const auto id = static_cast<std::size_t>(x.id);
  if (id >= heads.size()) heads.resize(id + 1);
  Head& head = heads[id];
  if (head.text.empty() || head.link != link || head.name != x.name ||
      head.gif_name != x.gif_name) {
    head.name = x.name;
    head.gif_name = x.gif_name;
    head.link = link;
    head.text = "<TR><TH>";
    if (link) HtmlFile::append_href(head.text, page_name(x.id));
    if (text_mode) {
      head.text += shown(x);
    } else {
      HtmlFile::append_image(head.text, rel, x.gif_name, -1);
    }
    if (link) head.text += "</A>";
  }
  return head.text;
}

void head_to_head_table(PlayerList& players, int who, HtmlFile& page, bool kills) {
  const bool text_mode = flags & ALLTEXT;
  const bool links = flags & PLAYERSTATS;
  const std::string rel = dir_path.get_gif_path("rel");
  const pllist* const currptr = page_player(players, who);
  if (currptr == nullptr) return;
  // The columns: the page player's tallies, the method first used last in the map first.
  const TallyList& methods = kills ? currptr->kill_list : currptr->death_list;

  page.print("<TABLE BORDER=1 ALIGN=CENTER");
  page.print(">");
  page.print("<TR><TH COLSPAN=1 ROWSPAN=1>\n");
  for (const tally_node& t : methods) {
    if (text_mode) {
      page.print("<TH>");
      page.print(html_escape(t.name()));
    } else {
      page.print(method_head(t, rel));
    }
  }
  page.print("<TH>");
  image_of(page, rel, "TOTAL", -1);
  page.print("</TR>\n");

  MethodColumns columns(methods);
  // Rows in the order of the head-to-head count (methods used between the two), largest first;
  // the sort leaves each present player's count in his status.
  players.sort(kills ? 3 : 4, who);
  page_player(players, who);

  for (const pllist& x : players.records()) {
    // The players with a count stand in front after the sort, unless it missed some.
    if (x.status <= 0 && players.sorted_all_present()) break;
    if (x.id == who || x.status == -1 || x.status == 0) continue;
    // A player who gets no page of his own is named without a link.
    page.print(row_head(x, links && PlayerList::has_page(x), text_mode, rel));
    const int sum = columns.write_cells(
        kills ? fraglist.pair_kills(who, x.id) : fraglist.pair_kills(x.id, who), page);
    page.print("<TH>");
    page.print(sum);
    page.print("</TR>\n");
  }

  page.print("<TR><TH>");
  image_of(page, rel, "TOTAL", -1);
  for (const tally_node& t : methods) {
    page.print("<TH>");
    page.print(t.count);
  }
  page.print("<TH>");
  page.print(kills ? currptr->frags : currptr->deaths);
  page.print("</TR></FONT>\n");
  page.print(kills ? "</TABLE><BR><BR><BR>" : "</TABLE>");
}

void fragger_table(PlayerList& players, int who, HtmlFile& page) {
  head_to_head_table(players, who, page, true);
}

void fragged_table(PlayerList& players, int who, HtmlFile& page) {
  head_to_head_table(players, who, page, false);
}

void accident_info(const PlayerList& players, HtmlFile& page) {
  const pllist* const currptr = players.current();
  if (currptr == nullptr) return;
  const std::string rel = dir_path.get_gif_path("rel");
  bool first = true;
  for (const tally_node& t : currptr->accident_list) {
    if (!first) page.br(1);
    first = false;
    tally_line(page, rel, *currptr, t);
  }
}

void ctf_info(const PlayerList& players, HtmlFile& page) {
  const pllist* const currptr = players.current();
  if (currptr == nullptr) return;
  const std::string rel = dir_path.get_gif_path("rel");
  for (const tally_node& t : currptr->ctf_list) {
    tally_line(page, rel, *currptr, t);
    page.br(1);
  }
}

void team_info(PlayerList& players, int who, HtmlFile& page) {
  const bool text_mode = flags & ALLTEXT;
  const std::string rel = dir_path.get_gif_path("rel");
  image_of(page, rel, "TEAM KILLS", 15);
  page.br(2);
  const pllist* const currptr = page_player(players, who);
  if (currptr == nullptr) return;
  const pllist& p = *currptr;

  if (p.teamkills == 0) {
    if (text_mode) {
      page.print(shown(p));
      page.print(" didn't kill any team mates");
    } else {
      page.image(rel, p.gif_name, 10);
      image_of(page, rel, " DIDN'T KILL ANY TEAMMATES!", 10);
    }
  } else if (p.teamkills == 1) {
    if (text_mode) {
      page.print(shown(p));
      page.print(" killed team members\n");
      page.print(" once\n");
      page.br(1);
    } else {
      page.image(rel, p.gif_name, 10);
      image_of(page, rel, " KILLED TEAM MEMBERS ", 10);
      image_of(page, rel, " ONCE", 10);
    }
  } else if (text_mode) {
    page.print(shown(p));
    page.print(" killed team members\n");
    page.print(p.teamkills);
    page.print(" times\n");
  } else {
    page.image(rel, p.gif_name, 10);
    image_of(page, rel, " KILLED TEAM MEMBERS ", 10);
    image_of(page, rel, itos(p.teamkills), 10);
    image_of(page, rel, " TIMES ", 10);
  }
}

}  // namespace

void do_player_stats(PlayerList& players) {
  const bool text_mode = flags & ALLTEXT;
  const std::string rel = dir_path.get_gif_path("rel");
  const std::string n = itos(players.cur_num());
  int written = 0;

  for (int i = 1; i <= players.tot_num(); ++i) {
    console(std::string(80, ' ') + "\r");
    console("Doing tables for map " + console_text(map) + " " + n + " players " + itos(written) +
            "\r");
    const pllist* const it = players.record(i);
    if (it == nullptr || !PlayerList::has_page(*it)) continue;
    ++written;
    players.set_currptr(i);
    const pllist& p = *it;
    HtmlFile page(dir_path.get_html_path(), page_name(i));

    page.print_title("Player Stats : " + shown(p));
    page.set_background(rel + "back.gif");
    page.print_body();
    page.center(1);
    page.image(rel, p.gif_name, 20);
    page.br(2);

    image_of(page, rel, "KILLED THE FOLLOWING PLAYERS", 15);
    page.br(2);
    if (p.frags != 0) {
      fragger_table(players, i, page);
    } else if (text_mode) {
      page.print(shown(p) + " didn't kill a soul!");
    } else {
      page.image(rel, p.gif_name, -1);
      image_of(page, rel, " DIDN'T KILL A SOUL!", -1);
    }
    page.br(3);

    image_of(page, rel, "AND WAS KILLED BY", 15);
    page.br(2);
    if (p.deaths != 0) {
      fragged_table(players, i, page);
    } else if (text_mode) {
      page.print(shown(p) + " wasn't killed once!<BR><BR><BR>");
    } else {
      page.image(rel, p.gif_name, -1);
      image_of(page, rel, " WASN'T KILLED ONCE!", -1);
    }
    page.br(3);

    image_of(page, rel, "ACCIDENTS", 15);
    page.br(2);
    if (p.accidents != 0) {
      accident_info(players, page);
    } else if (text_mode) {
      page.print(shown(p));
      page.print(" didn't have any accidents");
    } else {
      page.image(rel, p.gif_name, 10);
      image_of(page, rel, " DIDN'T HAVE ANY ACCIDENTS!", 10);
    }
    page.br(2);

    team_info(players, i, page);
    page.br(2);

    // Flag events: in capture-the-flag games, and wherever a player has any.
    if (CTF_GAME != 0 || !p.ctf_list.empty()) {
      image_of(page, rel, "CAPTURE THE FLAG", 15);
      page.br(2);
      if (!p.ctf_list.empty()) {
        ctf_info(players, page);
      } else if (text_mode) {
        page.print(shown(p));
        page.print(" received no CTF bonuses");
      } else {
        page.image(rel, p.gif_name, 10);
        image_of(page, rel, " RECEIVED NO CTF BONUSES!", 10);
      }
    }

    page.br(2);
    page.href("map_" + pad4(num_stats) + ".htm");
    image_of(page, rel, leftbar, 15);
    image_of(page, rel, "BACK", 15);
    image_of(page, rel, rightbar, 15);
    page.print("</A></BODY></HTML>\n");
    page.close();
  }
}
