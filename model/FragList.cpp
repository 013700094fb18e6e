// The frag matrix and `frag`. A kill passes through here on its way into the player list, the
// weapon statistics and the matrix.
#include "model/FragList.h"

#include <new>

#include "run/Globals.h"

namespace {

constexpr std::string_view MEMORY_MESSAGE = "Couldn't get memory for a fraglist.\n";

// A 64-bit finaliser: ids and methods are small and close together, so spread their bits.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

}  // namespace

std::uint64_t FragList::pair_key(int fragger, int victim) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(fragger)) << 32) |
         static_cast<std::uint32_t>(victim);
}

std::size_t FragList::TripleHash::operator()(const Triple& t) const noexcept {
  return static_cast<std::size_t>(
      mix(pair_key(t.fragger, t.victim) ^ mix(static_cast<std::uint32_t>(t.method))));
}

void FragList::add(int fragger, int victim, int method) {
  try {
    auto [record, made] = counts_.try_emplace(Triple{fragger, victim, method}, 0);
    ++record->second;
    if (!made) return;
    const auto [index, new_pair] =
        pair_index_.try_emplace(pair_key(fragger, victim), static_cast<int>(pairs_.size()));
    if (new_pair) {
      pairs_.push_back(Pair{fragger, victim, 0});
      victims_[fragger].push_back(index->second);
      fraggers_[victim].push_back(index->second);
    }
    ++pairs_[index->second].methods;
  } catch (const std::bad_alloc&) {
    fatal(MEMORY_MESSAGE);
  }
}

int FragList::exists(int fragger, int victim, int method) const {
  const auto found = counts_.find(Triple{fragger, victim, method});
  return found == counts_.end() ? 0 : found->second;
}

int FragList::times_fragged(int victim, int fragger) const {
  const auto found = pair_index_.find(pair_key(fragger, victim));
  return found == pair_index_.end() ? 0 : pairs_[found->second].methods;
}

void FragList::clear() {
  counts_.clear();
  pair_index_.clear();
  pairs_.clear();
  victims_.clear();
  fraggers_.clear();
}

void frag(std::string_view killer, std::string_view victim, int method,
          std::string_view method_name) {
  int k = playerlist.exists(killer);
  if (k == 0) k = playerlist.add(killer);
  playerlist.inc_fragger(k);
  const int n = playerlist.add_weap1(k, method, method_name);
  weaponstats.add(method, 1, k, n);

  int v = playerlist.exists(victim);
  if (v == 0) v = playerlist.add(victim);
  playerlist.inc_fraggee(v);
  playerlist.add_weap2(v, method, method_name);

  fraglist.add(k, v, method);
}
