// The season database: its schema and views, the records of a run, removal of unlisted maps, the
// standings query, and the files it refuses.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "season/SqliteDatabase.h"
#include "support/PgServer.h"
#include "support/Query.h"
#include "support/Scratch.h"
#include "support/SeasonStore.h"

namespace {

// A map's lines, pairs and kills as the tests write them: by names.
struct NamedLine {
  // Unique within one map: map_of turns the name into a place in the map's list of players, so two
  // lines of one name would point at the same player.
  std::string player;
  int kills, deaths, accidents, team_kills;
  // Empty for a player without a team, which the tests then read back as NULL. An empty text would
  // be a different value.
  std::optional<std::string> team;
};
// A pair whose killer and victim are the same name stands for the player's own record; frag_pairs
// leaves it out.
struct NamedPair {
  std::string killer, victim, method;
  int count;
};

// The place of name in names, added at the end when it is not there yet.
std::size_t place(std::vector<std::string>& names, const std::string& name) {
  // Names are only appended, so a place once given stays valid while the list grows. With names
  // {"Ann"}, "Bob" is added at 1, and asking for "Bob" again gives 1 without a second entry.
  const auto found = std::find(names.begin(), names.end(), name);
  if (found != names.end()) return static_cast<std::size_t>(found - names.begin());
  names.push_back(name);
  return names.size() - 1;
}

// Builds the record that add_map takes, in which lines, pairs and method kills refer to names by
// their place. Players of the lines are numbered first and those met only in pairs after them.
// With the line Ann and the pair Ann, Off, Axe, 1 the players are {Ann, Off}, the methods {Axe}
// and the pair {0, 1, 0, 1}: Off is a player of the map without a line of its own.
MapRecord map_of(int number, const std::string& name, const std::vector<NamedLine>& lines,
                 const std::vector<NamedPair>& pairs = {},
                 const std::vector<std::pair<std::string, int>>& methods = {}) {
  MapRecord map;
  map.number = number;
  // Pads to four digits for numbers from 0 to 99, the range the tests use: 7 gives map_0007.htm
  // and 12 gives map_0012.htm.
  map.page = "map_" + std::string(number < 10 ? "000" : "00") + std::to_string(number) + ".htm";
  map.name = name;
  for (const NamedLine& l : lines) {
    map.lines.push_back(
        {place(map.players, l.player), l.kills, l.deaths, l.accidents, l.team_kills, l.team});
  }
  for (const NamedPair& p : pairs) {
    map.pairs.push_back({place(map.players, p.killer), place(map.players, p.victim),
                         place(map.methods, p.method), p.count});
  }
  for (const auto& [method, kills] : methods) {
    map.method_kills.push_back({place(map.methods, method), kills});
  }
  // Keys as the run gives them: one number for each name, the same on every map.
  static std::map<std::string, int> keys;
  // The size is taken before the insertion, so a new name gets the count of names known so far,
  // while emplace leaves a known name with the number it has. The table is static and outlives a
  // test: the numbers depend on which tests ran before in the process, so no test may expect a
  // particular one.
  for (const std::string& player : map.players) {
    map.player_keys.push_back(keys.emplace(player, static_cast<int>(keys.size())).first->second);
  }
  // Methods draw from the same counter as players. After Ann and Bob took 0 and 1, Rocket gets 2,
  // so the method keys of a map need not begin at 0 or follow each other.
  for (const std::string& method : map.methods) {
    map.method_keys.push_back(keys.emplace(method, static_cast<int>(keys.size())).first->second);
  }
  return map;
}

// A run that read [begin, end) of the log and remembers end, with hash.
long long add_run(Database& db, const std::string& log, const std::string& site, long long begin,
                  long long end, const std::string& hash) {
  // The run is ended before its maps are added; callers pass the returned id to add_map
  // afterwards. Place and end of the cursor are the same here, no map is left open and no pending
  // text is kept. Nothing is committed: a caller that wants the run to last must call commit
  // itself.
  const long long run = db.add_run(log, site, begin);
  db.end_run(run, Cursor{end, end, hash, std::nullopt}, "");
  return run;
}

class SeasonDatabase : public testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so the relative name "s.db" stands for a file of
  // that test alone.
  ScratchCwd cwd{"vextrom-database"};
};

// The behaviour both storages share, over an SQLite file and a PostgreSQL database of its own.
class SeasonStorages : public testing::TestWithParam<Storage> {
 protected:
  // The check for the storage comes first, since making the store needs the storage to be there.
  // That is also why store is optional: it stays empty until this point.
  void SetUp() override {
    SKIP_WITHOUT_STORAGE(GetParam());
    store.emplace(GetParam(), cwd.path(), "s.db");
  }
  std::string rows(const std::string& sql) { return store->rows(sql); }
  bool pg() const { return store->pg(); }

  // Declared before store on purpose of order: members are destroyed in reverse, so the store is
  // gone before the folder it was given.
  ScratchCwd cwd{"vextrom-database"};
  std::optional<SeasonStore> store;
};

// Every TEST_P of this fixture runs once for each storage in the list. What such a test expects
// must hold for both, or be chosen with pg().
INSTANTIATE_TEST_SUITE_P(Storages, SeasonStorages, BOTH_STORAGES, storage_name);

TEST_F(SeasonDatabase, NewFileGetsTheSchemaVersionAndTheThreeViewsWithTheirColumns) {
  {
    // The block closes the database before the file is queried, so the queries below see what the
    // commit left on disk and not the state of an open connection.
    SqliteDatabase db("s.db");
    db.commit();
  }
  EXPECT_EQ(rows_of("s.db", "PRAGMA user_version"), std::to_string(SCHEMA_VERSION) + "\n");
  // Asks SQLite for the view's columns as rows and joins their names with spaces into one line, so
  // one comparison checks names and order together. The view's name is pasted into the SQL text
  // and must hold no quote.
  const auto columns = [](const std::string& view) {
    return rows_of("s.db", "SELECT group_concat(name, ' ') FROM pragma_table_info('" + view + "')");
  };
  EXPECT_EQ(columns("player_totals"), "name maps kills deaths accidents team_kills\n");
  EXPECT_EQ(columns("map_results"), "page map name kills deaths accidents team_kills played\n");
  EXPECT_EQ(columns("frag_pairs"), "page killer victim method count\n");
}

TEST_P(SeasonStorages, RecordedMapsShowInTheViewsUnderTheirPrintableNames) {
  {
    const std::unique_ptr<Database> owned = store->open();
    Database& db = *owned;
    const long long run = add_run(db, "/logs/game.log", "/site/html", 0, 100, "h");
    // "\x80" is the bar's left end: printable «; the name stays one player, byte for byte.
    db.add_map(run, map_of(0,
                           "\x02"
                           "dm<1>",
                           {{"\x80"
                             "Bob",
                             5, 1, 1, 0, std::string("Red")},
                            {"Ann", 1, 4, 0, 2, {}}},
                           {{"\x80"
                             "Bob",
                             "Ann", "Rocket", 3},
                            {"\x80"
                             "Bob",
                             "Ann", "Axe", 1},
                            {"Ann",
                             "\x80"
                             "Bob",
                             "Rocket", 1},
                            {"\x80"
                             "Bob",
                             "\x80"
                             "Bob",
                             "Lava", 1}},
                           {{"Rocket", 4}, {"Axe", 1}}));
    // Both maps are added after add_run has ended the run, and still count as its own: the run's
    // row checked at the end names map_0000.htm as its first page and map_0001.htm as its last.
    // Ann plays on both, so that her totals have something to add up.
    db.add_map(run, map_of(1, "e1m1", {{"Ann", 2, 0, 0, 0, {}}}));
    db.commit();
  }
  // Ann's row sums her two lines: 1 + 2 kills, 4 + 0 deaths, 0 accidents and 2 + 0 team kills on 2
  // maps. Bob's byte 0x80 comes out as the two UTF-8 bytes of the bar's printable form.
  EXPECT_EQ(rows("SELECT * FROM player_totals ORDER BY name"),
            "Ann|2|3|4|0|2\n"
            "\xc2\xab"
            "Bob|1|5|1|1|0\n");
  // The map's name is shown in printable form too: byte 2 becomes # and the angle brackets become
  // round ones, so "\x02" followed by dm<1> reads #dm(1). No date was given, hence NULL in the
  // last column.
  EXPECT_EQ(rows("SELECT page, map, name, kills, deaths, accidents, team_kills, played FROM "
                 "map_results ORDER BY page, name"),
            "map_0000.htm|#dm(1)|Ann|1|4|0|2|NULL\n"
            "map_0000.htm|#dm(1)|\xc2\xab"
            "Bob|5|1|1|0|NULL\n"
            "map_0001.htm|e1m1|Ann|2|0|0|0|NULL\n");
  EXPECT_EQ(rows("SELECT page, killer, victim, method, count FROM frag_pairs "
                 "ORDER BY killer, method"),
            "map_0000.htm|Ann|\xc2\xab"
            "Bob|Rocket|1\n"
            "map_0000.htm|\xc2\xab"
            "Bob|Ann|Axe|1\n"
            "map_0000.htm|\xc2\xab"
            "Bob|Ann|Rocket|3\n")
      << "a player's own record (his accidents) is no pair";
  // Ann was given no team on either map, so Bob's is the one row that passes the filter.
  EXPECT_EQ(rows("SELECT team FROM result WHERE team IS NOT NULL"), "Red\n");
  // The second map was given no method kills and adds no row. Lava is a method of the first map
  // through Bob's pair, but has no row either, as its kills were not given.
  EXPECT_EQ(rows("SELECT page, method, kills FROM method_kills ORDER BY page, method"),
            "map_0000.htm|Axe|1\nmap_0000.htm|Rocket|4\n");
  // The SQLite file's run names its folder as its site; a league's run belongs to a site.
  EXPECT_EQ(rows(std::string("SELECT log, ") + (pg() ? "folder" : "site") +
                 ", start_offset, end_offset, end_hash, first_page, last_page FROM run"),
            "/logs/game.log|/site/html|0|100|h|map_0000.htm|map_0001.htm\n");
}

TEST_P(SeasonStorages, EveryPairOfABigMapIsRecordedOnceAndSectionsOfOneNameAddUp) {
  // Twelve players who all killed each other: 132 pairs, more than one statement takes.
  MapRecord big = map_of(0, "dm3", {});
  // The lists are filled by hand and not through map_of, which would find the second "Rocket"
  // already listed and merge the two sections at place 0. Here they must stay apart, at places 0
  // and 2.
  for (int i = 0; i < 12; ++i) big.players.push_back("P" + std::to_string(i));
  big.methods = {"Rocket", "Axe", "Rocket"};  // two sections named alike
  for (std::size_t k = 0; k < 12; ++k) {
    for (std::size_t v = 0; v < 12; ++v) {
      // Each ordered pair gets a count of its own, so a pair lost, doubled or swapped shows in the
      // results. P11 and P10 give 11 * 12 + 10 = 142, and 21 is odd, which means the axe. The
      // smallest count is 1, for P0 and P1, so no pair is empty.
      if (k != v) big.pairs.push_back({k, v, (k + v) % 2, static_cast<int>(k * 12 + v)});
    }
  }
  big.pairs.push_back({0, 2, 2, 1000});  // P0 killed P2 with a Rocket of the other section too
  // The two Rocket sections have 5 and 2 kills, which must come out as one row of 7. The axe's own
  // 7 stays a row by itself.
  big.method_kills = {{0, 5}, {1, 7}, {2, 2}};
  for (int i = 0; i < 12; ++i) big.player_keys.push_back(i);
  big.method_keys = {0, 1, 2};  // three sections, each a method of the run
  {
    const std::unique_ptr<Database> owned = store->open();
    Database& db = *owned;
    db.add_map(add_run(db, "/game.log", "/html", 0, 1, "h"), big);
    db.commit();
  }
  // The numbers 0 to 143 add up to 10296; the twelve left out where killer equals victim take away
  // 13 * 66 = 858, and the extra pair adds 1000, which gives 10438. That extra pair shares its
  // names with one of the 132 and adds no row.
  EXPECT_EQ(rows("SELECT count(*), sum(count) FROM frag_pairs"), "132|10438\n");
  EXPECT_EQ(rows("SELECT method, count FROM frag_pairs WHERE killer = 'P0' AND "
                 "victim = 'P1'"),
            "Axe|1\n")
      << "0 + 1 is odd: the axe";
  EXPECT_EQ(rows("SELECT count FROM frag_pairs WHERE killer = 'P1' AND victim = 'P0'"), "12\n");
  EXPECT_EQ(rows("SELECT count FROM frag_pairs WHERE killer = 'P11' AND victim = "
                 "'P10'"),
            "142\n");
  EXPECT_EQ(rows("SELECT method, kills FROM method_kills ORDER BY method"), "Axe|7\nRocket|7\n");
  // P0 and P2 have 0 * 12 + 2 = 2 from the first Rocket section and 1000 from the other, shown as
  // a single row.
  EXPECT_EQ(rows("SELECT method, count FROM frag_pairs WHERE killer = 'P0' AND "
                 "victim = 'P2'"),
            "Rocket|1002\n");
}

TEST_P(SeasonStorages, SectionsOfOneNameAddUpWhenTheSecondAppearsOnALaterMap) {
  // The run's method 0 and method 2 are both "Rocket"; the first map uses only one of them.
  const auto two_players = [](int number) {
    // Without lines or pairs map_of leaves the lists and keys empty, so they can be set here
    // outright. Both maps then give the players the keys 0 and 1, as one run would.
    MapRecord map = map_of(number, "dm2", {});
    map.players = {"A", "B"};
    map.player_keys = {0, 1};
    return map;
  };
  MapRecord first = two_players(0);
  first.methods = {"Rocket"};
  first.method_keys = {0};
  first.pairs = {{0, 1, 0, 3}};
  first.method_kills = {{0, 3}};
  MapRecord second = two_players(1);
  second.methods = {"Rocket", "Rocket"};
  // Keys are numbers within the run, places are numbers within the map: this map's second method
  // is at place 1 but is the run's method 2. The pairs below use the places, so 1 in them means
  // key 2.
  second.method_keys = {0, 2};
  second.pairs = {{0, 1, 0, 2}, {0, 1, 1, 5}};
  second.method_kills = {{0, 2}, {1, 5}};
  {
    const std::unique_ptr<Database> owned = store->open();
    Database& db = *owned;
    const long long run = add_run(db, "/game.log", "/html", 0, 1, "h");
    db.add_map(run, first);
    db.add_map(run, second);
    db.commit();
  }
  // On the second map the counts 2 and 5 of the two sections become one row of 7. The first map
  // keeps its 3, though the name's second section was not known when it was added.
  EXPECT_EQ(rows("SELECT page, method, count FROM frag_pairs ORDER BY page"),
            "map_0000.htm|Rocket|3\nmap_0001.htm|Rocket|7\n");
  EXPECT_EQ(rows("SELECT page, method, kills FROM method_kills ORDER BY page"),
            "map_0000.htm|Rocket|3\nmap_0001.htm|Rocket|7\n");
}

TEST_P(SeasonStorages, WhatIsNotCommittedLeavesTheFileAsItWas) {
  {
    const std::unique_ptr<Database> owned = store->open();
    Database& db = *owned;
    add_run(db, "/game.log", "/html", 0, 10, "a");
    db.commit();
  }
  // For SQLite the whole file is compared byte by byte, the strictest check there is. PostgreSQL
  // has no such file, so the rows of the runs and the number of maps stand in for it.
  const auto state = [&] {
    return pg() ? rows("SELECT id, log, end_offset, end_hash FROM run") +
                      rows("SELECT count(*) FROM map")
                : read_file("s.db");
  };
  const std::string before = state();
  {
    const std::unique_ptr<Database> owned = store->open();
    Database& db = *owned;
    // This run is ended and has a map, yet commit is not called: closing the database at the end
    // of the block must drop all of it.
    const long long run = add_run(db, "/game.log", "/html", 10, 20, "b");
    db.add_map(run, map_of(0, "e1m1", {{"Ann", 2, 0, 0, 0, {}}}));
  }
  EXPECT_EQ(state(), before);
  const std::unique_ptr<Database> owned = store->open();
  Database& db = *owned;
  // The place is that of the committed run, 10. The dropped one would have given 20.
  EXPECT_EQ(db.cursor({"/game.log"})->place, 10);
}

TEST_P(SeasonStorages, OnlyUnlistedMapsGoAndOnlyTheLastOnesAreReadAgain) {
  const std::unique_ptr<Database> owned = store->open();
  Database& db = *owned;
  const long long first = add_run(db, "/a.log", "/html", 0, 30, "a30");
  // Adds what remove_unlisted needs later: where in the log the map began, with the hash for that
  // place, and a player page to be named among the removed ones. Map 1 gets the page 00001001.htm.
  // The record is taken by value, so the caller's map is not touched.
  const auto begun = [](MapRecord map, long long offset, const std::string& hash) {
    map.begin_offset = offset;
    map.begin_hash = hash;
    map.player_pages = {"0000" + std::to_string(1000 + map.number) + ".htm"};
    return map;
  };
  db.add_map(first, begun(map_of(0, "e1m1", {{"Ann", 1, 0, 0, 0, {}}}), 0, "h0"));
  // Off and Gone are only ever victims, listed on no page.
  db.add_map(first, begun(map_of(1, "e1m2", {{"Ann", 1, 0, 0, 0, {}}}, {{"Ann", "Off", "Axe", 1}}),
                          10, "h10"));
  db.add_map(first, begun(map_of(2, "e1m3", {{"Ann", 1, 0, 0, 0, {}}, {"Cy", 0, 1, 0, 0, {}}},
                                 {{"Ann", "Gone", "Axe", 1}, {"Ann", "Cy", "Axe", 1}}),
                          20, "h20"));
  add_run(db, "/b.log", "/html", 0, 5, "b5");  // recorded no map

  // The argument lists the numbers of the maps to keep; whatever is missing from it goes.
  EXPECT_EQ(db.remove_unlisted({0, 1, 2}).maps, 0) << "the index lists all three";

  // Taken out of the middle by hand: gone from the season, not read again.
  const Database::Unlisted middle = db.remove_unlisted({0, 2});
  // Map 1 goes while map 2, recorded later, stays, so this is no removal at the end and last is
  // false. The pages are given with the map's own first and its player pages after it.
  EXPECT_EQ(middle.maps, 1);
  EXPECT_FALSE(middle.last);
  EXPECT_EQ(middle.pages, std::vector<std::string>({"map_0001.htm", "00001001.htm"}));
  // The log's place is still 30, the end of the run. Going back to 10 would read map 2 a second
  // time.
  EXPECT_EQ(db.cursor({"/a.log"})->place, 30);

  // The last ones: their log is read again from where the first of them began.
  const Database::Unlisted last = db.remove_unlisted({0});
  // With map 1 gone, map 2 is the only one missing from the list and nothing recorded follows it.
  // Now the log goes back to offset 20, where map 2 began.
  EXPECT_EQ(last.maps, 1);
  EXPECT_TRUE(last.last);
  const std::optional<Cursor> back = db.cursor({"/a.log"});
  EXPECT_EQ(back->place, 20);
  // End and hash go back together with the place. The hash must belong to the same offset, so it
  // is the one kept with the map, h20, and not the run's a30.
  EXPECT_EQ(back->end, 20);
  EXPECT_EQ(back->hash, "h20");
  EXPECT_EQ(db.cursor({"/b.log"})->place, 5) << "another log's place stays";
  EXPECT_EQ(db.maps().size(), 1u);
  // Off was known only through map 1, Gone and Cy only through map 2. With both maps removed, the
  // SQLite file is left with Ann alone, while PostgreSQL keeps all four.
  db.commit();
  // A league's players are every site's: another site's run may be adding a map of them.
  EXPECT_EQ(rows("SELECT name FROM player ORDER BY name"), pg() ? "Ann\nCy\nGone\nOff\n" : "Ann\n")
      << "no player is left without a line or a pair";
}

TEST_P(SeasonStorages, TheCursorKeepsThePlaceTheEndAndTheMapLeftOpenAndItsRewriteReplacesTheRow) {
  const std::unique_ptr<Database> owned = store->open();
  Database& db = *owned;
  // Uses the database's own add_run and not the helper above, because the helper gives place and
  // end the same value and leaves no map open.
  const long long run = db.add_run("/a.log", "html", 0);
  MapRecord open = map_of(0, "e1m1", {{"Ann", 1, 0, 0, 0, {}}});
  open.player_pages = {"00000001.htm", "00000002.htm"};
  db.add_map(run, open);
  // The run may go on at 40 although the log was seen up to 90, and map 0 is the one left open.
  // The last argument is the pending text, kept with the run until it is taken.
  db.end_run(run, Cursor{40, 90, "hh", 0}, "R map_0000.htm.r1.tmp\tmap_0000.htm\n");
  // Several spellings of a log may be asked for at once. No run was recorded under the first, so
  // the second must be found.
  const std::optional<Cursor> cursor = db.cursor({"a.log", "/a.log"});
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->place, 40);
  EXPECT_EQ(cursor->end, 90);
  EXPECT_EQ(cursor->hash, "hh");
  EXPECT_EQ(cursor->open_map, 0);
  EXPECT_EQ(db.take_pending(), std::vector<std::string>({"R map_0000.htm.r1.tmp\tmap_0000.htm\n"}));
  EXPECT_TRUE(db.take_pending().empty()) << "taken once";
  // Ending the same run again replaces what its row held. The pending text is new, and the list
  // below holds one text for the run, not two.
  db.end_run(run, Cursor{40, 90, "hh", 0}, "D 00000003.htm\nX 7\n");
  EXPECT_EQ(db.take_pending(), std::vector<std::string>({"D 00000003.htm\nX 7\n"}));
  // Taking removes the D line but leaves the X line, which therefore comes back on each take until
  // clear_pending is called.
  EXPECT_EQ(db.take_pending(), std::vector<std::string>({"X 7\n"})) << "index lines stay";
  db.clear_pending();
  EXPECT_TRUE(db.take_pending().empty());
  // The pages are returned so that the caller knows which files belonged to the map: its own page
  // first, then the player pages in the order they were recorded.
  EXPECT_EQ(db.remove_map(0),
            std::vector<std::string>({"map_0000.htm", "00000001.htm", "00000002.htm"}));
  // A map that is not there gives no list at all, which a caller can tell from a map that went.
  EXPECT_EQ(db.remove_map(0), std::nullopt);
  // The cursor itself is still found, since the run's row stays; only its mention of the open map
  // is cleared.
  EXPECT_EQ(db.cursor({"/a.log"})->open_map, std::nullopt) << "a map that went is open no more";
}

TEST_P(SeasonStorages, MapsComeInPageOrderWithTheirLines) {
  const std::unique_ptr<Database> owned = store->open();
  Database& db = *owned;
  const long long run = add_run(db, "/a.log", "/html", 0, 10, "h");
  // Map 3 is added before map 1, so that the order of adding and the order of pages differ.
  db.add_map(run, map_of(3, "e1m3", {{"Ann", 1, 2, 3, 4, {}}}));
  db.add_map(run, map_of(1, "e1m1", {{"Bob", 5, 0, 0, 0, {}}}));
  const std::vector<SeasonMap> maps = db.maps();
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0].page, "map_0001.htm");
  EXPECT_EQ(maps[1].name, "e1m3");
  const std::vector<SeasonResult> results = db.results();
  ASSERT_EQ(results.size(), 2u);
  // The order of results is not taken for granted: the line is picked by its map's number. The
  // four figures differ from each other, so two columns exchanged would show.
  const SeasonResult& ann = results[0].map == maps[1].number ? results[0] : results[1];
  EXPECT_EQ(ann.map, maps[1].number);
  EXPECT_EQ(std::vector<int>({ann.kills, ann.deaths, ann.accidents, ann.team_kills}),
            std::vector<int>({1, 2, 3, 4}));
  // A result holds the player's number, and the name is looked up in player_names. A number
  // missing there makes at throw and fails the test.
  EXPECT_EQ(db.player_names().at(ann.player), "Ann");
}

// A season kept by the first version, which had the player lines in a table of their own.
constexpr std::string_view VERSION_1 = R"sql(
CREATE TABLE run (
  id INTEGER PRIMARY KEY,
  log TEXT NOT NULL,
  site TEXT NOT NULL,
  ran_at TEXT NOT NULL,
  start_offset INTEGER NOT NULL,
  end_offset INTEGER NOT NULL,
  end_hash TEXT NOT NULL,
  first_page TEXT,
  last_page TEXT
);
CREATE INDEX run_log ON run(log, id);
CREATE TABLE map (
  id INTEGER PRIMARY KEY,
  run INTEGER NOT NULL REFERENCES run(id),
  number INTEGER NOT NULL UNIQUE,
  page TEXT NOT NULL,
  name_raw BLOB NOT NULL,
  name TEXT NOT NULL,
  kills TEXT NOT NULL,
  frags TEXT NOT NULL
);
CREATE INDEX map_run ON map(run);
CREATE TABLE player (
  id INTEGER PRIMARY KEY,
  name_raw BLOB NOT NULL UNIQUE,
  name TEXT NOT NULL
);
CREATE TABLE result (
  map INTEGER NOT NULL REFERENCES map(id),
  player INTEGER NOT NULL REFERENCES player(id),
  kills INTEGER NOT NULL,
  deaths INTEGER NOT NULL,
  accidents INTEGER NOT NULL,
  team_kills INTEGER NOT NULL,
  team TEXT,
  PRIMARY KEY (map, player)
) WITHOUT ROWID;
CREATE TABLE method (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);
CREATE VIEW player_totals (name, maps, kills, deaths, accidents, team_kills) AS
  SELECT p.name, COUNT(*), SUM(r.kills), SUM(r.deaths), SUM(r.accidents), SUM(r.team_kills)
  FROM result r JOIN player p ON p.id = r.player
  GROUP BY r.player;
CREATE VIEW map_results (page, map, name, kills, deaths, accidents, team_kills) AS
  SELECT m.page, m.name, p.name, r.kills, r.deaths, r.accidents, r.team_kills
  FROM result r JOIN map m ON m.id = r.map JOIN player p ON p.id = r.player;
CREATE VIEW frag_pairs (page, killer, victim, method, count) AS
  SELECT m.page, k.name, v.name, t.name, json_extract(f.value, '$[3]')
  FROM map m JOIN json_each(m.frags) f
    JOIN player k ON k.id = json_extract(f.value, '$[0]')
    JOIN player v ON v.id = json_extract(f.value, '$[1]')
    JOIN method t ON t.id = json_extract(f.value, '$[2]')
  WHERE k.id <> v.id;
CREATE VIEW method_kills (page, method, kills) AS
  SELECT m.page, t.name, c.value
  FROM map m JOIN json_each(m.kills) c JOIN method t ON t.id = CAST(c.key AS INTEGER);
INSERT INTO run VALUES (1, '/game.log', '/html', '2026-01-01T20:00:00Z', 0, 100, 'h',
                        'map_0000.htm', 'map_0001.htm');
INSERT INTO player VALUES (1, CAST('Bob' AS BLOB), 'Bob'), (2, CAST('Ann' AS BLOB), 'Ann');
INSERT INTO method VALUES (1, 'Rocket');
INSERT INTO map VALUES (1, 1, 0, 'map_0000.htm', CAST('dm3' AS BLOB), 'dm3', '{"1":4}',
                        '[[1,2,1,3],[2,1,1,1]]'),
                       (2, 1, 1, 'map_0001.htm', CAST('dm4' AS BLOB), 'dm4', '{}', '[]');
INSERT INTO result VALUES (1, 2, 1, 3, 0, 2, 'Blue'), (1, 1, 3, 1, 1, 0, 'Red'),
                          (2, 2, 2, 0, 0, 0, NULL);
PRAGMA user_version = 1;
)sql";

TEST_F(SeasonDatabase, AMapsDateIsKeptAsTheLogGaveItAndShownAsPrintableText) {
  {
    SqliteDatabase db("s.db");
    const long long run = add_run(db, "/a.log", "/html", 0, 10, "h");
    db.add_map(run, map_of(0, "e1m1", {{"Ann", 1, 0, 0, 0, {}}}));
    // Quotes, brackets and bytes of the upper half: the text as names are shown.
    MapRecord dated = map_of(1, "e1m2", {{"Ann", 0, 0, 0, 0, {}}});
    // Meant to print as the bar's left end, spaces for the quotes, round brackets for the angled
    // ones, and 2 for 0xb2, which is the digit 2 with the top bit set. The escape may run straight
    // into "Sat" because S is no hexadecimal digit; before "Bob" the literal has to be split.
    dated.played = "\x80Sat \"Oct\" <20>\xb2";
    db.add_map(run, dated);
    MapRecord empty = map_of(2, "e1m3", {{"Ann", 0, 0, 0, 0, {}}});
    // An empty date is a value of its own and must not be turned into a missing one.
    empty.played = "";
    db.add_map(run, empty);
    db.commit();
  }
  // SQL's quote keeps apart what plain output would blur: NULL for no date, '' for an empty text
  // and X'' for empty bytes. The printable text and the log's bytes are stored in separate
  // columns.
  EXPECT_EQ(rows_of("s.db", "SELECT page, quote(played), quote(played_raw) FROM map ORDER BY id"),
            "map_0000.htm|NULL|NULL\n"
            "map_0001.htm|'\xc2\xab"
            "Sat  Oct  (20)2'|X'8053617420224F637422203C32303EB2'\n"
            "map_0002.htm|''|X''\n");
  EXPECT_EQ(rows_of("s.db", "SELECT page, quote(played) FROM map_results ORDER BY page"),
            "map_0000.htm|NULL\n"
            "map_0001.htm|'\xc2\xab"
            "Sat  Oct  (20)2'\n"
            "map_0002.htm|''\n");
  // Opened anew, so the dates come from the file and not from anything held in memory since the
  // maps were added.
  SqliteDatabase db("s.db");
  const std::vector<SeasonMap> maps = db.maps();
  ASSERT_EQ(maps.size(), 3u);
  EXPECT_EQ(maps[0].played, std::nullopt);
  EXPECT_EQ(maps[1].played, "\x80Sat \"Oct\" <20>\xb2") << "the standings get the log's bytes";
  EXPECT_EQ(maps[2].played, "");
}

TEST_P(SeasonStorages, TeamsOfAnyTextAreKeptAndTheLinesAfterThemRead) {
  // A backslash, brackets and what prints as quotes within the team's name, which the map's row
  // holds as text.
  const std::string team = "Re]d \"[x]\" \\ \x22\xa2";
  const std::unique_ptr<Database> owned = store->open();
  Database& db = *owned;
  const long long run = add_run(db, "/a.log", "/html", 0, 10, "h");
  db.add_map(
      run, map_of(0, "e1m1",
                  {{"Ann", 1, 2, 3, 4, team}, {"Bob", 5, 6, 7, 8, team}, {"Cy", 9, 0, 1, 2, {}}}));
  db.commit();
  const std::string shown = printable_utf8(team);
  // Both teams are shown in printable form, Cy without one gives NULL. Player numbers rise in the
  // order the lines were added, so the rows come as Ann, Bob, Cy.
  EXPECT_EQ(rows("SELECT team FROM result ORDER BY player"), shown + "\n" + shown + "\nNULL\n");
  std::vector<SeasonResult> results = db.results();
  // Sorted by player number, so that index i below means the line added as the i-th.
  std::sort(results.begin(), results.end(),
            [](const SeasonResult& a, const SeasonResult& b) { return a.player < b.player; });
  ASSERT_EQ(results.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const SeasonResult& r = results[i];
    const int first = static_cast<int>(4 * i + 1) % 10;
    EXPECT_EQ(std::vector<int>({r.kills, r.deaths, r.accidents, r.team_kills}),
              std::vector<int>({first, (first + 1) % 10, (first + 2) % 10, (first + 3) % 10}))
        << "line " << i;
  }
}

TEST_F(SeasonDatabase, ASeasonOfTheFirstVersionIsCarriedOverWithEveryLine) {
  run_sql("s.db", std::string(VERSION_1));
  // Joins four queries into one text that can be compared before and after. The columns of
  // map_results are named because the newer view has one more, and the teams are found by page
  // because the ids of the maps change, from 1 and 2 to 0 and 1.
  const auto views = [] {
    return rows_of("s.db", "SELECT * FROM player_totals ORDER BY name") +
           rows_of("s.db",
                   "SELECT page, map, name, kills, deaths, accidents, team_kills FROM "
                   "map_results ORDER BY page, name") +
           rows_of("s.db", "SELECT * FROM frag_pairs ORDER BY killer") +
           rows_of("s.db",
                   "SELECT m.page, r.player, r.team FROM result r JOIN map m ON m.id = r.map "
                   "ORDER BY m.page, r.player");
  };
  const std::string before = views();
  EXPECT_EQ(before,
            "Ann|2|3|3|0|2\nBob|1|3|1|1|0\n"
            "map_0000.htm|dm3|Ann|1|3|0|2\nmap_0000.htm|dm3|Bob|3|1|1|0\n"
            "map_0001.htm|dm4|Ann|2|0|0|0\n"
            "map_0000.htm|Ann|Bob|Rocket|1\nmap_0000.htm|Bob|Ann|Rocket|3\n"
            "map_0000.htm|1|Red\nmap_0000.htm|2|Blue\nmap_0001.htm|2|NULL\n");
  {
    // A run that fails leaves the old version as it was.
    SqliteDatabase db("s.db");
  }
  // Opening alone carries the season over, but within the same transaction as the run's records.
  // Closed without a commit, the file still says version 1.
  EXPECT_EQ(rows_of("s.db", "PRAGMA user_version"), "1\n");
  {
    SqliteDatabase db("s.db");
    // Goes on at 100, where the old season's run ended, as a next run would.
    const long long run = add_run(db, "/game.log", "/html", 100, 200, "i");
    db.add_map(run, map_of(2, "e1m1", {{"Bob", 1, 0, 0, 0, {}}}));
    // Read before the commit: three lines of the old season and one of the new map.
    const std::vector<SeasonResult> results = db.results();
    EXPECT_EQ(results.size(), 4u) << "the standings read the old lines and the new";
    db.commit();
  }
  EXPECT_EQ(rows_of("s.db", "PRAGMA user_version"), std::to_string(SCHEMA_VERSION) + "\n");
  // The lines had a table of their own in version 1. Under the same name there is now a view, so
  // queries on result still work.
  EXPECT_EQ(rows_of("s.db", "SELECT type FROM sqlite_schema WHERE name = 'result'"), "view\n");
  EXPECT_EQ(rows_of("s.db", "SELECT id, number FROM map ORDER BY id"), "0|0\n1|1\n2|2\n")
      << "a map's id is its number";
  EXPECT_EQ(rows_of("s.db", "SELECT * FROM map_results WHERE page = 'map_0002.htm'"),
            "map_0002.htm|e1m1|Bob|1|0|0|0|NULL\n");
  // The new map was given no date either, so its line is counted with the three old ones.
  EXPECT_EQ(rows_of("s.db", "SELECT count(*) FROM map_results WHERE played IS NULL"), "4\n")
      << "no map of the first version has a date";
  // Deleting the map's row is enough to take its line out of every view, since result is only a
  // view over what the maps hold. What is left is the old season, which must read as it did at
  // first.
  run_sql("s.db", "DELETE FROM map WHERE number = 2");
  EXPECT_EQ(views(), before) << "the first version's figures, as they were";
}

TEST_F(SeasonDatabase, ASeasonOfTheSecondVersionResumesWhereItsLastRunStopped) {
  {
    SqliteDatabase db("s.db");
    // The season is written by the present code first and then stripped to the older shape by SQL.
    // Views that use a column must be dropped before it, or SQLite refuses to drop the column.
    db.add_map(add_run(db, "/game.log", "/site/html", 0, 500, "h500"),
               map_of(0, "e1m1", {{"Ann", 1, 0, 0, 0, {}}}));
    db.commit();
  }
  // As the second version left it: without the columns of the place and the open map.
  run_sql("s.db",
          "ALTER TABLE run DROP COLUMN resume_offset; ALTER TABLE run DROP COLUMN open_map;"
          "ALTER TABLE run DROP COLUMN pending; ALTER TABLE map DROP COLUMN begin_offset;"
          "ALTER TABLE map DROP COLUMN begin_hash; ALTER TABLE map DROP COLUMN player_pages;"
          "DROP VIEW map_results; ALTER TABLE map DROP COLUMN played_raw;"
          "ALTER TABLE map DROP COLUMN played; DROP VIEW ratings; DROP VIEW person_totals;"
          "DROP VIEW persons; DROP TABLE alias; DROP TABLE rating; PRAGMA user_version = 2");
  {
    SqliteDatabase db("s.db");
    // The dropped columns are added again on opening and hold nothing for the old run, so its
    // place is derived from its end offset, 500.
    const std::optional<Cursor> cursor = db.cursor({"/game.log"});
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->place, 500) << "its end, with the same hash, and no map left open";
    EXPECT_EQ(cursor->end, 500);
    EXPECT_EQ(cursor->hash, "h500");
    EXPECT_EQ(cursor->open_map, std::nullopt);
    EXPECT_EQ(db.site(), "/site/html");
    db.commit();
  }
  EXPECT_EQ(rows_of("s.db", "PRAGMA user_version"), std::to_string(SCHEMA_VERSION) + "\n");
  // What the old version did not record stays recognisably absent: an empty list of pages and no
  // begin offset.
  EXPECT_EQ(rows_of("s.db", "SELECT page, player_pages, begin_offset FROM map"),
            "map_0000.htm|[]|NULL\n");
  EXPECT_EQ(rows_of("s.db", "SELECT * FROM map_results"), "map_0000.htm|e1m1|Ann|1|0|0|0|NULL\n");
}

TEST_F(SeasonDatabase, ASeasonOfTheThirdVersionGainsTheDatesOfItsMaps) {
  {
    SqliteDatabase db("s.db");
    db.add_map(add_run(db, "/game.log", "/site/html", 0, 500, "h500"),
               map_of(0, "e1m1", {{"Ann", 1, 0, 0, 0, {}}}));
    db.commit();
  }
  // As the third version left it: no dates, and its view of the map results without them.
  run_sql("s.db",
          "DROP VIEW ratings; DROP VIEW person_totals; DROP VIEW persons; DROP TABLE alias;"
          "DROP TABLE rating; DROP VIEW map_results; ALTER TABLE map DROP COLUMN played_raw;"
          "ALTER TABLE map DROP COLUMN played;"
          "CREATE VIEW map_results (page, map, name, kills, deaths, accidents, team_kills) AS "
          "SELECT m.page, m.name, p.name, r.kills, r.deaths, r.accidents, r.team_kills "
          "FROM result r JOIN map m ON m.id = r.map JOIN player p ON p.id = r.player;"
          "PRAGMA user_version = 3");
  {
    // The carried-over table passes the check of its columns against a new one's.
    SqliteDatabase db("s.db");
    // A dated map goes into the upgraded table next to an undated one, so both kinds are read back
    // through the rebuilt view.
    MapRecord dated = map_of(1, "e1m2", {{"Ann", 2, 0, 0, 0, {}}});
    dated.played = "2011-01-16 20:36:24 CET";
    db.add_map(add_run(db, "/game.log", "/site/html", 500, 900, "h900"), dated);
    db.commit();
  }
  EXPECT_EQ(rows_of("s.db", "PRAGMA user_version"), std::to_string(SCHEMA_VERSION) + "\n");
  EXPECT_EQ(rows_of("s.db", "SELECT * FROM map_results ORDER BY page"),
            "map_0000.htm|e1m1|Ann|1|0|0|0|NULL\n"
            "map_0001.htm|e1m2|Ann|2|0|0|0|2011-01-16 20:36:24 CET\n");
  { SqliteDatabase("s.db").commit(); }  // opens again as its own version
}

TEST_F(SeasonDatabase, ASeasonOfVersionFourGainsItsPersonsAndKeepsItsMaps) {
  {
    SqliteDatabase db("s.db");
    // Two players whose names differ only in case, on one map. They are separate players until an
    // alias joins them to one person.
    db.add_map(add_run(db, "/game.log", "/site/html", 0, 500, "h500"),
               map_of(0, "e1m1", {{"Ann", 1, 0, 0, 0, {}}, {"ann", 2, 1, 0, 0, {}}}));
    db.commit();
  }
  // As the fourth version left it: no aliases, no ratings, no views by person.
  run_sql("s.db",
          "DROP VIEW ratings; DROP VIEW person_totals; DROP VIEW persons; DROP TABLE alias;"
          "DROP TABLE rating; PRAGMA user_version = 4");
  {
    SqliteDatabase db("s.db");  // the columns of every table are checked as it opens
    // The pair goes from alias to person. The result tells whether the set of aliases changed,
    // which is why the same call gives true once and false after that.
    EXPECT_TRUE(db.set_aliases({{"ann", "Ann"}}));
    EXPECT_FALSE(db.set_aliases({{"ann", "Ann"}})) << "the same aliases change nothing";
    db.commit();
  }
  // The number is written out here, unlike in the other tests, so it has to be changed by hand
  // when SCHEMA_VERSION moves on.
  EXPECT_EQ(rows_of("s.db", "PRAGMA user_version"), "5\n");
  // The person's figures add both players: 1 + 2 kills and 0 + 1 deaths. Maps is 1 and not 2,
  // because both lines are of the same map.
  EXPECT_EQ(rows_of("s.db", "SELECT * FROM person_totals"), "Ann|1|3|1|0|0\n");
  EXPECT_EQ(rows_of("s.db", "SELECT name, maps FROM player_totals ORDER BY name"),
            "Ann|1\nann|1\n");
}

TEST_F(SeasonDatabase, RefusesWhatIsNotItsOwnAndChangesNothing) {
  // Each case makes its own "s.db" and gives the whole message expected, which changes with the
  // kind of file.
  struct Case {
    const char* why;
    std::function<void()> make;
    std::string problem;
  } cases[] = {
      {"not SQLite", [] { write_file("s.db", std::string(2000, 'x')); },
       "is not an SQLite database"},
      {"newer schema",
       [] {
         { SqliteDatabase("s.db").commit(); }
         run_sql("s.db", "PRAGMA user_version = " + std::to_string(SCHEMA_VERSION + 1));
       },
       "has schema version " + std::to_string(SCHEMA_VERSION + 1) + ", newer than this program's " +
           std::to_string(SCHEMA_VERSION) + " (it was made by a newer version of the program)"},
      {"another program's database", [] { run_sql("s.db", "CREATE TABLE notes (text)"); },
       "is not a season database (it holds other tables)"},
      {"damaged",
       [] {
         { SqliteDatabase("s.db").commit(); }
         // Overwrites the fourth block of 4096 bytes and leaves the start of the file alone. The
         // SQLite header is therefore still good, and the damage has to be found by looking
         // further than that.
         std::string bytes = read_file("s.db");
         bytes.replace(3 * 4096, 4096, std::string(4096, 'U'));
         write_file("s.db", bytes);
       },
       "is damaged (database disk image is malformed)"},
  };
  for (const Case& c : cases) {
    // Without this a case would build on the file of the one before, and the SQL of the other
    // program's table would run against a damaged database.
    std::filesystem::remove("s.db");
    c.make();
    const std::string before = read_file("s.db");
    try {
      // The constructor itself must refuse, before any other call. Another kind of exception than
      // DatabaseError is not caught here and fails the test.
      SqliteDatabase db("s.db");
      ADD_FAILURE() << c.why << ": accepted";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.problem, c.problem) << c.why;
    }
    // Compared after the failed opening is over, so a write made while it was being given up would
    // show as well.
    EXPECT_EQ(read_file("s.db"), before) << c.why;
  }
}

TEST_F(SeasonDatabase, ADatabaseAnotherRunWritesIsRefusedAsLocked) {
  // Does nothing but open, and holds the lock from then on: a second run is turned away at once
  // and not when it first writes.
  SqliteDatabase first("s.db");
  try {
    SqliteDatabase second("s.db");
    ADD_FAILURE() << "opened while the first holds it";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.problem, "is locked by another process");
  }
}

TEST_F(SeasonDatabase, AFolderThatCannotHoldTheFileIsRefused) {
  write_file("plain", "a file, not a folder");
  // One path has a folder that does not exist, the other has a plain file where the folder should
  // be. Both end in the same message.
  for (const char* path : {"missing/s.db", "plain/s.db"}) {
    try {
      SqliteDatabase db(path);
      ADD_FAILURE() << path;
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.problem, "cannot be opened or created there (unable to open database file)")
          << path;
    }
  }
  // A missing folder is reported, not created along the way.
  EXPECT_FALSE(std::filesystem::exists("missing"));
}

}  // namespace
