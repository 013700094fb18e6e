// The teams of team play: the records and their totals, and the question that puts each player
// into a team. Uses the player list, the console and the name images' hook.
#include "model/TeamList.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

#include "base/Console.h"
#include "base/Text.h"
#include "model/NameImage.h"
#include "model/Player.h"

namespace {

constexpr std::string_view MEMORY_MESSAGE = "Couldn't get memory for a teamlist.\n";
constexpr std::string_view OBSERVER = "observer";
constexpr std::string_view NO_ANSWER_WARNING =
    "Standard input has ended: the remaining players have no team.\n";

const std::string WIPE = std::string(80, ' ') + "\r";

}  // namespace

int TeamList::add(std::string_view name) {
  if (const int id = exists(name); id != 0) {
    trace("Team " + std::string(name) + " already entered!\n");
    return id;
  }
  std::list<team_node>::iterator it;
  try {
    it = teams_.emplace(teams_.begin());
  } catch (const std::bad_alloc&) {
    fatal(MEMORY_MESSAGE);
  }
  team_node& t = *it;
  t.name = cpystr(name);
  t.text_name = textname(t.name);
  t.id = ++num_teams;
  t.gif_name = name_image(t.name);
  return t.id;
}

int TeamList::exists(std::string_view name) {
  if (name.empty()) return 0;
  for (const team_node& t : teams_) {
    if (t.name == name) return t.id;
  }
  return 0;
}

int TeamList::exists(int id) {
  for (const team_node& t : teams_) {
    if (t.id == id) return id;
  }
  return 0;
}

std::optional<std::string> TeamList::get_name(int id) {
  for (const team_node& t : teams_) {
    if (t.id == id) return cpystr(t.name);
  }
  return std::nullopt;
}

void TeamList::update(int team, int frags, int deaths, int accidents) {
  for (team_node& t : teams_) {
    if (t.id != team) continue;
    t.frags += frags;
    t.deaths += deaths;
    t.accidents += accidents;
    return;
  }
}

void TeamList::sort() {
  // What a bubble sort that exchanges neighbours only when the second scores more leaves.
  std::vector<std::list<team_node>::iterator> order;
  for (auto it = teams_.begin(); it != teams_.end(); ++it) order.push_back(it);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a->score() > b->score(); });
  for (const auto& it : order) teams_.splice(teams_.end(), teams_, it);
}

void TeamList::clear() {
  for (team_node& t : teams_) {
    t.frags = 0;
    t.deaths = 0;
    t.accidents = 0;
  }
}

void PlayerList::get_teams() {
  console(WIPE);
  // Marking an observer absent moves his record back, so the order is taken before anyone is
  // asked.
  std::vector<Records::iterator> order;
  for (auto it = records_.begin(); it != records_.end(); ++it) order.push_back(it);
  for (const Records::iterator it : order) {
    if (!teamlist.answers_open()) return;
    pllist& p = *it;
    if (p.team != 0) continue;
    console(WIPE);
    console("Which team is " + console_text(p.text_name) + " on? " + "'observer' removes player\n",
            Say::question);
    const std::optional<std::string> word = read_word();
    if (!word) {
      // Nobody is left to answer: the rest of the run goes on without teams for the unasked.
      teamlist.close_answers();
      console(NO_ANSWER_WARNING, Say::warning);
      return;
    }
    // A NUL ends the word, as it ends the text of a name image. Nothing before it is no answer:
    // the player has no team on this map, and the next question goes to the next player.
    const std::string_view team = std::string_view(*word).substr(0, word->find('\0'));
    if (team.empty()) continue;
    if (team == OBSERVER) {
      set_absent(p.id);
      continue;
    }
    p.team = teamlist.exists(team);
    if (p.team == 0) p.team = teamlist.add(team);
  }
}
