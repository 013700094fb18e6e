// The frag matrix: who fragged whom with which method in the current map, and `frag`, the one
// entry point for a kill. Uses the player list and the weapon statistics.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

class FragList {
 public:
  void add(int fragger, int victim, int method);
  int exists(int fragger, int victim, int method);
  // Head-to-head: the number of methods with which fragger killed victim in the current map.
  int times_fragged(int victim, int fragger) const;
  void clear();

 private:
  // PLACEHOLDER storage until the frag matrix is built.
  std::unordered_map<std::uint64_t, int> counts_;
};

// A kill: books the killer's frag and tally, the weapon, the victim's death and tally, and the
// pair, in that order.
void frag(std::string_view killer, std::string_view victim, int method,
          std::string_view method_name);
