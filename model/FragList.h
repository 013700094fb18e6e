// The frag matrix: who fragged whom with which method in the current map, and `frag`, the one
// entry point for a kill. Uses the player list and the weapon statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

class FragList {
 public:
  // One more kill of victim by fragger with the method.
  void add(int fragger, int victim, int method);
  // How often fragger killed victim with the method in the current map; 0 when never.
  int exists(int fragger, int victim, int method) const;
  // Calls visit(fragger, victim, method, count) once for every record, in no particular order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const auto& [triple, count] : counts_) {
      visit(triple.fragger, triple.victim, triple.method, count);
    }
  }

  // Head-to-head: the number of methods with which fragger killed victim in the current map.
  int times_fragged(int victim, int fragger) const;
  void clear();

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

  // Every question is a lookup, so the records keep no order of their own.
  std::unordered_map<Triple, int, TripleHash> counts_;  // (fragger, victim, method) -> kills
  std::unordered_map<std::uint64_t, int> methods_;      // (fragger, victim) -> methods used
};

// A kill: books the killer's frag and tally, the weapon, the victim's death and tally, and the
// pair, in that order.
void frag(std::string_view killer, std::string_view victim, int method,
          std::string_view method_name);
