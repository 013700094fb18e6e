// Tests of the HTML page writer: every tag shape byte for byte, new and continued pages, failures.
#include "report/HtmlFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "run/Globals.h"
#include "support/Scratch.h"

namespace fs = std::filesystem;

namespace {

// Each test runs in a fresh working directory holding an empty "html" folder.
class HtmlFileTest : public ::testing::Test {
 protected:
  // The page writer consults the global num_stats when it opens an index page: 0 starts the page
  // afresh, anything above 0 continues the old one. Starting each test at 0 keeps a value left by
  // earlier tests from choosing the wrong mode. A test about continuing sets its own count before
  // it makes the page.
  void SetUp() override {
    fs::create_directory("html");
    saved_num_stats_ = num_stats;
    num_stats = 0;
  }
  // num_stats outlives the fixture, so the value found at the start is put back for the tests that
  // follow.
  void TearDown() override { num_stats = saved_num_stats_; }

 private:
  // Being a member, the scratch directory is entered before SetUp runs and left only after
  // TearDown, so the relative "html" made in SetUp lies inside it.
  ScratchCwd cwd_{"vextrom-html"};
  int saved_num_stats_ = 0;
};

// One call sequence on a newly opened page, and the bytes the whole file must then hold.
struct WriteCase {
  const char* what;
  std::function<void(HtmlFile&)> write;
  std::string expected;
};

// The two spaces before rgb and the line break inside the tag are part of the expected bytes. The
// continuation test also uses this text as part of an old page.
const std::string DEFAULT_BODY =
    "<BODY BACKGROUND=\"images/back.gif\" BGCOLOR=\"#000000\"  rgb=\"#000000\"\n"
    "text=\"#df9f8f\" link=\"#FFFFFF\" ALINK=\"#FFFFFF\" vlink=\"#CCCCCC\">\n";

TEST_F(HtmlFileTest, EveryOperationWritesItsExactShape) {
  const WriteCase cases[] = {
      {"title", [](HtmlFile& p) { p.print_title("Quake Deathmatch Stats"); },
       "<HTML><HEAD><TITLE>Quake Deathmatch Stats</TITLE> </HEAD>\n"},
      {"body with the defaults", [](HtmlFile& p) { p.print_body(); }, DEFAULT_BODY},
      {"body with another background",
       [](HtmlFile& p) {
         // The last background set before print_body wins: first.gif must leave no trace in the
         // tag.
         p.set_background("first.gif");
         p.set_background("../pics/stone.gif");
         p.print_body();
       },
       "<BODY BACKGROUND=\"../pics/stone.gif\" BGCOLOR=\"#000000\"  rgb=\"#000000\"\n"
       "text=\"#df9f8f\" link=\"#FFFFFF\" ALINK=\"#FFFFFF\" vlink=\"#CCCCCC\">\n"},
      {"text passes unescaped, raw bytes included",
       [](HtmlFile& p) { p.print(std::string("a<b>&\"\x80\xff", 8)); },
       std::string("a<b>&\"\x80\xff", 8)},
      {"numbers in decimal",
       [](HtmlFile& p) {
         p.print(0);
         p.print(" ");
         p.print(-42);
         p.print(" ");
         p.print(1207);
         p.print(" ");
         // The lowest int has no positive counterpart in an int, so a conversion that merely
         // negated the number first would overflow here.
         p.print(INT_MIN);
       },
       "0 -42 1207 -2147483648"},
      {"center on and off",
       [](HtmlFile& p) {
         // Only 1 opens the tag. The values 0, 2 and -1 each write a closing tag, which gives one
         // opening and three closings.
         p.center(1);
         p.center(0);
         p.center(2);
         p.center(-1);
       },
       "<CENTER></CENTER></CENTER></CENTER>"},
      {"image without height", [](HtmlFile& p) { p.image("images/00001.gif", -1); },
       "<IMG SRC=\"images/00001.gif\" BORDER=0>"},
      {"image with height", [](HtmlFile& p) { p.image("images/00001.gif", 20); },
       "<IMG SRC=\"images/00001.gif\" HEIGHT=20 BORDER=0>"},
      {"image with height 0", [](HtmlFile& p) { p.image("a.gif", 0); },
       "<IMG SRC=\"a.gif\" HEIGHT=0 BORDER=0>"},
      {"image from directory and file", [](HtmlFile& p) { p.image("images/", "00002.gif", 10); },
       "<IMG SRC=\"images/00002.gif\" HEIGHT=10 BORDER=0>"},
      {"image from directory and file without height",
       [](HtmlFile& p) { p.image("images/", "00002.gif", -1); },
       "<IMG SRC=\"images/00002.gif\" BORDER=0>"},
      {"link", [](HtmlFile& p) { p.href("map_0003.htm"); }, "<A HREF=\"map_0003.htm\">"},
      {"no line breaks",
       [](HtmlFile& p) {
         // A count of zero or below writes nothing at all, not even a line feed.
         p.br(0);
         p.br(-3);
       },
       ""},
      {"three line breaks", [](HtmlFile& p) { p.br(3); }, "<BR>\n<BR>\n<BR>\n"},
      {"calls join with nothing between them",
       [](HtmlFile& p) {
         p.center(1);
         p.href("map_0000.htm");
         p.image("images/", "00004.gif", -1);
         p.print("</A>");
         p.br(2);
       },
       "<CENTER><A HREF=\"map_0000.htm\"><IMG SRC=\"images/00004.gif\" BORDER=0></A>"
       "<BR>\n<BR>\n"},
  };
  // All cases reuse one file name, so each also depends on a new page dropping what the case
  // before it wrote. The file is read straight after close, without put_in_place, because a map
  // page is written under its own name from the start.
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    HtmlFile page("html/", "map_0000.htm");
    c.write(page);
    page.close();
    EXPECT_EQ(read_file("html/map_0000.htm"), c.expected);
  }
}

// A closed page accepts further calls without ending the run, and neither text nor line breaks
// reach the file.
TEST_F(HtmlFileTest, WritesAfterCloseAreDropped) {
  HtmlFile page("html/", "map_0000.htm");
  page.print("kept");
  page.close();
  page.print("lost");
  page.br(1);
  EXPECT_EQ(read_file("html/map_0000.htm"), "kept");
}

// Only the index page is ever continued. It starts afresh here because no maps are listed, while
// the other two names start afresh even with 3 maps listed.
TEST_F(HtmlFileTest, NewPageEmptiesAnOldOneWithoutBackup) {
  struct Case {
    const char* name;
    int maps_listed;
  } cases[] = {{"index.htm", 0}, {"map_0003.htm", 3}, {"00030001.htm", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    num_stats = c.maps_listed;
    // The old content is longer than the "new" written over it, so a page that was not emptied
    // first would show a leftover tail.
    write_file(std::string("html/") + c.name, "old line\n</BODY></HTML>\n");
    HtmlFile page("html/", c.name);
    page.print("new");
    page.close();
    page.put_in_place();
    EXPECT_EQ(read_file(std::string("html/") + c.name), "new");
    EXPECT_FALSE(fs::exists("html/index.bak"));
  }
}

// Every failure must end the process with status 1 and exactly one message. The index cases name
// index.htm.tmp because that page is built under a temporary name, so the failure shows up there.
TEST_F(HtmlFileTest, PageThatCannotBeWrittenWholeEndsTheRun) {
  const std::string NEVER_THROUGH =
      ", which is never written through; it was left as it was. Remove it and run again.\n";
  struct Case {
    const char* what;
    const char* dir;
    const char* name;
    std::function<void()> prepare;
    std::string message;
  } cases[] = {
      {"folder missing", "missing/", "map_0000.htm", [] {},
       "Couldn't open file missing/map_0000.htm: No such file or directory\n"},
      {"index page in a missing folder", "missing/", "index.htm", [] {},
       "Couldn't open file missing/index.htm.tmp: No such file or directory\n"},
      {"disk full", "html/", "map_0000.htm", [] { limit_file_size(1024); },
       "Couldn't write html/map_0000.htm: File too large\n"},
      {"disk full under the index page", "html/", "index.htm", [] { limit_file_size(1024); },
       "Couldn't write html/index.htm.tmp: File too large\n"},
      // Found by trying: pages were written through links planted in their places.
      {"link planted in the page's place", "html/", "map_0000.htm",
       [] { fs::create_symlink("../elsewhere", "html/map_0000.htm"); },
       "Couldn't write html/map_0000.htm: it is a symbolic link" + NEVER_THROUGH},
      {"hard link planted in the page's place", "html/", "map_0000.htm",
       [] { fs::create_hard_link("elsewhere", "html/map_0000.htm"); },
       "Couldn't write html/map_0000.htm: it has other hard links" + NEVER_THROUGH},
      {"link planted where the index page is written", "html/", "index.htm",
       [] { fs::create_symlink("../elsewhere", "html/index.htm.tmp"); },
       "Couldn't write html/index.htm.tmp: it is a symbolic link" + NEVER_THROUGH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case's links outlive the child process that made them, so the target is rewritten and both
    // link names are removed before the next case. Otherwise a leftover link would decide the
    // result of a later case.
    write_file("elsewhere", "not a page\n");
    fs::remove("html/map_0000.htm");
    fs::remove("html/index.htm.tmp");
    // The body runs in a child process, which confines the file size limit to that child. The
    // limit of 1024 bytes is passed by the title alone, with its 4096 letters. A symbolic link's
    // "../elsewhere" is resolved from html/, whereas the hard link's path is taken from the
    // working directory; both lead to the same file.
    EXPECT_EXIT(
        {
          c.prepare();
          HtmlFile page(c.dir, c.name);
          page.print_title(std::string(4096, 't'));  // more than a full disk takes
          page.br(2);
          page.close();
        },
        testing::ExitedWithCode(1), testing::Eq(c.message));
    EXPECT_FALSE(fs::exists("missing"));
    EXPECT_FALSE(fs::exists("html/index.htm"));
    // A hard link shares its content with this file, so merely emptying the page on opening it
    // would already show here.
    EXPECT_EQ(read_file("elsewhere"), "not a page\n");
  }
}

// Continuing copies whole lines up to the first one that contains </HTML>, and drops that line
// with all that follows. From "a", "b</HTML>c", "d", "</HTML>" only "a" stays. Each kept line ends
// in a single line feed, so "a\nb" gains one and "\r\n" loses its carriage return.
TEST_F(HtmlFileTest, ContinuedIndexKeepsTheLinesBeforeTheFirstEndOfPageLine) {
  const std::string long_line(5000, 'x');
  struct Case {
    const char* what;
    std::string old_page;
    std::string kept;
  } cases[] = {
      {"closing line of an earlier run",
       "<HTML><HEAD><TITLE>Quake Deathmatch Stats</TITLE> </HEAD>\n" + DEFAULT_BODY +
           "<A HREF=\"map_0000.htm\">x</A><BR><BR>\n</BODY></HTML>\n",
       "<HTML><HEAD><TITLE>Quake Deathmatch Stats</TITLE> </HEAD>\n" + DEFAULT_BODY +
           "<A HREF=\"map_0000.htm\">x</A><BR><BR>\n"},
      {"end tag inside a line, lines after it", "a\nb</HTML>c\nd\n</HTML>\n", "a\n"},
      {"no end tag: copied whole", "a\n\nb\n", "a\n\nb\n"},
      {"last line without line feed", "a\nb", "a\nb\n"},
      {"lower-case end tag is not the end", "a\n</html>\nb\n", "a\n</html>\nb\n"},
      {"carriage returns before line feeds", "a\r\nb\r\n</BODY></HTML>\r\n", "a\nb\n"},
      {"a line longer than 4095 characters", long_line + "\n</HTML>\n", long_line + "\n"},
      {"empty old page", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Any count above 0 makes the constructor continue the old index page, so it must be set
    // before the page is made.
    num_stats = 1;
    write_file("html/index.htm", c.old_page);
    HtmlFile page("html/", "index.htm");
    page.print("<A HREF=\"map_0001.htm\">y</A><BR><BR>\n");
    page.close();
    page.put_in_place();
    EXPECT_EQ(read_file("html/index.htm"), c.kept + "<A HREF=\"map_0001.htm\">y</A><BR><BR>\n");
    // The backup is the old page byte for byte, including the closing line and the carriage
    // returns that the continued page leaves out.
    EXPECT_EQ(read_file("html/index.bak"), c.old_page);
  }
}

// One backup is kept: it holds the page as it was before this run, and the older backup is gone.
// Nothing is printed here, so the new index is just the old one without its closing line.
TEST_F(HtmlFileTest, ContinuedIndexReplacesTheBackupOfAnEarlierRun) {
  num_stats = 2;
  write_file("html/index.bak", "first run\n");
  write_file("html/index.htm", "second run\n</BODY></HTML>\n");
  HtmlFile page("html/", "index.htm");
  page.close();
  page.put_in_place();
  EXPECT_EQ(read_file("html/index.bak"), "second run\n</BODY></HTML>\n");
  EXPECT_EQ(read_file("html/index.htm"), "second run\n");
}

TEST_F(HtmlFileTest, IndexPageReplacesTheOldOneOnlyWhenPutInPlace) {
  struct Case {
    const char* what;
    int maps_listed;
    std::string index_after;
    std::string backup_after;
  } cases[] = {
      {"fresh over an old page", 0, "new\n", "older\n"},
      {"continued", 1, "old\nnew\n", "old\n</BODY></HTML>\n"},
  };
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  const auto files_in_html = [] {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator("html")) {
      files.push_back(entry.path().filename());
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    num_stats = c.maps_listed;
    write_file("html/index.htm", "old\n</BODY></HTML>\n");
    write_file("html/index.bak", "older\n");
    // Each page is destroyed at the end of its pass without put_in_place, once while open and once
    // after close. Both must leave the old index and backup alone and take their temporary file
    // away with them.
    for (bool closed : {false, true}) {
      HtmlFile given_up("html/", "index.htm");
      given_up.print("new\n");
      // Each break is five bytes, so this writes 20000 bytes.
      given_up.br(4000);  // past any buffer: some of it has reached the disk
      if (closed) given_up.close();
    }
    EXPECT_EQ(read_file("html/index.htm"), "old\n</BODY></HTML>\n");
    EXPECT_EQ(read_file("html/index.bak"), "older\n");
    EXPECT_EQ(files_in_html(), (std::vector<std::string>{"index.bak", "index.htm"}));

    HtmlFile page("html/", "index.htm");
    page.print("new\n");
    page.close();
    // Closing finishes the temporary file but does not yet touch the visible index.
    EXPECT_EQ(read_file("html/index.htm"), "old\n</BODY></HTML>\n");
    page.put_in_place();
    EXPECT_EQ(read_file("html/index.htm"), c.index_after);
    // Only a continued index renews the backup. A fresh one replaces the old page and leaves
    // "older" where it was.
    EXPECT_EQ(read_file("html/index.bak"), c.backup_after);
    EXPECT_EQ(files_in_html(), (std::vector<std::string>{"index.bak", "index.htm"}));
  }
}

// The two cases stop put_in_place at different steps: moving the old index to its backup name, and
// moving the new page to the index name. A file cannot be renamed onto a folder, and the entry
// inside keeps a plain remove from clearing the folder away.
TEST_F(HtmlFileTest, FailedReplacementEndsTheRunAndLosesNothing) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    int maps_listed;
    std::string message_start;
    const char* index;   // null: no index page
    const char* backup;  // null: no backup file
  } cases[] = {
      {"backup name taken by a folder",
       [] {
         fs::create_directories("html/index.bak/inside");
         write_file("html/index.htm", "old\n</BODY></HTML>\n");
       },
       4, "Couldn't rename html/index.htm to html/index.bak: ", "old\n</BODY></HTML>\n", nullptr},
      {"index name taken by a folder",
       [] {
         fs::create_directories("html/index.htm/inside");
         write_file("html/index.bak", "stale\n");
       },
       0, "Couldn't replace html/index.htm with html/index.htm.tmp: ", nullptr, "stale\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before leaves a folder under one of the page names, which writing a file there
    // would trip over.
    fs::remove_all("html");
    fs::create_directory("html");
    c.prepare();
    num_stats = c.maps_listed;
    EXPECT_EXIT(
        {
          HtmlFile page("html/", "index.htm");
          page.print("new\n");
          page.close();
          page.put_in_place();
        },
        testing::ExitedWithCode(1),
        testing::AllOf(testing::StartsWith(c.message_start),
                       testing::EndsWith(". The index page was left as it was.\n")));
    // A null marks the name that the case gave to a folder, where there is no file to read.
    if (c.index != nullptr) {
      EXPECT_EQ(read_file("html/index.htm"), c.index);
    }
    if (c.backup != nullptr) {
      EXPECT_EQ(read_file("html/index.bak"), c.backup);
    }
    // The process exits inside put_in_place, yet neither temporary name may stay behind.
    EXPECT_FALSE(fs::exists("html/index.htm.tmp"));
    EXPECT_FALSE(fs::exists("html/index.bak.tmp"));
  }
}

TEST_F(HtmlFileTest, ContinuingAnIndexPageThatCannotBeReadEndsTheRun) {
  // The maps were counted, then the page went: continuing from a stale backup would lose them.
  write_file("html/index.bak", "stale\n");
  num_stats = 4;
  // The constructor itself must end the run, before anything is printed. It may create neither an
  // index nor a temporary file, and the stale backup stays as it is.
  EXPECT_EXIT(HtmlFile("html/", "index.htm"), testing::ExitedWithCode(1),
              testing::Eq("Couldn't read file html/index.htm: No such file or directory\n"));
  EXPECT_FALSE(fs::exists("html/index.htm"));
  EXPECT_FALSE(fs::exists("html/index.htm.tmp"));
  EXPECT_EQ(read_file("html/index.bak"), "stale\n");
}

}  // namespace
