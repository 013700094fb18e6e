// The run loop as a user meets it: line counting, progress, line ends, side files, update
// question, fatal conditions and exit statuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "support/Run.h"
#include "support/Scratch.h"

namespace {

// Each line ends in a newline, so a log of n lines takes n + 1 reads: the last one meets the end
// of the file.
std::string numbered_lines(int n) {
  std::string log;
  for (int i = 1; i <= n; ++i) log += "line " + std::to_string(i) + "\n";
  return log;
}

// Gives each test a fresh folder with an empty death.dat, so no log line matches a definition.
// Tests that loop over cases make a Workdir of their own for each case, so that no output carries
// over, and must write death.dat there themselves.
class RunLoop : public testing::Test {
 protected:
  Workdir dir;
  void SetUp() override { dir.write("death.dat", ""); }
};

TEST_F(RunLoop, ProgressIsShownEvery76LinesAsATruncatedPercentage) {
  dir.write("game.log", numbered_lines(200));
  RunResult r = dir.run({"-m", "-d", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Blanks a terminal line of 79 columns and returns to its start, so that a shorter message
  // leaves nothing of the one before it.
  const std::string wipe = std::string(79, ' ') + "\r";
  EXPECT_EQ(count_of(r.err, "Completed "), 2u);
  EXPECT_NE(r.err.find(wipe + "Completed 38\r" + wipe + "Completed 76\r"), std::string::npos);
  const std::string trace = dir.read("debug.txt");
  // 201 and not 200, because the read that finds the end of the log is counted too.
  EXPECT_NE(trace.find("No of lines = 201\n"), std::string::npos);
  EXPECT_NE(trace.find("Completed 38\nCompleted 76\n"), std::string::npos);
}

// The hint depends on whether a level start was seen, not on whether the map has any frags: a
// banner as the last thing in the log is enough to suppress it, and so is -m.
TEST_F(RunLoop, ALogWithoutALevelStartEndsWithAHintAtMinusM) {
  const std::string closing =
      "\nCopy back.gif or your prefered background image into\nhtml/images/\n";
  const std::string hint =
      "No level start was found in the log, so no map page was made; with -m the whole log is "
      "read as one map.\n";
  // A hex escape takes in every hex digit that follows it. "\x02The" works because T is not one; a
  // level name starting with a digit or with A to F would need the literal split after the escape.
  const std::string banner = "\x1d" + std::string(35, '\x1e') + "\x1f\n\n\x02The Dark Zone\n";
  struct Case {
    std::vector<std::string> args;
    std::string log;
    bool hinted;
  } cases[] = {
      {{"game.log"}, "Bob rides Alice's rocket\nAlice: gg\n", true},
      {{"game.log"}, "", true},
      {{"-m", "game.log"}, "Bob rides Alice's rocket\nAlice: gg\n", false},
      {{"game.log"}, "Bob: hi\n" + banner + "Bob rides Alice's rocket\n", false},
      {{"game.log"}, "Bob: hi\n" + banner, false},  // a level start with nothing after it
  };
  for (const Case& c : cases) {
    Workdir run;
    run.write("death.dat", "defs\nDEATHS=RL\nNAME rides NAME's rocket\n");
    run.write("game.log", c.log);
    RunResult r = run.run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tail = c.hinted ? closing + hint : closing;
    // Stops here when the output is too short, as the subtraction below would wrap around and
    // substr would throw.
    ASSERT_GE(r.err.size(), tail.size()) << c.log;
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << c.log;
    // The comparison of the tail shows where the hint stands; the count shows that it is not
    // printed a second time further up, or at all when it is not due.
    EXPECT_EQ(count_of(r.err, hint), c.hinted ? 1u : 0u) << c.log;
  }
}

// The count is the number of lines plus one for the read at the end. A last line without a newline
// counts like any other, so "one\ntwo" gives 3, and a line of 5000 characters is still one read.
TEST_F(RunLoop, LineCountIsTheNumberOfReadsWhateverTheLastLineEnd) {
  struct Case {
    std::string log;
    int reads;
  } cases[] = {{"", 1},
               {"one\n", 2},
               {"one\ntwo", 3},
               {"\n\n\n", 4},
               {std::string(5000, 'x') + "\nshort\n", 3}};
  for (const Case& c : cases) {
    Workdir run;
    run.write("death.dat", "");
    run.write("game.log", c.log);
    RunResult r = run.run({"-m", "-d", "game.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(run.read("debug.txt").find("No of lines = " + std::to_string(c.reads) + "\n"),
              std::string::npos)
        << c.reads;
  }
}

TEST_F(RunLoop, LinesReachTheFilterCutAtTheirEnds) {
  // The first line is the map start the scan consumes; the rest pass as unmatched lines.
  const std::string longline = std::string(5000, 'y');
  // The length 9 is needed for the line with the NUL: built from the bare literal, the string
  // would end after "nul". It counts the three letters, the NUL, "byte" and the newline, and must
  // change with the text.
  dir.write("game.log", std::string("first\n") + "crlf line\r\n" + "\r\n" + "cut\rhere\n" +
                            longline + "\n" + std::string("nul\0byte\n", 9) + "after\n" +
                            "no line end");
  RunResult r = dir.run({"-m", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A line ends at its first CR, LF or NUL, and what follows on it is dropped, as "here" and
  // "byte" are. The empty line leaves no trace, and of the 5000 characters the first 2047 are
  // kept, with the rest not coming back as further lines.
  EXPECT_EQ(dir.read("comm.txt"),
            "crlf line\ncut\n" + std::string(2047, 'y') + "\nnul\nafter\nno line end\n");
  EXPECT_EQ(dir.read("unknown.txt"), "");
}

// Newlines before the answer are skipped, but a space is taken as the answer itself, so " O"
// updates while "\nO" overwrites. Either case of the letter will do, and the end of the input
// means update.
TEST_F(RunLoop, ExistingIndexIsUpdatedWithoutAQuestionUnlessInteractive) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string said;
  } cases[] = {
      {{"game.log"}, "", "Updating existing files....\n"},
      {{"-i", "game.log"},
       "\nO",
       "Update or overwrite existing files? (U/O)Overwriting existing files.\n"},
      {{"-i", "game.log"},
       "o",
       "Update or overwrite existing files? (U/O)Overwriting existing files.\n"},
      {{"-i", "game.log"},
       " O",
       "Update or overwrite existing files? (U/O)Updating existing files.\n"},
      {{"-i", "game.log"},
       "",
       "Update or overwrite existing files? (U/O)Updating existing files.\n"},
  };
  for (const Case& c : cases) {
    Workdir run;
    run.write("death.dat", "");
    run.write("game.log", "");
    run.write("html/index.htm", "old\n");
    RunResult r = run.run(c.args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    // Compares just the opening of the output, since the run goes on to print its usual messages.
    EXPECT_EQ(r.err.substr(0, c.said.size()), c.said) << c.input;
  }
}

TEST_F(RunLoop, MissingLogEndsWithStatusOne) {
  RunResult r = dir.run({"-d", "nothere.log"});
  EXPECT_EQ(r.status, 1);
  // The whole output is compared, which also fixes the order: debugging, then the index, then the
  // log.
  EXPECT_EQ(r.err,
            "Debugging is on...\nNo index.html file...  \nCouldn't open file nothere.log\n"
            "No such file or directory\n");
  // Both side files are there although the log could not be opened, so they have to be created
  // before it.
  EXPECT_TRUE(dir.exists("unknown.txt"));
  EXPECT_TRUE(dir.exists("debug.txt"));
}

TEST_F(RunLoop, MissingDefinitionFileEndsWithStatusOne) {
  std::filesystem::remove(dir / "death.dat");
  dir.write("game.log", "x\n");
  RunResult r = dir.run({"game.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("Couldn't open death.dat\nNo such file or directory\n")) << r.err;
}

// Each case needs the option that makes the run open the blocked file: -d for debug.txt and -m for
// comm.txt, while unknown.txt is opened without any.
TEST_F(RunLoop, SideFilesThatCannotBeCreatedAreFatal) {
  dir.write("game.log", "x\n");
  struct Case {
    std::string blocked;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"unknown.txt", {"game.log"}, "Couldn't open or create file unknown.txt.\nIs a directory\n"},
      {"debug.txt",
       {"-d", "game.log"},
       "Couldn't open or create file debug.txt.\nIs a directory\n"},
      {"comm.txt", {"-m", "game.log"}, "Couldn't open or create file comm.txt.\nIs a directory\n"},
  };
  for (const Case& c : cases) {
    Workdir run;
    run.write("death.dat", "");
    run.write("game.log", "x\n");
    std::filesystem::create_directory(run / c.blocked);  // a directory cannot be opened as a file
    RunResult r = run.run(c.args);
    EXPECT_EQ(r.status, 1) << c.blocked;
    EXPECT_GE(r.err.size(), c.message.size());
    EXPECT_EQ(r.err.substr(r.err.size() - c.message.size()), c.message) << c.blocked;
  }
}

// The prompt brought up by -w gives the signal a fixed moment in the run. Status 1 together with
// the message shows that the program caught the signal and ended by itself.
TEST_F(RunLoop, SegmentationViolationEndsWithItsMessageAndStatusOne) {
  dir.write("game.log", "x\n");
  Workdir::Options options;
  options.signal_after = "Enter path to html files :\n";
  options.signal = SIGSEGV;
  RunResult r = dir.run({"-w", "game.log"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("You'll have to make the directories... sorry, DOS Sucks :)\n"),
            std::string::npos);
}

TEST_F(RunLoop, RunsWithStandardInputClosed) {
  dir.write("game.log", numbered_lines(3));
  Workdir::Options options;
  options.no_stdin = true;
  RunResult r = dir.run({"-i", "game.log"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("num stats = 0\n"), std::string::npos);
}

// Each case compares the whole of the error output, so one extra message fails it. It then repeats
// the run without --quiet to show that the option changes what is said and not what is made.
TEST(QuietRun, SaysNothingButWarningsQuestionsAndErrorsEachOnALine) {
  const std::filesystem::path examples = EXAMPLES_DIR;
  const std::string defs = "defs\nDEATHS=RL\nNAME rides NAME's rocket\n";
  const std::string banner = "\x1d" + std::string(35, '\x1e') + "\x1f\n\n\x02The Dark Zone\n";
  const std::string game = banner + "Bob rides Alice's rocket\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string log;
    std::string death_dat;
    // Whether conchars.gif is put in the folder. Without it the run warns about the built-in font,
    // so it is false just for the case that expects this warning.
    bool font;
    // The answers to the -t questions, one line for each player in the order asked: red for Bob,
    // blue for Alice.
    std::string input;
    std::string err;
    int status = 0;
  } cases[] = {
      {"the example evening",
       {"--quiet", "game.log"},
       read_file(examples / "dm-evening.log"),
       read_file(examples / "death.dat"),
       true,
       "",
       ""},
      {"options' own messages, --quiet after them",
       {"-p", "-n", "1", "-u", "1", "-d", "--quiet", "game.log"},
       game,
       defs,
       true,
       "",
       ""},
      {"the built-in font",
       {"--quiet", "game.log"},
       game,
       defs,
       false,
       "",
       "Couldn't open the console font conchars.gif: No such file or directory. Names are drawn "
       "in the built-in console font.\n"},
      {"the -m hint",
       {"--quiet", "-x", "game.log"},
       "Bob rides Alice's rocket\n",
       defs,
       true,
       "",
       "No level start was found in the log, so no map page was made; with -m the whole log is "
       "read as one map.\n"},
      {"a warning of two lines",
       {"--quiet", "-x", "game.log"},
       game,
       defs + "DEATHS\n",
       true,
       "",
       "Invalid line detected : DEATHS\n"},
      {"a question",
       {"--quiet", "-x", "-t", "game.log"},
       game,
       defs,
       true,
       "red\nblue\n",
       "Which team is Bob on? 'observer' removes player\n"
       "Which team is Alice on? 'observer' removes player\n"},
      {"an error",
       {"--quiet", "nothere.log"},
       game,
       defs,
       true,
       "",
       "Couldn't open file nothere.log\nNo such file or directory\n",
       1},
  };
  for (const Case& c : cases) {
    Workdir run;
    run.write("death.dat", c.death_dat);
    run.write("game.log", c.log);
    if (c.font) run.write("conchars.gif", read_file(examples / "conchars.gif"));
    const RunResult r = run.run(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    // The run that fails on its missing log has no site to compare.
    if (c.status != 0) continue;
    // The site is the one a run that talks makes.
    Workdir loud;
    loud.write("death.dat", c.death_dat);
    loud.write("game.log", c.log);
    if (c.font) loud.write("conchars.gif", read_file(examples / "conchars.gif"));
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      if (a != "--quiet") args.push_back(a);
    }
    // Takes the same input as the quiet run, so that the teams are the same on both sites.
    ASSERT_EQ(loud.run(args, c.input).status, 0) << c.what;
    EXPECT_EQ(run.read("html/index.htm"), loud.read("html/index.htm")) << c.what;
    // A log without a level start gives no map page, as in the case of the -m hint.
    if (loud.exists("html/map_0000.htm")) {
      EXPECT_EQ(run.read("html/map_0000.htm"), loud.read("html/map_0000.htm")) << c.what;
    }
  }
}

// The log has a level start and the font is in place, because the hint at -m or the font warning
// would otherwise break the silence.
TEST(QuietRun, ASeasonWithNothingNewSaysNothing) {
  Workdir run;
  run.write("death.dat", "defs\nDEATHS=RL\nNAME rides NAME's rocket\n");
  run.write("game.log", "Changing map...\nCurrent Level: e1m1\nBob rides Alice's rocket\n");
  run.write("conchars.gif", read_file(std::filesystem::path(EXAMPLES_DIR) / "conchars.gif"));
  // Both nights share one folder and one log, so the second run meets the season.db and the pages
  // that the first one left.
  for (int night = 0; night < 2; ++night) {
    const RunResult r = run.run({"--quiet", "--db", "season.db", "game.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << night;
  }
  // Shows that --db did its work, so the silence is not that of a run that skipped the season.
  EXPECT_TRUE(run.exists("html/standings.htm"));
}

}  // namespace
