// The log's cursor: the hash, the last complete line, and which bytes a run reads.
#include "season/LogCursor.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/TextFile.h"
#include "support/Scratch.h"

namespace {

// Fills sixteen zeros from the right, taking the lowest four bits and shifting them out at each
// step, so a small value keeps its leading zeros: 0x2f becomes fourteen zeros and "2f". The tests
// compare the result with the log's hash texts, so both the width and the lower case matter.
std::string hex(std::uint64_t value) {
  std::string text(16, '0');
  for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4) {
    *digit = "0123456789abcdef"[value & 0xf];
  }
  return text;
}

TEST(Fnv1a64, GivesThePublishedValues) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
  // The length of 1 is given because a std::string made from "\x00" as a C string would be empty.
  EXPECT_NE(fnv1a64(std::string("\x80", 1)), fnv1a64(std::string("\x00", 1)))
      << "bytes are taken unsigned";
}

class Log : public testing::Test {
 protected:
  ScratchCwd cwd{"vextrom-logcursor"};
};

// The result is the offset after the last line feed, or 0 without one. In "a\nstill being written"
// that is 2 although the size is 21, so the unfinished line stays out.
TEST_F(Log, LastLineEndIsJustAfterTheLastLineFeed) {
  struct Case {
    std::string content;
    long long end;
  } cases[] = {
      {"", 0},
      {"no line end", 0},
      {"a\n", 2},
      {"a\nstill being written", 2},
      {"a\nb\n", 4},
      // Searched backwards block by block: the line feed lies far before the end.
      {"x\n" + std::string(200000, 'y'), 2},
  };
  for (const Case& c : cases) {
    write_file("game.log", c.content);
    LogFile log;
    ASSERT_TRUE(log.open("game.log"));
    EXPECT_EQ(log.size(), static_cast<long long>(c.content.size()));
    EXPECT_EQ(log.last_line_end(), c.end) << c.content.substr(0, 20);
  }
}

TEST_F(Log, HashCoversTheBytesJustBeforeTheOffset) {
  const std::string head(10000, 'h');
  write_file("game.log", head + "0123456789");
  LogFile log;
  ASSERT_TRUE(log.open("game.log"));
  const std::string whole = head + "0123456789";
  // 10010 - 4096 = 5914, so the hash covers bytes 5914 to 10009 and leaves out the start of the
  // log.
  EXPECT_EQ(log.hash_before(10010), hex(fnv1a64(whole.substr(10010 - 4096))));
  EXPECT_EQ(log.hash_before(3), hex(fnv1a64("hhh"))) << "fewer bytes near the start";
  EXPECT_EQ(log.hash_before(10011), std::nullopt) << "beyond the end";
}

TEST_F(Log, WindowReadsFromThePlaceUnlessTheBytesUpToTheEndReadChanged) {
  // The last run read up to byte 14 and remembers byte 8, where "three" (the map it left open)
  // begins: the hash covers the bytes before the place and those of the open map.
  const std::string first = "one\ntwo\nthree\n";
  write_file("game.log", first);
  LogFile before;
  ASSERT_TRUE(before.open("game.log"));
  // Without a cursor the window runs from 0 to the last line end and restarted stays false: that
  // flag marks a cursor that was given and refused.
  const std::optional<LogWindow> fresh = before.window(std::nullopt);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->begin, 0);
  EXPECT_EQ(fresh->end, 14);
  EXPECT_FALSE(fresh->restarted);
  // Place 8 lies so near the start that every byte before it is covered; with bytes 8 to 13 that
  // makes all 14, the whole of first.
  EXPECT_EQ(before.hash_range(8, 14), hex(fnv1a64(first)));
  const Cursor cursor{8, 14, *before.hash_range(8, 14), 3};

  // "grown" ends at 14 + 5 = 19, since "fi" has no line feed yet, and begins at 8 so that the open
  // map is read again whole. In the last case just the final line feed is gone: the last line end
  // falls to 8, before the 14 already read, and the window starts over.
  struct Case {
    const char* why;
    std::string content;
    long long begin, end;
    bool restarted, nothing_new;
  } cases[] = {
      {"unchanged", first, 8, 14, false, true},
      {"grown", first + "four\nfi", 8, 19, false, false},
      {"shorter", "one\n", 0, 4, true, false},
      {"other bytes before the place", "ONE\ntwo\nthree\nfour\n", 0, 19, true, false},
      {"other bytes in the open map", "one\ntwo\nthreE\nfour\n", 0, 19, true, false},
      {"rewritten up to the end read", "one\ntwo\nthree", 0, 8, true, false},
  };
  for (const Case& c : cases) {
    write_file("game.log", c.content);
    LogFile log;
    ASSERT_TRUE(log.open("game.log"));
    const std::optional<LogWindow> w = log.window(cursor);
    ASSERT_TRUE(w) << c.why;
    EXPECT_EQ(w->begin, c.begin) << c.why;
    EXPECT_EQ(w->end, c.end) << c.why;
    EXPECT_EQ(w->restarted, c.restarted) << c.why;
    EXPECT_EQ(w->nothing_new, c.nothing_new) << c.why;
  }
}

TEST_F(Log, ACursorThatCannotBeTheLogsReadsItAnew) {
  // Offsets no run leaves, as a damaged database may hold them: the log is read from the start,
  // never taken for a read error.
  write_file("game.log", "one\ntwo\nthree\n");
  LogFile log;
  ASSERT_TRUE(log.open("game.log"));
  const struct {
    const char* why;
    long long place, end;
  } cases[] = {
      {"a place before the log's start", -5, 8},
      {"a place after the end", 9, 8},
      {"an end after the log's", 0, 15},
  };
  for (const auto& c : cases) {
    const std::optional<LogWindow> w = log.window(Cursor{c.place, c.end, "0123456789abcdef", {}});
    ASSERT_TRUE(w) << c.why;
    EXPECT_EQ(w->begin, 0) << c.why;
    EXPECT_EQ(w->end, 14) << c.why;
    EXPECT_TRUE(w->restarted) << c.why;
  }
}

TEST_F(Log, AStreamOfALogThatShrankFailsAndSaysSo) {
  write_file("game.log", "one\ntwo\nthree\n");
  LogFile log;
  ASSERT_TRUE(log.open("game.log"));
  TextFile file;
  // The stream is made for 14 bytes and the log is then cut to 4, so reading runs out inside the
  // window. read_line returns false for this as it does at a normal end; read_error and shrank
  // tell the two apart.
  file.adopt(log.stream(0, 14), "game.log");
  write_file("game.log", "one\n");
  std::string line;
  while (file.read_line(line)) {
  }
  EXPECT_NE(file.read_error(), 0);
  EXPECT_TRUE(log.shrank());
}

TEST_F(Log, LineStartIsTheOffsetOfTheLineLastRead) {
  const std::string long_line(300000, 'l');  // longer than a block
  write_file("game.log", "a\n\n" + long_line + "\nb\nc");
  TextFile file;
  ASSERT_TRUE(file.open("game.log", "r"));
  std::vector<long long> starts;
  std::string line;
  while (file.read_line(line)) starts.push_back(file.line_start());
  // 3 + 300000 + 1 = 300004: the offset counts the whole long line, though read_line keeps just
  // its first MAX_LINE characters.
  EXPECT_EQ(starts, (std::vector<long long>{0, 2, 3, 300004, 300006}));
  ASSERT_TRUE(file.rewind());
  ASSERT_TRUE(file.read_line(line));
  EXPECT_EQ(file.line_start(), 0);
}

TEST_F(Log, AStreamReadsItsWindowAloneAndRewindsToItsStart) {
  // "skip\n" is bytes 0-4; the window holds "two\n", a long line and "three\n"; "tail" lies
  // beyond it, and so does what is written after the stream was made.
  const std::string long_line(3000, 'l');
  const std::string content = "skip\ntwo\n" + long_line + "\nthree\ntail";
  write_file("game.log", content);
  LogFile log;
  ASSERT_TRUE(log.open("game.log"));
  const long long begin = 5;
  const long long end = 5 + 4 + 3001 + 6;
  TextFile file;
  file.adopt(log.stream(begin, end), "game.log");
  ASSERT_TRUE(file.is_open());
  write_file("game.log", content + " still being written\nmore\n");
  // The second pass shows that rewind returns to byte 5, not to the start of the log, and clears
  // the end reached by the first.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> lines;
    std::string line;
    while (file.read_line(line)) lines.push_back(line);
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.read_error(), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"two", std::string(MAX_LINE, 'l'), "three"}))
        << "pass " << pass;
    ASSERT_TRUE(file.rewind());
    EXPECT_FALSE(file.failed());
  }

  TextFile empty;
  empty.adopt(log.stream(end, end), "game.log");
  std::string line;
  EXPECT_FALSE(empty.read_line(line)) << "an empty window reads nothing";
  // Equal offsets give a stream with nothing in it, reversed ones give no stream at all.
  EXPECT_EQ(log.stream(end, begin), nullptr);
}

TEST_F(Log, OnlyARegularFileCanBeReadOn) {
  LogFile log;
  EXPECT_FALSE(log.open("."));
  EXPECT_NE(log.error().find("not a regular file"), std::string::npos);
  LogFile missing;
  EXPECT_FALSE(missing.open("missing.log"));
  EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
