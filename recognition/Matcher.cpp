// The matcher: finds the message pattern that fits a log line, cuts out the player names, refuses
// players who merely talk, and turns the line into one statistics event.
#include <algorithm>

#include "model/FragList.h"
#include "recognition/QString.h"
#include "recognition/Timer.h"
#include "run/Globals.h"

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A name holding a colon and a space is the sign of a player talking.
constexpr std::string_view TALK = ": ";

// The answer to a chat question: only y or Y lets the line through; the end of input refuses.
bool accepted(const std::string& question) {
  console(question);
  const std::optional<int> answer = read_answer_char();
  return answer && (*answer == 'y' || *answer == 'Y');
}

// Whether the names are let through the chat test. Only one question is asked per line.
bool passes_chat_test(const Names& names) {
  const bool ask = flags & INTERACTIVE;
  if (contains(names.first, TALK)) {
    return ask && accepted("Is \"" + names.first + "\" or someone talking?(Y/N)\n");
  }
  if (names.second && contains(*names.second, TALK)) {
    return ask && accepted("Is \"" + *names.second + "\" someone talking?(Y/N)\n");
  }
  return true;
}

// The pass in which a pattern is tried: framed on both sides first, then one side, then neither.
int pass_of(const qstring& pattern) {
  const int framed = int{pattern.start.has_value()} + int{pattern.end.has_value()};
  return 3 - framed;
}

}  // namespace

int match(std::string_view line, const std::optional<std::string>& start,
          const std::optional<std::string>& middle, const std::optional<std::string>& end) {
  for (const auto* text : {&start, &middle, &end}) {
    if (*text && !contains(line, **text)) return 0;
  }
  return 1;
}

Names getnames(std::string_view line, const std::optional<std::string>& start,
               const std::optional<std::string>& middle, const std::optional<std::string>& end) {
  std::size_t begin = 0;
  if (start) {
    if (auto at = line.find(*start); at != std::string_view::npos) begin = at + start->size();
  }
  Names names;
  if (!middle || middle->empty()) {
    // The pattern ends with its name: it runs to the end text, or to the end of the line.
    std::size_t stop = line.size();
    if (end) {
      if (auto at = line.find(*end, begin); at != std::string_view::npos) stop = at;
    }
    names.first = std::string(line.substr(begin, stop - begin));
    return names;
  }
  const std::size_t at = line.find(*middle);
  if (at == std::string_view::npos) {
    names.first = std::string(line.substr(begin));
    return names;
  }
  if (at > begin) names.first = std::string(line.substr(begin, at - begin));
  const std::size_t second_begin = at + middle->size();
  std::size_t second_end = line.size();
  if (end) {
    if (auto e = line.find(*end); e != std::string_view::npos) second_end = e;
  }
  if (second_end > second_begin) {
    names.second = std::string(line.substr(second_begin, second_end - second_begin));
  }
  return names;
}

void QStringList::make_order() {
  order_.clear();
  for (int pass = 1; pass <= 3; ++pass) {
    for (auto it = strings_.rbegin(); it != strings_.rend(); ++it) {
      if (pass_of(*it) != pass) continue;
      Candidate candidate{&*it, {}};
      for (const auto* text : {&it->start, &it->middle, &it->end}) {
        if (*text && !(*text)->empty()) candidate.texts.push_back(**text);
      }
      std::stable_sort(candidate.texts.begin(), candidate.texts.end(),
                       [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
      order_.push_back(std::move(candidate));
    }
  }
}

int QStringList::checkdeath(std::string_view line) {
  if (order_.size() != strings_.size()) make_order();
  const qstring* taken = nullptr;
  for (const Candidate& candidate : order_) {
    // The same test as match(), with the most selective text first.
    if (std::all_of(candidate.texts.begin(), candidate.texts.end(),
                    [line](std::string_view text) { return contains(line, text); })) {
      taken = candidate.pattern;
      break;
    }
  }
  if (taken == nullptr) return 0;

  const qtype& type = *taken->type;
  Names names;
  if (taken->form == 1) {
    names = getnames(line, taken->start, taken->middle, taken->end);
    if (!passes_chat_test(names)) return 0;
  }
  switch (type.kind) {
    case KIND_DEATHS:
      if (!names.second) return 0;  // a kill needs both players
      if (taken->reversed) {
        frag(names.first, *names.second, type.id, type.name);  // the killer is named first
      } else {
        frag(*names.second, names.first, type.id, type.name);
      }
      break;
    case KIND_ACCIDENT:
      playerlist.accident(names.first, type.id, type.name);
      break;
    case KIND_TEAM:
      playerlist.teamkill(names.first, type.id);
      break;
    case KIND_CTF:
      playerlist.add_ctf(names.first, type.id, type.name);
      break;
    case KIND_TIMER:
      if (timer(line, type.name, taken->start, taken->middle) == 1) return 2;
      break;
  }
  return 1;
}
