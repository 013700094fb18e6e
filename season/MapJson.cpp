// The JSON texts of a map's row: written once per map, straight into buffers kept from map to
// map; read back by scanning, without a parser.
#include "season/MapJson.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

// The most characters of a long long in decimal, its sign included.
constexpr std::size_t MOST_DIGITS = 20;

// Writes a JSON text into a string, reused from map to map: room(n) makes sure that n more
// characters fit, and the characters are then put without a check each.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& text)
      : text_(text), out_(text.data()), end_(text.data() + text.size()) {}
  void room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - out_) < n) grow(n);
  }
  void put(char c) { *out_++ = c; }
  // Room for MOST_DIGITS characters must have been made. Most are counts and ids below 1000:
  // kept inline, where the compiler would call it.
  [[gnu::always_inline]] void number(long long n) {
    if (n < 0 || n >= 1000) {
      long_number(n);
      return;
    }
    const auto u = static_cast<unsigned>(n);
    if (u < 10) {
      *out_++ = static_cast<char>('0' + u);
    } else if (u < 100) {
      out_[0] = static_cast<char>('0' + u / 10);
      out_[1] = static_cast<char>('0' + u % 10);
      out_ += 2;
    } else {
      out_[0] = static_cast<char>('0' + u / 100);
      out_[1] = static_cast<char>('0' + u / 10 % 10);
      out_[2] = static_cast<char>('0' + u % 10);
      out_ += 3;
    }
  }
  // The numbers as an array, "[1,2,3]".
  template <class... Numbers>
  void array(Numbers... numbers) {
    room(sizeof...(numbers) * (MOST_DIGITS + 1) + 1);
    char before = '[';
    ((put(before), before = ',', number(numbers)), ...);
    put(']');
  }
  // UTF-8 text as a string.
  void string(std::string_view utf8) {
    constexpr std::string_view HEX = "0123456789abcdef";
    room(6 * utf8.size() + 2);
    put('"');
    for (const char c : utf8) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        put('\\');
        put(c);
      } else if (byte < 0x20) {
        for (const char e : {'\\', 'u', '0', '0'}) put(e);
        put(HEX[byte >> 4]);
        put(HEX[byte & 0xf]);
      } else {
        put(c);
      }
    }
    put('"');
  }
  // Takes back the last character written.
  void back() { --out_; }
  // What was written. The string keeps its size, so the next text needs no room made.
  std::string_view written() const {
    return {text_.data(), static_cast<std::size_t>(out_ - text_.data())};
  }

 private:
  void long_number(long long n) { out_ = std::to_chars(out_, out_ + MOST_DIGITS, n).ptr; }
  void grow(std::size_t n) {
    const auto at = static_cast<std::size_t>(out_ - text_.data());
    text_.resize(std::max(2 * text_.size(), at + n));
    out_ = text_.data() + at;
    end_ = text_.data() + text_.size();
  }

  std::string& text_;
  char* out_;
  char* end_;
};

// Sorts rows and makes those equal but for their last value one, that value summed: two
// sections of the message file may share a name, and so a method.
template <std::size_t N>
void merge_rows(std::vector<std::array<long long, N>>& rows) {
  std::sort(rows.begin(), rows.end());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (kept > 0 && std::equal(rows[i].begin(), rows[i].end() - 1, rows[kept - 1].begin())) {
      rows[kept - 1][N - 1] += rows[i][N - 1];
    } else {
      rows[kept++] = rows[i];
    }
  }
  rows.resize(kept);
}

// Whether some id stands in ids more than once; sorted is a buffer for the sort.
bool has_repeats(const std::vector<long long>& ids, std::vector<long long>& sorted) {
  sorted.assign(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

}  // namespace

void MapJson::write(const MapRecord& record, NameIds& names) {
  const bool merged = record_ids(record, names);
  kills_ = kills_json(record, merged);
  frags_ = frags_json(record, merged);
  lines_ = lines_json(record);
}

void MapJson::forget_ids() {
  players_by_key_.clear();
  methods_by_key_.clear();
}

bool MapJson::record_ids(const MapRecord& record, NameIds& names) {
  // Each id by the name's key, so that a name is hashed once a transaction.
  const auto ids_of = [this, &names](const std::vector<std::string>& raw,
                                     const std::vector<int>& keys, std::vector<long long>& by_key,
                                     std::unordered_set<long long>& given, auto id_of,
                                     std::vector<long long>& ids) {
    ids.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const auto key = static_cast<std::size_t>(keys[i]);
      if (key >= by_key.size()) by_key.resize(2 * key + 1, 0);
      if (by_key[key] == 0) {
        by_key[key] = (names.*id_of)(raw[i]);
        if (!given.insert(by_key[key]).second) ids_shared_ = true;
      }
      ids.push_back(by_key[key]);
    }
  };
  ids_of(record.players, record.player_keys, players_by_key_, given_players_, &NameIds::player_id,
         player_ids);
  ids_of(record.methods, record.method_keys, methods_by_key_, given_methods_, &NameIds::method_id,
         method_ids);

  // The record names each player and method once, but two sections of the message file may
  // share a name, and so a method: then the rows of one method are summed first. Only a
  // transaction that has given some id to two keys can have such a record.
  const bool merged =
      ids_shared_ && (has_repeats(method_ids, sorted_ids) || has_repeats(player_ids, sorted_ids));
  if (merged) {
    method_kills.clear();
    for (const MapRecord::Kills& kills : record.method_kills) {
      method_kills.push_back({method_ids[kills.method], kills.kills});
    }
    kills_rows.clear();
    for (const MapRecord::Pair& pair : record.pairs) {
      kills_rows.push_back(
          {player_ids[pair.killer], player_ids[pair.victim], method_ids[pair.method], pair.count});
    }
    merge_rows(method_kills);
    merge_rows(kills_rows);
  }

  return merged;
}

std::string_view MapJson::kills_json(const MapRecord& record, bool merged) {
  JsonWriter kills(kills_text);
  kills.room(2);
  kills.put('{');
  const std::size_t methods = merged ? method_kills.size() : record.method_kills.size();
  for (std::size_t i = 0; i < methods; ++i) {
    kills.room(2 * MOST_DIGITS + 5);
    if (i > 0) kills.put(',');
    kills.put('"');
    kills.number(merged ? method_kills[i][0] : method_ids[record.method_kills[i].method]);
    kills.put('"');
    kills.put(':');
    kills.number(merged ? method_kills[i][1] : record.method_kills[i].kills);
  }
  kills.room(1);
  kills.put('}');

  return kills.written();
}

std::string_view MapJson::frags_json(const MapRecord& record, bool merged) {
  // One array a killer and victim, their methods and counts after them; the record's pairs of
  // one killer and victim stand together (and the merged rows are sorted).
  JsonWriter frags(frags_text);
  const std::size_t pairs = merged ? kills_rows.size() : record.pairs.size();
  frags.room(pairs * (4 * (MOST_DIGITS + 1) + 2) + 2);
  frags.put('[');
  long long killer = 0;
  long long victim = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    long long method = 0;
    long long count = 0;
    long long k = 0;
    long long v = 0;
    if (merged) {
      k = kills_rows[i][0];
      v = kills_rows[i][1];
      method = kills_rows[i][2];
      count = kills_rows[i][3];
    } else {
      const MapRecord::Pair& pair = record.pairs[i];
      k = player_ids[pair.killer];
      v = player_ids[pair.victim];
      method = method_ids[pair.method];
      count = pair.count;
    }
    if (i == 0 || k != killer || v != victim) {
      if (i > 0) {
        frags.put(']');
        frags.put(',');
      }
      frags.put('[');
      frags.number(k);
      frags.put(',');
      frags.number(v);
      killer = k;
      victim = v;
    }
    frags.put(',');
    frags.number(method);
    frags.put(',');
    frags.number(count);
  }
  if (pairs > 0) frags.put(']');
  frags.put(']');

  return frags.written();
}

std::string_view MapJson::lines_json(const MapRecord& record) {
  JsonWriter lines(lines_text);
  lines.room(2);
  lines.put('[');
  for (std::size_t i = 0; i < record.lines.size(); ++i) {
    const MapRecord::Line& line = record.lines[i];
    lines.room(1);
    if (i > 0) lines.put(',');
    lines.array(player_ids[line.player], line.kills, line.deaths, line.accidents, line.team_kills);
    if (line.team) {
      // The team after the numbers, within the array.
      lines.back();
      lines.put(',');
      lines.string(printable_utf8(*line.team));
      lines.room(1);
      lines.put(']');
    }
  }
  lines.room(1);
  lines.put(']');

  return lines.written();
}

void read_lines(std::string_view text, long long map, std::vector<SeasonResult>& results) {
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  const auto number = [&](long long& value) {
    while (at < end && (*at == ',' || *at == ' ')) ++at;
    const bool negative = at < end && *at == '-';
    if (negative) ++at;
    const char* const first = at;
    long long n = 0;
    for (; at < end && *at >= '0' && *at <= '9'; ++at) n = n * 10 + (*at - '0');
    value = negative ? -n : n;
    return at > first;
  };
  if (at == end || *at != '[') return;
  ++at;
  int line = 0;
  while (true) {
    while (at < end && (*at == ',' || *at == ' ')) ++at;
    if (at == end || *at != '[') return;
    ++at;
    std::array<long long, 5> values{};
    for (long long& value : values) {
      if (!number(value)) return;
    }
    // The rest of the line: perhaps a string (the team, kept as it is written), then its end.
    bool in_string = false;
    const char* team = nullptr;
    const char* team_end = nullptr;
    for (; at < end && (in_string || *at != ']'); ++at) {
      if (in_string && *at == '\\') {
        ++at;
        if (at == end) return;
      } else if (*at == '"') {
        in_string = !in_string;
        if (in_string && team == nullptr) team = at + 1;
        if (!in_string && team_end == nullptr) team_end = at;
      }
    }
    if (at == end) return;
    ++at;
    results.push_back(
        {values[0], map, static_cast<int>(values[1]), static_cast<int>(values[2]),
         static_cast<int>(values[3]), static_cast<int>(values[4]), line++,
         team != nullptr && team_end != nullptr ? std::string(team, team_end) : std::string()});
  }
}

void read_kills(std::string_view text, long long map, std::vector<SeasonKills>& kills) {
  // [[killer, victim, method, count, method, count, ...], ...], as MapJson writes it.
  std::vector<long long> numbers;
  std::size_t at = 0;
  int depth = 0;
  const auto flush = [&] {
    if (numbers.size() >= 4 && numbers[0] != numbers[1]) {
      for (std::size_t i = 2; i + 1 < numbers.size(); i += 2) {
        kills.push_back(
            {map, numbers[0], numbers[1], numbers[i], static_cast<int>(numbers[i + 1])});
      }
    }
    numbers.clear();
  };
  while (at < text.size()) {
    const char c = text[at];
    if (c == '[') {
      ++depth;
      ++at;
    } else if (c == ']') {
      if (depth == 2) flush();
      --depth;
      ++at;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      long long n = 0;
      const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), n);
      if (error != std::errc()) break;
      numbers.push_back(n);
      at = static_cast<std::size_t>(end - text.data());
    } else {
      ++at;
    }
  }
}

std::string pages_json(const std::vector<std::string>& pages) {
  std::string text = "[";
  for (const std::string& page : pages) {
    if (text.size() > 1) text += ',';
    text += '"';
    text += page;
    text += '"';
  }
  text += ']';
  return text;
}

std::vector<std::string> pages_of_json(std::string_view text) {
  std::vector<std::string> pages;
  for (std::size_t open = text.find('"'); open != std::string_view::npos;) {
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view page = text.substr(open + 1, close - open - 1);
    const bool own = !page.empty() && page.ends_with(".htm") &&
                     std::all_of(page.begin(), page.end(),
                                 [](char c) {
                                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                          c == '_' || c == '.';
                                 }) &&
                     page.find("..") == std::string_view::npos;
    if (own) pages.emplace_back(page);
    open = text.find('"', close + 1);
  }
  return pages;
}
