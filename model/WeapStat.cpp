// Kills per weapon: counts fed by every kill and the leader of each method.
#include "model/WeapStat.h"

#include <algorithm>
#include <new>

#include "base/Console.h"

namespace {

constexpr std::string_view MEMORY_MESSAGE = "Couldn't get memory for a weapstats.\n";

}  // namespace

weap_node* WeapStats::find(int method) {
  // If methods 5, 2 and 7 are first used in that order, made_[5] is 0 and its record is at 3 - 1 -
  // 0 = 2, the back.
  if (!sorted_ && method >= 0) {
    if (static_cast<std::size_t>(method) >= made_.size()) return nullptr;
    const int k = made_[static_cast<std::size_t>(method)];
    return k < 0 ? nullptr : &records_[records_.size() - 1 - static_cast<std::size_t>(k)];
  }
  // A negative method has no slot in made_, and after sort the slots no longer match positions, so
  // both cases walk the records.
  for (weap_node& w : records_) {
    if (w.method == method) return &w;
  }
  return nullptr;
}

void WeapStats::add(int method, int n, int player, int count) {
  total_kills += n;
  if (weap_node* const w = find(method); w != nullptr) {
    w->kills += n;
    if (count > w->best_count) {
      w->best_player = player;
      w->best_count = count;
    }
    return;
  }
  try {
    if (!sorted_ && method >= 0) {
      if (static_cast<std::size_t>(method) >= made_.size()) made_.resize(method + 1, -1);
      // Read before the insertion below, so the size is this record's own number in order of
      // making.
      made_[static_cast<std::size_t>(method)] = static_cast<int>(records_.size());
    }
    records_.insert(records_.begin(), weap_node{method, n, player, count});
  } catch (const std::bad_alloc&) {
    fatal(MEMORY_MESSAGE);
  }
}

void WeapStats::sort() {
  sorted_ = true;
  std::stable_sort(records_.begin(), records_.end(),
                   [](const weap_node& a, const weap_node& b) { return a.kills > b.kills; });
}

void WeapStats::clear() {
  for (const weap_node& w : records_) {
    // Resets just the slots of listed methods, so it must run before the records are cleared; a
    // method first added after sort may lie beyond made_.
    if (w.method >= 0 && static_cast<std::size_t>(w.method) < made_.size()) made_[w.method] = -1;
  }
  sorted_ = false;
  records_.clear();
  total_kills = 0;
}
