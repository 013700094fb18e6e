// A set of fixed texts looked for all at once: an Aho-Corasick automaton over byte classes,
// built on the first scan after texts were added.
#include "recognition/MultiMatch.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <type_traits>

namespace {

// The factor that turns a multiple of divisor below 2^32 into its quotient: (n × divisor) × it
// is n × 2^32 plus less than n × divisor, which the shift by 32 drops.
std::uint64_t quotient_factor(std::uint64_t divisor) {
  return ((std::uint64_t{1} << 32) + divisor - 1) / divisor;
}

std::uint32_t quotient(std::uint32_t multiple, std::uint64_t factor) {
  return static_cast<std::uint32_t>((multiple * factor) >> 32);
}

// FNV-1a: texts are short, and a few collisions cost only compares.
std::uint64_t hash_of(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return h ^ (h >> 29);
}

// Tells one set of texts from every other: a new stamp for each text added anywhere.
std::uint64_t last_stamp = 0;

// The texts of two sets in one automaton, for the scans of both sets over the same bytes: which
// text of each set every text of the union is (-1: none).
struct Union {
  const MultiMatch* a = nullptr;
  const MultiMatch* b = nullptr;
  std::uint64_t a_stamp = 0;
  std::uint64_t b_stamp = 0;
  bool apart = false;  // the sets are scanned each alone
  MultiMatch both;
  std::vector<int> of_a;
  std::vector<int> of_b;
};

}  // namespace

int MultiMatch::add(std::string_view text) {
  if (numbers_.size() < 2 * (begin_.size() + 1)) grow_numbers();
  const std::size_t mask = numbers_.size() - 1;
  std::size_t slot = hash_of(text) & mask;
  for (; numbers_[slot] != 0; slot = (slot + 1) & mask) {
    const int number = static_cast<int>(numbers_[slot]) - 1;
    if (this->text(number) == text) return number;
  }
  if (pool_.size() + text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::bad_alloc();
  }
  const int number = size();
  pool_.append(text);
  begin_.push_back(static_cast<std::uint32_t>(pool_.size()));
  numbers_[slot] = static_cast<std::uint32_t>(number) + 1;
  if (text.empty()) empty_ = number;
  built_ = false;
  stamp_ = ++last_stamp;
  return number;
}

void MultiMatch::grow_numbers() {
  numbers_.assign(std::max<std::size_t>(16, numbers_.size() * 2), 0);
  const std::size_t mask = numbers_.size() - 1;
  for (int t = 0; t < size(); ++t) {
    std::size_t slot = hash_of(text(t)) & mask;
    while (numbers_[slot] != 0) slot = (slot + 1) & mask;
    numbers_[slot] = static_cast<std::uint32_t>(t) + 1;
  }
}

std::size_t MultiMatch::memory() const {
  const auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  return pool_.capacity() + bytes(begin_) + bytes(numbers_) + bytes(delta_) + bytes(compact_) +
         bytes(first_child_) + bytes(byte_) + bytes(fail_) + bytes(ends_) + bytes(next_end_) +
         bytes(seen_) + bytes(length_) + bytes(found_at_) + bytes(first_) + bytes(found_);
}

bool MultiMatch::needs_edges() const {
  if (built_) return by_edges_;
  std::array<bool, 256> in_text = {};
  std::size_t classes = 1;
  for (const char c : pool_) {
    bool& in = in_text[static_cast<unsigned char>(c)];
    if (!in) ++classes;
    in = true;
  }
  // A node per byte of text at most, and the root.
  return (pool_.size() + 1) > table_entries_ / classes;
}

void MultiMatch::build() {
  built_ = false;
  by_edges_ = needs_edges();
  // Byte classes: the bytes that stand in no text all lead back to where a text could begin.
  class_of_.fill(0);
  classes_ = 1;
  for (const char c : pool_) {
    std::uint16_t& cls = class_of_[static_cast<unsigned char>(c)];
    if (cls == 0) cls = static_cast<std::uint16_t>(classes_++);
  }
  delta_.clear();
  compact_.clear();
  if (by_edges_) {
    build_edges();
  } else {
    first_child_.clear();
    byte_.clear();
    fail_.clear();
    build_table();
  }
  length_.resize(static_cast<std::size_t>(size()));
  for (std::size_t t = 0; t < length_.size(); ++t) length_[t] = begin_[t + 1] - begin_[t];
  generation_ = 0;
  seen_.assign(ends_.size(), 0);
  found_at_.assign(size(), 0);
  first_.assign(size(), 0);
  built_ = true;
}

void MultiMatch::build_table() {
  const std::size_t width = classes_;

  // The trie: node 0 is the root; an entry 0 is no edge (no edge leads back to the root). Each
  // node's children are also listed, with the class of the edge into each, so that the passes
  // below visit the edges rather than whole rows. A node per byte of text at most.
  std::vector<std::uint32_t> edge;
  edge.reserve((pool_.size() + 1) * width);
  edge.assign(width, 0);
  std::vector<int> ends(1, -1);
  std::vector<std::uint32_t> first_child(1, 0);  // per node: its last child made, or 0
  std::vector<std::uint32_t> sibling(1, 0);      // per node: the child made before it, or 0
  std::vector<std::uint16_t> class_in(1, 0);
  for (int t = 0; t < size(); ++t) {
    std::size_t node = 0;
    for (const char c : text(t)) {
      const std::uint16_t cls = class_of_[static_cast<unsigned char>(c)];
      const std::size_t at = node * width + cls;
      if (edge[at] == 0) {
        const auto made = static_cast<std::uint32_t>(ends.size());
        edge[at] = made;
        ends.push_back(-1);
        sibling.push_back(first_child[node]);
        first_child[node] = made;
        first_child.push_back(0);
        class_in.push_back(cls);
        edge.resize(edge.size() + width, 0);
      }
      node = edge[at];
    }
    if (!text(t).empty()) ends[node] = t;
  }
  const std::size_t nodes = ends.size();
  if (nodes > std::numeric_limits<std::uint32_t>::max() / width) throw std::bad_alloc();

  // Breadth first, so that a node's failure node (its longest proper suffix in the trie) is done
  // before the node: a child's is where its class leads from its parent's failure node.
  std::vector<std::uint32_t> fail(nodes, 0);
  std::vector<int> next_end(nodes, -1);
  std::vector<std::uint32_t> queue;
  queue.reserve(nodes);
  for (std::uint32_t ch = first_child[0]; ch != 0; ch = sibling[ch]) queue.push_back(ch);
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const std::uint32_t node = queue[q];
    const std::uint32_t f = fail[node];
    next_end[node] = ends[f] >= 0 ? static_cast<int>(f) : next_end[f];
    for (std::uint32_t ch = first_child[node]; ch != 0; ch = sibling[ch]) {
      std::uint32_t from = f;
      while (edge[from * width + class_in[ch]] == 0 && from != 0) from = fail[from];
      fail[ch] = edge[from * width + class_in[ch]];
      queue.push_back(ch);
    }
  }

  // Number the nodes at which some text ends last, so that the scan tells them by one compare;
  // the root ends no text and keeps number 0. Otherwise breadth first: the nodes near the root,
  // where a scan spends most of its steps, share cache lines.
  std::vector<std::uint32_t> number(nodes);
  std::uint32_t next = 0;
  for (const bool ending_pass : {false, true}) {
    if (ending_pass) first_ending_ = next * static_cast<std::uint32_t>(width);
    if (!ending_pass) number[0] = next++;
    for (const std::uint32_t n : queue) {
      if ((ends[n] >= 0 || next_end[n] >= 0) == ending_pass) number[n] = next++;
    }
  }
  ends_.assign(nodes, -1);
  next_end_.assign(nodes, -1);
  for (std::size_t n = 0; n < nodes; ++n) {
    ends_[number[n]] = ends[n];
    next_end_[number[n]] = next_end[n] < 0 ? -1 : static_cast<int>(number[next_end[n]]);
  }

  // The moves: a node's row is its failure node's (done before it, being shallower) but where its
  // own edges lead. A row is stride entries long, and a state its node's number times scale.
  const auto fill = [&](auto& moves, std::size_t stride, std::uint32_t scale) {
    using Move = typename std::remove_reference_t<decltype(moves)>::value_type;
    moves.assign(nodes * stride, 0);
    const auto own_edges = [&](std::uint32_t n) {
      Move* const row = moves.data() + std::size_t{number[n]} * stride;
      for (std::uint32_t ch = first_child[n]; ch != 0; ch = sibling[ch]) {
        row[class_in[ch]] = static_cast<Move>(number[ch] * scale);
      }
    };
    own_edges(0);
    for (const std::uint32_t n : queue) {
      std::copy_n(moves.data() + std::size_t{number[fail[n]]} * stride, width,
                  moves.data() + std::size_t{number[n]} * stride);
      own_edges(n);
    }
  };
  node_of_state_ = quotient_factor(width);
  // The same moves in half the room when the states fit in 16 bits; the full table otherwise.
  const std::size_t row = (width + 3) / 4 * 4;
  compact_.clear();
  delta_.clear();
  if (nodes * row / 4 <= std::numeric_limits<std::uint16_t>::max()) {
    compact_row_ = static_cast<std::uint32_t>(row / 4);
    node_of_compact_ = quotient_factor(compact_row_);
    compact_first_ending_ = first_ending_ / static_cast<std::uint32_t>(width) * compact_row_;
    fill(compact_, row, compact_row_);
  } else {
    fill(delta_, width, static_cast<std::uint32_t>(width));
  }
}

void MultiMatch::build_edges() {
  const std::size_t nodes = build_trie();
  build_failures(nodes);
  build_rows(nodes);
}

std::size_t MultiMatch::build_trie() {
  // The trie, made from the texts in the order of their bytes (char_traits<char> compares them
  // as unsigned): each text leaves the path of the one before it where they differ, with a
  // byte above that of every earlier child there, so that siblings come in the order of their
  // bytes. path[d] is the node of the previous text at depth d.
  std::vector<std::uint32_t> sorted(static_cast<std::size_t>(size()));
  for (std::size_t t = 0; t < sorted.size(); ++t) sorted[t] = static_cast<std::uint32_t>(t);
  std::sort(sorted.begin(), sorted.end(), [this](std::uint32_t x, std::uint32_t y) {
    return text(static_cast<int>(x)) < text(static_cast<int>(y));
  });
  std::vector<std::uint32_t> first(1, 0);    // per node: its first child, or 0
  std::vector<std::uint32_t> sibling(1, 0);  // per node: its next sibling, or 0
  std::vector<unsigned char> by(1, 0);
  std::vector<int> ends(1, -1);
  std::vector<std::uint32_t> path(1, 0);
  // A node per byte at most: room for all at once, rather than twice the room as they grow.
  for (auto* v : {&first, &sibling}) v->reserve(pool_.size() + 1);
  by.reserve(pool_.size() + 1);
  ends.reserve(pool_.size() + 1);
  std::string_view previous;
  for (const std::uint32_t t : sorted) {
    const std::string_view s = text(static_cast<int>(t));
    if (s.empty()) continue;
    std::size_t common = 0;
    while (common < previous.size() && common < s.size() && previous[common] == s[common]) {
      ++common;
    }
    const std::uint32_t last_child = common < previous.size() ? path[common + 1] : 0;
    path.resize(common + 1);
    for (std::size_t d = common; d < s.size(); ++d) {
      if (first.size() >= std::numeric_limits<std::uint32_t>::max() / 2) throw std::bad_alloc();
      const auto made = static_cast<std::uint32_t>(first.size());
      first.push_back(0);
      sibling.push_back(0);
      by.push_back(static_cast<unsigned char>(s[d]));
      ends.push_back(-1);
      if (d == common && last_child != 0) {
        sibling[last_child] = made;
      } else {
        first[path.back()] = made;
      }
      path.push_back(made);
    }
    ends[path.back()] = static_cast<int>(t);
    previous = s;
  }
  const std::size_t nodes = first.size();

  // Breadth first: a node's children follow one another, after every shallower node.
  std::vector<std::uint32_t> queue;
  queue.reserve(nodes);
  queue.push_back(0);
  first_child_.assign(nodes + 1, static_cast<std::uint32_t>(nodes));
  byte_.assign(nodes, 0);
  ends_.assign(nodes, -1);
  for (std::size_t q = 0; q < nodes; ++q) {
    const std::uint32_t old = queue[q];
    first_child_[q] = static_cast<std::uint32_t>(queue.size());
    for (std::uint32_t c = first[old]; c != 0; c = sibling[c]) queue.push_back(c);
    byte_[q] = by[old];
    ends_[q] = ends[old];
  }
  return nodes;
}

void MultiMatch::build_failures(std::size_t nodes) {
  // Failure nodes, parents before children: a child's is where its byte leads from its parent's.
  fail_.assign(nodes, 0);
  next_end_.assign(nodes, -1);
  for (std::size_t p = 0; p < nodes; ++p) {
    for (std::uint32_t m = first_child_[p]; m < first_child_[p + 1]; ++m) {
      std::uint32_t f = 0;
      if (p != 0) {
        for (std::uint32_t from = fail_[p];; from = fail_[from]) {
          if (const std::uint32_t c = child(from, byte_[m]); c != 0) {
            f = c;
            break;
          }
          if (from == 0) break;
        }
      }
      fail_[m] = f;
      next_end_[m] = ends_[f] >= 0 ? static_cast<int>(f) : next_end_[f];
    }
  }
}

void MultiMatch::build_rows(std::size_t nodes) {
  const std::size_t width = classes_;
  // Rows for the nodes nearest the root, where a scan spends most of its steps; a failure node
  // is shallower than its node, so its row is made first.
  rows_ = static_cast<std::uint32_t>(std::clamp<std::size_t>(table_entries_ / width, 1, nodes));
  std::array<unsigned char, 257> byte_of_class = {};  // class 0 and a class per byte value
  for (std::size_t b = 0; b < 256; ++b) byte_of_class[class_of_[b]] = static_cast<unsigned char>(b);
  delta_.assign(std::size_t{rows_} * width, 0);
  for (std::size_t n = 0; n < rows_; ++n) {
    for (std::size_t c = 1; c < width; ++c) {
      const std::uint32_t to = child(static_cast<std::uint32_t>(n), byte_of_class[c]);
      delta_[n * width + c] = to != 0 ? state_of(to) : n == 0 ? 0 : delta_[fail_[n] * width + c];
    }
  }
}

std::uint32_t MultiMatch::child(std::uint32_t node, unsigned char byte) const {
  const auto begin = byte_.begin() + first_child_[node];
  const auto end = byte_.begin() + first_child_[node + 1];
  const auto at = std::lower_bound(begin, end, byte);
  return at != end && *at == byte ? static_cast<std::uint32_t>(at - byte_.begin()) : 0;
}

std::uint32_t MultiMatch::step_by_edges(std::uint32_t node, unsigned char byte) const {
  for (;;) {
    if (const std::uint32_t to = child(node, byte); to != 0) return state_of(to);
    node = fail_[node];
    if (node < rows_) return delta_[std::size_t{node} * classes_ + class_of_[byte]];
  }
}

void MultiMatch::start_scan_fully() {
  if (!built_) build();
  start_answers();
}

void MultiMatch::start_marks() {
  if (built_) {
    start_scan();
    return;
  }
  if (found_at_.size() != static_cast<std::size_t>(size())) {
    found_at_.assign(size(), 0);
    first_.assign(size(), 0);
    generation_ = 0;
  }
  start_answers();
}

void MultiMatch::start_answers() {
  if (++generation_ == 0) {  // the stamps wrapped round: forget every earlier scan
    std::fill(seen_.begin(), seen_.end(), 0);
    std::fill(found_at_.begin(), found_at_.end(), 0);
    generation_ = 1;
  }
  found_.clear();
  if (empty_ >= 0) {
    found_at_[empty_] = generation_;
    first_[empty_] = 0;
    found_.push_back(empty_);
  }
}

void MultiMatch::scan(std::string_view line) {
  start_scan();
  walk(line, record());
}

template <class Found>
void MultiMatch::walk(std::string_view line, const Found& found) {
  const std::uint16_t* const class_of = class_of_.data();
  if (by_edges_) [[unlikely]] {
    walk_by_edges(line, found);
    return;
  }
  if (!compact_.empty()) {
    const std::uint16_t* const delta = compact_.data();
    const std::uint32_t ending = compact_first_ending_;
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      state = delta[state * 4 + class_of[static_cast<unsigned char>(line[i])]];
      if (state >= ending) [[unlikely]]
        report_state(state, node_of_compact_, i + 1, found);
    }
    return;
  }
  const std::uint32_t* const delta = delta_.data();
  const std::uint32_t ending = first_ending_;
  std::uint32_t state = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    state = delta[state + class_of[static_cast<unsigned char>(line[i])]];
    if (state >= ending) [[unlikely]]
      report_state(state, node_of_state_, i + 1, found);
  }
}

template <class Found>
void MultiMatch::walk_by_edges(std::string_view line, const Found& found) {
  const std::uint16_t* const class_of = class_of_.data();
  const std::uint32_t* const delta = delta_.data();
  const std::uint32_t rows = rows_;
  const std::size_t width = classes_;
  std::uint32_t state = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const std::uint32_t node = state >> 1;
    state = node < rows ? delta[node * width + class_of[byte]] : step_by_edges(node, byte);
    if ((state & 1) != 0) [[unlikely]]
      report(state >> 1, i + 1, found);
  }
}

void MultiMatch::scan_together(std::string_view line, MultiMatch& a, std::size_t b_from,
                               MultiMatch& b) {
  if (b_from == 0 && &a != &b) {
    // The same bytes for both: one automaton of all their texts steps once per byte.
    static Union u;
    if (u.a != &a || u.b != &b || u.a_stamp != a.stamp_ || u.b_stamp != b.stamp_) {
      u = Union{};
      u.a = &a;
      u.b = &b;
      u.a_stamp = a.stamp_;
      u.b_stamp = b.stamp_;
      // Sets too large for rows are scanned each alone: a union of them would cost as much again.
      // Until a text is added (a new stamp), that choice holds. Neither set's own automaton is
      // built for the union: only a line scanned by a set alone needs it.
      u.apart = a.needs_edges() || b.needs_edges();
      const auto take = [](const MultiMatch& set, Union& into, std::vector<int> Union::*of) {
        for (int t = 0; t < set.size(); ++t) {
          const std::size_t n = static_cast<std::size_t>(into.both.add(set.text(t)));
          if (n == into.of_a.size()) {
            into.of_a.push_back(-1);
            into.of_b.push_back(-1);
          }
          (into.*of)[n] = t;
        }
      };
      if (!u.apart) {
        take(a, u, &Union::of_a);
        take(b, u, &Union::of_b);
      }
    }
    if (!u.apart) {
      // Each text found goes straight to the sets that hold it, in the order the union finds
      // them, which is each set's own; the union keeps no answers of its own.
      u.both.start_scan();
      a.start_marks();
      b.start_marks();
      const int* const of_a = u.of_a.data();
      const int* const of_b = u.of_b.data();
      u.both.walk(line, [&a, &b, of_a, of_b](int text, std::size_t first) {
        if (const int in_a = of_a[text]; in_a >= 0) a.mark(in_a, first);
        if (const int in_b = of_b[text]; in_b >= 0) b.mark(in_b, first);
      });
      return;
    }
  }
  // Lines whose second set starts further on are few (a download's progress before the text):
  // each set scans its own bytes.
  a.scan(line);
  b.scan(line.substr(std::min(b_from, line.size())));
}

template <class Found>
void MultiMatch::report_state(std::uint32_t state, std::uint64_t node_of, std::size_t end,
                              const Found& found) {
  report(quotient(state, node_of), end, found);
}

template <class Found>
void MultiMatch::report(std::uint32_t node, std::size_t end, const Found& found) {
  // A node seen before in this scan has had its whole chain of shorter endings reported; a text
  // ends at one node only, so none is reported twice.
  for (int n = static_cast<int>(node); n >= 0 && seen_[n] != generation_; n = next_end_[n]) {
    seen_[n] = generation_;
    if (const int t = ends_[n]; t >= 0) found(t, end - length_[t]);
  }
}
