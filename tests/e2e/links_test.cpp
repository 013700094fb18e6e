// Links planted where the program writes: a symbolic link, or a file with another hard link,
// in the place of a page, an image, a file written beside its place or a side file is never
// written through. The run ends with one message naming it, the file it leads to is left as it
// was, and once it is gone the next run writes the site.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Run.h"
#include "support/Scratch.h"

namespace fs = std::filesystem;

namespace {

// Every file that a first run with -d and --db over the fixture writes through a path of its
// own: pages, a name image, the files written beside their places, and the side files.
const std::vector<std::string> WRITTEN = {
    "html/map_0000.htm",
    "html/00000001.htm",
    "html/index.htm.tmp",
    "html/standings.htm.tmp",
    "html/images/00000.gif",
    "html/images/files.dat.tmp",
    "html/images/standings.gif.tmp",
    "comm.txt",
    "unknown.txt",
    "debug.txt",
};
const std::vector<std::string> ARGS = {"-d", "--db", "season.db", "game.log"};
const std::string PRECIOUS = "a file of someone else's\n";

std::string refusal(const std::string& path, const std::string& what) {
  return "Couldn't write " + path + ": " + what +
         ", which is never written through; it was left as it was. Remove it and run again.\n";
}

// A working folder with the fixture's log and message file, the site's folders made, and a file
// outside the site for each written path, named after it.
void prepare(const Workdir& dir) {
  dir.copy_fixture("twomaps");
  fs::copy_file(fs::path(EXAMPLES_DIR) / "conchars.gif", dir / "conchars.gif");
  fs::create_directories(dir / "html/images");
  fs::create_directories(dir / "elsewhere");
}

fs::path outside(const Workdir& dir, const std::string& path) {
  std::string name = path;
  for (char& c : name) c = c == '/' ? '_' : c;
  return dir / "elsewhere" / name;
}

// Found by trying: a first run wrote through links planted at all ten places, and put the links
// to the temporaries in the places of index.htm, standings.htm, files.dat and standings.gif.
TEST(PlantedLinks, EachIsRefusedByNameAndNothingIsWrittenThroughIt) {
  struct Case {
    std::string path;
    bool hard;  // a hard link to the file outside, not a symbolic one
  };
  std::vector<Case> cases;
  for (const std::string& path : WRITTEN) cases.push_back({path, false});
  for (const char* path : {"html/map_0000.htm", "html/images/files.dat.tmp", "comm.txt"}) {
    cases.push_back({path, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.hard ? " (hard link)" : ""));
    Workdir dir;
    prepare(dir);
    const fs::path target = outside(dir, c.path);
    dir.write(fs::relative(target, dir.path()).string(), PRECIOUS);
    if (c.hard) {
      fs::create_hard_link(target, dir / c.path);
    } else {
      fs::create_symlink(target, dir / c.path);
    }

    const RunResult r = dir.run(ARGS);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with(
        refusal(c.path, c.hard ? "it has other hard links" : "it is a symbolic link")))
        << r.err;
    EXPECT_EQ(count_of(r.err, "Couldn't"), 1u) << r.err;
    EXPECT_EQ(read_file(target), PRECIOUS);
    EXPECT_EQ(fs::is_symlink(dir / c.path), !c.hard);
    for (const char* placed : {"html/index.htm", "html/standings.htm", "html/images/files.dat",
                               "html/images/standings.gif"}) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir / placed))) << placed;
    }

    // Once the link is gone, the site is made, with files of its own.
    fs::remove(dir / c.path);
    const RunResult again = dir.run(ARGS);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(target), PRECIOUS);
    for (const char* placed : {"html/index.htm", "html/standings.htm", "html/images/files.dat",
                               "html/images/standings.gif", "html/map_0000.htm", "comm.txt"}) {
      EXPECT_EQ(fs::symlink_status(dir / placed).type(), fs::file_type::regular) << placed;
      EXPECT_EQ(fs::hard_link_count(dir / placed), 1u) << placed;
    }
  }
}

TEST(PlantedLinks, AllTenAtOnceEndTheRunAtTheFirstAndNoneIsWrittenThrough) {
  Workdir dir;
  prepare(dir);
  for (const std::string& path : WRITTEN) {
    const fs::path target = outside(dir, path);
    dir.write(fs::relative(target, dir.path()).string(), PRECIOUS);
    fs::create_symlink(target, dir / path);
  }
  const RunResult r = dir.run(ARGS);
  EXPECT_EQ(r.status, 1);
  // The side files are opened first.
  EXPECT_EQ(r.err, "Debugging is on...\n" + refusal("unknown.txt", "it is a symbolic link"));
  for (const std::string& path : WRITTEN) {
    EXPECT_EQ(read_file(outside(dir, path)), PRECIOUS) << path;
    EXPECT_TRUE(fs::is_symlink(dir / path)) << path;
  }
}

// A folder reached through a link is the user's own choice, and works as before.
TEST(PlantedLinks, ALinkedFolderIsWrittenInto) {
  Workdir dir;
  prepare(dir);
  fs::remove_all(dir / "html");
  fs::create_directories(dir / "elsewhere/site/images");
  fs::create_directory_symlink(dir / "elsewhere/site", dir / "html");
  const RunResult r = dir.run(ARGS);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "elsewhere/site/index.htm"));
  EXPECT_TRUE(fs::is_regular_file(dir / "elsewhere/site/map_0000.htm"));
  EXPECT_TRUE(fs::is_regular_file(dir / "elsewhere/site/images/files.dat"));
}

// A run killed while it wrote the files it puts in place leaves them: they hold the next run up
// no longer than it takes to remove them.
TEST(PlantedLinks, TemporariesLeftByAStoppedRunAreMadeAnew) {
  Workdir dir;
  prepare(dir);
  for (const std::string& path : WRITTEN) {
    if (path.ends_with(".tmp")) dir.write(path, "half written");
  }
  const RunResult r = dir.run(ARGS);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& path : WRITTEN) EXPECT_FALSE(path.ends_with(".tmp") && dir.exists(path));
  EXPECT_TRUE(dir.read("html/index.htm").starts_with("<HTML>"));
  EXPECT_TRUE(dir.read("html/standings.htm").starts_with("<!DOCTYPE html>"));
}

}  // namespace
