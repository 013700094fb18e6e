// A set of fixed texts looked for all at once: one pass over a line tells which of them occur in
// it and where each first begins, however many texts there are. Depends on nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

class MultiMatch {
 public:
  // The moves of an automaton are one table row per node while the rows fit in this many entries
  // (a few megabytes); beyond it only the nodes nearest the root keep a row, and the others their
  // edges, so that the automaton costs a bounded number of bytes per byte of text.
  static constexpr std::size_t TABLE_ENTRIES = std::size_t{1} << 20;

  MultiMatch() = default;
  // For the tests of the automaton with edges: rows for at most table_entries entries.
  explicit MultiMatch(std::size_t table_entries) : table_entries_(table_entries) {}

  // Adds a text to look for and returns its number: 0 for the first text added, then 1, 2 …; a
  // text added again keeps its first number. The empty text is found in every line, at 0.
  int add(std::string_view text);
  int size() const { return static_cast<int>(begin_.size()) - 1; }
  std::string_view text(int number) const {
    return std::string_view(pool_).substr(begin_[number], begin_[number + 1] - begin_[number]);
  }
  // The bytes the texts and the automaton hold (built on the first scan).
  std::size_t memory() const;

  // Looks for every text in line. The questions below are about the last line scanned; the line
  // itself need not outlive the scan.
  void scan(std::string_view line);
  // Scans line for the texts of a and, in the same pass, the part of line from b_from on for
  // those of b (positions in b count from b_from): two searches for little more than the cost of
  // one, since the two automata step side by side.
  static void scan_together(std::string_view line, MultiMatch& a, std::size_t b_from,
                            MultiMatch& b);
  bool found(int number) const { return found_at_[number] == generation_; }
  // Where the first occurrence of the text begins (what find would give); only for a found text.
  std::size_t first(int number) const { return first_[number]; }
  // The numbers of the texts found, each once, in the order their first occurrences end.
  const std::vector<int>& found_texts() const { return found_; }

 private:
  void build();
  // Readies the answers for a new line, found empty but for the empty text. Inline for the usual
  // case, once per line for each set: built, no empty text, the stamps far from wrapping round.
  void start_scan() {
    if (!built_ || empty_ >= 0 || generation_ == std::numeric_limits<std::uint32_t>::max()) {
      start_scan_fully();
      return;
    }
    ++generation_;
    found_.clear();
  }
  void start_scan_fully();
  // The rest of start_scan, once the set's answers have their room.
  void start_answers();
  // start_scan for a set whose texts the union of scan_together finds: its own automaton is not
  // built for that, only the room for its answers.
  void start_marks();
  // Whether build makes the automaton with edges: when a row per node would not fit.
  bool needs_edges() const;
  // Records a text found, at first, in the set's own answers.
  struct Record {
    MultiMatch* set;
    void operator()(int text, std::size_t first) const {
      set->found_at_[text] = set->generation_;
      set->first_[text] = first;
      set->found_.push_back(text);
    }
  };
  Record record() { return Record{this}; }
  // Steps through line, handing found(text, first) every text that ends at a node reached.
  template <class Found>
  void walk(std::string_view line, const Found& found);
  // walk for the automaton with edges; apart, so that the scan of rows is compiled as if alone.
  template <class Found>
  [[gnu::noinline]] void walk_by_edges(std::string_view line, const Found& found);
  // Hands found the texts that end at node and at the nodes of its shorter endings, not yet seen
  // in this scan.
  template <class Found>
  void report(std::uint32_t node, std::size_t end, const Found& found);
  // report for the node of a state of rows (node_of: node_of_state_ or node_of_compact_). Apart,
  // so that the scan's loop keeps nothing but the state for it.
  template <class Found>
  [[gnu::noinline]] void report_state(std::uint32_t state, std::uint64_t node_of, std::size_t end,
                                      const Found& found);
  // Records text as found at first, unless it was found already in this scan. Inline: the union's
  // walk marks every text it finds in one set or both.
  void mark(int text, std::size_t first) {
    if (found_at_[text] == generation_) return;
    found_at_[text] = generation_;
    first_[text] = first;
    found_.push_back(text);
  }

  void build_table();
  void build_edges();
  // The parts of build_edges: the trie, its nodes numbered breadth first (returns how many);
  // each node's failure node and next end; the rows of the table for the nodes nearest the root.
  std::size_t build_trie();
  void build_failures(std::size_t nodes);
  void build_rows(std::size_t nodes);
  // The automaton with edges: the node that byte leads to from node, as a state (below).
  std::uint32_t step_by_edges(std::uint32_t node, unsigned char byte) const;
  // The child of node by byte, or 0 for none.
  std::uint32_t child(std::uint32_t node, unsigned char byte) const;
  std::uint32_t state_of(std::uint32_t node) const {
    return node * 2 + std::uint32_t{ends_[node] >= 0 || next_end_[node] >= 0};
  }
  void grow_numbers();

  std::size_t table_entries_ = TABLE_ENTRIES;
  // The texts, one after another, and where each begins (and, last, where the last one ends).
  std::string pool_;
  std::vector<std::uint32_t> begin_ = {0};
  // The texts' numbers by hash, open addressing: a slot holds a number plus one, 0 when free.
  std::vector<std::uint32_t> numbers_;
  bool built_ = false;
  bool by_edges_ = false;    // built as the automaton with edges
  std::uint64_t stamp_ = 0;  // changes with every text added

  // The automaton: every byte value belongs to a class (the bytes that stand in no text share
  // class 0); a state is the offset of its node's row, node × classes, in delta_. The nodes at
  // which some text ends are numbered last: their states are those from first_ending_ on.
  std::uint32_t classes_ = 1;
  // A state times this, shifted down 32 bits, is its node: a division, which the scan would wait
  // on at every text found, as one multiplication.
  std::uint64_t node_of_state_ = 0;
  std::uint32_t first_ending_ = 0;
  std::array<std::uint16_t, 256> class_of_ = {};
  // Empty when the moves fit in compact_ (and for the automaton with edges, its rows).
  std::vector<std::uint32_t> delta_;
  // The same moves in half the room, when they fit: a state is its row's offset over four (rows
  // padded to a multiple of four), so that the table stays in the cache of a core; empty when the
  // states do not fit in 16 bits.
  std::vector<std::uint16_t> compact_;
  std::uint32_t compact_row_ = 0;  // a row's length over four
  std::uint64_t node_of_compact_ = 0;
  std::uint32_t compact_first_ending_ = 0;
  // The automaton with edges, when the rows would not fit: the nodes are numbered breadth first,
  // the children of a node in the order of their bytes, so that they follow one another; a state
  // is node × 2, plus 1 when some text ends at the node. The nodes below rows_ have a row of
  // states in delta_; every node has its edges and its failure node (the longest proper suffix).
  std::uint32_t rows_ = 0;
  std::vector<std::uint32_t> first_child_;  // per node, and one past the last
  std::vector<unsigned char> byte_;         // per node: the byte of the edge into it
  std::vector<std::uint32_t> fail_;         // per node
  std::vector<int> ends_;                   // per node: the text that ends there, or -1
  // Per node: the node of the longest shorter suffix at which a text ends, or -1.
  std::vector<int> next_end_;
  int empty_ = -1;  // the number of the empty text, if added

  // The state of the last scan. A node or text belongs to it when its stamp is generation_.
  std::uint32_t generation_ = 0;
  std::vector<std::uint32_t> length_;    // per text, for the report of where it begins
  std::vector<std::uint32_t> seen_;      // per node
  std::vector<std::uint32_t> found_at_;  // per text
  std::vector<std::size_t> first_;       // per text
  std::vector<int> found_;
};
