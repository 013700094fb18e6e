// A hash index over records kept elsewhere: it maps a key's hash to the number of its record
// (its place in the owner's own storage) and asks the owner whether a record holds the key. Open
// addressing in one flat array of eight-byte slots, so that a lookup is a hash and, mostly, one
// cache line. Depends on nothing else.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// Spreads the bits of x over the whole word (the finaliser of MurmurHash3).
inline std::uint64_t hash_mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// A hash of text, byte for byte, eight bytes at a step.
inline std::uint64_t hash_text(std::string_view text) {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
  const char* p = text.data();
  std::size_t left = text.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 29;
  }
  // The last bytes in at most two loads (overlapping where they are fewer than eight): a copy of
  // a length unknown here would be a call.
  std::uint64_t word = 0;
  if (left >= 4) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + left - 4, 4);
    word = low | (std::uint64_t{high} << 32);
  } else if (left > 0) {
    const auto byte = [p](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(p[i])};
    };
    word = byte(0) | (byte(left / 2) << 8) | (byte(left - 1) << 16);
  }
  return hash_mix(h ^ word);
}

class HashIndex {
 public:
  static constexpr std::uint32_t NONE = 0xffffffffu;

  // The record number stored for a key of hash h that same(number) says the record holds, or
  // NONE.
  template <class Same>
  std::uint32_t find(std::uint64_t h, Same same) const {
    const Slot* slot = locate(h, same);
    return slot == nullptr ? NONE : slot->number;
  }

  // Stores number for a key of hash h that the index does not hold yet. hash_of(n) gives the hash
  // of the key of record n: the slots keep only part of it, and a table that grows places every
  // record anew.
  template <class HashOf>
  void insert(std::uint64_t h, std::uint32_t number, HashOf hash_of) {
    if ((used_ + 1) * 2 > slots_.size()) {
      std::vector<Slot> old = std::move(slots_);
      resize(std::max<std::size_t>(MIN_SLOTS, old.size() * 2));
      for (const Slot& s : old) {
        if (s.number != NONE) place(hash_of(s.number), s.number);
      }
    }
    place(h, number);
    ++used_;
  }

  // Gives the key of hash h, whose record same finds, the record number instead; false when the
  // index does not hold the key.
  template <class Same>
  bool replace(std::uint64_t h, Same same, std::uint32_t number) {
    Slot* slot = const_cast<Slot*>(locate(h, same));
    if (slot == nullptr) return false;
    slot->number = number;
    return true;
  }

  std::size_t size() const { return used_; }

  // Forgets every key. A table much larger than what it held is made smaller, so that an index
  // emptied often costs what it holds, not what it once held.
  void clear() {
    if (slots_.size() > MIN_SLOTS && used_ * 8 < slots_.size()) {
      std::size_t size = MIN_SLOTS;
      while (size < used_ * 2) size *= 2;
      resize(size);
    } else {
      std::fill(slots_.begin(), slots_.end(), Slot{});
    }
    used_ = 0;
  }

 private:
  static constexpr std::size_t MIN_SLOTS = 16;
  struct Slot {
    std::uint32_t tag = 0;  // the high half of the key's hash: most other keys fail on it
    std::uint32_t number = NONE;
  };

  template <class Same>
  const Slot* locate(std::uint64_t h, Same same) const {
    if (slots_.empty()) return nullptr;
    const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t at = h & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.number == NONE) return nullptr;
      if (slot.tag == tag && same(slot.number)) return &slot;
    }
  }
  void resize(std::size_t size) {
    slots_.assign(size, Slot{});
    mask_ = size - 1;
  }
  void place(std::uint64_t h, std::uint32_t number) {
    std::size_t at = h & mask_;
    while (slots_[at].number != NONE) at = (at + 1) & mask_;
    slots_[at] = Slot{static_cast<std::uint32_t>(h >> 32), number};
  }

  std::vector<Slot> slots_;  // a power of two of them, at most half used
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};
