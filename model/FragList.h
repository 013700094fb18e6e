// The frag matrix: who fragged whom with which method in the current map, and `frag`, the one
// entry point for a kill. Uses the player list and the weapon statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/HashIndex.h"

class FragList {
 public:
  // One more kill of victim by fragger with the method.
  void add(int fragger, int victim, int method);
  // How often fragger killed victim with the method in the current map; 0 when never.
  int exists(int fragger, int victim, int method) const;
  // Calls visit(fragger, victim, method, count) once for every record, pair by pair in the order of
  // their first kills, each pair's methods in the order of their first use.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const Pair& pair : pairs_) {
      for (int k = pair.first_kill; k >= 0; k = kills_[static_cast<std::size_t>(k)].next) {
        const Kill& kill = kills_[static_cast<std::size_t>(k)];
        visit(pair.fragger, pair.victim, kill.method, kill.count);
      }
    }
  }

  // Head-to-head: the number of methods with which fragger killed victim in the current map.
  int times_fragged(int victim, int fragger) const;
  void clear();

  // The kills of fragger against victim, for asking about one method after another without
  // looking the pair up each time.
  class PairKills {
   public:
    // How often with the method; 0 when never.
    int count(int method) const;
    // Calls f(method, count) for every method, each once, in the order of first use.
    template <class F>
    void each(F f) const {
      for (int k = first_; k >= 0; k = list_->kills_[k].next) {
        f(list_->kills_[k].method, list_->kills_[k].count);
      }
    }

   private:
    friend class FragList;
    PairKills(const FragList* list, int first) : list_(list), first_(first) {}
    const FragList* list_;
    int first_;  // the pair's first method record, or -1
  };
  PairKills pair_kills(int fragger, int victim) const;

  // Calls f(victim, methods) for every player whom fragger killed in the current map, and
  // f(fragger, methods) for every player who killed victim, with the head-to-head count of the
  // two; in the order of each pair's first kill.
  template <class F>
  void for_each_victim(int fragger, F f) const {
    for (int p = first_of(by_fragger_, fragger); p >= 0; p = pairs_[p].next_of_fragger) {
      f(pairs_[p].victim, pairs_[p].methods);
    }
  }
  template <class F>
  void for_each_fragger(int victim, F f) const {
    for (int p = first_of(by_victim_, victim); p >= 0; p = pairs_[p].next_of_victim) {
      f(pairs_[p].fragger, pairs_[p].methods);
    }
  }

 private:
  // Two players: the first killed the second with `methods` methods. Each pair is in the chain of
  // its fragger's pairs and in that of its victim's, in the order of their first kills.
  struct Pair {
    int fragger;
    int victim;
    int methods;
    int first_kill;  // the pair's method records, in the order of their first kills
    int last_kill;
    int next_of_fragger = -1;
    int next_of_victim = -1;
  };
  // One method's kills within a pair, and the pair's next method record (-1 at the end).
  struct Kill {
    int method;
    int count;
    int next;
  };
  // A player's chain of pairs, by player id.
  struct Chain {
    int first = -1;
    int last = -1;
  };
  using Chains = std::vector<Chain>;
  static std::uint64_t pair_hash(int fragger, int victim);
  int find_pair(int fragger, int victim) const;
  static int first_of(const Chains& chains, int player);
  // Appends pair p to the chain of player, whose next links are those of `next`.
  void link(Chains& chains, int player, int p, int Pair::*next);

  // Every question is a lookup, so the records keep no order of their own but the chains.
  HashIndex pair_index_;  // (fragger, victim) -> index in pairs_
  std::vector<Pair> pairs_;
  std::vector<Kill> kills_;
  // Indexed by player id (ids are never negative), as far as the largest id in a pair.
  Chains by_fragger_;
  Chains by_victim_;
};

// A kill: books the killer's frag and tally, the weapon, the victim's death and tally, and the
// pair, in that order.
void frag(std::string_view killer, std::string_view victim, int method,
          std::string_view method_name);

// The run's killer-victim counts, defined in run/Globals.cpp.
extern FragList fraglist;
