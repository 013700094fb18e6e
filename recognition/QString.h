// The message definitions read from "death.dat" and the matcher that turns a log line into one
// statistics event. Owns the messages and their scan; calls into the model and the timer; knows
// nothing of pages.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/MultiMatch.h"

// Section kinds.
inline constexpr int KIND_DEATHS = 1;
inline constexpr int KIND_ACCIDENT = 2;
inline constexpr int KIND_TEAM = 3;
inline constexpr int KIND_CTF = 4;
inline constexpr int KIND_TIMER = 5;

// One section of "death.dat": a method.
struct qtype {
  std::string name;
  int id = 0;
  int kind = 0;
};

// One message pattern. An absent text takes no part in matching; an empty one is found anywhere.
struct qstring {
  std::optional<std::string> start;
  std::optional<std::string> middle;
  std::optional<std::string> end;
  int form = 0;  // 1 names; 2 START, 3 END, 4 MINUTES, 5 SECONDS; 0 other timer
  int reversed = 0;
  const qtype* type = nullptr;
};

// The two names cut out of a line: views of it.
struct Names {
  std::string_view first;
  std::optional<std::string_view> second;
};

class QStringList {
 public:
  void init_from(const std::string& filename);
  const qtype& add_type(std::string_view name, int kind);
  void add_string(std::string_view line, int reversed);
  std::optional<std::string> get_method(int id) const;
  int checkdeath(std::string_view line);
  // The pattern that checkdeath takes for line: the first, in the order of the three passes, whose
  // present texts all occur in it; none when no pattern fits.
  const qstring* first_fitting(std::string_view line);
  // The names that checkdeath cuts out of line for that pattern (what getnames gives, found from
  // the scan); none when no pattern fits.
  std::optional<Names> cut_names(std::string_view line);
  // The names that checkdeath cuts out of line when the pattern it takes carries names; none when
  // no pattern fits or the one that fits names nobody (a timer line). The second form answers from
  // the caller's scan, as checkdeath_scanned does.
  std::optional<Names> message_names(std::string_view line);
  std::optional<Names> message_names_scanned(std::string_view line);

  // The fixed texts of the patterns. A caller that has just scanned a line for them (together
  // with texts of its own) hands the line to checkdeath_scanned, which is checkdeath without the
  // scan.
  MultiMatch& pattern_texts();
  int checkdeath_scanned(std::string_view line);

  // Sections and patterns, each newest first (the order the matcher tries them).
  std::vector<const qtype*> types() const;
  std::vector<const qstring*> patterns() const;

 private:
  std::deque<qtype> types_;  // file order; stable addresses
  const qtype* current = nullptr;
  std::deque<qstring> strings_;  // file order; walked backwards
  int num_types = 0;

  // The patterns in the order the matcher tries them, made on first use after loading, with
  // every fixed text they need searched for in one pass over the line: a line is taken by the
  // first pattern in this order whose texts were all found.
  struct Candidate {
    const qstring* pattern;
    int needs;  // how many different non-empty texts
    // The numbers in texts_ of its start, middle and end text; -1 for one absent or empty.
    int start = -1;
    int middle = -1;
    int end = -1;
  };
  std::vector<Candidate> order_;
  MultiMatch texts_;  // every non-empty fixed text of every pattern
  // Per text: the candidates that need it, in order, users_[begin] to users_[end - 1].
  struct Users {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  std::vector<int> users_;
  std::vector<Users> users_of_;
  std::size_t first_free_ = 0;  // the first candidate that fits every line
  // Per candidate: how many of its texts the current line holds, valid when its stamp is the
  // line's.
  std::vector<int> held_;
  std::vector<std::uint32_t> held_stamp_;
  std::uint32_t line_stamp_ = 0;
  // order_ and texts_ are made for every pattern added (a flag: the deque's size is not one load).
  bool order_made_ = false;
  void make_order();
  // The choice of first_fitting, from the texts that the last scan found: the candidate's index in
  // order_, or order_.size() for none.
  std::size_t fitting_found();
  // What getnames gives for line and the candidate, from where the last scan of line found its
  // texts.
  Names names_found(std::string_view line, const Candidate& c) const;
};

int match(std::string_view line, const std::optional<std::string>& start,
          const std::optional<std::string>& middle, const std::optional<std::string>& end);
Names getnames(std::string_view line, const std::optional<std::string>& start,
               const std::optional<std::string>& middle, const std::optional<std::string>& end);

// The messages of "death.dat", defined in run/Globals.cpp.
extern QStringList stringlist;
