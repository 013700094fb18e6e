// The frag matrix and `frag`. A kill passes through here on its way into the player list, the
// weapon statistics and the matrix.
#include "model/FragList.h"

#include <new>

#include "base/Console.h"
#include "model/Player.h"
#include "model/WeapStat.h"

namespace {

constexpr std::string_view MEMORY_MESSAGE = "Couldn't get memory for a fraglist.\n";

// The fragger fills the high 32 bits and the victim the low, so direction counts: (1, 2) gives
// 0x100000002 and (2, 1) gives 0x200000001. Going through uint32_t first keeps a negative id from
// spreading its sign bits over the other half.
std::uint64_t pair_key(int fragger, int victim) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(fragger)) << 32) |
         static_cast<std::uint32_t>(victim);
}

}  // namespace

std::uint64_t FragList::pair_hash(int fragger, int victim) {
  return hash_mix(pair_key(fragger, victim));
}

// Different pairs may share a hash, so the ids themselves are compared as well.
int FragList::find_pair(int fragger, int victim) const {
  const std::uint32_t p = pair_index_.find(pair_hash(fragger, victim), [&](std::uint32_t n) {
    return pairs_[n].fragger == fragger && pairs_[n].victim == victim;
  });
  return p == HashIndex::NONE ? -1 : static_cast<int>(p);
}

// An id past the end belongs to a player who is in no pair on this side.
int FragList::first_of(const Chains& chains, int player) {
  if (player < 0 || static_cast<std::size_t>(player) >= chains.size()) return -1;
  return chains[player].first;
}

// Appending at the tail keeps the chain in the order of first kills without walking it.
void FragList::link(Chains& chains, int player, int p, int Pair::*next) {
  if (player < 0) return;
  if (static_cast<std::size_t>(player) >= chains.size()) chains.resize(player + 1);
  Chain& chain = chains[player];
  if (chain.last < 0) {
    chain.first = p;
  } else {
    pairs_[chain.last].*next = p;
  }
  chain.last = p;
}

// Kills by methods 7, 7 and 3 leave two records, with counts 2 and 1, and the pair's methods at 2.
void FragList::add(int fragger, int victim, int method) {
  try {
    int p = find_pair(fragger, victim);
    if (p < 0) {
      p = static_cast<int>(pairs_.size());
      pairs_.push_back(Pair{fragger, victim, 0, -1, -1});
      pair_index_.insert(
          pair_hash(fragger, victim), static_cast<std::uint32_t>(p),
          [this](std::uint32_t n) { return pair_hash(pairs_[n].fragger, pairs_[n].victim); });
      link(by_fragger_, fragger, p, &Pair::next_of_fragger);
      link(by_victim_, victim, p, &Pair::next_of_victim);
    }
    // Taken only now, since the push_back above may move the pairs.
    Pair& pair = pairs_[p];
    for (int k = pair.first_kill; k >= 0; k = kills_[k].next) {
      if (kills_[k].method == method) {
        ++kills_[k].count;
        return;
      }
    }
    const int k = static_cast<int>(kills_.size());
    kills_.push_back(Kill{method, 1, -1});
    if (pair.last_kill < 0) {
      pair.first_kill = k;
    } else {
      kills_[pair.last_kill].next = k;
    }
    pair.last_kill = k;
    ++pair.methods;
  } catch (const std::bad_alloc&) {
    fatal(MEMORY_MESSAGE);
  }
}

int FragList::PairKills::count(int method) const {
  for (int k = first_; k >= 0; k = list_->kills_[k].next) {
    if (list_->kills_[k].method == method) return list_->kills_[k].count;
  }
  return 0;
}

// The result holds a position in kills_, so it must not be used after clear(); one made before the
// pair's first kill stays empty.
FragList::PairKills FragList::pair_kills(int fragger, int victim) const {
  const int p = find_pair(fragger, victim);
  return PairKills(this, p < 0 ? -1 : pairs_[p].first_kill);
}

int FragList::exists(int fragger, int victim, int method) const {
  return pair_kills(fragger, victim).count(method);
}

// The victim comes first here, the reverse of find_pair.
int FragList::times_fragged(int victim, int fragger) const {
  const int p = find_pair(fragger, victim);
  return p < 0 ? 0 : pairs_[p].methods;
}

// Only the chains of players found in pairs_ are reset, so this must come before pairs_ is
// emptied: a head left behind would index a pair that is gone.
void FragList::clear() {
  for (const Pair& pair : pairs_) {
    if (pair.fragger >= 0) by_fragger_[pair.fragger] = Chain{};
    if (pair.victim >= 0) by_victim_[pair.victim] = Chain{};
  }
  pair_index_.clear();
  pairs_.clear();
  kills_.clear();
  // A map of very many pairs leaves no large buffers behind for the small maps after it.
  if (pairs_.capacity() > 4096) {
    pairs_.shrink_to_fit();
    kills_.shrink_to_fit();
  }
}

void frag(std::string_view killer, std::string_view victim, int method,
          std::string_view method_name) {
  int k = playerlist.exists(killer);
  if (k == 0) k = playerlist.add(killer);
  playerlist.inc_fragger(k);
  // The value returned here goes into the weapon statistics, so the player's tally comes first.
  const int n = playerlist.add_weap1(k, method, method_name);
  weaponstats.add(method, 1, k, n);

  // Looked up after the killer has been added, so that a new name killing itself need not be added
  // twice.
  int v = playerlist.exists(victim);
  if (v == 0) v = playerlist.add(victim);
  playerlist.inc_fraggee(v);
  playerlist.add_weap2(v, method, method_name);

  fraglist.add(k, v, method);
}
