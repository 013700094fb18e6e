// The matcher: finds the message pattern that fits a log line, cuts out the player names, refuses
// players who merely talk, and turns the line into one statistics event.
#include <algorithm>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "model/FragList.h"
#include "model/Player.h"
#include "recognition/QString.h"
#include "recognition/Timer.h"

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A name holding a colon and a space is the sign of a player talking.
constexpr std::string_view TALK = ": ";

// The answer to a chat question: only y or Y lets the line through; the end of input refuses.
bool accepted(const std::string& question) {
  console(question, Say::question);
  const std::optional<int> answer = read_answer_char();
  return answer && (*answer == 'y' || *answer == 'Y');
}

// Whether the names are let through the chat test. Only one question is asked per line.
bool passes_chat_test(const Names& names) {
  const bool ask = flags & INTERACTIVE;
  if (contains(names.first, TALK)) {
    return ask && accepted("Is \"" + console_text(names.first) + "\" or someone talking?(Y/N)\n");
  }
  if (names.second && contains(*names.second, TALK)) {
    return ask && accepted("Is \"" + console_text(*names.second) + "\" someone talking?(Y/N)\n");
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
    names.first = line.substr(begin, stop - begin);
    return names;
  }
  const std::size_t at = line.find(*middle);
  if (at == std::string_view::npos) {
    names.first = line.substr(begin);
    return names;
  }
  if (at > begin) names.first = line.substr(begin, at - begin);
  const std::size_t second_begin = at + middle->size();
  std::size_t second_end = line.size();
  if (end) {
    if (auto e = line.find(*end); e != std::string_view::npos) second_end = e;
  }
  if (second_end > second_begin) {
    names.second = line.substr(second_begin, second_end - second_begin);
  }
  return names;
}

void QStringList::make_order() {
  order_.clear();
  order_.reserve(strings_.size());
  texts_ = MultiMatch();
  // Visits each different text a candidate needs once.
  const auto each_text = [](const Candidate& c, const auto& visit) {
    const int numbers[] = {c.start, c.middle, c.end};
    for (int k = 0; k < 3; ++k) {
      if (numbers[k] < 0 || std::find(numbers, numbers + k, numbers[k]) != numbers + k) continue;
      visit(numbers[k]);
    }
  };
  for (int pass = 1; pass <= 3; ++pass) {
    for (auto it = strings_.rbegin(); it != strings_.rend(); ++it) {
      if (pass_of(*it) != pass) continue;
      Candidate made{&*it, 0};
      const auto number_of = [this](const std::optional<std::string>& text) {
        // An empty text is found in every line.
        return !text || text->empty() ? -1 : texts_.add(*text);
      };
      made.start = number_of(it->start);
      made.middle = number_of(it->middle);
      made.end = number_of(it->end);
      each_text(made, [&made](int) { ++made.needs; });
      order_.push_back(made);
    }
  }
  // Per text, the candidates that need it, in order: counted, then laid out one text after
  // another.
  users_of_.assign(static_cast<std::size_t>(texts_.size()), Users{});
  for (const Candidate& c : order_) {
    each_text(c, [this](int text) { ++users_of_[text].end; });
  }
  std::uint32_t at = 0;
  for (Users& u : users_of_) {
    u.begin = at;
    at += u.end;
    u.end = u.begin;
  }
  users_.assign(at, 0);
  for (std::size_t c = 0; c < order_.size(); ++c) {
    each_text(order_[c], [&](int text) { users_[users_of_[text].end++] = static_cast<int>(c); });
  }
  first_free_ = order_.size();
  for (std::size_t c = 0; c < order_.size(); ++c) {
    if (order_[c].needs == 0) {
      first_free_ = c;
      break;
    }
  }
  held_.assign(order_.size(), 0);
  held_stamp_.assign(order_.size(), 0);
  line_stamp_ = 0;
  order_made_ = true;
}

MultiMatch& QStringList::pattern_texts() {
  if (!order_made_) make_order();
  return texts_;
}

const qstring* QStringList::first_fitting(std::string_view line) {
  pattern_texts().scan(line);
  const std::size_t best = fitting_found();
  return best < order_.size() ? order_[best].pattern : nullptr;
}

// The same choice as trying match() on every pattern in order, made from the texts the line
// holds: only the candidates that need one of them are looked at.
std::size_t QStringList::fitting_found() {
  if (++line_stamp_ == 0) {  // the stamps wrapped round: forget every earlier line
    std::fill(held_stamp_.begin(), held_stamp_.end(), 0);
    line_stamp_ = 1;
  }
  std::size_t best = first_free_;
  for (const int text : texts_.found_texts()) {
    const Users range = users_of_[text];
    for (const int* u = users_.data() + range.begin; u != users_.data() + range.end; ++u) {
      const int c = *u;
      if (static_cast<std::size_t>(c) >= best) break;  // users are in order
      if (held_stamp_[c] != line_stamp_) {
        held_stamp_[c] = line_stamp_;
        held_[c] = 0;
      }
      if (++held_[c] == order_[c].needs) {
        best = c;
        break;
      }
    }
  }
  return best;
}

std::optional<Names> QStringList::cut_names(std::string_view line) {
  pattern_texts().scan(line);
  const std::size_t best = fitting_found();
  if (best == order_.size()) return std::nullopt;
  return names_found(line, order_[best]);
}

std::optional<Names> QStringList::message_names(std::string_view line) {
  pattern_texts().scan(line);
  return message_names_scanned(line);
}

std::optional<Names> QStringList::message_names_scanned(std::string_view line) {
  if (!order_made_) {  // patterns were added since the caller's scan
    make_order();
    texts_.scan(line);
  }
  const std::size_t best = fitting_found();
  if (best == order_.size() || order_[best].pattern->form != 1) return std::nullopt;
  return names_found(line, order_[best]);
}

Names QStringList::names_found(std::string_view line, const Candidate& c) const {
  // getnames's finds, answered by the scan: every present non-empty text of a fitting pattern was
  // found, at its first occurrence; an empty one is found where the search begins.
  const qstring& p = *c.pattern;
  const auto first_of = [this](int number) { return number < 0 ? 0 : texts_.first(number); };
  std::size_t begin = 0;
  if (p.start) begin = first_of(c.start) + p.start->size();
  Names names;
  if (!p.middle || p.middle->empty()) {
    std::size_t stop = line.size();
    if (p.end) {
      stop = c.end < 0 ? begin : texts_.first(c.end);
      // The first occurrence lies before the search's beginning: a later one may not.
      if (stop < begin) stop = std::min(line.find(*p.end, begin), line.size());
    }
    names.first = line.substr(begin, stop - begin);
    return names;
  }
  const std::size_t at = texts_.first(c.middle);
  if (at > begin) names.first = line.substr(begin, at - begin);
  const std::size_t second_begin = at + p.middle->size();
  const std::size_t second_end = p.end ? first_of(c.end) : line.size();
  if (second_end > second_begin) {
    names.second = line.substr(second_begin, second_end - second_begin);
  }
  return names;
}

int QStringList::checkdeath(std::string_view line) {
  pattern_texts().scan(line);
  return checkdeath_scanned(line);
}

int QStringList::checkdeath_scanned(std::string_view line) {
  if (!order_made_) {  // patterns were added since the caller's scan
    make_order();
    texts_.scan(line);
  }
  const std::size_t best = fitting_found();
  if (best == order_.size()) return 0;
  const qstring* const taken = order_[best].pattern;

  const qtype& type = *taken->type;
  Names names;
  if (taken->form == 1) {
    names = names_found(line, order_[best]);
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
