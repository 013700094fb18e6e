// Tests of the index page counter: which lines of an existing index page an update keeps, how many
// maps it finds there, and that it finds the maps that continuing the page keeps.
#include "report/IndexPage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "report/HtmlFile.h"
#include "run/Globals.h"
#include "support/MemoryLimit.h"
#include "support/Scratch.h"

namespace fs = std::filesystem;

namespace {

// Each test runs in a fresh working directory whose "html" folder is the run's HTML directory.
class IndexPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory("html");
    saved_dir_ = dir_path;
    saved_num_stats_ = num_stats;
    dir_path.set_html_path("html");
  }
  void TearDown() override {
    dir_path = saved_dir_;
    num_stats = saved_num_stats_;
  }

  static int count_maps(const std::string& page) {
    write_file("html/index.htm", page);
    num_stats = 0;
    find_num_stats();
    return num_stats;
  }

 private:
  ScratchCwd cwd_{"vextrom-index"};
  VextromDir saved_dir_;
  int saved_num_stats_ = 0;
};

std::string head() {
  std::string lines;
  for (int i = 1; i <= 10; ++i) lines += "head " + std::to_string(i) + "\n";
  return lines;
}

const std::string MAP = "<A HREF=\"map_0000.htm\">x</A><BR><BR>\n";
const std::string END = "</BODY></HTML>\n";

// What an update keeps of page, read from a file as a run reads it: the lines found, and the
// bytes the continued page begins with.
struct Kept {
  std::size_t lines;
  std::string bytes;
};
Kept kept_of(const std::string& page) {
  write_file("page.htm", page);
  TextFile in;
  TextFile out;
  if (!in.open("page.htm", "rb") || !out.open("continued.htm", "wb")) return {0, "(no file)"};
  const KeptIndexPart part = find_kept_index_part(in);
  copy_kept_index_part(in, part, out);
  out.close();
  return {part.lines, read_file("continued.htm")};
}

TEST(KeptIndexLines, WholeLinesBeforeTheFirstOneHoldingTheEndOfThePage) {
  const ScratchCwd cwd("vextrom-kept");
  using V = std::vector<std::string>;
  const std::string long_line(5000, 'x');
  struct Case {
    const char* what;
    std::string page;
    V kept;
  } cases[] = {
      {"empty page", "", {}},
      {"carriage return line feed ends", "a\r\nb\r\n", {"a", "b"}},
      {"last line without a line feed", "a\nb", {"a", "b"}},
      {"empty lines", "\n\n", {"", ""}},
      {"a carriage return not before a line feed stays", "a\rb\nc\r\r\n", {"a\rb", "c\r"}},
      {"a last line without a line feed keeps its carriage return", "a\r\nb\r", {"a", "b\r"}},
      {"end tag in the middle of a line, lines after it", "a\nb</HTML>c\nd\n</HTML>\ne", {"a"}},
      {"end tag on the first line", "</BODY></HTML>\r\na\n", {}},
      {"end tag on a last line without a line feed", "a\n</HTML>", {"a"}},
      {"end tag split over two lines is none", "a</HT\nML>\n", {"a</HT", "ML>"}},
      {"lower-case end tag is none", "a\n</html>\n", {"a", "</html>"}},
      {"NUL bytes kept, end tag after one",
       std::string("a\0b\nc\0</HTML>\nd\n", 16),
       {std::string("a\0b", 3)}},
      {"a line longer than 2047 characters kept whole", long_line + "\n</HTML>\n", {long_line}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string lines;
    for (const std::string& line : c.kept) lines += line + "\n";
    const Kept kept = kept_of(c.page);
    EXPECT_EQ(kept.lines, c.kept.size());
    EXPECT_EQ(kept.bytes, lines);
  }
}

TEST_F(IndexPageTest, CountsTheMapLinesAnUpdateKeeps) {
  struct Case {
    const char* what;
    std::string page;
    int maps;
  } cases[] = {
      {"three maps", head() + MAP + MAP + MAP + END, 3},
      {"no map", head() + END, 0},
      {"shorter than its head", "a\nb\n", 0},
      {"no end of page: every line after the head", head() + MAP + "any text\n\n", 3},
      {"end tag inside a line, lines after it", head() + MAP + "x</HTML>y\n" + MAP + END, 1},
      {"carriage returns before line feeds",
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\nm\r\n</HTML>\r\n", 1},
      // Found by fuzzing: lines the continued page would not keep were counted.
      {"end of page within the head", "a\n</HTML>\n" + head() + MAP + MAP + END, 0},
      {"end of page behind a NUL byte", head() + MAP + std::string("x\0</HTML>\n", 10) + MAP + END,
       1},
      {"end of page beyond 2047 characters",
       head() + MAP + std::string(3000, 'x') + END + MAP + END, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(count_maps(c.page), c.maps);
  }
}

TEST_F(IndexPageTest, CountAndContinuationAgreeOnPagesOfManyReadBlocks) {
  // Several hundred kilobytes of lines of every length, with carriage returns and NUL bytes, the
  // end tag put at and across the edges of the 64 KiB blocks the page is read in, against the page
  // split by hand.
  std::mt19937 rng(11);
  std::string lines;
  while (lines.size() < 600 * 1024) {
    const int kind = static_cast<int>(rng() % 10);
    std::string line(kind == 0 ? 2000 + rng() % 100000 : rng() % 80, 'a');
    for (char& c : line) c = static_cast<char>('a' + rng() % 26);
    if (kind == 1 && !line.empty()) line[rng() % line.size()] = '\0';
    if (kind == 2 && !line.empty()) line[rng() % line.size()] = '\r';
    if (kind == 3) line += '\r';
    lines += line + "\n";
  }
  const std::string end = "</HTML>";
  std::vector<std::string> pages = {lines, lines + "no line feed\r", end + "\n" + lines};
  for (const std::size_t at : {std::size_t{65536} - 3, std::size_t{65536} - end.size(),
                               std::size_t{4 * 65536}, lines.size() - 1}) {
    pages.push_back(lines.substr(0, at) + end + lines.substr(at));
  }
  for (const std::string& page : pages) {
    std::string kept;  // each line an update keeps, with a line feed
    std::size_t kept_lines = 0;
    for (std::size_t from = 0; from < page.size();) {
      const std::size_t lf = page.find('\n', from);
      std::string line = page.substr(from, lf == std::string::npos ? lf : lf - from);
      if (lf != std::string::npos && line.ends_with('\r')) line.pop_back();
      if (line.find(end) != std::string::npos) break;
      kept += line + "\n";
      ++kept_lines;
      from = lf == std::string::npos ? page.size() : lf + 1;
    }
    SCOPED_TRACE(kept_lines);
    EXPECT_EQ(count_maps(page), kept_lines > 10 ? static_cast<int>(kept_lines) - 10 : 0);
    num_stats = 1;  // continued, however many maps were found
    {
      HtmlFile index("html/", "index.htm");
      index.close();
      index.put_in_place();
    }
    EXPECT_EQ(read_file("html/index.htm"), kept);
  }
}

TEST_F(IndexPageTest, AnOldPageOfAnySizeIsReadInBlocks) {
  // A page of 48 MB: the head, map lines, then one long line of NUL bytes with no end of page.
  // The count and the continued page hold a block of it at a time, not the whole page, which
  // the limit would not let in.
  if (address_space_is_reserved()) GTEST_SKIP() << "the sanitizers reserve address space";
  constexpr std::size_t SIZE = 48 << 20;
  const std::string start = head() + MAP + MAP;
  { std::ofstream("html/index.htm", std::ios::binary) << start; }
  fs::resize_file("html/index.htm", SIZE);  // the rest reads as NUL bytes
  EXPECT_EXIT(run_with_room(SIZE / 4,
                            [] {
                              num_stats = 0;
                              find_num_stats();
                              if (num_stats != 3) std::_Exit(3);
                              HtmlFile index("html/", "index.htm");
                              index.print("</BODY></HTML>\n");
                              index.close();
                              index.put_in_place();
                            }),
              testing::ExitedWithCode(0), "");
  // What the child wrote: the old page whole as the backup, its lines each with a line feed.
  EXPECT_EQ(fs::file_size("html/index.bak"), SIZE);
  const std::string page = read_file("html/index.htm");
  EXPECT_EQ(page.size(), SIZE + 1 + 15);
  EXPECT_EQ(page.substr(0, start.size()), start);
  EXPECT_EQ(page.find_first_not_of('\0', start.size()), SIZE);
  EXPECT_EQ(page.substr(SIZE), "\n</BODY></HTML>\n");
}

TEST_F(IndexPageTest, PageIsReadNoFurtherThanTheLineFeedAfterItsEnd) {
  // A page whose writer goes on past its end for as long as it is read: once the line holding the
  // end of the page is whole the count must read no more and close the page, which the writer
  // sees as its next write failing.
  ASSERT_EQ(mkfifo("html/index.htm", 0600), 0);
  struct sigaction ignore = {};
  struct sigaction saved = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  std::atomic<bool> reader_closed{false};
  std::thread writer([&reader_closed] {
    const int fd = open("html/index.htm", O_WRONLY);
    if (fd < 0) return;
    // All of bytes, a write cut short taken up again; false once a write fails.
    const auto send = [fd](std::string_view bytes) {
      while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    };
    bool sending = send(head() + MAP + MAP + "</BODY></HTML>\n");
    const std::string after(64 * 1024, '\n');  // map lines, were they counted
    for (std::size_t sent = 0; sending && sent < (std::size_t{64} << 20); sent += after.size()) {
      sending = send(after);
    }
    reader_closed = !sending && errno == EPIPE;
    close(fd);
  });
  num_stats = 0;
  find_num_stats();
  writer.join();
  sigaction(SIGPIPE, &saved, nullptr);
  EXPECT_EQ(num_stats, 2);
  EXPECT_TRUE(reader_closed);
}

TEST_F(IndexPageTest, PageThatCannotBeReadEndsTheRun) {
  fs::create_directory("html/index.htm");
  EXPECT_EXIT(find_num_stats(), testing::ExitedWithCode(1),
              testing::Eq("Couldn't read file html/index.htm: Is a directory\n"));
}

TEST_F(IndexPageTest, MissingPageIsReportedAndCountsNothing) {
  num_stats = 2;
  testing::internal::CaptureStderr();
  find_num_stats();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Hmm, couldn't open index.html??\nNo such file or directory\n");
  EXPECT_EQ(num_stats, 2);
}

TEST_F(IndexPageTest, UpdatesNumberOnFromTheMapsTheyKept) {
  const std::string pages[] = {
      head() + MAP + MAP + END,
      head() + MAP + std::string("x\0</HTML>\n", 10) + MAP + END,
      head() + MAP + std::string(3000, 'x') + END + MAP + END,
      head() + MAP + MAP,
  };
  for (const std::string& page : pages) {
    SCOPED_TRACE(page.substr(head().size()));
    const int listed = count_maps(page);
    ASSERT_GT(listed, 0);
    {
      HtmlFile index("html/", "index.htm");  // an update run that adds one map
      index.print(MAP);
      index.print(END);
      index.close();
      index.put_in_place();
    }
    num_stats = 0;
    find_num_stats();
    EXPECT_EQ(num_stats, listed + 1);
  }
}

}  // namespace
