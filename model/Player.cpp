// The player list: records, presence in the current map, counters, tallies and the sorts. Uses the
// frag matrix for the head-to-head keys and the name images for the records' pictures.
#include "model/Player.h"

#include <algorithm>
#include <deque>
#include <new>
#include <utility>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "model/FragList.h"
#include "model/NameImage.h"

namespace {

constexpr std::string_view NONAME = "NONAME";
constexpr std::string_view NO_NAME_MESSAGE = "A player seems to have no name... using NONAME\n";
constexpr std::string_view MEMORY_MESSAGE = "Couldn't get memory for a pllist.\n";
constexpr std::string_view FRAGGER_MESSAGE = "currptr not set to current player - inc_fragger\n";
constexpr std::string_view FRAGGEE_MESSAGE = "currptr not set to current player - inc_fraggee\n";
constexpr std::string_view ADD_WEAP_MESSAGE = "Damn, add_weap called for non-existant player :( \n";
constexpr std::string_view ORDER_WARNING = "\n\nNo, damnit!\n\n";

constexpr int ABSENT = -1;

// The passes a bubble sort (largest first, neighbours exchanged only when the first is smaller)
// makes over keys: each pass moves a record at most one place forward, so it needs one pass per
// smaller key in front of the record that has the most, and one more that exchanges nothing.
long long bubble_passes(const std::vector<int>& keys) {
  std::vector<int> ranks(keys);
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
  std::vector<int> seen(ranks.size() + 1, 0);  // Fenwick tree over the ranks of keys seen so far
  long long most = 0;
  for (int key : keys) {
    const int rank = static_cast<int>(std::lower_bound(ranks.begin(), ranks.end(), key) -
                                      ranks.begin());  // 0-based; smaller keys have ranks < rank
    long long smaller = 0;
    for (int i = rank; i > 0; i -= i & -i) smaller += seen[i];
    most = std::max(most, smaller);
    for (int i = rank + 1; i < static_cast<int>(seen.size()); i += i & -i) ++seen[i];
  }
  return most + 1;
}

}  // namespace

namespace {

// The label of the method, made (its name image too) the first time the method is counted under
// this name. A method keeps its name, so later tallies share the label.
const MethodLabel* label_of(int method, std::string_view method_name) {
  static std::deque<MethodLabel> labels;  // stable addresses, for the whole run
  static std::vector<const MethodLabel*> by_method;
  if (method >= 0 && static_cast<std::size_t>(method) < by_method.size()) {
    const MethodLabel* known = by_method[method];
    if (known != nullptr && known->name == method_name) return known;
  }
  MethodLabel& label = labels.emplace_back();
  label.name = cpystr(method_name);
  label.text_name = textname(label.name);
  label.gif_name = name_image(label.name);
  if (method >= 0) {
    if (static_cast<std::size_t>(method) >= by_method.size()) by_method.resize(method + 1);
    by_method[method] = &label;
  }
  return &label;
}

}  // namespace

int TallyList::bump(int method, std::string_view method_name) {
  for (tally_node& node : nodes_) {
    if (node.method == method) return ++node.count;
  }
  nodes_.push_back(tally_node{label_of(method, method_name), 1, method});
  return 1;
}

int PlayerList::add(std::string_view name) {
  if (name.empty()) {
    console(NO_NAME_MESSAGE, Say::warning);
    name = NONAME;
  }
  if (const int id = exists(name); id != 0) {
    trace("Name " + std::string(name) + " already entered!\n");
    return id;
  }
  Records::iterator it;
  try {
    it = records_.emplace(records_.begin());
    by_id_.push_back(it);
    is_touched_.push_back(0);
  } catch (const std::bad_alloc&) {
    fatal(MEMORY_MESSAGE);
  }
  changed();
  pllist& p = *it;
  p.name = cpystr(name);
  p.text_name = textname(p.name);
  p.id = ++num_players;
  p.status = 0;
  ++num_present;
  try {
    by_name_.insert(hash_text(p.name), static_cast<std::uint32_t>(p.id - 1),
                    [this](std::uint32_t n) { return hash_text(by_id_[n]->name); });
  } catch (const std::bad_alloc&) {
    fatal(MEMORY_MESSAGE);
  }
  touch(it);
  p.gif_name = name_image(p.name);
  currptr = it;
  return p.id;
}

int PlayerList::exists(std::string_view name) {
  if (name.empty()) return 0;
  const std::uint32_t found = by_name_.find(
      hash_text(name), [this, name](std::uint32_t n) { return by_id_[n]->name == name; });
  if (found == HashIndex::NONE) {
    currptr = records_.end();
    return 0;
  }
  const Records::iterator it = by_id_[found];
  if (it->status == ABSENT) {
    make_present(it);
    records_.splice(records_.begin(), records_, it);
  }
  currptr = it;
  return it->id;
}

int PlayerList::exists(int id) {
  const Records::iterator it = find_id(id);
  currptr = it;
  if (it == records_.end()) return 0;
  if (it->status == ABSENT) {
    // Present records stay in front of absent ones: it joins the end of the present run, which
    // changes its place only among absent records.
    records_.splice(end_of_present(), records_, it);
    make_present(it);
  }
  return id;
}

std::optional<std::string> PlayerList::get_name(int id) {
  currptr = find_id(id);
  if (currptr == records_.end()) return std::nullopt;
  return cpystr(currptr->name);
}

void PlayerList::set_currptr(int id) {
  if (const Records::iterator it = find_id(id); it != records_.end()) currptr = it;
}

void PlayerList::inc_fragger(int id) { bump(&pllist::frags, id, FRAGGER_MESSAGE); }

void PlayerList::inc_fraggee(int id) { bump(&pllist::deaths, id, FRAGGEE_MESSAGE); }

void PlayerList::bump(int pllist::*counter, int id, std::string_view message) {
  if (currptr != records_.end() && currptr->id == id) {
    ++((*currptr).*counter);
    touch(currptr);
    return;
  }
  console(message, Say::warning);
  if (const Records::iterator it = find_id(id); it != records_.end()) {
    ++((*it).*counter);
    touch(it);
  }
}

int PlayerList::tally(TallyList pllist::*which, int id, int method, std::string_view method_name) {
  if (currptr == records_.end() || currptr->id != id) {
    if (exists(id) == 0) {
      console(ADD_WEAP_MESSAGE, Say::warning);
      return 0;
    }
  }
  touch(currptr);
  return ((*currptr).*which).bump(method, method_name);
}

int PlayerList::add_weap1(int id, int method, std::string_view method_name) {
  return tally(&pllist::kill_list, id, method, method_name);
}

int PlayerList::add_weap2(int id, int method, std::string_view method_name) {
  return tally(&pllist::death_list, id, method, method_name);
}

void PlayerList::accident(std::string_view name, int method, std::string_view method_name) {
  int id = exists(name);
  if (id == 0) id = add(name);
  touch(currptr);
  ++currptr->accidents;
  currptr->accident_list.bump(method, method_name);
  fraglist.add(id, id, method);
}

void PlayerList::teamkill(std::string_view name, int) {
  if (exists(name) == 0) add(name);
  touch(currptr);
  ++currptr->teamkills;
}

void PlayerList::add_ctf(std::string_view name, int method, std::string_view method_name) {
  if (exists(name) == 0) add(name);
  touch(currptr);
  currptr->ctf_list.bump(method, method_name);
}

void PlayerList::clear() {
  changed();
  for (const Records::iterator it : touched_) {
    pllist& p = *it;
    p.frags = 0;
    p.deaths = 0;
    p.teamkills = 0;
    p.accidents = 0;
    p.status = ABSENT;
    p.accident_list.clear();
    p.ctf_list.clear();
    p.kill_list.clear();
    p.death_list.clear();
    is_touched_[p.id - 1] = 0;
  }
  touched_.clear();
  num_present = 0;
}

void PlayerList::list() const {
  if (!(flags & DEBUG)) return;
  trace("name\t\tid\tfrags\tdeaths\n");
  for (const pllist& p : records_) {
    std::string line = p.name;
    if (p.name.size() <= 7) {
      line += "\t\t";
    } else if (p.name.size() <= 15) {
      line += "\t";
    }
    line += itos(p.id) + "\t" + itos(p.frags) + "\t" + itos(p.deaths) + "\n";
    trace(line);
  }
}

void PlayerList::note_head_to_head(int mode, int who) {
  // Mode 3: times_fragged(X, who), mode 4: times_fragged(who, X); above 0 only for the players
  // who stand in a pair with who.
  head_to_head_.resize(by_id_.size());
  head_to_head_stamp_.resize(by_id_.size());
  if (++head_to_head_sort_ == 0) {  // the stamps wrapped round
    std::fill(head_to_head_stamp_.begin(), head_to_head_stamp_.end(), 0);
    head_to_head_sort_ = 1;
  }
  partners_.clear();
  const auto note = [this](int id, int methods) {
    if (id < 1 || id > num_players) return;
    head_to_head_[id - 1] = methods;
    head_to_head_stamp_[id - 1] = head_to_head_sort_;
    partners_.push_back(id);
  };
  if (mode == 3) {
    fraglist.for_each_victim(who, note);
  } else {
    fraglist.for_each_fragger(who, note);
  }
}

void PlayerList::sort(int mode, int who) {
  const bool head_to_head = mode == 3 || mode == 4;
  if (head_to_head) {
    note_head_to_head(mode, who);
    if (quick_.ready) {
      quick_head_to_head_sort();
      return;
    }
  }
  changed();
  const auto key_of = [this, mode](const pllist& p) {
    switch (mode) {
      case 2:
        return p.frags - p.deaths - p.accidents;
      case 3:
      case 4:
        return head_to_head_stamp_[p.id - 1] == head_to_head_sort_ ? head_to_head_[p.id - 1] : 0;
      default:
        return p.frags - p.accidents;
    }
  };

  // The run that a bubble sort's passes cover: the first record, and every record behind it up
  // to the first absent one. Keys depend on nothing the sort changes, so each is computed once.
  std::vector<SortEntry> run;
  Records::iterator stop = records_.begin();
  int present_in_run = 0;
  while (stop != records_.end() && (run.empty() || stop->status != ABSENT)) {
    if (stop->status != ABSENT) ++present_in_run;
    run.push_back({key_of(*stop), stop});
    ++stop;
  }

  // Present records behind the run take no part; each pass complains about each of them.
  int present = 0;
  for (const Records::iterator it : touched_) {
    if (it->status != ABSENT) ++present;
  }
  // A run of one record is not looked at, so its status is not a key of this sort.
  sorted_all_present_ = (mode == 3 || mode == 4) && present == present_in_run && run.size() >= 2;
  if (const int behind = present - present_in_run; behind > 0) {
    std::vector<int> keys;
    keys.reserve(run.size());
    for (const SortEntry& e : run) keys.push_back(e.key);
    const long long warnings = bubble_passes(keys) * behind;
    for (long long i = 0; i < warnings; ++i) console(ORDER_WARNING, Say::warning);
  }

  if (run.size() < 2) return;  // a single record is never compared, so it keeps its status
  const auto larger = [](const SortEntry& a, const SortEntry& b) { return a.key > b.key; };
  if (!head_to_head) {
    std::stable_sort(run.begin(), run.end(), larger);
    for (const SortEntry& e : run) records_.splice(stop, records_, e.it);
    return;
  }
  place_head_to_head(run, stop,
                     present == present_in_run && present_in_run == static_cast<int>(run.size()));
}

void PlayerList::place_head_to_head(const std::vector<SortEntry>& run, Records::iterator stop,
                                    bool quick_next) {
  const auto larger = [](const SortEntry& a, const SortEntry& b) { return a.key > b.key; };
  // Head-to-head keys are never negative: only the records with a key above 0 change places,
  // to the front of the run (which is the front of the list), largest first.
  std::vector<SortEntry> keyed;
  for (const SortEntry& e : run) {
    e.it->status = e.key;
    touch(e.it);
    if (e.key > 0) keyed.push_back(e);
  }
  std::stable_sort(keyed.begin(), keyed.end(), larger);
  Records::iterator place = records_.begin();
  for (const SortEntry& e : keyed) {
    if (e.it == place) {
      ++place;
    } else {
      records_.splice(place, records_, e.it);
    }
  }

  // When the run held exactly the present records, the next head-to-head sort can be quick.
  if (!quick_next) return;
  rank_.resize(by_id_.size());
  long long rank = 0;
  for (auto it = records_.begin(); it != stop; ++it) rank_[it->id - 1] = rank++;
  quick_.keyed.clear();
  for (const SortEntry& e : keyed) quick_.keyed.push_back(e.it);
  quick_.front = 0;
  quick_.ready = true;
}

// The result of the full sort in modes 3 and 4 when the previous sort was one too and nothing
// has changed since: the run is still exactly the present records, in the order that the ranks
// give, and every status in it is 0 but those of the records in quick_.keyed.
void PlayerList::quick_head_to_head_sort() {
  for (const Records::iterator it : quick_.keyed) it->status = 0;
  struct Entry {
    int key;
    long long rank;
    Records::iterator it;
  };
  std::vector<Entry> keyed;
  keyed.reserve(partners_.size());  // one allocation, not one per doubling
  for (const int id : partners_) {
    const Records::iterator it = by_id_[id - 1];
    const int key = head_to_head_[id - 1];
    if (it->status == ABSENT || key <= 0) continue;
    keyed.push_back({key, rank_[id - 1], it});
  }
  // Largest first, equal keys in list order: the stable sort of the whole run.
  std::sort(keyed.begin(), keyed.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key > b.key : a.rank < b.rank;
  });
  Records::iterator place = records_.begin();
  quick_.keyed.clear();
  quick_.front -= static_cast<long long>(keyed.size());
  long long rank = quick_.front;
  for (const Entry& e : keyed) {
    e.it->status = e.key;
    rank_[e.it->id - 1] = rank++;
    quick_.keyed.push_back(e.it);
    if (e.it == place) {
      ++place;
    } else {
      records_.splice(place, records_, e.it);
    }
  }
  sorted_all_present_ = true;
}

void PlayerList::set_absent(int id) {
  const Records::iterator it = find_id(id);
  if (it == records_.end() || it->status == ABSENT) return;
  changed();
  it->status = ABSENT;
  Records::iterator pos = std::next(it);
  while (pos != records_.end() && pos->status != ABSENT) ++pos;
  records_.splice(pos, records_, it);
}

bool PlayerList::has_page(const pllist& p) {
  return p.status != ABSENT && p.frags + p.deaths + p.accidents >= NOSTATS;
}

bool PlayerList::has_page(int id) const {
  if (id < 1 || id > num_players) return false;
  return has_page(*by_id_[id - 1]);
}

const pllist* PlayerList::current() const {
  return currptr == records_.end() ? nullptr : &*currptr;
}

PlayerList::Records::iterator PlayerList::find_id(int id) {
  if (id < 1 || id > num_players) return records_.end();
  return by_id_[id - 1];
}

PlayerList::Records::iterator PlayerList::end_of_present() {
  Records::iterator it = records_.begin();
  while (it != records_.end() && it->status != ABSENT) ++it;
  return it;
}

void PlayerList::make_present(Records::iterator it) {
  changed();
  it->status = 0;
  ++num_present;
  touch(it);
}

void PlayerList::touch(Records::iterator it) {
  char& flag = is_touched_[it->id - 1];
  if (flag != 0) return;
  flag = 1;
  touched_.push_back(it);
}
