// The message definitions read from "death.dat" and the matcher that turns a log line into one
// statistics event. Calls into the model and the timer; knows nothing of pages.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

class QStringList {
 public:
  void init_from(const std::string& filename);
  const qtype& add_type(std::string_view name, int kind);
  void add_string(std::string_view line, int reversed);
  std::optional<std::string> get_method(int id) const;
  int checkdeath(std::string_view line);

  // Sections and patterns, each newest first (the order the matcher tries them).
  std::vector<const qtype*> types() const;
  std::vector<const qstring*> patterns() const;

 private:
  std::deque<qtype> types_;  // file order; stable addresses
  const qtype* current = nullptr;
  std::deque<qstring> strings_;  // file order; walked backwards
  int num_types = 0;

  // The patterns in the order the matcher tries them, each with its present texts longest first
  // (the likeliest to be missing from a line); made on first use after loading.
  struct Candidate {
    const qstring* pattern;
    std::vector<std::string_view> texts;
  };
  std::vector<Candidate> order_;
  void make_order();
};

// The two names cut out of a line.
struct Names {
  std::string first;
  std::optional<std::string> second;
};

int match(std::string_view line, const std::optional<std::string>& start,
          const std::optional<std::string>& middle, const std::optional<std::string>& end);
Names getnames(std::string_view line, const std::optional<std::string>& start,
               const std::optional<std::string>& middle, const std::optional<std::string>& end);
