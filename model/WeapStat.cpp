// Kills per weapon: counts fed by every kill and the leader of each method.
#include "model/WeapStat.h"

#include <algorithm>
#include <new>

#include "base/Console.h"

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

void WeapStats::clear() {
  records_.clear();
  total_kills = 0;
}
