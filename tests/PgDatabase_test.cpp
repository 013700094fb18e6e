// The league's storage where it differs from the SQLite file: names new to the league are added
// outside the run's transaction, so that two sites bringing one at the same time never wait for
// each other, and get the same id; two sites bringing the same new names in other orders at once
// do not deadlock.
#include "season/PgDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "season/PgConnection.h"
#include "support/PgServer.h"
#include "support/SeasonStore.h"

namespace {

MapRecord one_player_map(int number, const std::string& player, const std::string& method) {
  MapRecord map;
  map.number = number;
  map.page = "map_000" + std::to_string(number) + ".htm";
  map.name = "dm2";
  map.players = {player};
  map.player_keys = {0};
  map.methods = {method};
  map.method_keys = {0};
  map.lines = {{0, 3, 1, 0, 0, std::nullopt}};
  map.method_kills = {{0, 3}};
  return map;
}

TEST(PgDatabase, TwoSitesBringingTheSameNewNamesAtOnceDoNotWaitForEachOther) {
  REQUIRE_TEST_PG();
  const std::string uri = fresh_pg_database();
  // Made before the first site, so that a second site left waiting is let go (by the first
  // one's rollback) before the test waits for it to end.
  std::future<void> south_done;
  PgDatabase north(uri, "north");
  const long long north_run = north.add_run("/n.log", "/n/html", 0);
  north.add_map(north_run, one_player_map(0, "Zed", "Railgun"));  // not committed yet

  // The other site, while the first one's transaction is open.
  south_done = std::async(std::launch::async, [&] {
    PgDatabase south(uri, "south");
    const long long south_run = south.add_run("/s.log", "/s/html", 0);
    south.add_map(south_run, one_player_map(0, "Zed", "Railgun"));
    south.end_run(south_run, Cursor{10, 10, "h", std::nullopt}, "");
    south.commit();
  });
  ASSERT_EQ(south_done.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the second site waited for the first one's transaction";
  south_done.get();
  north.end_run(north_run, Cursor{10, 10, "h", std::nullopt}, "");
  north.commit();

  EXPECT_EQ(pg_rows_of(uri, "SELECT count(*) FROM player WHERE name = 'Zed'"), "1\n");
  EXPECT_EQ(pg_rows_of(uri, "SELECT count(*) FROM method WHERE name = 'Railgun'"), "1\n");
  EXPECT_EQ(pg_rows_of(uri, "SELECT name, maps, kills FROM player_totals"), "Zed|2|6\n");
  EXPECT_EQ(pg_rows_of(uri, "SELECT site, method, kills FROM method_kills ORDER BY site"),
            "north|Railgun|3\nsouth|Railgun|3\n");
}

// A map of the given players, in that order, each with one kill.
MapRecord players_map(int number, const std::vector<std::string>& players) {
  MapRecord map = one_player_map(number, players.front(), "Railgun");
  map.players = players;
  map.player_keys.clear();
  map.lines.clear();
  for (std::size_t i = 0; i < players.size(); ++i) {
    map.player_keys.push_back(static_cast<int>(i));
    map.lines.push_back({i, 1, 0, 0, 0, std::nullopt});
  }
  return map;
}

TEST(PgDatabase, TwoSitesBringingTheSameNewNamesInOtherOrdersAtOnceBothCommit) {
  REQUIRE_TEST_PG();
  const std::string uri = fresh_pg_database();
  try {
    PgDatabase(uri, "made").commit();  // the schema
  } catch (const DatabaseError& e) {
    FAIL() << e.problem;
  }
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("P" + std::to_string(100 + i));
  const std::vector<std::string> reversed(names.rbegin(), names.rend());
  // A third session's insert of the name in the middle holds both sites there, each having
  // added its half before it, until it is undone: whichever of them goes on first then comes to
  // the names the other has added meanwhile.
  PgConnection blocker(uri);
  PgTransaction holding(blocker);
  try {
    blocker.run("INSERT INTO vextrom.player (name_raw, name) VALUES ($1, $2)",
                PgParams().bytes(names[10]).text(names[10]));
  } catch (const PgError& e) {
    FAIL() << e.problem;
  }
  const auto site = [&](const char* name, const std::vector<std::string>& players) {
    return std::async(std::launch::async, [&uri, name, players] {
      PgDatabase db(uri, name);
      const long long run = db.add_run(std::string("/") + name + ".log", "/html", 0);
      db.add_map(run, players_map(0, players));
      db.end_run(run, Cursor{10, 10, "h", std::nullopt}, "");
      db.commit();
    });
  };
  std::future<void> north = site("north", names);
  std::future<void> south = site("south", reversed);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both at their first wait
  holding.rollback();
  for (std::future<void>* done : {&north, &south}) {
    ASSERT_EQ(done->wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_NO_THROW(done->get());
  }
  EXPECT_EQ(pg_rows_of(uri, "SELECT count(*), count(DISTINCT name) FROM player"), "20|20\n");
  EXPECT_EQ(pg_rows_of(uri, "SELECT count(*), sum(kills) FROM player_totals WHERE maps = 2"),
            "20|40\n");
}

}  // namespace
