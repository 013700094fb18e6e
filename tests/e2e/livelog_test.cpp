// Nightly runs over a log the game is still writing: however the log is cut between runs, the
// runs leave the season database and the site as a reader sees them (support/ReaderView.h) as one
// run over the whole log does. The map still being played when a run starts is read again, and
// written again in place, by the next.
#include <gtest/gtest.h>

#include <random>

#include "support/Query.h"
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

// The dates of maps, in every place a log can give them: its first line, a line that the search
// for a level start reads past after a timer END or a map change, a map's own lines. A map read
// again from its start gets the date that one run finds.
TEST(GrowingLogDates, EveryLineStartKeepsEachMapsDate) {
  const std::string separator = "\x1d" + std::string(35, '\x1e') + "\x1f\n\n\x02";
  const std::string log =
      "matchdate: first line\n"
      "Ann: ready\n" +
      separator +
      "Stone Keep\n"
      "Bob rides Ann's rocket\n"
      "matchdate: second of the map\n"
      "The match is over\n"
      "matchdate: after the end\n"
      "Bob: gg\n" +
      separator +
      "The Dark Zone\n"
      "Ann rides Bob's rocket\n"
      "Changing map\n"
      "matchdate: after the change\n" +
      separator +
      "Ziggurat Vertigo\n"
      "Cat rides Bob's rocket\n"
      "matchdate: within\n"
      "Bob rides Cat's rocket\n";
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"-x"}, {"-x", "-m"}}) {
    const std::string& expected = whole(log, options);
    const bool merged = options.size() > 1;
    for (const std::string row :
         {merged ? "map_0000.htm|All Maps|Bob|0|1|0|0|first line\n"
                 : "map_0000.htm|Stone Keep|Bob|0|1|0|0|first line\n",
          merged ? "map_0001.htm|All Maps|Cat|1|1|0|0|after the end\n"
                 : "map_0001.htm|The Dark Zone|Ann|0|1|0|0|after the end\n",
          merged ? "" : "map_0002.htm|Ziggurat Vertigo|Cat|1|1|0|0|after the change\n"}) {
      ASSERT_NE(expected.find(row), std::string::npos) << row << expected;
    }
    const std::vector<std::size_t> starts = line_starts(log);
    for (std::size_t i = 0; i < starts.size(); i += SAMPLE) {
      ASSERT_EQ(grown(log, {starts[i]}, options), expected)
          << "cut at byte " << starts[i] << (merged ? " with -m" : "");
    }
  }
}

// The first n lines of text.
std::string head(const std::string& text, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
  return text.substr(0, at);
}

std::vector<std::string> index_pages(const Workdir& d) {
  std::vector<std::string> pages;
  const std::string index = d.read("html/index.htm");
  for (std::size_t at = index.find("<A HREF=\"map_"); at != std::string::npos;
       at = index.find("<A HREF=\"map_", at + 1)) {
    pages.push_back(index.substr(at + 9, 12));
  }
  return pages;
}

std::string db(const Workdir& d, const std::string& sql) { return rows_of(d / "season.db", sql); }

// The kills the season holds of the map of that name.
std::string kills_of(const Workdir& d, const std::string& map) {
  return db(d, "SELECT sum(kills) FROM map_results WHERE map = '" + map + "'");
}

bool has_temporary_files(const Workdir& d) {
  for (const auto& entry : fs::recursive_directory_iterator(d / "html")) {
    if (entry.path().extension() == ".tmp") return true;
  }
  return false;
}

class LiveLog : public testing::Test {
 protected:
  Workdir d;
  void SetUp() override { set_up(d); }
  RunResult run(const std::vector<std::string>& args) {
    Workdir::Options options;
    options.no_stdin = true;  // as under cron
    return d.run(args, options);
  }
};

TEST_F(LiveLog, AMapStillBeingPlayedIsReadAgainByTheNextRunAndWrittenAgainInPlace) {
  const std::string log = example("dm-evening.log");
  const std::string cut = head(log, 480);  // within its third map, Claustrophobopolis
  d.write("game.log", cut);
  ASSERT_EQ(run({"-x", "--db", "season.db", "game.log"}).status, 0);
  EXPECT_EQ(index_pages(d),
            (std::vector<std::string>{"map_0000.htm", "map_0001.htm", "map_0002.htm"}));
  EXPECT_EQ(kills_of(d, "Claustrophobopolis"), "39\n") << "what had been played";
  EXPECT_EQ(db(d, "SELECT open_map FROM run"), "2\n");

  d.write("game.log", log);
  const RunResult r = run({"-x", "--db", "season.db", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The map began where the line that closed the second map begins, its timer's end.
  const std::size_t open = cut.rfind("The match is over");
  ASSERT_LT(open, cut.rfind("\x1d\x1e"));
  EXPECT_NE(r.err.find("Reading the log game.log on from byte " + std::to_string(open) +
                       ", the start of the map the last run left open.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(kills_of(d, "Claustrophobopolis"), "82\n") << "the whole map, as one run over the log";
  EXPECT_EQ(index_pages(d).size(), 6u);
  EXPECT_EQ(db(d, "SELECT page FROM map ORDER BY id"),
            "map_0000.htm\nmap_0001.htm\nmap_0002.htm\nmap_0003.htm\nmap_0004.htm\nmap_0005.htm\n");
  EXPECT_FALSE(has_temporary_files(d));

  // What follows the last timer end made no page: it is read again, and still makes none.
  const std::string runs = "SELECT id, resume_offset, end_offset, end_hash, open_map FROM run";
  const std::string rows = db(d, runs);
  const std::string index = d.read("html/index.htm");
  const RunResult again = run({"-x", "--db", "season.db", "game.log"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("No map page was made of the last " +
                           std::to_string(log.size() - log.rfind("The match is over")) +
                           " bytes of the log game.log"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(db(d, runs), rows);
  EXPECT_EQ(d.read("html/index.htm"), index);
  // Nothing was played there, and the log has its level starts before it: a quiet run, as cron
  // makes it, says nothing of it.
  EXPECT_EQ(again.err.find("No level start was found"), std::string::npos) << again.err;
  const RunResult quiet = run({"--quiet", "-x", "--db", "season.db", "game.log"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(db(d, runs), rows);
}

TEST_F(LiveLog, ALogWithoutALevelStartIsLeftUnreadForARunWithM) {
  d.write("game.log", fixture("real-logs/ktlogparser_a.log"));
  const RunResult first = run({"--db", "season.db", "game.log"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("No map page was made of the last "), std::string::npos) << first.err;
  EXPECT_NE(first.err.find(" bytes of the log game.log (from byte 0 on: no level start or no "
                           "players there yet): the next run reads them again.\n"),
            std::string::npos)
      << first.err;
  EXPECT_EQ(db(d, "SELECT resume_offset, end_offset FROM run"), "0|0\n") << "nothing taken as read";
  // Its frags were read past for want of a level start: even a quiet run warns of them.
  const RunResult quiet = run({"--quiet", "--db", "season.db", "game.log"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_NE(quiet.err.find("No map page was made of the last "), std::string::npos) << quiet.err;

  const RunResult merged = run({"-m", "--db", "season.db", "game.log"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err.find("Nothing new"), std::string::npos) << merged.err;
  EXPECT_EQ(db(d, "SELECT page, name FROM map"), "map_0000.htm|All Maps\n");
  EXPECT_EQ(index_pages(d), std::vector<std::string>{"map_0000.htm"});
}

TEST_F(LiveLog, ACopiedWorkingFolderKeepsItsSeason) {
  const std::string log = example("dm-evening.log");
  d.write("game.log", head(log, 480));
  ASSERT_EQ(run({"-x", "--db", "season.db", "game.log"}).status, 0);
  Workdir copy;
  fs::copy(d.path(), copy.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  copy.write("game.log", log);
  Workdir::Options options;
  options.no_stdin = true;
  const RunResult r = copy.run({"-x", "--db", "season.db", "game.log"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the start of the map the last run left open"), std::string::npos) << r.err;
  EXPECT_EQ(rows_of(copy / "season.db", "SELECT count(*) FROM map"), "6\n");
  EXPECT_EQ(rows_of(copy / "season.db", "SELECT DISTINCT site, log FROM run"), "html|game.log\n");
  EXPECT_EQ(db(d, "SELECT count(*) FROM map"), "3\n") << "the original is its own";

  // A season that names its folder in full, as older versions did, is carried over in place.
  run_sql(d / "season.db", "UPDATE run SET site = '" + fs::canonical(d / "html").string() + "'");
  d.write("game.log", log);
  const RunResult carried = run({"-x", "--db", "season.db", "game.log"});
  ASSERT_EQ(carried.status, 0) << carried.err;
  EXPECT_EQ(db(d, "SELECT site FROM run ORDER BY id DESC LIMIT 1"), "html\n");
}

TEST_F(LiveLog, AMapTakenOutOfTheIndexByHandGoesAndNewMapsAreNumberedAfterTheLargest) {
  const std::string log = example("dm-evening.log");
  d.write("game.log", log);
  ASSERT_EQ(run({"-x", "--db", "season.db", "game.log"}).status, 0);
  std::string index = d.read("html/index.htm");
  const std::size_t line = index.find("<A HREF=\"map_0002.htm\"");
  index.erase(line, index.find('\n', line) + 1 - line);
  d.write("html/index.htm", index);

  const RunResult r = run({"-x", "--db", "season.db", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Removed 1 map that the index does not list from the season database, with "
                       "their pages.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(db(d, "SELECT count(*) FROM map"), "5\n");
  EXPECT_EQ(kills_of(d, "Claustrophobopolis"), "NULL\n") << "not read again";
  EXPECT_FALSE(d.exists("html/map_0002.htm"));
  EXPECT_EQ(index_pages(d).size(), 5u);

  // The next map is the seventh page, not a second sixth.
  d.write("game.log", log + "\x1d" + std::string(35, '\x1e') +
                          "\x1f\n\n\x02Ziggurat Vertigo\nDan rides Eve's rocket\n");
  const RunResult grown = run({"-x", "--db", "season.db", "game.log"});
  ASSERT_EQ(grown.status, 0) << grown.err;
  EXPECT_EQ(index_pages(d),
            (std::vector<std::string>{"map_0000.htm", "map_0001.htm", "map_0003.htm",
                                      "map_0004.htm", "map_0005.htm", "map_0006.htm"}));
  EXPECT_EQ(db(d, "SELECT page FROM map WHERE name = 'Ziggurat Vertigo'"), "map_0006.htm\n");
  EXPECT_NE(d.read("html/map_0005.htm").find("the Slipgate Complex"), std::string::npos);
}

TEST_F(LiveLog, AMapLeftOpenThatNoLongerMakesAPageGoesFromTheIndexAndTheSeason) {
  const std::string log = example("dm-evening.log");
  d.write("game.log", head(log, 480));
  ASSERT_EQ(run({"-x", "-p", "--db", "season.db", "game.log"}).status, 0);
  ASSERT_TRUE(d.exists("html/map_0002.htm"));
  // Grown within the map, and read again with a least number of players that it does not reach.
  d.write("game.log", head(log, 490));
  const RunResult r = run({"-x", "-p", "-u", "20", "--db", "season.db", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(index_pages(d), (std::vector<std::string>{"map_0000.htm", "map_0001.htm"}));
  EXPECT_FALSE(d.exists("html/map_0002.htm"));
  EXPECT_FALSE(d.exists("html/00020001.htm")) << "its player pages go too";
  EXPECT_EQ(db(d, "SELECT count(*) FROM map"), "2\n");
}

TEST_F(LiveLog, AMapThatWentIsTakenOffTheIndexByTheNextRunWhenTheIndexCouldNotBePutInPlace) {
  const std::string log = example("dm-evening.log");
  d.write("game.log", head(log, 480));
  ASSERT_EQ(run({"-x", "--db", "season.db", "game.log"}).status, 0);
  // The map left open makes no page now, and the index cannot go up after the commit.
  d.write("game.log", head(log, 490));
  fs::remove(d / "html/index.bak");
  fs::create_directory(d / "html/index.bak");
  const std::vector<std::string> args = {"-x", "-u", "20", "--db", "season.db", "game.log"};
  const RunResult stopped = run(args);
  ASSERT_EQ(stopped.status, 1) << stopped.err;
  EXPECT_EQ(index_pages(d).size(), 3u) << "the old index still lists it";
  EXPECT_EQ(db(d, "SELECT count(*) FROM map"), "2\n");

  fs::remove(d / "html/index.bak");
  const RunResult next = run(args);
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(index_pages(d), (std::vector<std::string>{"map_0000.htm", "map_0001.htm"}));
  EXPECT_FALSE(d.exists("html/map_0002.htm"));
  // And once the index is without it, a new map of that number is listed.
  d.write("game.log", log + "\x1d" + std::string(35, '\x1e') +
                          "\x1f\n\n\x02Ziggurat Vertigo\nDan rides Eve's rocket\n");
  const RunResult grown = run({"-x", "--db", "season.db", "game.log"});
  ASSERT_EQ(grown.status, 0) << grown.err;
  EXPECT_EQ(index_pages(d).size(), 7u) << "the rest of the evening and the new map";
  EXPECT_EQ(db(d, "SELECT page FROM map WHERE name = 'Claustrophobopolis'"), "map_0002.htm\n");
  EXPECT_EQ(index_pages(d)[2], "map_0002.htm");
}

TEST_F(LiveLog, PagesARunCouldNotPutInPlaceAfterItsCommitArePutThereByTheNextRun) {
  const std::string log = example("dm-evening.log");
  d.write("game.log", head(log, 480));
  ASSERT_EQ(run({"-x", "--db", "season.db", "game.log"}).status, 0);
  // A folder where the map left open is to go up again: the rename fails after the commit.
  fs::remove(d / "html/map_0002.htm");
  fs::create_directory(d / "html/map_0002.htm");
  d.write("game.log", log);
  const RunResult stopped = run({"-x", "--db", "season.db", "game.log"});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("Couldn't put html/map_0002.htm in place"), std::string::npos)
      << stopped.err;
  ASSERT_TRUE(d.exists("html/map_0002.htm.tmp"));

  fs::remove(d / "html/map_0002.htm");
  const RunResult next = run({"-x", "--db", "season.db", "game.log"});
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_FALSE(has_temporary_files(d));
  EXPECT_EQ(reader_view(d.path()), whole(log, {"-x"}));
}

TEST_F(LiveLog, TwoLogsFeedingOneSiteRewriteTheirOpenMapsInPlace) {
  const std::string a = example("dm-evening.log");
  d.write("a.log", head(a, 480));
  ASSERT_EQ(run({"-x", "--db", "season.db", "a.log"}).status, 0);
  d.write("b.log", example("game.log"));
  ASSERT_EQ(run({"-x", "--db", "season.db", "b.log"}).status, 0);
  const std::size_t after_b = index_pages(d).size();
  ASSERT_GT(after_b, 3u);
  d.write("a.log", a);
  const RunResult r = run({"-x", "--db", "season.db", "a.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> pages = index_pages(d);
  ASSERT_EQ(pages.size(), after_b + 3);
  EXPECT_EQ(pages[2], "map_0002.htm") << "the open map keeps its place";
  EXPECT_EQ(db(d, "SELECT sum(kills) FROM map_results WHERE page = 'map_0002.htm'"), "82\n");
  EXPECT_EQ(db(d, "SELECT name FROM map WHERE id = 2"), "Claustrophobopolis\n");
  EXPECT_EQ(db(d, "SELECT count(*) FROM map"), std::to_string(after_b + 3) + "\n");
}

}  // namespace
