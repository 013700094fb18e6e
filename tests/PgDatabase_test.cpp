// The league's storage where it differs from the SQLite file: names new to the league are added
// outside the run's transaction, so that two sites bringing one at the same time never wait for
// each other, and get the same id.
#include "season/PgDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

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

}  // namespace
