// The command line as a user meets it: options, option errors, the help text, directories.
#include "run/CmdLine.h"

#include <gtest/gtest.h>

#include <set>

#include "run/LongOptions.h"
#include "support/Run.h"

namespace {

// The short help, compared as the whole of the error output or as its last part, so every byte
// counts: the double blank in "for  all" and each spelling must match what the program prints. A
// change to the program's text has to be made here too, and several cases below then follow at
// once.
const std::string HELP =
    "VEXTROM v2.4\n"
    "Usage: vextrom [options] logfile\n"
    "Options are :\n"
    "-x Output players names as text, not images.\n"
    "-o <rank|frags> order by rank or frags.\n"
    "-t prompts for which team players are on.\n"
    "-v allows you to verify players names.\n"
    "-p supresses the creation of individual player stats.\n"
    "-m will create one stats page for  all the maps in the log file.\n"
    "-n num : do not include players with < 'num' frags + deaths + accidents.\n"
    "-u num : do not do stats for maps with < 'num' players\n"
    "-w Allows you to specify the directories to be used.\n"
    "-i disables user interaction (unless -t is used).\n"
    "-h gives this help screen.\n"
    "\nThe default directories are 'html' for the html.\n"
    "files, and html/giffiles for the gif images.\n"
    "\nThe file 'unknown.txt' contains all lines  having a players name which\n"
    "were not recognised.\n";

// The path the program is started by. getopt puts the name it was called with before its own
// messages, so cases for unknown options and missing arguments expect this prefix and then HELP.
// Messages the program words itself, such as those for -o and -j, carry no such prefix.
const std::string BIN = VEXTROM_BIN;
// Stands between two quoted words, the stray one and the last one, with OPTIONS_FIRST closing the
// sentence: "stop" is no option, yet stands before the last word, "game.log", which is taken for
// the log.
const std::string WORD_BEFORE_THE_LOG = " is no option, yet stands before the last word, ";
const std::string OPTIONS_FIRST =
    ", which is taken for the log. Options come before the log: vextrom [options] LOG\n";

// Every option letter, each to be told in the long help.
const std::string OPTION_LETTERS = "xotpmnuwidgjclvh";

// One message for each way a site name can fail, be it length, encoding, control characters or a
// blank at the end, so those cases differ only in the name they give.
const std::string SITE_NAME_RULE =
    "--site requires a site name of 1 to 64 bytes of printable UTF-8 text, without a blank at "
    "either end\ntry vextrom -h for a list of options.\n";

// A command line the program must turn down. The text in err is the complete error output, not a
// part of it, so a case also fails when an extra line is printed.
struct Refused {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique within the table.
  const char* why;
  std::vector<std::string> args;
  // Standard input for the run; it matters only where the program asks something, as with -w.
  std::string input;
  std::string err;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be shown as raw bytes instead of by name.
void PrintTo(const Refused& c, std::ostream* os) { *os << c.why; }

class CommandLineRefused : public testing::TestWithParam<Refused> {};

// Both input files are put in place first, so that a refusal can only come from the command line.
// The three names checked at the end are what a run that went further would leave: "out" is the
// folder that the directory_answers_missing case has already given as its first answer.
TEST_P(CommandLineRefused, EndsWithStatusOneBeforeAnyFileIsOpened) {
  const Refused& c = GetParam();
  Workdir dir;
  dir.write("game.log", "a line\n");
  dir.write("death.dat", "");
  RunResult r = dir.run(c.args, c.input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, c.err);
  EXPECT_FALSE(dir.exists("unknown.txt"));
  EXPECT_FALSE(dir.exists("html"));
  EXPECT_FALSE(dir.exists("out"));
}

// Options are handled left to right, so notices of earlier ones come before the refusal: "-p -d -o
// x" prints two notices, then the -o error. Parsing stops at the first word that is no option: in
// "-x -p e.log --db s.db" the --db is never reached, and s.db, being last, counts as the log.
// Among the site names, "\xc2\x85" is valid UTF-8 for the control character U+0085, while a lone
// "\xe9" is not UTF-8 at all, and 65 letters are one over the limit.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineRefused,
    testing::Values(
        Refused{"no_words", {}, "", HELP}, Refused{"help", {"-h", "game.log"}, "", HELP},
        Refused{"help_grouped", {"-xh", "game.log"}, "", HELP},
        Refused{"unknown_letter", {"-s", "game.log"}, "", BIN + ": invalid option -- 's'\n" + HELP},
        Refused{"argument_letter_last",
                {"-u"},
                "",
                BIN + ": option requires an argument -- 'u'\n" + HELP},
        Refused{
            "order_capitalised",
            {"-o", "Rank", "game.log"},
            "",
            "-o requires a value of 'rank' or 'frags'\ntry vextrom -h for a list of options.\n"},
        Refused{"game_not_ctf", {"-g", "Ctf", "game.log"}, "", "-g takes only 'ctf' at present.\n"},
        Refused{
            "java_other",
            {"-jsometimes", "game.log"},
            "",
            "-j requires a value of 'only' or 'aswell'\ntry vextrom -h for a list of options.\n"},
        Refused{
            "messages_in_command_line_order",
            {"-p", "-d", "-o", "x", "game.log"},
            "",
            "Not doing stats for individual players\nDebugging is on...\n"
            "-o requires a value of 'rank' or 'frags'\ntry vextrom -h for a list of options.\n"},
        Refused{"long_option_unknown",
                {"--frob", "game.log"},
                "",
                BIN + ": unrecognized option '--frob'\n" + HELP},
        Refused{"database_without_its_file",
                {"--db"},
                "",
                BIN + ": option '--db' requires an argument\n" + HELP},
        Refused{"database_named_empty",
                {"--db=", "game.log"},
                "",
                "--db requires the name of a file\ntry vextrom -h for a list of options.\n"},
        Refused{"site_without_a_database",
                {"--site", "north", "game.log"},
                "",
                "--site needs --db with a PostgreSQL server: a site is one of a league's.\n"},
        Refused{"site_with_an_sqlite_file",
                {"--db", "s.db", "--site=north", "game.log"},
                "",
                "--site names a site of a league's PostgreSQL database: an SQLite --db holds one "
                "site already. Give --site only with --db postgresql://...\n"},
        Refused{"postgresql_without_a_site",
                {"--db", "postgresql:///league?host=/nowhere", "game.log"},
                "",
                "--db with a PostgreSQL server needs --site NAME: the site of the league this run "
                "records for.\n"},
        Refused{"postgres_scheme_without_a_site",
                {"--db=postgres://somewhere/league", "game.log"},
                "",
                "--db with a PostgreSQL server needs --site NAME: the site of the league this run "
                "records for.\n"},
        Refused{"site_name_empty", {"--site=", "game.log"}, "", SITE_NAME_RULE},
        Refused{
            "site_name_with_a_control_byte", {"--site", "a\tb", "game.log"}, "", SITE_NAME_RULE},
        Refused{
            "site_name_with_a_c1_control", {"--site", "a\xc2\x85", "game.log"}, "", SITE_NAME_RULE},
        Refused{"site_name_not_utf8", {"--site", "caf\xe9", "game.log"}, "", SITE_NAME_RULE},
        Refused{"site_name_blank_at_its_end", {"--site", "north ", "game.log"}, "", SITE_NAME_RULE},
        Refused{
            "site_name_too_long", {"--site", std::string(65, 'n'), "game.log"}, "", SITE_NAME_RULE},
        // Only options may stand before the log, which is the last word.
        Refused{"word_before_the_log",
                {"-x", "-p", "e.log", "--db", "s.db"},
                "",
                "Not doing stats for individual players\n\"e.log\"" + WORD_BEFORE_THE_LOG +
                    "\"s.db\"" + OPTIONS_FIRST},
        Refused{"option_after_the_log",
                {"b.log", "-m"},
                "",
                "\"b.log\"" + WORD_BEFORE_THE_LOG + "\"-m\"" + OPTIONS_FIRST},
        Refused{
            "options_stop_at_the_first_other_word",
            {"-d", "stop", "-p", "game.log"},
            "",
            "Debugging is on...\n\"stop\"" + WORD_BEFORE_THE_LOG + "\"game.log\"" + OPTIONS_FIRST},
        Refused{"two_words_after_the_double_dash",
                {"--", "a.log", "game.log"},
                "",
                "\"a.log\"" + WORD_BEFORE_THE_LOG + "\"game.log\"" + OPTIONS_FIRST},
        Refused{"directory_answers_missing",
                {"-w", "game.log"},
                "out\n",
                "Enter path to html files :\nEnter path to image files :\n"
                "No image directory given: standard input has ended.\n"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.why); });

// A command line that must lead to a full run. Unlike in Refused, only the start of the error
// output is given, since the lines of the run itself follow it.
struct Accepted {
  const char* why;
  std::vector<std::string> args;
  std::string input;
  std::string err_start;          // what the options themselves print, before the run's own lines
  // An empty list asks for nothing beyond "unknown.txt", which the test checks for every case.
  std::vector<std::string> made;  // files and folders the run creates
};

void PrintTo(const Accepted& c, std::ostream* os) { *os << c.why; }

class CommandLineAccepted : public testing::TestWithParam<Accepted> {};

// With an empty "death.dat" no message is defined, so the single line of the log is not
// recognised; "unknown.txt" must be created nevertheless and stay empty.
TEST_P(CommandLineAccepted, RunsWithTheSettingsGiven) {
  const Accepted& c = GetParam();
  Workdir dir;
  dir.write("game.log", "a line\n");
  dir.write("death.dat", "");
  RunResult r = dir.run(c.args, c.input);
  EXPECT_EQ(r.status, 0) << r.err;
  // Should the output be shorter than the expected start, substr returns what there is, and the
  // comparison fails instead of throwing.
  EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
  for (const std::string& f : c.made) EXPECT_TRUE(dir.exists(f)) << f;
  EXPECT_TRUE(dir.exists("unknown.txt"));
  EXPECT_EQ(dir.read("unknown.txt"), "");
}

// Numbers are read as far as they go: "  -12x" gives -12 and "abc" gives 0. In "-u game.log" the
// log's name is used twice, as the argument of -u, giving 0, and as the last word, the log. A
// letter with an argument takes the rest of its word, so "-dxofrags" is -d, -x and -o frags, while
// "-tim" is three plain letters. The "word" after -c passes because -c takes it as its argument;
// otherwise it would be refused as a word before the log. A relative image folder lands inside the
// html folder: "out" and "img" make "out/img".
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineAccepted,
    testing::Values(
        Accepted{"plain", {"game.log"}, "", "No index.html file...  \n", {"html/images"}},
        Accepted{"ignored_letters", {"-c", "word", "-l", "-v", "game.log"}, "", "No index", {}},
        Accepted{"player_pages_off_twice",
                 {"-p", "-p", "game.log"},
                 "",
                 "Not doing stats for individual players\n"
                 "Not doing stats for individual players\nNo index",
                 {}},
        Accepted{"too_small_not_a_number",
                 {"-u", "abc", "game.log"},
                 "",
                 "Not doing stats for maps with less than 0 players\n",
                 {}},
        Accepted{"too_small_takes_the_log_name_as_argument",
                 {"-u", "game.log"},
                 "",
                 "Not doing stats for maps with less than 0 players\nNo index",
                 {}},
        Accepted{"number_with_blanks_and_sign",
                 {"-n", "  -12x", "-u3", "game.log"},
                 "",
                 "Not including players with less than -12 frags + deaths + accidents\n"
                 "Not doing stats for maps with less than 3 players\n",
                 {}},
        Accepted{"grouped_letters_and_argument_in_the_same_word",
                 {"-dxofrags", "-gCTF", "-jaswell", "-tim", "game.log"},
                 "",
                 "Debugging is on...\nNo index",
                 {"debug.txt"}},
        Accepted{"double_dash_ends_the_options", {"-x", "--", "game.log"}, "", "No index", {}},
        Accepted{"long_options_among_the_letters_keep_their_order",
                 {"-p", "--db", "season.db", "-u", "3", "game.log"},
                 "",
                 "Not doing stats for individual players\n"
                 "Not doing stats for maps with less than 3 players\nNo index",
                 {"season.db", "html/standings.htm"}},
        Accepted{
            "database_in_the_same_word", {"--db=season.db", "game.log"}, "", "No", {"season.db"}},
        Accepted{"directories_asked",
                 {"-w", "game.log"},
                 "out\nimg\n",
                 "Enter path to html files :\nEnter path to image files :\nNo index",
                 {"out/img", "out/index.htm"}}),
    [](const testing::TestParamInfo<Accepted>& info) { return std::string(info.param.why); });

// Unlike -h, which writes to the error output and ends with status 1, --help is a success on
// standard output. No "game.log" is written here, so the second command line also shows that the
// help comes before any attempt to open the log.
TEST(CommandLine, LongHelpNamesEveryOptionOnStandardOutputAndSucceeds) {
  Workdir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--help", "game.log"}, {"--quiet", "--help"}}) {
    const RunResult r = dir.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("Usage: vextrom [options] LOGFILE\n")) << r.out;
    // Every option, each where a line of the text begins: the letters, the long options.
    for (const char letter : OPTION_LETTERS) {
      // Two blanks, one dash, the letter and a blank: for 'd' this is "  -d ", which the line for
      // "  --db" cannot satisfy.
      const std::string named = std::string("  -") + letter + ' ';
      EXPECT_NE(r.out.find(named), std::string::npos) << letter;
    }
    // Entries ending in a line feed must fill their line, with the explanation below; "--quiet"
    // and "--help" are followed by it on the same line.
    for (const char* long_option : {"  --db FILE, --db=FILE\n", "  --site NAME, --site=NAME\n",
                                    "  --aliases FILE, --aliases=FILE\n", "  --suggest-aliases\n",
                                    "  --quiet ", "  --help "}) {
      EXPECT_NE(r.out.find(long_option), std::string::npos) << long_option;
    }
    // What the letters' short help gets wrong, told as the program does it.
    for (const char* said :
         {"-i          ask whether", "-v          accepted and ignored", "html/images",
          "comm.txt, the lines of the last map",
          "-d          write a trace of the run to debug.txt", "unknown.txt, which stays empty"}) {
      EXPECT_NE(r.out.find(said), std::string::npos) << said;
    }
    // The short help names this folder as the default for images, whereas the program uses
    // html/images; the long help must not repeat it.
    EXPECT_EQ(r.out.find("giffiles"), std::string::npos);
  }
  EXPECT_FALSE(dir.exists("unknown.txt"));
}

// Reads the parser's own tables instead of running the program. The letters are checked in one
// direction, from parser to OPTION_LETTERS; the long options must match exactly both ways.
TEST(CommandLine, TheHelpTestKnowsEveryOptionTheParserTakes) {
  // An option added to the parser must be added to the help text and to the test above.
  for (const char* c = OPTION_STRING; *c != '\0'; ++c) {
    // In a getopt string '+' asks to stop at the first word that is no option and ':' marks an
    // argument, so neither is an option letter.
    if (*c != '+' && *c != ':') {
      EXPECT_NE(OPTION_LETTERS.find(*c), std::string::npos) << *c;
    }
  }
  std::set<std::string> long_options;
  // The table ends with an entry whose name is null, as getopt_long requires, and the loop relies
  // on that.
  for (const option* o = LONG_OPTIONS; o->name != nullptr; ++o) long_options.insert(o->name);
  EXPECT_EQ(long_options,
            (std::set<std::string>{"db", "site", "aliases", "suggest-aliases", "quiet", "help"}));
}

TEST(CommandLine, AbsoluteImageDirectoryIsUsedAsItStands) {
  Workdir dir;
  dir.write("game.log", "a line\n");
  dir.write("death.dat", "");
  const std::string images = (dir / "abs-images").string();
  // Both answers stand on one line, parted by a blank, where directories_asked gives them on two:
  // either way each word answers one question.
  RunResult r = dir.run({"-w", "game.log"}, "out " + images + "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("abs-images"));
  // Guards against joining the absolute path onto the html folder, as is done with a relative one.
  EXPECT_FALSE(dir.exists("out/" + images));
  EXPECT_NE(r.err.find("Copy back.gif or your prefered background image into\n" + images + "/\n"),
            std::string::npos);
}

// Here -p plays both parts: the parser takes it as an option and prints its notice, then it is
// opened as the log because it is last. No other word stands before it, so the check for stray
// words stays quiet and the run fails only on opening the file; the existing "game.log" is never
// named and so not used.
TEST(CommandLine, TheLogIsTheLastWordWhateverTheOptionParserTook) {
  Workdir dir;
  dir.write("game.log", "a line\n");
  dir.write("death.dat", "");
  RunResult r = dir.run({"-x", "-p"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Not doing stats for individual players\nNo index.html file...  \n"
            "Couldn't open file -p\nNo such file or directory\n");
}

TEST(CommandLine, DefaultDirectoriesAreNamedInTheFinalMessage) {
  Workdir dir;
  dir.write("game.log", "");
  dir.write("death.dat", "");
  // Without -m an empty log has no level start, and the hint to use -m would follow the text
  // expected at the end.
  RunResult r = dir.run({"-m", "game.log"});  // a map: the message is the last word
  EXPECT_EQ(r.status, 0);
  const std::string last = "\nCopy back.gif or your prefered background image into\nhtml/images/\n";
  // Has to stop the test when it fails: the subtraction below is unsigned and would wrap round,
  // making substr throw.
  ASSERT_GE(r.err.size(), last.size());
  EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last);
}

}  // namespace
