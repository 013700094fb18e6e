// Faults met for real by updates of an existing site: runs killed part-way, and disks that fill
// up. Either way the site stays as it was, and the next run continues it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <sstream>

#include "support/Query.h"
#include "support/ReaderView.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/Site.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// A long night: maps named "Map 0" on, each with a player of its own beside two regulars, so that
// pages and name images are made all through the run.
std::string long_night(int maps) {
  std::string log;
  for (int i = 0; i < maps; ++i) {
    const std::string newcomer = "Zed" + std::to_string(i);
    log += game("Map " + std::to_string(i),
                {newcomer + " rides Yan's rocket", "Yan chewed on " + newcomer + "'s boomstick",
                 "Alice visits the Volcano God", "Alice rides Yan's rocket"});
  }
  return log;
}

std::string page_name(int number) {
  const std::string digits = std::to_string(number);
  return "map_" + std::string(4 - digits.size(), '0') + digits + ".htm";
}

// Every file of the earlier site is still there, byte for byte.
void expect_unchanged(const Files& site, const fs::path& html) {
  const Files now = snapshot(html);
  for (const auto& [path, bytes] : site) {
    const auto it = now.find(path);
    EXPECT_TRUE(it != now.end() && it->second == bytes) << path << " was changed";
  }
}

// The site hangs together: every link and image of the pages the index page reaches, and every
// image of the registry, in place.
void expect_whole(const fs::path& html) {
  const SiteWalk site = walk_site(html);
  EXPECT_EQ(site.broken_links, std::vector<std::string>{});
  EXPECT_EQ(site.broken_images, std::vector<std::string>{});
  EXPECT_EQ(missing_images(html / "images"), std::vector<std::string>{});
}

// After a complete run over the earlier site's four maps and a long night of maps: each map
// listed once, in order, on a page of its own, and the old index page kept as the backup.
void expect_continued(const Workdir& dir, const Files& site, int maps) {
  std::vector<std::string> expected;
  for (int i = 0; i < 4 + maps; ++i) expected.push_back(page_name(i));
  EXPECT_EQ(map_links(dir.read("html/index.htm")), expected);
  EXPECT_EQ(dir.read("html/index.bak"), site.at("index.htm"));
  for (int i = 0; i < maps; ++i) {
    const std::string title = "<TITLE>Quake Match Stats : Map " + std::to_string(i) + "</TITLE>";
    ASSERT_NE(dir.read("html/" + page_name(4 + i)).find(title), std::string::npos) << i;
  }
  expect_whole(dir / "html");
  std::set<std::string> names;
  for (const auto& [name, file] : registry_entries(dir.read("html/images/files.dat"))) {
    EXPECT_TRUE(names.insert(name).second) << name << " has two images";
  }
}

TEST(KilledUpdate, LeavesTheSiteAsItWasAndTheNextRunListsEveryMapOnce) {
  Workdir dir;
  make_site(dir);
  constexpr int MAPS = 2000;
  dir.write("long.log", long_night(MAPS));
  const Files site = snapshot(dir / "html");

  // From before the first map to late in the run (the display ends near 70: the lines that lead
  // up to each map are not counted).
  for (const char* moment : {"num stats = 4\n", "Completed 1\r", "Completed 15\r", "Completed 30\r",
                             "Completed 45\r", "Completed 60\r"}) {
    SCOPED_TRACE(moment);
    Workdir::Options options;
    options.signal_after = moment;
    options.signal = SIGKILL;
    const RunResult r = dir.run({"-p", "long.log"}, options);
    ASSERT_EQ(r.status, 128 + SIGKILL) << "not killed: " << r.err;
    EXPECT_EQ(dir.read("html/index.htm"), site.at("index.htm"));
    EXPECT_EQ(dir.read("html/index.bak"), site.at("index.bak"));
    EXPECT_EQ(dir.read("html/images/files.dat"), site.at("images/files.dat"));
    expect_unchanged(site, dir / "html");
    expect_whole(dir / "html");
  }

  const RunResult r = dir.run({"-p", "long.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("num stats = 4\n"), std::string::npos);
  expect_continued(dir, site, MAPS);
}

// The map pages the season database holds, in order; none when a run was stopped before its
// first commit.
std::vector<std::string> recorded_pages(const fs::path& database) {
  if (!fs::exists(database)) return {};
  // Opening it as the next run would rolls back what a killed run left half done.
  if (rows_of(database, "SELECT count(*) FROM sqlite_schema WHERE name = 'map'") == "0\n")
    return {};
  std::vector<std::string> pages;
  std::istringstream rows(rows_of(database, "SELECT page FROM map ORDER BY number"));
  for (std::string page; std::getline(rows, page);) pages.push_back(page);
  return pages;
}

TEST(KilledUpdate, WithASeasonDatabaseTheDatabaseAndTheIndexTellTheSameStory) {
  Workdir dir;
  make_site(dir);  // four maps from before the season
  constexpr int MAPS = 400;
  dir.write("long.log", long_night(MAPS));
  const Files site = snapshot(dir / "html");
  const std::vector<std::string> args = {"-p", "--db", "season.db", "long.log"};
  std::vector<std::string> all_pages;
  for (int i = 4; i < 4 + MAPS; ++i) all_pages.push_back(page_name(i));

  // A whole run, timed on a copy, so that the moments drawn fall all over one.
  Workdir timed;
  fs::copy(dir.path(), timed.path(), fs::copy_options::recursive);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(timed.run(args).status, 0);
  const auto whole = std::chrono::steady_clock::now() - start;

  std::mt19937 random(14);  // the same moments, as shares of a run, every time
  std::uniform_real_distribution<double> share(0.0, 1.0);
  // A run that was not killed in time has done the night's work; so has one killed after its
  // index was put in place (while it exits: a sanitizer's checks at exit take a while).
  bool finished = false;
  for (int kill = 0; kill < 10; ++kill) {
    Workdir::Options options;
    options.signal_at =
        std::chrono::duration_cast<std::chrono::microseconds>(whole * share(random));
    options.signal = SIGKILL;
    SCOPED_TRACE("killed after " + std::to_string(options.signal_at->count()) + " µs");
    const RunResult r = dir.run(args, options);
    ASSERT_TRUE(r.status == 128 + SIGKILL || r.status == 0) << r.err;
    const std::vector<std::string> listed = map_links(dir.read("html/index.htm"));
    const std::vector<std::string> pages = recorded_pages(dir / "season.db");
    finished = finished || r.status == 0 || listed.size() == 4 + all_pages.size();
    if (!finished) {
      EXPECT_EQ(dir.read("html/index.htm"), site.at("index.htm"));
      // The registry is saved before the commit and the index: a run killed between them leaves
      // one that keeps every earlier entry beside those of the images it added.
      Files earlier = site;
      const std::string registry = dir.read("html/images/files.dat");
      if (registry != earlier.at("images/files.dat")) {
        const auto now = registry_entries(registry);
        const std::set<std::pair<std::string, std::string>> kept(now.begin(), now.end());
        for (const auto& entry : registry_entries(earlier.at("images/files.dat"))) {
          EXPECT_TRUE(kept.count(entry) == 1) << entry.first << " lost its image " << entry.second;
        }
      }
      earlier.erase("images/files.dat");
      expect_unchanged(earlier, dir / "html");
    }
    // The database holds the maps the index lists from the season's start, or, after a kill
    // between the commit and the index put in place, one whole run more, which the next run's
    // start takes back.
    const std::vector<std::string> season(listed.begin() + 4, listed.end());
    if (pages != season) {
      EXPECT_EQ(listed.size(), 4u);
      EXPECT_EQ(pages, all_pages);
    }
    expect_whole(dir / "html");
  }

  const RunResult r = dir.run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  expect_continued(dir, site, MAPS);
  const std::vector<std::string> listed = map_links(dir.read("html/index.htm"));
  EXPECT_EQ(recorded_pages(dir / "season.db"),
            std::vector<std::string>(listed.begin() + 4, listed.end()));
  EXPECT_EQ(recorded_pages(dir / "season.db"), all_pages);
}

// The files written beside their places are made anew, so that no device can stand in for them:
// a disk that fills up under them is the test below, on a small tmpfs.
TEST(FullDisk, AFileThatCannotBeWrittenWholeEndsTheRunAndLosesNothing) {
  const std::string full = ": No space left on device";
  struct Case {
    const char* file;  // a device where every write fails for want of space, as /dev/full
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"html/map_0004.htm", {}, "Couldn't write html/map_0004.htm" + full + "\n"},
      {"html/images/{next}", {}, "Couldn't write html/images/{next}" + full + "\n"},
      {"comm.txt", {}, "Couldn't write comm.txt" + full + "\n"},
      {"debug.txt", {"-d"}, "Couldn't write debug.txt" + full + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Workdir dir;
    make_site(dir);
    // A new map, new players and a line for "comm.txt".
    dir.write("new.log", game("Castle", {"Zed rides Yan's rocket", "Yan: good game"}));
    const std::string next =
        std::to_string(100000 + registry_entries(dir.read("html/images/files.dat")).size())
            .substr(1) +
        ".gif";
    const auto fill_in = [&](std::string text) {
      const auto at = text.find("{next}");
      return at == std::string::npos ? text : text.replace(at, 6, next);
    };
    const fs::path file = dir / fill_in(c.file);
    fs::remove(file);
    if (!make_full_device(file)) GTEST_SKIP() << "Making a device needs root.";
    const Files site = snapshot(dir / "html");

    std::vector<std::string> args = {"-p"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("new.log");
    const RunResult r = dir.run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with(fill_in(c.message))) << r.err;
    EXPECT_EQ(dir.read("html/index.htm"), site.at("index.htm"));
    EXPECT_EQ(dir.read("html/index.bak"), site.at("index.bak"));
    EXPECT_EQ(dir.read("html/images/files.dat"), site.at("images/files.dat"));
    for (const auto& [path, bytes] : snapshot(dir / "html")) {
      EXPECT_FALSE(path.ends_with(".tmp")) << path;
    }
    expect_unchanged(site, dir / "html");
    expect_whole(dir / "html");

    // With room again, the next run adds the map once.
    fs::remove(file);
    ASSERT_EQ(dir.run(args).status, 0);
    EXPECT_EQ(map_links(dir.read("html/index.htm")).size(), 5u);
    expect_whole(dir / "html");
  }
}

// A tmpfs mounted over a folder for as long as it lives.
class Tmpfs {
 public:
  explicit Tmpfs(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=16m") == 0) {
      mounted_ = true;
    } else {
      failure_ = std::strerror(errno);
    }
  }
  ~Tmpfs() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& failure() const { return failure_; }
  // Bytes in use.
  unsigned long long used() const {
    struct statvfs s = {};
    statvfs(folder_.c_str(), &s);
    return static_cast<unsigned long long>(s.f_blocks - s.f_bfree) * s.f_frsize;
  }
  bool resize(unsigned long long bytes) {
    const std::string size = "size=" + std::to_string(bytes);
    return mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, size.c_str()) == 0;
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string failure_;
};

TEST(FullDisk, ADiskThatFillsUpEndsTheRunAndTheNextRunContinues) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "Mounting a small tmpfs needs root; full disks are tested on /dev/full too.";
  }
  Workdir dir;
  Tmpfs disk(dir / "html");
  if (!disk.mounted()) {
    GTEST_SKIP() << "No tmpfs could be mounted here (" << disk.failure()
                 << "); full disks are tested on /dev/full too.";
  }
  make_site(dir);
  constexpr int MAPS = 300;
  dir.write("long.log", long_night(MAPS));
  const Files site = snapshot(dir / "html");
  // Room for a few dozen small files: the night's pages and images do not fit.
  ASSERT_TRUE(disk.resize(disk.used() + 48 * 4096));

  const RunResult r = dir.run({"-p", "long.log"});
  EXPECT_EQ(r.status, 1);
  // What follows the progress display, which ends its lines with carriage returns.
  const std::string last_line = r.err.substr(r.err.find_last_of("\r\n", r.err.size() - 2) + 1);
  EXPECT_TRUE(last_line.starts_with("Couldn't write html/")) << r.err;
  EXPECT_NE(last_line.find(": No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("html/index.htm"), site.at("index.htm"));
  EXPECT_EQ(dir.read("html/index.bak"), site.at("index.bak"));
  EXPECT_EQ(dir.read("html/images/files.dat"), site.at("images/files.dat"));
  expect_unchanged(site, dir / "html");
  expect_whole(dir / "html");

  ASSERT_TRUE(disk.resize(64ull << 20));
  const RunResult next = dir.run({"-p", "long.log"});
  ASSERT_EQ(next.status, 0) << next.err;
  expect_continued(dir, site, MAPS);
}

}  // namespace

namespace {

// Every page the index reaches is whole: none was left cut short. (The pages of new maps are
// written in place, the index not yet listing them.)
void expect_every_page_whole(const fs::path& html) {
  for (const std::string& map : map_links(read_file(html / "index.htm"))) {
    const std::string page = read_file(html / map);
    EXPECT_TRUE(page.ends_with("</HTML>\n")) << map << " is torn";
    for (std::size_t at = page.find("HREF=\""); at != std::string::npos;
         at = page.find("HREF=\"", at + 1)) {
      const std::string target = page.substr(at + 6, page.find('"', at + 6) - at - 6);
      if (target == "index.htm") continue;
      EXPECT_TRUE(read_file(html / target).ends_with("</HTML>\n")) << target << " is torn";
    }
  }
}

void remove_temporary_files(const fs::path& html) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(html)) {
    if (entry.path().extension() == ".tmp") fs::remove(entry.path());
  }
}

TEST(KilledUpdate, ARunKilledWhileItWritesTheMapLeftOpenAgainIsCompletedByTheNextRun) {
  // A long night whose last map, with forty players and their pages, was still being played
  // when the first run read it; the night goes on with more maps.
  std::vector<std::string> crowd;
  for (int k = 0; k < 400; ++k) {
    crowd.push_back("P" + std::to_string(k % 40) + " rides P" + std::to_string((k * 7 + 1) % 40) +
                    "'s rocket");
  }
  const std::string open_map = game("Crowded", crowd);
  const std::string before = long_night(100);
  const std::string log = before + open_map + long_night(100);
  const std::vector<std::string> args = {"-x", "--db", "season.db", "game.log"};

  const std::string deaths = read_file(fs::path(EXAMPLES_DIR) / "death.dat");
  Workdir dir;
  dir.write("death.dat", deaths);
  dir.write("game.log", before + open_map.substr(0, open_map.size() / 2));
  const RunResult first = dir.run(args);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> first_pages = map_links(dir.read("html/index.htm"));
  dir.write("game.log", log);

  Workdir timed;
  fs::copy(dir.path(), timed.path(), fs::copy_options::recursive);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(timed.run(args).status, 0);
  const auto whole = std::chrono::steady_clock::now() - start;
  const std::vector<std::string> all_pages = map_links(timed.read("html/index.htm"));

  std::mt19937 random(18);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  // While the map left open is written again, just after, and at moments drawn all over a run.
  const std::vector<std::string> moments = {"Doing tables for map Crowded 40 players 7",
                                            "Doing tables for map Map 0 "};
  for (std::size_t kill = 0; kill < moments.size() + 10; ++kill) {
    Workdir::Options options;
    if (kill < moments.size()) {
      options.signal_after = moments[kill];
    } else {
      options.signal_at =
          std::chrono::duration_cast<std::chrono::microseconds>(whole * share(random));
    }
    options.signal = SIGKILL;
    SCOPED_TRACE(kill < moments.size()
                     ? "killed at " + moments[kill]
                     : "killed after " + std::to_string(options.signal_at->count()) + " µs");
    const RunResult r = dir.run(args, options);
    ASSERT_TRUE(r.status == 128 + SIGKILL || r.status == 0) << r.err;
    if (kill < moments.size()) {
      ASSERT_EQ(r.status, 128 + SIGKILL) << r.err;
    }
    expect_every_page_whole(dir / "html");
    expect_whole(dir / "html");
    // The index lists the maps of before or all of them; the season the same, or, killed
    // between its commit and its index, all of them, which the next run's start takes back.
    const std::vector<std::string> listed = map_links(dir.read("html/index.htm"));
    EXPECT_TRUE(listed == first_pages || listed == all_pages);
    const std::vector<std::string> pages = recorded_pages(dir / "season.db");
    EXPECT_TRUE(pages == listed || pages == all_pages);
  }

  ASSERT_EQ(dir.run(args).status, 0);
  Workdir once;
  once.write("death.dat", deaths);
  once.write("game.log", log);
  ASSERT_EQ(once.run(args).status, 0);
  remove_temporary_files(dir / "html");  // the index pages a kill left beside their place
  EXPECT_EQ(reader_view(dir.path()), reader_view(once.path()));
}

}  // namespace
