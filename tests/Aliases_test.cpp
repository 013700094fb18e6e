// The alias file: its form, the lookup of a name's person, every kind of broken line with its
// message, and the reading of the file in blocks.
#include "season/Aliases.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/Scratch.h"

namespace {

// The message of the AliasError that parsing text throws; empty when it throws none.
std::string error_of(const std::string& text) {
  try {
    parse_aliases(text, "aliases.txt");
  } catch (const AliasError& error) {
    return error.message;
  }
  return "";
}

std::string read_error_of(const std::string& path, bool optional) {
  try {
    read_aliases(path, optional);
  } catch (const AliasError& error) {
    return error.message;
  }
  return "";
}

TEST(Aliases, ReadsTheFileForm) {
  const Aliases aliases = parse_aliases(
      "\xEF\xBB\xBF# the clan's players\r\n"
      "JohnNy_cz = johnny_cz\r\n"
      "\r\n"
      "   \t\n"
      "  # indented comment = not an alias\n"
      "  JohnNy_cz   =   J\xC2\xABhnny  \n"  // spaces at either end of both sides dropped
      "Jan Nov\xC3\xA1k = a = b\r"           // split at the first " = ", a lone CR ends a line
      "Jan Nov\xC3\xA1k = \"<&>\"",          // no line end at the end of the file
      "aliases.txt");
  ASSERT_EQ(aliases.entries().size(), 4u);
  const Alias expected[] = {{"JohnNy_cz", "johnny_cz", 2},
                            {"JohnNy_cz", "J\xC2\xABhnny", 6},
                            {"Jan Nov\xC3\xA1k", "a = b", 7},
                            {"Jan Nov\xC3\xA1k", "\"<&>\"", 8}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(aliases.entries()[i].person, expected[i].person) << i;
    EXPECT_EQ(aliases.entries()[i].name, expected[i].name) << i;
    EXPECT_EQ(aliases.entries()[i].line, expected[i].line) << i;
  }
  EXPECT_EQ(aliases.person_of("johnny_cz"), "JohnNy_cz");
  EXPECT_EQ(aliases.person_of("J\xC2\xABhnny"), "JohnNy_cz");
  EXPECT_EQ(aliases.person_of("\"<&>\""), "Jan Nov\xC3\xA1k");
  EXPECT_EQ(aliases.person_of("  johnny_cz "), "JohnNy_cz");  // the file cannot give end spaces
  // A person's own text, and any name the file does not give, is a person of its own.
  EXPECT_EQ(aliases.person_of("JohnNy_cz"), "JohnNy_cz");
  EXPECT_EQ(aliases.person_of("Johnny_cz"), "Johnny_cz");
  EXPECT_EQ(aliases.person_of(" a "), " a ");
  EXPECT_TRUE(parse_aliases("\xEF\xBB\xBF\n# nothing\n\n", "aliases.txt").empty());
}

TEST(Aliases, TheSameAliasGivenTwiceIsKeptOnce) {
  const Aliases aliases = parse_aliases("a = x\nb = y\na = x\n", "aliases.txt");
  ASSERT_EQ(aliases.entries().size(), 2u);
  EXPECT_EQ(aliases.entries()[0].line, 1);
  EXPECT_EQ(aliases.person_of("x"), "a");
}

TEST(Aliases, EachBrokenLineIsOneMessageWithTheFileTheLineAndTheFault) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string form =
      "this is not an alias line. Write PERSON = NAME, with a space on either side of the "
      "\"=\".\n";
  const std::string utf8 = "the line is not UTF-8 text. Save the file as UTF-8.\n";
  const Case cases[] = {
      {"a=b\n", "aliases.txt, line 1: " + form},
      {"# fine\n\nalias a b\n", "aliases.txt, line 3: " + form},
      {"a =b\n", "aliases.txt, line 1: " + form},
      {" = b\n", "aliases.txt, line 1: the person before \" = \" is missing.\n"},
      {"a = \n", "aliases.txt, line 1: the name after \" = \" is missing.\n"},
      {"a =  \t\n", "aliases.txt, line 1: the name after \" = \" is missing.\n"},
      {"# c\r\n\r\nBob = Bob\r\n",
       "aliases.txt, line 3: \"Bob\" is given as an alias of itself; a person's own name needs no "
       "line.\n"},
      {"a = x\nb = y\nb = x\n",
       "aliases.txt, line 3: \"x\" is given to \"b\", but line 1 gives it to \"a\"; a name belongs "
       "to one person.\n"},
      {"x = y\na = x\n",
       "aliases.txt, line 2: \"x\" is a person (line 1), so it cannot be an alias of \"a\"; give "
       "the names of \"x\" to \"a\" instead.\n"},
      {"a = x\nx = y\n",
       "aliases.txt, line 2: \"x\" is an alias of \"a\" (line 1), so it cannot have aliases of its "
       "own; give them to \"a\" instead.\n"},
      {"a = x\nx = a\n",
       "aliases.txt, line 2: \"a\" is a person (line 1), so it cannot be an alias of \"x\"; give "
       "the names of \"a\" to \"x\" instead.\n"},
      {"a = caf\xE9\n", "aliases.txt, line 1: " + utf8},           // Latin-1
      {"a = \xC0\xAF\n", "aliases.txt, line 1: " + utf8},          // overlong "/"
      {"a = \xED\xA0\x80\n", "aliases.txt, line 1: " + utf8},      // a surrogate
      {"a = \xF4\x90\x80\x80\n", "aliases.txt, line 1: " + utf8},  // past U+10FFFF
      {"a = \xE2\x82\n", "aliases.txt, line 1: " + utf8},          // cut short
      {"a = b\tc\n",
       "aliases.txt, line 1: the line holds a control character (U+0009), which no name has.\n"},
      {std::string("a = b\0c\n", 8),
       "aliases.txt, line 1: the line holds a control character (U+0000), which no name has.\n"},
      {"a\x7F = b\n",
       "aliases.txt, line 1: the line holds a control character (U+007F), which no name has.\n"},
      {"a = b\xC2\x85\n",
       "aliases.txt, line 1: the line holds a control character (U+0085), which no name has.\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
  // Comments may hold anything; a line may hold two spaced "=" signs.
  EXPECT_EQ(error_of("# caf\xE9 \x01\na = b\n"), "");
}

TEST(Aliases, ALineLongerThanTakenIsAnErrorNotACut) {
  const std::string longest = "p = " + std::string(MAX_ALIAS_LINE - 4, 'n');
  const Aliases aliases = parse_aliases("# x\r\n" + longest + "\r\n", "aliases.txt");
  ASSERT_EQ(aliases.entries().size(), 1u);
  EXPECT_EQ(aliases.entries()[0].name.size(), MAX_ALIAS_LINE - 4);
  EXPECT_EQ(
      error_of("# x\r\n" + longest + "n\r\n"),
      "aliases.txt, line 2: the line is longer than 8192 bytes, more than any alias needs.\n");
  EXPECT_EQ(
      error_of("#" + std::string(MAX_ALIAS_LINE, ' ')),
      "aliases.txt, line 1: the line is longer than 8192 bytes, more than any alias needs.\n");
}

TEST(Aliases, ReadsAFileOfAHundredThousandLinesInBlocks) {
  ScratchCwd cwd("vextrom-aliases");
  // Comment lines of 100 bytes and CR LF put a CR last in the first block of 64 KiB and its LF
  // first in the next; the lines after cross later blocks at every place.
  std::string text;
  for (int i = 0; i < 642; ++i) text += "#" + std::string(99, '-') + "\r\n";
  text += "#" + std::string(65534 - text.size(), '-') + "\r\n";
  ASSERT_EQ(text.substr(65535, 2), "\r\n");
  const int comments = 643;
  for (int i = 0; i < 100000; ++i) {
    text += "person " + std::to_string(i / 3) + " = name " + std::to_string(i) + "\r\n";
  }
  write_file("aliases.txt", text);
  const Aliases aliases = read_aliases("aliases.txt", true);
  ASSERT_EQ(aliases.entries().size(), 100000u);
  EXPECT_EQ(aliases.entries()[0].line, comments + 1);
  EXPECT_EQ(aliases.entries()[0].name, "name 0");
  EXPECT_EQ(aliases.person_of("name 99999"), "person 33333");
  EXPECT_EQ(aliases.person_of("name 4"), "person 1");
  // A fault far down is found there, and named by the path as given.
  write_file("sub/aliases.txt", text + "person 2 = name 5\r\n");
  EXPECT_EQ(read_error_of("sub/aliases.txt", false),
            "sub/aliases.txt, line " + std::to_string(comments + 100001) +
                ": \"name 5\" is given to \"person 2\", but line " + std::to_string(comments + 6) +
                " gives it to \"person 1\"; a name belongs to one person.\n");
}

TEST(Aliases, AMissingFileIsNoAliasesUnlessItWasNamed) {
  ScratchCwd cwd("vextrom-aliases");
  EXPECT_TRUE(read_aliases("aliases.txt", true).empty());
  EXPECT_EQ(read_error_of("aliases.txt", true), "");
  EXPECT_EQ(read_error_of("mine.txt", false),
            "Couldn't read mine.txt: No such file or directory\n");
  write_file("folder/x", "");
  EXPECT_EQ(read_error_of("folder", true), "Couldn't read folder: not a regular file\n");
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  EXPECT_EQ(read_error_of("pipe", true), "Couldn't read pipe: not a regular file\n");
}

}  // namespace
