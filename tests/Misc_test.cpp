// The Quake character set and the text helpers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "base/Text.h"
#include "base/TextFile.h"
#include "support/Scratch.h"

TEST(Quascii, PrintableRangeMapsToItselfExceptTheFourMarkupCharacters) {
  for (int c = 32; c <= 126; ++c) {
    int expected = c;
    if (c == '"') expected = ' ';
    if (c == '<') expected = '(';
    if (c == '>') expected = ')';
    if (c == '`') expected = '\'';
    EXPECT_EQ(quascii[c], expected) << "byte " << c;
  }
  EXPECT_EQ(quascii[127], 171);
}

// Byte c reads as byte c - 128 does: 188 gives '(' just as '<' at 60 does. 162 is the exception,
// because its counterpart 34 gives a space while 162 itself gives the double quote.
TEST(Quascii, UpperHalfRepeatsTheLowerHalfButForTheDoubleQuote) {
  for (int c = 160; c <= 255; ++c) {
    if (c == 162) continue;
    EXPECT_EQ(quascii[c], quascii[c - 128]) << "byte " << c;
  }
  EXPECT_EQ(quascii[162], '"');
}

TEST(Quascii, ControlRangesHoldBracketsDigitsAndGlyphs) {
  struct Case {
    int byte;
    int text;
  } cases[] = {{0, '#'},   {4, '#'},   {5, '`'},   {10, ' '},  {14, 183},  {16, '['},  {17, ']'},
               {18, '0'},  {27, '9'},  {28, 183},  {29, 171},  {30, '='},  {31, 187},  {128, 171},
               {129, '='}, {130, 187}, {133, 164}, {138, ' '}, {139, '#'}, {141, 187}, {143, 164},
               {144, '['}, {145, ']'}, {146, '0'}, {155, '9'}, {156, 164}, {159, 187}};
  for (const Case& c : cases) EXPECT_EQ(quascii[c.byte], c.text) << "byte " << c.byte;
  // No byte may map to 0, so translating a name cannot put a string terminator into it.
  for (int c = 0; c < 256; ++c) EXPECT_NE(quascii[c], 0) << "byte " << c;
}

// Where char is signed, '\xff' converts to -1. The result has to run from 0 to 255 to serve as an
// index into a table of 256 entries such as quascii.
TEST(Chartoi, GivesTheUnsignedByteValue) {
  EXPECT_EQ(chartoi('A'), 65);
  EXPECT_EQ(chartoi('\xff'), 255);
  EXPECT_EQ(chartoi('\x80'), 128);
  EXPECT_EQ(chartoi('\0'), 0);
}

// Each byte is replaced by its quascii entry: 0xc1 is 193, which reads as 65, 'A'. "&" passes
// unchanged, so a translated name is not yet escaped for HTML.
TEST(Textname, TranslatesEveryByteAndKeepsTheLength) {
  struct Case {
    std::string name, text;
  } cases[] = {
      {"", ""},
      {"\xc1\xe2", "Ab"},
      {"<a\">&", "(a )&"},
      {"\xa2", "\""},
      {std::string("\0\x01\x02\x03\x04", 5), "#####"},
      {"\xff", "\xab"},
  };
  for (const Case& c : cases) EXPECT_EQ(textname(c.name), c.text);
}

// Bytes 0 to 31 and 127 to 159 come out as a backslash, x and two hex digits, while 160 and above
// stay. The escape byte 0x1b is among those changed, so "[31m" reaches a terminal as plain text
// and not as a colour command.
TEST(ConsoleText, WritesControlBytesAsHexAndKeepsEveryOtherByte) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"", ""},
      {"dm\377\001\033[31m", "dm\377\\x01\\x1b[31m"},  // the placeholder 0xFF stays
      {std::string("\0\t\n\r\x1f", 5), "\\x00\\x09\\x0a\\x0d\\x1f"},
      {" ~\x7f\x80\x9b\x9f\xa0\xab", " ~\\x7f\\x80\\x9b\\x9f\xa0\xab"},
      {"a\\x41", "a\\x41"},  // a backslash is an ordinary byte
  };
  for (const Case& c : cases) EXPECT_EQ(console_text(c.text), c.shown) << c.shown;
}

// The line feed is looked for first, then the first carriage return in what is left. That one need
// not be at the end: "ab\rcd" loses "cd" as well.
TEST(CutLineEnd, CutsAtLineFeedThenAtCarriageReturn) {
  struct Case {
    std::string in, out;
  } cases[] = {{"abc\r", "abc"}, {"\r", ""}, {"ab\rcd", "ab"}, {"ab\ncd\r", "ab"}, {"ab", "ab"}};
  // Takes each case by value, because cut_line_end shortens the string in place.
  for (Case c : cases) {
    cut_line_end(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

class TextFileRead : public testing::Test {
 protected:
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() / ("vextrom-textfile-" + std::to_string(getpid()));
  // This also removes the empty folder that one test puts at path_.
  void TearDown() override { std::filesystem::remove(path_); }
  // Besides returning the lines it checks how reading ended for each test that uses it: failed is
  // set, no error is recorded, and the failing read leaves line empty.
  std::vector<std::string> lines_of(const std::string& content) {
    write_file(path_, content);
    TextFile file;
    EXPECT_TRUE(file.open(path_.string(), "r"));
    std::vector<std::string> lines;
    std::string line;
    while (file.read_line(line)) lines.push_back(line);
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.read_error(), 0);
    EXPECT_TRUE(line.empty());
    return lines;
  }
};

// A line feed ends a line and does not separate two, so "a\nb\n" has no empty third line while
// "\n\n" has two empty ones. read_line keeps a carriage return; cut_line_end or read_cut_line
// takes it off.
TEST_F(TextFileRead, SplitsAtLineFeedsWhetherOrNotTheLastLineEndsWithOne) {
  using V = std::vector<std::string>;
  EXPECT_EQ(lines_of("a\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(lines_of("a\nb"), (V{"a", "b"}));
  EXPECT_EQ(lines_of(""), V{});
  EXPECT_EQ(lines_of("\n\n"), (V{"", ""}));
  EXPECT_EQ(lines_of("a\r\nb\r\n"), (V{"a\r", "b\r"}));
}

TEST_F(TextFileRead, KeepsTheFirst2047CharactersOfALongLineAndSkipsTheRest) {
  const std::string exact(MAX_LINE, 'e');
  auto lines = lines_of(std::string(5000, 'x') + "\n" + exact + "\nnext\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(MAX_LINE, 'x'));
  EXPECT_EQ(lines[1], exact);
  EXPECT_EQ(lines[2], "next");
}

TEST_F(TextFileRead, NulEndsTheTextOfItsLine) {
  // The length 9 is given since the text would otherwise end at its own NUL.
  auto lines = lines_of(std::string("ab\0cd\nef\n", 9));
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "ef"}));
}

TEST_F(TextFileRead, RewindStartsAgainFromTheFirstLine) {
  write_file(path_, "one\ntwo\n");
  TextFile file;
  ASSERT_TRUE(file.open(path_.string(), "r"));
  std::string line;
  while (file.read_line(line)) {
  }
  EXPECT_TRUE(file.rewind());
  EXPECT_FALSE(file.failed());
  ASSERT_TRUE(file.read_line(line));
  EXPECT_EQ(line, "one");
}

TEST_F(TextFileRead, LinesAcrossTheReadAheadBlocksReadAsOneByOne) {
  // Some megabytes of lines of every length round the read-ahead blocks, with NUL bytes and long
  // lines falling on and across their edges, against the bytes split one at a time.
  std::mt19937 rng(7);
  std::string content;
  while (content.size() < 3 * 1024 * 1024) {
    const int kind = static_cast<int>(rng() % 10);
    // Kind 0, about one line in ten, runs from 2000 to 201999 characters and so falls on both
    // sides of MAX_LINE; the others begin with at most 79.
    std::size_t length = kind == 0 ? 2000 + rng() % 200000 : rng() % 80;
    std::string line(length, 'a');
    for (char& c : line) c = static_cast<char>('a' + rng() % 26);
    if (kind == 1 && !line.empty()) line[rng() % line.size()] = '\0';
    if (kind == 2) line += '\r';
    // Carriage returns inside, also before and after a NUL, and in a long line before and after
    // the length kept.
    if (kind == 3 && !line.empty()) line[rng() % line.size()] = '\r';
    // The comma keeps both assignments under the one if. When the random place is the last one,
    // the carriage return replaces the NUL.
    if (kind == 4 && line.size() > 2) line[rng() % line.size()] = '\0', line.back() = '\r';
    if (kind == 0) line[rng() % line.size()] = '\r';
    content += line + "\n";
  }
  content += std::string(3000, 'z');  // the last line, longer than a line may be, without an end

  std::vector<std::string> expected;
  std::string line;
  bool ended = false;
  // The rules of read_line written out plainly: a line feed ends the line, a NUL drops the rest of
  // it, and characters past MAX_LINE are passed over. ended is reset at the line feed alone, so
  // text after a NUL cannot come back.
  for (const char c : content) {
    if (c == '\n') {
      expected.push_back(line);
      line.clear();
      ended = false;
    } else if (c == '\0') {
      ended = true;
    } else if (!ended && line.size() < MAX_LINE) {
      line.push_back(c);
    }
  }
  // The content ends without a line feed, so the loop has not yet added the last line.
  expected.push_back(line);
  EXPECT_EQ(lines_of(content), expected);

  // A rewind in the middle forgets what was read ahead.
  TextFile file;
  ASSERT_TRUE(file.open(path_.string(), "r"));
  for (int i = 0; i < 100; ++i) file.read_line(line);
  file.rewind();
  std::vector<std::string> again;
  while (file.read_line(line)) again.push_back(line);
  EXPECT_EQ(again, expected);

  // Lines cut at their carriage return in the same pass: what read_line and cut_line_end give.
  file.rewind();
  std::vector<std::string> cut;
  while (file.read_cut_line(line)) cut.push_back(line);
  EXPECT_TRUE(file.failed());
  ASSERT_EQ(cut.size(), expected.size());
  std::size_t with_cr = 0;
  for (std::size_t i = 0; i < cut.size(); ++i) {
    std::string by_hand = expected[i];
    with_cr += by_hand.find('\r') != std::string::npos;
    cut_line_end(by_hand);
    ASSERT_EQ(cut[i], by_hand) << "line " << i;
  }
  // Guards the test itself: with few carriage returns, read_cut_line would hardly differ from
  // read_line and the comparison would show little.
  EXPECT_GT(with_cr, expected.size() / 10);

  // The same lines handed out as views, in place or through the spare string, and where each
  // begins: the offset after the line feed before it.
  file.rewind();
  std::string_view view;
  std::string spare;
  std::size_t i = 0;
  std::size_t start = 0;
  std::size_t copied = 0;
  // The view may point at spare or at text read ahead, so it is compared before the next read can
  // change either.
  while (file.read_cut_view(view, spare)) {
    ASSERT_LT(i, cut.size());
    ASSERT_EQ(view, cut[i]) << "line " << i;
    ASSERT_EQ(file.line_start(), static_cast<long long>(start)) << "line " << i;
    // Equal addresses mean that the line went through spare. Some lines must cross a block's edge
    // and be copied, yet fewer than one in ten, or reading in place would not be happening.
    copied += view.data() == spare.data();
    // The last line has no line feed: find returns npos, and adding 1 wraps start to 0. The next
    // read fails, so that value is not compared.
    start = content.find('\n', start) + 1;
    ++i;
  }
  EXPECT_TRUE(file.failed());
  EXPECT_EQ(i, cut.size());
  EXPECT_GT(copied, 0u) << "lines across blocks";
  EXPECT_LT(copied, cut.size() / 10);

  // Counting the reads left, from the start and from the middle, the one that fails included.
  file.rewind();
  EXPECT_EQ(file.count_reads(), static_cast<int>(expected.size()) + 1);
  EXPECT_TRUE(file.failed());
  file.rewind();
  const int half = static_cast<int>(expected.size()) / 2;
  for (int i = 0; i < half; ++i) file.read_line(line);
  EXPECT_EQ(file.count_reads(), static_cast<int>(expected.size()) - half + 1);
}

// One read is counted for each line and one for the failure at the end: an empty file needs 1, "a"
// and "a\n" both need 2.
TEST_F(TextFileRead, CountingReadsCountsTheLastLineWithOrWithoutItsLineFeed) {
  struct Case {
    std::string content;
    int reads;
  } cases[] = {{"", 1}, {"a", 2}, {"a\n", 2}, {"\n\n", 3}, {"a\nb", 3}, {"a\r\n", 2}};
  for (const Case& c : cases) {
    write_file(path_, c.content);
    TextFile file;
    ASSERT_TRUE(file.open(path_.string(), "r"));
    EXPECT_EQ(file.count_reads(), c.reads) << c.content;
  }
}

TEST(TextFileReopenEmpty, EmptiesTheFileItStillNamesOrOpensTheNameAfresh) {
  const std::filesystem::path dir = make_scratch_dir("vextrom-reopen");
  const std::string path = (dir / "comm.txt").string();
  TextFile file;
  ASSERT_TRUE(file.reopen_empty(path));  // not open yet: created
  file.write("first map, a longer line\n");
  file.flush();
  EXPECT_EQ(read_file(path), "first map, a longer line\n");

  // Here path still names the open file, which is emptied in place; nothing of the longer first
  // text may remain behind the shorter second one.
  ASSERT_TRUE(file.reopen_empty(path));
  file.write("second\n");
  file.flush();
  EXPECT_EQ(read_file(path), "second\n");

  // The name taken away, or given to another file: the name gets the next map's lines.
  std::filesystem::rename(path, dir / "old.txt");
  // The open file is now old.txt. Emptying it without looking at the name again would wipe the
  // text kept there and leave path missing.
  ASSERT_TRUE(file.reopen_empty(path));
  file.write("third\n");
  file.flush();
  EXPECT_EQ(read_file(path), "third\n");
  EXPECT_EQ(read_file(dir / "old.txt"), "second\n");
  std::filesystem::remove(path);
  write_file(path, "someone else's\n");
  ASSERT_TRUE(file.reopen_empty(path));
  file.write("fourth\n");
  file.close();
  EXPECT_EQ(read_file(path), "fourth\n");

  // A name that cannot be written fails as open does.
  std::filesystem::create_directory(dir / "sub");
  EXPECT_FALSE(file.reopen_empty((dir / "sub").string()));
  std::filesystem::remove_all(dir);
}

TEST(TextFileReopenEmptyLater, TheFileEndsAsReopenEmptyWouldHaveLeftIt) {
  const std::filesystem::path dir = make_scratch_dir("vextrom-reopen-later");
  const std::string path = (dir / "comm.txt").string();
  struct Step {
    const char* what;
    std::vector<const char*> maps;  // each map's text, the file emptied for each after the first
    bool flush_first;               // the first map's text is flushed before the emptying
    const char* expected;
  } steps[] = {
      {"the last map's text", {"first\n", "second\n", "third\n"}, false, "third\n"},
      {"a last map of no text leaves the file empty", {"first\n", ""}, true, ""},
      {"text written after the first map's flush", {"first\n", "", "x\n"}, true, "x\n"},
      {"one map", {"only\n"}, false, "only\n"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    TextFile file;
    ASSERT_TRUE(file.reopen_empty(path));
    for (std::size_t m = 0; m < s.maps.size(); ++m) {
      if (m > 0) file.reopen_empty_later(path, "Couldn't empty it.\n");
      file.write(s.maps[m]);
      if (m == 0 && s.flush_first) file.flush();
    }
    // Closing must carry out an emptying still pending even with nothing to write: in the second
    // step "first\n" is already in the file and the last map adds no text.
    file.close();
    EXPECT_EQ(read_file(path), s.expected);
  }

  // A block of text filled reaches the file at once, emptied first.
  TextFile file;
  ASSERT_TRUE(file.reopen_empty(path));
  file.write("old map\n");
  file.flush();
  file.reopen_empty_later(path, "Couldn't empty it.\n");
  // With its line feed each line takes 1024 bytes, so 64 lines fill the block of 64 KiB and the
  // other 6 of the 70 wait for close.
  const std::string line(1023, 'y');
  std::string all;
  for (int i = 0; i < 70; ++i) {
    file.write_line(line);
    all += line + "\n";
  }
  EXPECT_EQ(read_file(path), all.substr(0, 64 * 1024)) << "the first block, in the emptied file";
  file.close();
  EXPECT_EQ(read_file(path), all);

  // The name given to another file meanwhile: the name gets the new text, the old file keeps its.
  ASSERT_TRUE(file.reopen_empty(path));
  file.write("second\n");
  file.flush();
  std::filesystem::rename(path, dir / "old.txt");
  file.reopen_empty_later(path, "Couldn't empty it.\n");
  file.write("third\n");
  file.close();
  EXPECT_EQ(read_file(path), "third\n");
  EXPECT_EQ(read_file(dir / "old.txt"), "second\n");
  std::filesystem::remove_all(dir);
}

TEST(TextFileReopenEmptyLater, TheEndOfTheRunOverTheWayLeavesTheNewMapsText) {
  const std::filesystem::path dir = make_scratch_dir("vextrom-reopen-abandon");
  const std::string path = (dir / "comm.txt").string();
  {
    TextFile file;
    ASSERT_TRUE(file.reopen_empty(path));
    file.write("first map\n");
    file.flush();
    file.reopen_empty_later(path, "Couldn't empty it.\n");
    file.write("second\n");
    // Giving the file up must not drop the pending emptying or the text written after it, or the
    // first map's text would still be there.
    file.abandon();
  }
  EXPECT_EQ(read_file(path), "second\n");

  // An emptying that fails ends the run with the message given and the cause.
  EXPECT_EXIT(
      {
        TextFile file;
        if (!file.reopen_empty(path)) std::exit(2);
        file.write("x\n");
        file.flush();
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
        file.reopen_empty_later(path, "Couldn't empty it.\n");
        file.write("y\n");
        file.close();
        std::exit(0);
      },
      testing::ExitedWithCode(1), testing::Eq("Couldn't empty it.\nIs a directory\n"));
  std::filesystem::remove_all(dir);
}

TEST_F(TextFileRead, AFailingReadIsToldApartFromTheEndOfTheFile) {
  // A folder opens for reading; every read of it fails.
  std::filesystem::create_directory(path_);
  TextFile file;
  ASSERT_TRUE(file.open(path_.string(), "r"));
  std::string line;
  EXPECT_FALSE(file.read_line(line));
  EXPECT_TRUE(file.failed());
  // failed is true here just as at the end of a file, so a caller has to ask read_error, which is
  // 0 after a normal end.
  EXPECT_EQ(file.read_error(), EISDIR);
}

TEST(TextFilePipe, CannotBeReadAgainFromTheStart) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "a\n", 2), 2);
  // With the write end still open, a read past these two bytes would wait for more instead of
  // meeting the end.
  close(fds[1]);
  TextFile file;
  // Opening the /dev/fd name gives TextFile a descriptor of its own, so fds[0] can be closed right
  // after. A pipe has no position to go back to, which is why rewind fails even though the line
  // was read well.
  ASSERT_TRUE(file.open("/dev/fd/" + std::to_string(fds[0]), "r"));
  close(fds[0]);
  std::string line;
  EXPECT_TRUE(file.read_line(line));
  EXPECT_FALSE(file.rewind());
}

// Each write to /dev/full fails for lack of space. One MiB overflows the buffer, so write itself
// meets the error; 10 bytes stay buffered until close. Exit code 2 would mean that the file could
// not be opened, 0 that the loss went unnoticed.
TEST(TextFileWrite, ALostWriteEndsTheRunNamingTheFileAndTheCause) {
  struct Case {
    const char* what;
    std::size_t size;
  } cases[] = {{"lost when the buffer fills", 1 << 20}, {"lost when the file is closed", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          TextFile file;
          if (!file.open("/dev/full", "w")) std::exit(2);
          file.write(std::string(c.size, 'x'));
          file.close();
          std::exit(0);
        },
        testing::ExitedWithCode(1),
        testing::Eq("Couldn't write /dev/full: No space left on device\n"));
  }
}

TEST(TextFileWrite, EmptyingAFileWhoseTextWasLostEndsTheRun) {
  // Emptied in place, the text it held is written out first, and checked as close() checks it.
  EXPECT_EXIT(
      {
        TextFile file;
        if (!file.reopen_empty("/dev/full")) std::exit(2);
        file.write("x");
        file.reopen_empty("/dev/full");
        std::exit(0);
      },
      testing::ExitedWithCode(1),
      testing::Eq("Couldn't write /dev/full: No space left on device\n"));
}

TEST(TextFileWrite, NumbersAndLinesAreWrittenAsItosAndALineFeedWouldWriteThem) {
  const std::filesystem::path dir = make_scratch_dir("vextrom-numbers");
  const std::string path = (dir / "out.txt").string();
  TextFile file;
  ASSERT_TRUE(file.open(path, "w"));
  std::string expected;
  // 0 must still give one digit, and INT_MIN has no positive counterpart in an int, so code that
  // negates first cannot handle it.
  for (const int n : {0, 7, -7, 10, 99, -100, 123456789, INT_MAX, INT_MIN}) {
    file.write_number(n);
    file.write_line("|");
    expected += itos(n) + "|\n";
  }
  // Past the size at which written text is handed on, nothing is lost or reordered.
  for (int i = 0; i < 30000; ++i) {
    // The 30000 numbers with their spaces make 168890 bytes, well past a 64 KiB block, so the text
    // goes out in several pieces.
    file.write_number(i);
    file.write(" ");
    expected += itos(i) + " ";
  }
  file.close();
  EXPECT_EQ(read_file(path), expected);
  std::filesystem::remove_all(dir);
}

// The same lost write ends the run when the file is closed normally; after abandon there is no
// message and the run goes on to exit code 0.
TEST(TextFileWrite, AFileGivenUpIsClosedWithoutAWord) {
  EXPECT_EXIT(
      {
        TextFile file;
        if (!file.open("/dev/full", "w")) std::exit(2);
        file.write("x");
        file.abandon();
        std::exit(0);
      },
      testing::ExitedWithCode(0), testing::Eq(""));
}

// "%04d": at least four digits, zeros in front, and a minus sign counted among the four.
TEST(Misc, Pad4FormatsAsPercentZeroFourD) {
  // The sign takes one of the four places, so -5 gets two zeros and -999 none. Wider numbers are
  // written whole, not cut to four.
  const std::pair<int, std::string_view> cases[] = {
      {0, "0000"},
      {7, "0007"},
      {42, "0042"},
      {999, "0999"},
      {1000, "1000"},
      {9999, "9999"},
      {10000, "10000"},
      {123456, "123456"},
      {-5, "-005"},
      {-999, "-999"},
      {-1000, "-1000"},
      {INT_MIN, "-2147483648"},
      {INT_MAX, "2147483647"},
  };
  for (const auto& [n, expected] : cases) EXPECT_EQ(pad4(n), expected) << n;
}

// A colon is encoded when no slash comes before it, where a browser could read "javascript:" as a
// scheme; in "dir/a:b" it stays. "%" becomes %25, or the path's own "%d" would be taken for an
// encoded byte. "&" is written as an HTML entity instead of a percent code. Bytes above 127 are
// encoded one by one, so 0xc3 0xbc gives %C3%BC.
TEST(HtmlUrl, KeepsOrdinaryPathsAndEncodesWhatAUrlWouldReadOtherwise) {
  const struct {
    std::string path;
    std::string url;
  } cases[] = {
      {"images/00000.gif", "images/00000.gif"},
      {"/srv/www/quake-stats/pics_2/back.gif", "/srv/www/quake-stats/pics_2/back.gif"},
      {"map_0003.htm", "map_0003.htm"},
      {"dir/a:b~c(1)!$'*+,;=@/x.gif", "dir/a:b~c(1)!$'*+,;=@/x.gif"},
      {"im\"onerror=\"alert(1)/00000.gif", "im%22onerror=%22alert(1)/00000.gif"},
      {"my pics/a.gif", "my%20pics/a.gif"},
      {"a#b?c%d/x", "a%23b%3Fc%25d/x"},
      {"R&D/x", "R&amp;D/x"},
      {"javascript:alert(1)/x.gif", "javascript%3Aalert(1)/x.gif"},
      {"abc:def", "abc%3Adef"},
      {"/srv/www/quake stats/x.gif", "/srv/www/quake%20stats/x.gif"},
      {"images/0000\"1.gif", "images/0000%221.gif"},
      {"<>\\^`{|}[]", "%3C%3E%5C%5E%60%7B%7C%7D%5B%5D"},
      {"\xc3\xbc\x7f\x01\t/", "%C3%BC%7F%01%09/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(html_url(c.path), c.url) << c.path;
    // html_url_plain must be true exactly when html_url changes nothing, so a character added to
    // the encoding of one has to be added to the other.
    EXPECT_EQ(html_url_plain(c.path), c.path == c.url) << c.path;
  }
}
