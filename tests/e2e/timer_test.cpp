// The match timer as a user meets it: a start line throws away the warm-up, an end line closes the
// map's statistics, time lines only leave a trace; and a real match counted from its start line to
// its end line agrees with the server's own statistics.
#include <gtest/gtest.h>

#include "support/Run.h"
#include "support/Scratch.h"

namespace {

const std::string SEP = "\x1d" + std::string(35, '\x1e') + "\x1f";

const std::string DEFS =
    "Timer tests\n"
    "DEATHS=Rocket\n"
    "NAME rides NAME's rocket\n"
    "ACCIDENT=Lava\n"
    "NAME visits the Volcano God\n"
    "TIMER=START\n"
    "The match has begun!\n"
    "TIMER=END\n"
    "The match is over\n"
    "TIMER=MINUTES\n"
    "[X] minutes remaining\n"
    "TIMER=SECONDS\n"
    "[X] seconds\n";

std::string banner(const std::string& title) { return SEP + "\n\n\x02" + title + "\n"; }

// A map page's table of players, from its start through its end.
std::string main_table(const std::string& page) {
  const std::string close = "</TABLE><BR><BR>\n";
  const std::size_t from = page.find("<BR><TABLE");
  const std::size_t to = page.find(close, from);
  if (from == std::string::npos || to == std::string::npos) return "no table in " + page;
  return page.substr(from, to + close.size() - from);
}

const std::string HEAD =
    "<BR><TABLE ALIGN=CENTER BORDER=1><TR>\n"
    "<TH COLSPAN=1 ROWSPAN=1><TH>   Rank   <TH>\n"
    "   Frags  <TH>\n"
    "  Deaths <TH>\n"
    "  Kills  <TH>\n"
    "Accidents<TH>\n"
    "Efficiency</TR>\n";
const std::string FOOT = "</TABLE><BR><BR>\n";

class MatchTimer : public testing::Test {
 protected:
  Workdir dir;
  void SetUp() override { dir.write("death.dat", DEFS); }
};

TEST_F(MatchTimer, StartLinesThrowAwayWhatTheMapCountedBeforeThem) {
  dir.write("game.log", banner("Stone Keep") +
                            "Bob rides Ann's rocket\n"
                            "The match has begun!\n"
                            "Cat rides Ann's rocket\n"
                            "Ann visits the Volcano God\n"
                            "The match has begun!\n"
                            "Cat rides Bob's rocket\n"
                            "Cat rides Bob's rocket\n"
                            "Dan rides Cat's rocket\n"
                            "[5] minutes remaining\n");
  RunResult r = dir.run({"-x", "-d", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Ann played only before the second start. Players met before it keep their ids (Bob 2,
  // Cat 3) and the newcomer gets the next one.
  EXPECT_EQ(main_table(dir.read("html/map_0000.htm")),
            HEAD +
                "<TR><TH><A HREF=\"00000002.htm\">Bob</A><TH>2<TH>2<TH>0<TH>2<TH>0<TH>100.00</TR>\n"
                "<TR><TH><A HREF=\"00000004.htm\">Dan</A><TH>-1<TH>0<TH>1<TH>0<TH>0<TH>0</TR>\n"
                "<TR><TH><A HREF=\"00000003.htm\">Cat</A><TH>-1<TH>1<TH>2<TH>1<TH>0<TH>33</TR>\n" +
                FOOT);
  EXPECT_NE(r.err.find("Doing tables for map Stone Keep 3 players"), std::string::npos);
  const std::string trace = dir.read("debug.txt");
  const std::string start =
      "Timer info found - match starting on map Stone Keep\nRe-setting all frags\n";
  EXPECT_EQ(count_of(trace, start), 2u) << trace;
  EXPECT_NE(trace.find(start + "Timer info found - MINUTES\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("Timer not started yet!"), std::string::npos);
  EXPECT_EQ(dir.read("comm.txt"), "");
}

TEST_F(MatchTimer, TimeLinesChangeNoCountAndTheFirstBeforeAnyStartSaysSoOnce) {
  dir.write("game.log", banner("Stone Keep") +
                            "[9] minutes remaining\n"
                            "Bob rides Ann's rocket\n"
                            "[30] seconds\n"
                            "[123456] minutes remaining\n" +
                            banner("The Dark Zone") +
                            "Bob rides Ann's rocket\n"
                            "[8] minutes remaining\n");
  RunResult r = dir.run({"-x", "-p", "-d", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string trace = dir.read("debug.txt");
  EXPECT_NE(trace.find("Timer info found - MINUTES\nTimer not started yet!\n"
                       "Timer info found - SECONDS\nTimer info found - MINUTES\n"),
            std::string::npos)
      << trace;
  EXPECT_EQ(count_of(trace, "Timer not started yet!"), 1u) << "not even on the next map";
  EXPECT_EQ(count_of(trace, "Timer info found - "), 4u);
  const std::string rows =
      "<TR><TH>Ann<TH>1<TH>1<TH>0<TH>1<TH>0<TH>100.00</TR>\n"
      "<TR><TH>Bob<TH>-1<TH>0<TH>1<TH>0<TH>0<TH>0</TR>\n";
  EXPECT_EQ(main_table(dir.read("html/map_0000.htm")), HEAD + rows + FOOT);
  EXPECT_EQ(main_table(dir.read("html/map_0001.htm")), HEAD + rows + FOOT);
  EXPECT_EQ(dir.read("comm.txt"), "") << "time lines are used";
}

TEST_F(MatchTimer, EndLineEndsTheMapAndTheLinesUpToTheNextMapAreReadPast) {
  dir.write("game.log", banner("Stone Keep") +
                            "Bob rides Ann's rocket\n"
                            "The match is over                (5)\n"
                            "Cat rides Ann's rocket\n"
                            "Bob: gg\n" +
                            banner("The Dark Zone") +
                            "Dan rides Ann's rocket\n"
                            "Eve: hello\n");
  RunResult r = dir.run({"-x", "-d", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(main_table(dir.read("html/map_0000.htm")),
            HEAD +
                "<TR><TH><A HREF=\"00000001.htm\">Ann</A><TH>1<TH>1<TH>0<TH>1<TH>0<TH>100.00</TR>\n"
                "<TR><TH><A HREF=\"00000002.htm\">Bob</A><TH>-1<TH>0<TH>1<TH>0<TH>0<TH>0</TR>\n" +
                FOOT);
  // Cat's line was never matched: Dan is the third player.
  const std::string second = dir.read("html/map_0001.htm");
  EXPECT_NE(second.find("<TITLE>Quake Match Stats : The Dark Zone</TITLE>"), std::string::npos);
  EXPECT_EQ(main_table(second),
            HEAD +
                "<TR><TH><A HREF=\"00010001.htm\">Ann</A><TH>1<TH>1<TH>0<TH>1<TH>0<TH>100.00</TR>\n"
                "<TR><TH><A HREF=\"00010003.htm\">Dan</A><TH>-1<TH>0<TH>1<TH>0<TH>0<TH>0</TR>\n" +
                FOOT);
  EXPECT_FALSE(dir.exists("html/map_0002.htm"));
  EXPECT_EQ(count_of(dir.read("html/index.htm"), "<A HREF=\"map_"), 2u);
  EXPECT_EQ(dir.read("comm.txt"), "Eve: hello\n");
  const std::string trace = dir.read("debug.txt");
  const std::size_t over = trace.find("Timer info found - match over!\n");
  ASSERT_NE(over, std::string::npos) << trace;
  EXPECT_NE(trace.find("Change of Map...\nThe Dark Zone", over), std::string::npos) << trace;
}

TEST_F(MatchTimer, EndLineInMergedMapsStartsCountingAfreshUnderTheSameName) {
  dir.write("game.log",
            "matchdate: 2011-01-27 15:43:28 MSK\n"
            "Bob rides Ann's rocket\n"
            "The match is over\n"
            "Cat rides Ann's rocket\n"
            "Cat rides Dan's rocket\n");
  RunResult r = dir.run({"-m", "-x", "-p", "game.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string first = dir.read("html/map_0000.htm");
  const std::string second = dir.read("html/map_0001.htm");
  for (const std::string* page : {&first, &second}) {
    EXPECT_NE(page->find("<TITLE>Quake Match Stats : All Maps</TITLE>"), std::string::npos);
  }
  EXPECT_EQ(main_table(first), HEAD +
                                   "<TR><TH>Ann<TH>1<TH>1<TH>0<TH>1<TH>0<TH>100.00</TR>\n"
                                   "<TR><TH>Bob<TH>-1<TH>0<TH>1<TH>0<TH>0<TH>0</TR>\n" +
                                   FOOT);
  EXPECT_EQ(main_table(second), HEAD +
                                    "<TR><TH>Dan<TH>1<TH>1<TH>0<TH>1<TH>0<TH>100.00</TR>\n"
                                    "<TR><TH>Ann<TH>1<TH>1<TH>0<TH>1<TH>0<TH>100.00</TR>\n"
                                    "<TR><TH>Cat<TH>-2<TH>0<TH>2<TH>0<TH>0<TH>0</TR>\n" +
                                    FOOT);
  EXPECT_EQ(count_of(r.err, "Doing tables for map All Maps"), 2u);
  EXPECT_FALSE(dir.exists("html/map_0002.htm"));
}

// A real 2on2 match, read as one merged map. Its log begins with the chat before the match; a
// warm-up is put in front of its start line, as servers let players fight before the match.
TEST(TimerRealMatch, OnlyTheMatchProperIsCountedAndAgreesWithTheServer) {
  Workdir dir;
  dir.copy_fixture("realmatch");
  const std::string log = fixture("realmatch/ktlogparser_johnny_cz_2on2_dm2_000.log");
  const std::string start = "The match has begun!\n";
  const std::size_t at = log.find(start);
  ASSERT_NE(at, std::string::npos);
  const std::string warmup =
      "johnny_cz rides Shp3Q's rocket\n"
      "[MozarT] was gibbed by [.FraG.]'s rocket\n"
      "[MozarT] was gibbed by [.FraG.]'s rocket\n"
      "Shp3Q discovers blast radius\n"
      "[.FraG.] loses another friend\n"
      "johnny_cz was squished\n";
  dir.write("game.log", log.substr(0, at) + warmup + log.substr(at));

  // The question comes in list order: the players as they came back after the start line.
  RunResult r = dir.run({"-m", "-x", "-t", "-p", "game.log"}, "bt dc bt dc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Doing tables for map All Maps 4 players\r\n"), std::string::npos);
  EXPECT_NE(r.err.find("Which team is [MozarT] on? 'observer' removes player\n" +
                       std::string(80, ' ') + "\rWhich team is [.FraG.] on?"),
            std::string::npos)
      << r.err;

  // The server's summary ("Frags (rank) friendkills . efficiency") gives johnny_cz 23, [MozarT]
  // 16, Shp3Q 16, [.FraG.] 14, with 2, 0, 1 and 3 team kills; its frags are kills - suicides -
  // team kills, so the Frags column here, kills - accidents, is each of those plus his team
  // kills: 25, 16, 17, 17. Kills, deaths and accidents are the match's obituaries: 27/21/2,
  // 19/17/3, 19/18/2 and 19/28/2. Team scores: [bt] 39 + 2 = 41, [dc] 30 + 4 = 34.
  const std::string page = dir.read("html/map_0000.htm");
  const std::string from = "<TR><TH>";
  const std::string to = "</TABLE><BR><BR>";
  const std::size_t begin = page.find(from);
  const std::size_t end = page.find(to, page.find(to) + to.size());
  ASSERT_NE(end, std::string::npos) << page;
  EXPECT_EQ(page.substr(begin, end + to.size() - begin),
            "<TR><TH>johnny_cz<TH>bt<TH>4<TH>25<TH>21<TH>27<TH>2<TH>54</TR>\n"
            "<TR><TH>[MozarT]<TH>bt<TH>-1<TH>16<TH>17<TH>19<TH>3<TH>48</TR>\n"
            "<TR><TH>Shp3Q<TH>dc<TH>-1<TH>17<TH>18<TH>19<TH>2<TH>48</TR>\n"
            "<TR><TH>[.FraG.]<TH>dc<TH>-11<TH>17<TH>28<TH>19<TH>2<TH>38</TR>\n"
            "</TABLE><BR><BR>\n"
            "Team Stats<BR>\n"
            "<BR><TABLE ALIGN=CENTER BORDER=1><TR>\n"
            "<TH COLSPAN=1 ROWSPAN=1><TH>Won By\n"
            "<TH>Frags<TH>Deaths<TH>Accidents</TR>\n"
            "<TR><TH>bt<TH>7<TH>41<TH>38<TH>5"
            "<TR><TH>dc<TH>--\n<TH>34<TH>46<TH>4</TABLE><BR><BR>");
  // The statistics block after the end line starts a stretch of its own, which has no player.
  EXPECT_FALSE(dir.exists("html/map_0001.htm"));
  EXPECT_EQ(count_of(dir.read("html/index.htm"), "<A HREF=\"map_"), 1u);
}

}  // namespace
