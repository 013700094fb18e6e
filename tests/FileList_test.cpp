// Tests of the name image registry: loading "files.dat", lookups, order, and saving it safely.
#include "report/FileList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "support/Scratch.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Each test runs in a fresh working directory holding an empty image folder "images".
class FileListTest : public ::testing::Test {
 protected:
  // The member cwd_ is constructed before SetUp runs, so the folder is made inside the scratch
  // directory.
  void SetUp() override { fs::create_directory("images"); }

 private:
  ScratchCwd cwd_{"vextrom-files"};
};

TEST_F(FileListTest, MissingRegistryFileStartsEmptyAndSaysSo) {
  // The constructor itself reads the registry and reports, so the capture has to begin before it.
  testing::internal::CaptureStderr();
  FileList files("images/");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No data file images/files.dat\n");
  EXPECT_EQ(files.get_num_files(), 0);
  // A name that is not listed gives a null pointer, which callers must check before using the
  // result.
  EXPECT_EQ(files.get_file("x"), nullptr);
}

TEST_F(FileListTest, LoadsPairsOfLinesAndWritesThemBackNewestFirst) {
  using Lookups = std::vector<std::pair<std::string, std::optional<std::string>>>;
  struct Case {
    const char* what;
    std::string file;
    // Entries, not distinct names: a name listed twice counts as two.
    int count;
    Lookups lookups;
    std::string rewritten;  // by update, right after loading
  } cases[] = {
      {"two entries",
       "a\n00000.gif\nb\n00001.gif\n",
       2,
       {{"a", "00000.gif"}, {"b", "00001.gif"}, {"c", std::nullopt}},
       "b\n00001.gif\na\n00000.gif\n"},
      {"unpaired last line ignored",
       "a\n00000.gif\nb\n",
       1,
       {{"a", "00000.gif"}, {"b", std::nullopt}},
       "a\n00000.gif\n"},
      {"last line without line feed",
       "a\n00000.gif\nb\n00001.gif",
       2,
       {{"b", "00001.gif"}},
       "b\n00001.gif\na\n00000.gif\n"},
      {"carriage returns before line feeds",
       "a\r\n00000.gif\r\nb\r\n00001.gif\r\n",
       2,
       {{"a", "00000.gif"}, {"b", "00001.gif"}, {"a\r", std::nullopt}},
       "b\n00001.gif\na\n00000.gif\n"},
      {"a name listed twice: the one read last wins",
       "a\n00000.gif\na\n00001.gif\n",
       2,
       {{"a", "00001.gif"}},
       "a\n00001.gif\na\n00000.gif\n"},
      {"empty name, raw Quake bytes, exact case and spacing",
       "\n00000.gif\n\x80\xff\x10name\n00001.gif\n FRAGS \n00002.gif\n",
       3,
       {{"", "00000.gif"},
        {"\x80\xff\x10name", "00001.gif"},
        {" FRAGS ", "00002.gif"},
        {"FRAGS", std::nullopt},
        {" frags ", std::nullopt}},
       " FRAGS \n00002.gif\n\x80\xff\x10name\n00001.gif\n\n00000.gif\n"},
      {"empty registry file", "", 0, {{"", std::nullopt}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the registry of the case before, so each case loads its own text only.
    write_file("images/files.dat", c.file);
    testing::internal::CaptureStderr();
    FileList files("images/");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(files.get_num_files(), c.count);
    for (const auto& [name, file] : c.lookups) {
      // The pointer is turned into an optional, so that a name not found compares with nullopt and
      // no null pointer is followed.
      const std::string* found = files.get_file(name);
      EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, file) << name;
    }
    // Nothing was added, so the rewritten file shows how loading understood the old one: carriage
    // returns and an unpaired last line are gone, and the entry read last comes first.
    files.update();
    EXPECT_EQ(read_file("images/files.dat"), c.rewritten);
  }
}

TEST_F(FileListTest, EntriesAreAddedUnconditionallyAndKeepTheirAddresses) {
  testing::internal::CaptureStderr();
  FileList files("images/");
  testing::internal::GetCapturedStderr();
  // Kept as a reference across a thousand further additions. Storage that moves its entries as it
  // grows would leave it dangling, which is what the comparison of addresses below guards against.
  const std::string& first = files.add_file("a", "00000.gif");
  for (int i = 1; i <= 1000; ++i) files.add_file("n" + std::to_string(i), std::to_string(i));
  EXPECT_EQ(files.get_file("a"), &first);
  EXPECT_EQ(first, "00000.gif");

  // Adding a listed name makes a second entry and does not change the first: the count is 1 + 1000
  // + 1, lookups give the new one, and the old reference still reads 00000.gif.
  const std::string& again = files.add_file("a", "01001.gif");
  EXPECT_EQ(files.get_num_files(), 1002);
  EXPECT_EQ(files.get_file("a"), &again);
  EXPECT_EQ(first, "00000.gif");
  EXPECT_EQ(*files.get_file("n500"), "500");
}

TEST_F(FileListTest, UpdateSavesWhatTheNextRunLoads) {
  {
    testing::internal::CaptureStderr();
    FileList files("images/");
    testing::internal::GetCapturedStderr();
    files.add_file("first", "00000.gif");
    files.add_file("second", "00001.gif");
    files.add_file("third", "00002.gif");
    files.update();
  }
  EXPECT_EQ(read_file("images/files.dat"),
            "third\n00002.gif\nsecond\n00001.gif\nfirst\n00000.gif\n");
  // Listing the whole folder shows that the temporary used for saving is gone, whatever it may be
  // called.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator("images")) {
    left.push_back(entry.path().filename());
  }
  EXPECT_EQ(left, std::vector<std::string>{"files.dat"});

  // Read with the registry in place, newest entry first, as update left it.
  FileList next("images/");
  EXPECT_EQ(next.get_num_files(), 3);
  EXPECT_EQ(*next.get_file("second"), "00001.gif");
}

// A run killed while it saved the registry leaves its temporary: the next run is not blocked by
// it, since no other run writes into the folder meanwhile.
TEST_F(FileListTest, TemporaryLeftByAStoppedRunIsReplaced) {
  // Its one line must not turn up in the saved registry: the temporary is begun afresh, not added
  // to.
  write_file("images/files.dat.tmp", "half of a\n");
  testing::internal::CaptureStderr();
  FileList files("images/");
  testing::internal::GetCapturedStderr();
  files.add_file("a", "00000.gif");
  files.update();
  EXPECT_EQ(read_file("images/files.dat"), "a\n00000.gif\n");
  EXPECT_FALSE(fs::exists("images/files.dat.tmp"));
}

TEST_F(FileListTest, RegistryThatCannotBeSavedEndsTheRunAndIsLeftAsItWas) {
  struct Case {
    const char* what;
    const char* dir;
    // Runs in the child process of EXPECT_EXIT, so a limit on the file size ends with that child.
    // What it does to files stays on disk and is seen by the checks after it.
    std::function<void()> block;  // after loading
    std::string message_start;
  } cases[] = {
      {"folder missing", "missing/", [] {},
       "Couldn't open or create missing/files.dat.tmp: No such file or directory. "
       "missing/files.dat "
       "was left as it was.\n"},
      {"disk full", "images/", [] { limit_file_size(1024); },
       "Couldn't write images/files.dat.tmp: File too large. images/files.dat was left as "
       "it was.\n"},
      // Found by trying: the registry was written through a link planted in its temporary's
      // place, and the link then put in the registry's place.
      {"link planted in the temporary's place", "images/",
       [] { fs::create_symlink("../elsewhere", "images/files.dat.tmp"); },
       "Couldn't write images/files.dat.tmp: it is a symbolic link, which is never written "
       "through; it was left as it was. Remove it and run again.\n"},
      {"hard link planted in the temporary's place", "images/",
       [] { fs::create_hard_link("elsewhere", "images/files.dat.tmp"); },
       "Couldn't write images/files.dat.tmp: it has other hard links, which is never written "
       "through; it was left as it was. Remove it and run again.\n"},
      // A folder in the registry's place cannot be renamed over.
      {"cannot be replaced", "images/", [] { fs::create_directories("images/files.dat/inside"); },
       "Couldn't replace images/files.dat with images/files.dat.tmp: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case planted, so that each constructor finds a folder without a
    // registry.
    fs::remove_all("images");
    fs::create_directory("images");
    // The target of both planted links. The symbolic link names it as ../elsewhere because such a
    // path is resolved from the link's own folder; the hard link's path is resolved from the
    // working directory.
    write_file("elsewhere", "not the registry\n");
    testing::internal::CaptureStderr();
    FileList files(c.dir);
    testing::internal::GetCapturedStderr();
    // The name alone is four times the limit of 1024 bytes that the "disk full" case sets, so the
    // save cannot fit.
    files.add_file(std::string(4096, 'a'), "00000.gif");  // more than a full disk takes
    // Only the start of the message is compared, since the last case ends with the system's own
    // reason.
    EXPECT_EXIT(
        {
          c.block();
          files.update();
        },
        testing::ExitedWithCode(1), testing::StartsWith(c.message_start));
    EXPECT_FALSE(fs::exists("missing"));
    // No registry existed before, so a failed save must not leave one. In the last case the name
    // belongs to a folder, which is no regular file either.
    EXPECT_FALSE(fs::is_regular_file("images/files.dat"));
    // No temporary of its own left; a planted link left as it was.
    EXPECT_FALSE(fs::symlink_status("images/files.dat.tmp").type() == fs::file_type::regular &&
                 fs::hard_link_count("images/files.dat.tmp") == 1);
    // The text is unchanged, so nothing was written through either kind of link.
    EXPECT_EQ(read_file("elsewhere"), "not the registry\n");
  }
  // Looks at what the last case of the table left, since every round begins by removing the
  // folder. A case added after it would break this check.
  EXPECT_TRUE(fs::is_directory("images/files.dat/inside"));
}

// The run ends over such a registry; a caller that asks for the problem instead (the fuzz target
// of the registry) is given the same message and the entries before the damage.
TEST_F(FileListTest, RegistryThatIsThereButUnusableEndsTheRunBeforeAnyNumberIsHandedOut) {
  const std::string damaged =
      " is not a line of the name image registry. Nothing was written: mend the file or move it "
      "away.\n";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string message;
    int kept;  // entries read before the damage
  } cases[] = {
      {"a folder", [] { fs::create_directory("images/files.dat"); },
       "Couldn't read file images/files.dat: Is a directory\n", 0},
      {"NUL byte in a name",
       [] { write_file("images/files.dat", "a\n00000.gif\nb\0c\n00001.gif\n"s); },
       "images/files.dat line 3" + damaged, 1},
      {"NUL byte in a file name", [] { write_file("images/files.dat", "a\n00000.gif\0\n"s); },
       "images/files.dat line 2" + damaged, 0},
      {"file line that names no image",
       [] { write_file("images/files.dat", "a\n00000.gif\nb\nc\n"); },
       "images/files.dat line 4" + damaged, 1},
      {"empty file line", [] { write_file("images/files.dat", "a\n\n"); },
       "images/files.dat line 2" + damaged, 0},
      {"binary", [] { write_file("images/files.dat", "GIF89a\x01\x02\xff\n\x7f\x80\n\n"); },
       "images/files.dat line 2" + damaged, 0},
      // Two texts cannot share one image: one of them would show the other.
      {"file name listed twice",
       [] { write_file("images/files.dat", "a\n00000.gif\nb\n00001.gif\nc\n00000.gif\n"); },
       "images/files.dat line 6" + damaged, 2},
      {"number too large to number on from",
       [] { write_file("images/files.dat", "a\n00000.gif\nb\n1000000000.gif\n"); },
       "images/files.dat line 4" + damaged, 1},
      {"number beyond any counter",
       [] { write_file("images/files.dat", "a\n99999999999999999999999.gif\n"); },
       "images/files.dat line 2" + damaged, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("images");
    fs::create_directory("images");
    c.prepare();
    // Here the whole of the child's output must equal the message, so nothing else may be printed
    // before the run ends.
    EXPECT_EXIT(FileList("images/"), testing::ExitedWithCode(1), testing::Eq(c.message));

    // Filled beforehand to show that the constructor replaces the text and does not add to it.
    std::string problem = "left from before";
    testing::internal::CaptureStderr();
    // The form with a second argument returns where the other ends the process: it prints nothing,
    // hands over the same message and leaves an object that can be used.
    const FileList files("images/", problem);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(problem, c.message);
    EXPECT_EQ(files.get_num_files(), c.kept);
  }
}

// A registry from which entries were taken out by hand, or whose numbers are written wider, is
// sound: new images are numbered after the largest number it lists, never over one of them.
TEST_F(FileListTest, NextNumberFollowsTheLargestInUseWhateverTheGaps) {
  struct Case {
    const char* what;
    std::string registry;
    // Differs from next on purpose in several cases: with 0, 5 and 2 listed there are 3 entries,
    // yet the next number is 6.
    int entries;
    int next;
  } cases[] = {
      {"none", "", 0, 0},
      {"no gap", "a\n00001.gif\nb\n00000.gif\n", 2, 2},
      {"a gap", "a\n00000.gif\nb\n00005.gif\nc\n00002.gif\n", 3, 6},
      {"largest first", "a\n00007.gif\nb\n00000.gif\n", 2, 8},
      {"leading zeros and wide numbers", "a\n0000000000000000012.gif\nb\n123456.gif\n", 2, 123457},
      {"a name listed twice", "a\n00000.gif\na\n00001.gif\n", 2, 2},
      {"the largest number allowed", "a\n999999999.gif\n", 1, 1000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("images/files.dat", c.registry);
    std::string problem;
    FileList files("images/", problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(files.get_num_files(), c.entries);
    // One more than the largest number, read as a number and not as text: nineteen digits ending
    // in 12 count as 12, and next to 123456 the next is 123457. An empty registry starts at 0.
    EXPECT_EQ(files.get_next_number(), c.next);
  }
}

TEST_F(FileListTest, SoundOrMissingRegistryLoadsWithoutAProblem) {
  std::string problem = "left from before";
  testing::internal::CaptureStderr();
  const FileList none("images/", problem);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No data file images/files.dat\n");
  // A missing registry is told on standard error but is no problem to the caller, whose old text
  // is cleared.
  EXPECT_EQ(problem, "");
  EXPECT_EQ(none.get_num_files(), 0);

  // Mixes both kinds of line end and leaves out the last line feed; none of this counts as damage.
  write_file("images/files.dat", "a\r\n00000.gif\r\nb\n00001.gif");
  // Filled again, because the first constructor has already emptied it and the second could
  // otherwise pass without touching it.
  problem = "left from before";
  const FileList sound("images/", problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(sound.get_num_files(), 2);
  ASSERT_NE(sound.get_file("a"), nullptr);
  EXPECT_EQ(*sound.get_file("a"), "00000.gif");
}

}  // namespace
