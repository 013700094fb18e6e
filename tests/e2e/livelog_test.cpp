// Nightly runs over a log the game is still writing: however the log is cut between runs, the
// runs leave the season database and the site as a reader sees them (support/ReaderView.h) as one
// run over the whole log does. The map still being played when a run starts is read again, and
// written again in place, by the next.
#include <gtest/gtest.h>

#include <random>

#include "support/ReaderView.h"
#include "support/Run.h"
#include "support/Scratch.h"

namespace fs = std::filesystem;

namespace {

#ifdef VEXTROM_SANITIZED
constexpr std::size_t SAMPLE = 9;  // every ninth case: the sanitizer build runs far slower
#else
constexpr std::size_t SAMPLE = 1;
#endif
constexpr std::size_t SHARDS = 8;  // the sweeps are split, so that they run side by side

std::string example(const std::string& name) { return read_file(fs::path(EXAMPLES_DIR) / name); }

// A working folder with the example's message definitions and console font.
void set_up(const Workdir& d) {
  d.write("death.dat", example("death.dat"));
  d.write("conchars.gif", example("conchars.gif"));
}

// The site after a run with options over each of the log's first cuts[i] bytes in turn, and then
// over the whole log.
std::string grown(const std::string& log, const std::vector<std::size_t>& cuts,
                  const std::vector<std::string>& options) {
  Workdir d;
  set_up(d);
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--db", "season.db", "game.log"});
  for (const std::size_t cut : cuts) {
    d.write("game.log", log.substr(0, cut));
    const RunResult r = d.run(args);
    if (r.status != 0) return "run over " + std::to_string(cut) + " bytes failed: " + r.err;
  }
  d.write("game.log", log);
  const RunResult r = d.run(args);
  if (r.status != 0) return "run over the whole log failed: " + r.err;
  return reader_view(d.path());
}

std::vector<std::size_t> line_starts(const std::string& log) {
  std::vector<std::size_t> starts = {0};
  for (std::size_t at = log.find('\n'); at != std::string::npos && at + 1 < log.size();
       at = log.find('\n', at + 1)) {
    starts.push_back(at + 1);
  }
  return starts;
}

// The cases of one shard, every SAMPLE-th taken.
template <class T>
std::vector<T> shard_of(const std::vector<T>& all, std::size_t shard) {
  std::vector<T> mine;
  for (std::size_t i = shard; i < all.size(); i += SHARDS * SAMPLE) mine.push_back(all[i]);
  return mine;
}

std::string generated_log(int seed, bool readable) {
  Workdir d;
  d.write("death.dat", example("death.dat"));
  const std::string command = "cd '" + d.path().string() + "' && '" MAKE_LOG_BIN "' --seed " +
                              std::to_string(seed) + " --maps 4 --players 5" +
                              (readable ? " --readable" : "") + " --output game.log 2>err.txt";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("make_log failed");
  return d.read("game.log");
}

// One run over the whole log, per log and options, made once for all shards.
const std::string& whole(const std::string& log, const std::vector<std::string>& options) {
  static std::map<std::pair<std::string, std::vector<std::string>>, std::string> views;
  const auto key = std::make_pair(log, options);
  const auto known = views.find(key);
  if (known != views.end()) return known->second;
  return views[key] = grown(log, {}, options);
}

class GrowingLog : public testing::TestWithParam<std::size_t> {};

TEST_P(GrowingLog, OneAppendAtEveryLineStartOfTheExampleEvening) {
  const std::string log = example("dm-evening.log");
  const std::string& expected = whole(log, {"-x"});
  ASSERT_NE(expected.find("MAP map_0005.htm"), std::string::npos) << expected.substr(0, 2000);
  for (const std::size_t cut : shard_of(line_starts(log), GetParam())) {
    ASSERT_EQ(grown(log, {cut}, {"-x"}), expected) << "cut at byte " << cut;
  }
}

TEST_P(GrowingLog, OneAppendInTheMiddleOfALineBoundaryOrBanner) {
  const std::string log = example("dm-evening.log");
  const std::string& expected = whole(log, {"-x"});
  std::vector<std::size_t> cuts;
  const std::vector<std::size_t> starts = line_starts(log);
  for (std::size_t i = 0; i + 1 < starts.size(); i += 3) {
    cuts.push_back((starts[i] + starts[i + 1]) / 2);  // mid-line, a banner's separator included
  }
  // Each level banner, cut after each of its lines and within its separator.
  for (std::size_t at = log.find("\x1d\x1e"); at != std::string::npos;
       at = log.find("\x1d\x1e", at + 1)) {
    for (const std::size_t cut : {at + 1, at + 20, at + 38, at + 39, at + 40}) cuts.push_back(cut);
  }
  for (const std::size_t cut : shard_of(cuts, GetParam())) {
    ASSERT_EQ(grown(log, {cut}, {"-x"}), expected) << "cut at byte " << cut;
  }
}

TEST_P(GrowingLog, TwoAppendsAtSampledPairsOfLineStarts) {
  const std::string log = example("dm-evening.log");
  const std::string& expected = whole(log, {"-x"});
  const std::vector<std::size_t> starts = line_starts(log);
  std::mt19937 random(18);
  std::vector<std::vector<std::size_t>> pairs;
  for (int i = 0; i < 200; ++i) {
    std::size_t a = starts[random() % starts.size()];
    std::size_t b = starts[random() % starts.size()];
    if (a > b) std::swap(a, b);
    pairs.push_back({a, b});
  }
  for (const std::vector<std::size_t>& cuts : shard_of(pairs, GetParam())) {
    ASSERT_EQ(grown(log, cuts, {"-x"}), expected) << "cuts at bytes " << cuts[0] << ", " << cuts[1];
  }
}

TEST_P(GrowingLog, GeneratedLogsWithTimerLinesReadAsMapsAndAsOne) {
  for (const bool readable : {false, true}) {
    const std::string log = generated_log(static_cast<int>(GetParam()) + 1, readable);
    const std::vector<std::size_t> starts = line_starts(log);
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"-x"}, {"-x", "-m"}}) {
      const std::string& expected = whole(log, options);
      // A dozen cuts spread over the log, and one mid-line.
      for (std::size_t i = 1; i < 12; i += SAMPLE) {
        const std::size_t cut = starts[i * starts.size() / 12];
        ASSERT_EQ(grown(log, {cut}, options), expected)
            << "cut at byte " << cut << (options.size() > 1 ? " with -m" : "");
      }
      ASSERT_EQ(grown(log, {starts[starts.size() / 2] + 3}, options), expected);
    }
  }
}

TEST_P(GrowingLog, ImageModeNamesEveryImageAsOneRunDoes) {
  const std::string log = example("dm-evening.log");
  const std::string& expected = whole(log, {});
  ASSERT_NE(expected.find("[Claustrophobopolis]"), std::string::npos);
  const std::vector<std::size_t> starts = line_starts(log);
  for (std::size_t i = GetParam() * 3 + 1; i < starts.size(); i += SHARDS * 30 * SAMPLE) {
    ASSERT_EQ(grown(log, {starts[i]}, {}), expected) << "cut at byte " << starts[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, GrowingLog, testing::Range<std::size_t>(0, SHARDS));

}  // namespace
