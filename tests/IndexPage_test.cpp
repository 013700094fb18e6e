// Tests of the index page counter: how many maps an update finds on an existing index page, and
// that it finds the maps that continuing the page keeps.
#include "run/IndexPage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "report/HtmlFile.h"
#include "run/Globals.h"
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

TEST_F(IndexPageTest, MissingPageIsReportedAndCountsNothing) {
  num_stats = 2;
  testing::internal::CaptureStderr();
  find_num_stats();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Hmm, couldn't open index.html??\n");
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
