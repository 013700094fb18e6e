// The frag matrix: who fragged whom with which method in the current map, and `frag`, the one
// entry point for a kill. Uses the player list and the weapon statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

class FragList {
 public:
  // One more kill of victim by fragger with the method.
  void add(int fragger, int victim, int method);
  // How often fragger killed victim with the method in the current map; 0 when never.
  int exists(int fragger, int victim, int method) const;
  // Head-to-head: the number of methods with which fragger killed victim in the current map.
  int times_fragged(int victim, int fragger) const;
  void clear();

  // Calls f(victim, methods) for every player whom fragger killed in the current map, and
  // f(fragger, methods) for every player who killed victim, with the head-to-head count of the
  // two; in the order of each pair's first kill.
  template <class F>
  void for_each_victim(int fragger, F f) const {
    for_each_pair(victims_, fragger, [&f](const Pair& p) { f(p.victim, p.methods); });
  }
  template <class F>
  void for_each_fragger(int victim, F f) const {
    for_each_pair(fraggers_, victim, [&f](const Pair& p) { f(p.fragger, p.methods); });
  }

 private:
  struct Triple {
    int fragger;
    int victim;
    int method;
    bool operator==(const Triple&) const = default;
  };
  struct TripleHash {
    std::size_t operator()(const Triple& t) const noexcept;
  };
  static std::uint64_t pair_key(int fragger, int victim);
  // Two players and the number of methods with which the first killed the second.
  struct Pair {
    int fragger;
    int victim;
    int methods;
  };
  using Partners = std::unordered_map<int, std::vector<int>>;  // player -> indexes in pairs_
  template <class G>
  void for_each_pair(const Partners& partners, int player, G g) const {
    if (const auto found = partners.find(player); found != partners.end()) {
      for (const int index : found->second) g(pairs_[index]);
    }
  }

  // Every question is a lookup, so the records keep no order of their own.
  std::unordered_map<Triple, int, TripleHash> counts_;  // (fragger, victim, method) -> kills
  std::unordered_map<std::uint64_t, int> pair_index_;   // (fragger, victim) -> index in pairs_
  std::vector<Pair> pairs_;
  // The pairs of each fragger and of each victim, so that a player's head-to-head counts are
  // found without asking about every other player.
  Partners victims_;
  Partners fraggers_;
};

// A kill: books the killer's frag and tally, the weapon, the victim's death and tally, and the
// pair, in that order.
void frag(std::string_view killer, std::string_view victim, int method,
          std::string_view method_name);
