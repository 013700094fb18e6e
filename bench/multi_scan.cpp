// Sets the program's own automaton (MultiMatch) against Hyperscan for the line scan: the fixed
// texts of a definition file's patterns and of the line filter, looked for in every line of a log.
// Prints, for each, the time to build, the time to scan every line, the memory it took (the
// growth of the peak resident size, and Hyperscan's own database and scratch sizes), and checks
// that both found the same texts at the same places in every line.
//
//   multi_scan DEATH_DAT LOG [ROUNDS]    (ROUNDS: scans of the whole log, the best kept; default 5)
//
// The automaton is built and measured first, so that its peak is not hidden by Hyperscan's.
#include <hs/hs.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/LineFilter.h"
#include "recognition/MultiMatch.h"
#include "run/Globals.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long peak_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::vector<std::string_view> lines_of(const std::string& log) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t lf = log.find('\n', at);
    if (lf == std::string::npos) lf = log.size();
    lines.emplace_back(log.data() + at, lf - at);
    at = lf + 1;
  }
  return lines;
}

// Per line: a checksum of the texts found and where each first begins.
std::uint64_t mix(std::uint64_t sum, int text, std::size_t first) {
  return (sum ^ (static_cast<std::uint64_t>(text) * 0x9E3779B97F4A7C15ULL + first)) *
         0x100000001B3ULL;
}

// Hyperscan's answers for one line, in the same form as MultiMatch's: each text once, where its
// first occurrence begins (the literal's end less its length; the first end is the first start).
struct HsLine {
  const std::vector<std::size_t>* lengths = nullptr;
  std::vector<std::uint32_t>* seen = nullptr;
  std::uint32_t generation = 0;
  std::uint64_t sum = 0;
  std::size_t found = 0;
};

int on_match(unsigned int id, unsigned long long, unsigned long long to, unsigned int,
             void* context) {
  HsLine& line = *static_cast<HsLine*>(context);
  if ((*line.seen)[id] == line.generation) return 0;
  (*line.seen)[id] = line.generation;
  // Sums are compared order-free: Hyperscan reports in the order of ends, as MultiMatch does,
  // but texts ending at the same byte may come in another order.
  line.sum += mix(0, static_cast<int>(id), static_cast<std::size_t>(to) - (*line.lengths)[id]);
  ++line.found;
  return 0;
}

// One scan of the whole log: the matches come in the order of their ends, so a cursor over the
// lines follows them (no text holds a line feed, so none spans two lines).
struct HsLog {
  const std::vector<std::size_t>* lengths = nullptr;
  const std::vector<std::size_t>* line_ends = nullptr;  // offset of each line's line feed
  std::vector<std::uint32_t>* seen = nullptr;
  std::vector<std::uint64_t>* sums = nullptr;
  std::size_t line = 0;
  std::size_t line_start = 0;
  std::size_t found = 0;
};

int on_log_match(unsigned int id, unsigned long long, unsigned long long to, unsigned int,
                 void* context) {
  HsLog& log = *static_cast<HsLog*>(context);
  while ((*log.line_ends)[log.line] < to) {
    log.line_start = (*log.line_ends)[log.line] + 1;
    ++log.line;
  }
  const auto stamp = static_cast<std::uint32_t>(log.line + 1);
  if ((*log.seen)[id] == stamp) return 0;
  (*log.seen)[id] = stamp;
  const std::size_t first = static_cast<std::size_t>(to) - (*log.lengths)[id] - log.line_start;
  (*log.sums)[log.line] += mix(0, static_cast<int>(id), first);
  ++log.found;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: multi_scan DEATH_DAT LOG [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const long base_kb = peak_kb();
  stringlist.init_from(argv[1]);
  std::vector<std::string> texts;
  {
    std::set<std::string, std::less<>> seen;
    const auto take = [&](std::string_view text) {
      if (!text.empty() && text.find('\n') == std::string_view::npos && seen.emplace(text).second)
        texts.emplace_back(text);
    };
    const MultiMatch& patterns = stringlist.pattern_texts();
    for (int t = 0; t < patterns.size(); ++t) take(patterns.text(t));
    for (const std::string_view text : line_filter_texts()) take(text);
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string_view> lines = lines_of(log);
  std::size_t text_bytes = 0;
  for (const std::string& t : texts) text_bytes += t.size();
  std::printf("%zu texts (%zu bytes); log: %zu lines, %zu bytes; best of %d scans\n", texts.size(),
              text_bytes, lines.size(), log.size(), rounds);
  const long loaded_kb = peak_kb();
  (void)base_kb;

  // The automaton.
  Clock::time_point start = Clock::now();
  MultiMatch automaton;
  for (const std::string& t : texts) automaton.add(t);
  automaton.scan("");  // builds it
  const double mm_build = seconds_since(start);
  const long mm_kb = peak_kb() - loaded_kb;
  double mm_scan = 1e9;
  std::vector<std::uint64_t> mm_sums(lines.size());
  std::size_t mm_found = 0;
  for (int r = 0; r < rounds; ++r) {
    start = Clock::now();
    std::size_t found = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      automaton.scan(lines[l]);
      std::uint64_t sum = 0;
      for (const int t : automaton.found_texts()) sum += mix(0, t, automaton.first(t));
      found += automaton.found_texts().size();
      mm_sums[l] = sum;
    }
    mm_scan = std::min(mm_scan, seconds_since(start));
    mm_found = found;
  }
  const long after_mm_kb = peak_kb();

  // Hyperscan: every text a literal, its number the id.
  start = Clock::now();
  std::vector<const char*> expressions;
  std::vector<unsigned int> flags(texts.size(), 0);
  std::vector<unsigned int> ids(texts.size());
  std::vector<std::size_t> lengths(texts.size());
  for (std::size_t t = 0; t < texts.size(); ++t) {
    expressions.push_back(texts[t].data());
    lengths[t] = texts[t].size();
    ids[t] = static_cast<unsigned int>(t);
  }
  hs_database_t* database = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(),
                           static_cast<unsigned int>(texts.size()), HS_MODE_BLOCK, nullptr,
                           &database, &error) != HS_SUCCESS) {
    std::fprintf(stderr, "hyperscan: %s\n", error != nullptr ? error->message : "failed");
    return 1;
  }
  hs_scratch_t* scratch = nullptr;
  if (hs_alloc_scratch(database, &scratch) != HS_SUCCESS) return 1;
  const double hs_build = seconds_since(start);
  std::size_t database_size = 0;
  std::size_t scratch_size = 0;
  hs_database_size(database, &database_size);
  hs_scratch_size(scratch, &scratch_size);
  const long hs_kb = peak_kb() - after_mm_kb;  // beyond the automaton's peak; 0 if below it
  std::vector<std::uint32_t> seen(texts.size(), 0);
  HsLine line;
  line.lengths = &lengths;
  line.seen = &seen;
  double hs_scan_time = 1e9;
  std::size_t hs_found = 0;
  std::size_t differing = 0;
  for (int r = 0; r < rounds; ++r) {
    start = Clock::now();
    std::size_t found = 0;
    differing = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      ++line.generation;
      line.sum = 0;
      line.found = 0;
      hs_scan(database, lines[l].data(), static_cast<unsigned int>(lines[l].size()), 0, scratch,
              on_match, &line);
      found += line.found;
      if (line.sum != mm_sums[l]) ++differing;
    }
    hs_scan_time = std::min(hs_scan_time, seconds_since(start));
    hs_found = found;
  }

  // Hyperscan over the whole log at once, as it is meant to be used.
  std::vector<std::size_t> line_ends;
  for (const std::string_view l : lines) line_ends.push_back(l.data() + l.size() - log.data());
  std::vector<std::uint64_t> log_sums(lines.size());
  std::fill(seen.begin(), seen.end(), 0);
  double hs_log_time = 1e9;
  std::size_t hs_log_found = 0;
  std::size_t log_differing = 0;
  for (int r = 0; r < rounds; ++r) {
    std::fill(log_sums.begin(), log_sums.end(), 0);
    std::fill(seen.begin(), seen.end(), 0);
    HsLog whole;
    whole.lengths = &lengths;
    whole.line_ends = &line_ends;
    whole.seen = &seen;
    whole.sums = &log_sums;
    start = Clock::now();
    hs_scan(database, log.data(), static_cast<unsigned int>(log.size()), 0, scratch, on_log_match,
            &whole);
    hs_log_time = std::min(hs_log_time, seconds_since(start));
    hs_log_found = whole.found;
    log_differing = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) log_differing += log_sums[l] != mm_sums[l];
  }

  const double mb = static_cast<double>(log.size()) / (1024.0 * 1024.0);
  std::printf("%-12s %9s %9s %9s %12s\n", "", "build s", "scan s", "MB/s", "memory MB");
  std::printf("%-12s %9.3f %9.3f %9.0f %12.1f\n", "MultiMatch", mm_build, mm_scan, mb / mm_scan,
              static_cast<double>(mm_kb) / 1024.0);
  std::printf("%-12s %9.3f %9.3f %9.0f %12.1f  (database %.1f MB, scratch %.1f KB)\n", "Hyperscan",
              hs_build, hs_scan_time, mb / hs_scan_time,
              static_cast<double>(database_size + scratch_size) / (1024.0 * 1024.0),
              static_cast<double>(database_size) / (1024.0 * 1024.0),
              static_cast<double>(scratch_size) / 1024.0);
  std::printf("%-12s %9s %9.3f %9.0f   (one scan of the whole log, matches sorted to lines)\n",
              "Hyperscan", "", hs_log_time, mb / hs_log_time);
  std::printf("scan time over MultiMatch's: Hyperscan line by line %.2f, over the whole log %.2f\n",
              hs_scan_time / mm_scan, hs_log_time / mm_scan);
  std::printf("texts found: %zu, %zu and %zu; lines whose answers differ: %zu and %zu\n", mm_found,
              hs_found, hs_log_found, differing, log_differing);
  (void)hs_kb;
  hs_free_scratch(scratch);
  hs_free_database(database);
  const bool same =
      differing == 0 && log_differing == 0 && mm_found == hs_found && mm_found == hs_log_found;
  return same ? 0 : 1;
}
