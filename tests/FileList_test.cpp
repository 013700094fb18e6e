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
  void SetUp() override { fs::create_directory("images"); }

 private:
  ScratchCwd cwd_{"vextrom-files"};
};

TEST_F(FileListTest, MissingRegistryFileStartsEmptyAndSaysSo) {
  testing::internal::CaptureStderr();
  FileList files("images/");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No data file images/files.dat\n");
  EXPECT_EQ(files.get_num_files(), 0);
  EXPECT_EQ(files.get_file("x"), nullptr);
}

TEST_F(FileListTest, LoadsPairsOfLinesAndWritesThemBackNewestFirst) {
  using Lookups = std::vector<std::pair<std::string, std::optional<std::string>>>;
  struct Case {
    const char* what;
    std::string file;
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
    write_file("images/files.dat", c.file);
    testing::internal::CaptureStderr();
    FileList files("images/");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(files.get_num_files(), c.count);
    for (const auto& [name, file] : c.lookups) {
      const std::string* found = files.get_file(name);
      EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, file) << name;
    }
    files.update();
    EXPECT_EQ(read_file("images/files.dat"), c.rewritten);
  }
}

TEST_F(FileListTest, EntriesAreAddedUnconditionallyAndKeepTheirAddresses) {
  testing::internal::CaptureStderr();
  FileList files("images/");
  testing::internal::GetCapturedStderr();
  const std::string& first = files.add_file("a", "00000.gif");
  for (int i = 1; i <= 1000; ++i) files.add_file("n" + std::to_string(i), std::to_string(i));
  EXPECT_EQ(files.get_file("a"), &first);
  EXPECT_EQ(first, "00000.gif");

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
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator("images")) {
    left.push_back(entry.path().filename());
  }
  EXPECT_EQ(left, std::vector<std::string>{"files.dat"});

  FileList next("images/");
  EXPECT_EQ(next.get_num_files(), 3);
  EXPECT_EQ(*next.get_file("second"), "00001.gif");
}

TEST_F(FileListTest, RegistryThatCannotBeSavedEndsTheRunAndIsLeftAsItWas) {
  struct Case {
    const char* what;
    const char* dir;
    std::function<void()> block;  // after loading
    std::string message_start;
  } cases[] = {
      {"folder missing", "missing/", [] {},
       "Couldn't open or create missing/files.dat.tmp: No such file or directory. "
       "missing/files.dat "
       "was left as it was.\n"},
      {"disk full", "images/", [] { fs::create_symlink("/dev/full", "images/files.dat.tmp"); },
       "Couldn't write images/files.dat.tmp: No space left on device. images/files.dat was left as "
       "it was.\n"},
      // A folder in the registry's place cannot be renamed over.
      {"cannot be replaced", "images/", [] { fs::create_directories("images/files.dat/inside"); },
       "Couldn't replace images/files.dat with images/files.dat.tmp: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("images");
    fs::create_directory("images");
    testing::internal::CaptureStderr();
    FileList files(c.dir);
    testing::internal::GetCapturedStderr();
    files.add_file("a", "00000.gif");
    c.block();
    EXPECT_EXIT(files.update(), testing::ExitedWithCode(1), testing::StartsWith(c.message_start));
    EXPECT_FALSE(fs::exists("missing"));
    EXPECT_FALSE(fs::is_regular_file("images/files.dat"));
    EXPECT_FALSE(fs::is_regular_file("images/files.dat.tmp"));
  }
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("images");
    fs::create_directory("images");
    c.prepare();
    EXPECT_EXIT(FileList("images/"), testing::ExitedWithCode(1), testing::Eq(c.message));

    std::string problem = "left from before";
    testing::internal::CaptureStderr();
    const FileList files("images/", problem);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(problem, c.message);
    EXPECT_EQ(files.get_num_files(), c.kept);
  }
}

TEST_F(FileListTest, SoundOrMissingRegistryLoadsWithoutAProblem) {
  std::string problem = "left from before";
  testing::internal::CaptureStderr();
  const FileList none("images/", problem);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No data file images/files.dat\n");
  EXPECT_EQ(problem, "");
  EXPECT_EQ(none.get_num_files(), 0);

  write_file("images/files.dat", "a\r\n00000.gif\r\nb\n00001.gif");
  problem = "left from before";
  const FileList sound("images/", problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(sound.get_num_files(), 2);
  ASSERT_NE(sound.get_file("a"), nullptr);
  EXPECT_EQ(*sound.get_file("a"), "00000.gif");
}

}  // namespace
