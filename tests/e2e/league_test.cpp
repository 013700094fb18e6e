// A league's PostgreSQL database as its sites meet it: the servers and databases a run refuses,
// with the site and the database left as they were; two sites in one database, neither touching
// the other's rows; one run of a site at a time; a commit lost in doubt, settled by the next run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "season/PgConnection.h"
#include "support/PgProxy.h"
#include "support/PgServer.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/SeasonStore.h"
#include "support/Site.h"

namespace fs = std::filesystem;

namespace {

std::string map_text(const std::string& name, const std::string& lines) {
  return game(name, {lines}, false);
}

const std::string STOPPED =
    ". The run was stopped; the database and the site were left as they were.\n";

// Every row of the site's season, for comparing a database before and after.
std::string league_rows(const std::string& uri) {
  return pg_rows_of(uri,
                    "SELECT s.name, m.number, m.page, m.lines::text, m.frags::text FROM map m "
                    "JOIN site s ON s.id = m.site ORDER BY s.name, m.number") +
         pg_rows_of(uri,
                    "SELECT s.name, r.log, r.end_offset, r.first_page, r.last_page FROM run r "
                    "JOIN site s ON s.id = r.site ORDER BY r.id") +
         pg_rows_of(uri, "SELECT name FROM player ORDER BY name");
}

class League : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_PG();
    dir.copy_fixture("season");
    uri = fresh_pg_database();
  }
  RunResult run(Workdir& d, const std::string& db, const std::string& site, const std::string& log,
                std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"-x", "--db", db, "--site", site};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(log);
    return d.run(args);
  }
  // A run refused with one message, which holds problem and names the server but no password;
  // the site and the database stay as they were.
  void expect_refused(const std::string& db, const std::string& problem) {
    const auto site = snapshot(dir / "html");
    const std::string rows = league_rows(uri);
    const RunResult r = run(dir, db, TEST_SITE, "first.log");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with(STOPPED)) << r.err;
    EXPECT_EQ(count_of(r.err, "Season database of the site \"test\" on PostgreSQL server "), 1u)
        << r.err;
    EXPECT_NE(r.err.find(problem), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(TEST_PG_PASSWORD), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(dir / "html"), site);
    EXPECT_EQ(league_rows(uri), rows);
  }

  Workdir dir;
  std::string uri;
};

TEST_F(League, ServersAndDatabasesItCannotUseAreRefusedWithTheSiteAndTheDatabaseAsTheyWere) {
  ASSERT_EQ(run(dir, uri, TEST_SITE, "first.log").status, 0);
  dir.write("first.log", dir.read("first.log") + map_text("Ziggurat Vertigo",
                                                          "Dan rides Eve's "
                                                          "rocket\n"));
  const auto empty = make_scratch_dir("vextrom-nopg");
  expect_refused("postgresql:///league?host=" + empty.string() + "&port=5999",
                 empty.string() + ":5999 (database league, user ");
  expect_refused("postgresql:///league?host=" + empty.string() + "&port=5999", "cannot connect: ");
  // The password would show in ps and stay in the crontab.
  const std::string host = uri.substr(uri.find("host="));
  expect_refused("postgresql://vextrom:s3cr3t@/league?" + host,
                 "the connection URI holds a password, which a command line shows to anyone who "
                 "lists processes and a crontab keeps: put it in libpq's password file instead "
                 "(~/.pgpass, or the file PGPASSFILE names) or in PGPASSWORD");
  const std::string as_password_role =
      uri.substr(0, uri.find("user=")) + "user=" + std::string(TEST_PG_PASSWORD_ROLE);
  {
    const ScopedEnv wrong("PGPASSWORD", "not-the-password");
    expect_refused(as_password_role, "password authentication failed");
  }
  {
    const ScopedEnv none("PGPASSWORD", std::nullopt);
    const ScopedEnv no_file("PGPASSFILE", (empty / "none").string());
    expect_refused(as_password_role, "no password supplied");
  }
  // A schema of the program's name that another program made, and one of a newer version.
  PgConnection admin(uri);
  admin.run("UPDATE vextrom.schema_version SET version = 2");
  expect_refused(uri, "the schema \"vextrom\" has version 2, newer than this program's 1");
  admin.run("UPDATE vextrom.schema_version SET version = 1");
  const std::string other = fresh_pg_database();
  PgConnection other_admin(other);
  other_admin.run("CREATE SCHEMA vextrom");
  other_admin.run("CREATE TABLE vextrom.accounts (id integer)");
  const std::string other_rows = pg_rows_of(other, "SELECT count(*) FROM accounts");
  expect_refused(other, "the schema \"vextrom\" is not this program's");
  EXPECT_EQ(pg_rows_of(other, "SELECT count(*) FROM accounts"), other_rows);
}

TEST_F(League, APasswordIsTakenFromLibpqsPasswordFileOrTheEnvironmentAndNeverShown) {
  // A database the password's role may make the program's schema in.
  const std::string db = fresh_pg_database();
  PgConnection admin(db);
  const std::string name(admin.run("SELECT current_database()").text(0, 0));
  admin.run("GRANT CREATE ON DATABASE " + admin.identifier(name) + " TO " +
            std::string(TEST_PG_PASSWORD_ROLE));
  const std::string as_password_role =
      db.substr(0, db.find("user=")) + "user=" + std::string(TEST_PG_PASSWORD_ROLE);
  const auto folder = make_scratch_dir("vextrom-pgpass");
  const fs::path file = folder / "pgpass";
  write_file(file, "*:*:*:" + std::string(TEST_PG_PASSWORD_ROLE) + ":" +
                       std::string(TEST_PG_PASSWORD) + "\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  {
    const ScopedEnv none("PGPASSWORD", std::nullopt);
    const ScopedEnv from_file("PGPASSFILE", file.string());
    const RunResult r = run(dir, as_password_role, TEST_SITE, "first.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(TEST_PG_PASSWORD), std::string::npos);
  }
  dir.write("first.log", dir.read("first.log") + map_text("Ziggurat Vertigo",
                                                          "Dan rides Eve's "
                                                          "rocket\n"));
  const ScopedEnv right("PGPASSWORD", std::string(TEST_PG_PASSWORD));
  const ScopedEnv no_file("PGPASSFILE", (folder / "none").string());
  const RunResult r = run(dir, as_password_role, TEST_SITE, "first.log");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find(TEST_PG_PASSWORD), std::string::npos);
  EXPECT_EQ(pg_rows_of(db, "SELECT count(*) FROM map"), "3\n");
}

TEST_F(League, TwoSitesInOneDatabaseKeepTheirOwnRowsAndShareThePlayers) {
  Workdir north;
  north.copy_fixture("season");
  ASSERT_EQ(run(dir, uri, "south", "first.log").status, 0);
  const std::string south_rows = pg_rows_of(
      uri, "SELECT page, map, name, kills FROM map_results WHERE site = 'south' ORDER BY 1, 3");
  // The other site numbers its own maps from 0, overwrites its own season, and reads its own log
  // from its own cursor.
  ASSERT_EQ(run(north, uri, "north", "second.log").status, 0);
  const RunResult overwritten =
      north.run({"-i", "-x", "--db", uri, "--site", "north", "first.log"}, std::string("O\n"));
  ASSERT_EQ(overwritten.status, 0) << overwritten.err;
  EXPECT_NE(overwritten.err.find("Removed 1 map"), std::string::npos) << overwritten.err;
  EXPECT_EQ(pg_rows_of(uri,
                       "SELECT page, map, name, kills FROM map_results WHERE site = 'south' "
                       "ORDER BY 1, 3"),
            south_rows);
  EXPECT_EQ(pg_rows_of(uri, "SELECT site, count(*) FROM map_results GROUP BY site ORDER BY site"),
            pg_rows_of(uri,
                       "SELECT 'north', count(*) FROM map_results WHERE site = 'north' "
                       "UNION ALL SELECT 'south', count(*) FROM map_results "
                       "WHERE site = 'south'"));
  // Both sites recorded first.log: the same maps under the same page names, each its own rows.
  EXPECT_EQ(pg_rows_of(uri,
                       "SELECT page, map, name, kills FROM map_results WHERE site = 'north' "
                       "ORDER BY 1, 3"),
            south_rows);
  // A player is one row of the league, whichever sites he played at; his totals are the league's.
  EXPECT_EQ(pg_rows_of(uri, "SELECT count(*) FROM player WHERE name = 'Alice'"), "1\n");
  EXPECT_EQ(pg_rows_of(uri, "SELECT maps FROM player_totals WHERE name = 'Alice'"), "4\n");
  // Each site's standings come from its own maps alone: the same log, the same table (the name
  // images numbered as each site's registry has them).
  const auto without_images = [](const std::string& page) {
    return std::regex_replace(page, std::regex("images/[0-9]+\\.gif"), "images/N.gif");
  };
  EXPECT_EQ(without_images(north.read("html/standings.htm")),
            without_images(dir.read("html/standings.htm")));
  // Nothing new for the first site: its rows and pages stay, but for its league page, which the
  // other site's maps have changed since.
  auto site = snapshot(dir / "html");
  EXPECT_EQ(site["league.htm"].find("(north)"), std::string::npos);
  const RunResult again = run(dir, uri, "south", "first.log");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("Nothing new in the log first.log"), std::string::npos);
  auto after = snapshot(dir / "html");
  EXPECT_NE(after["league.htm"].find("(north)"), std::string::npos);
  EXPECT_NE(after["images/league.gif"], site["images/league.gif"]);
  for (auto* files : {&site, &after}) {
    files->erase("league.htm");
    files->erase("images/league.gif");
  }
  EXPECT_EQ(after, site);
  // Then the league has not changed: the next such run leaves the league page as it is.
  const auto settled = snapshot(dir / "html");
  ASSERT_EQ(run(dir, uri, "south", "first.log").status, 0);
  EXPECT_EQ(snapshot(dir / "html"), settled);
}

TEST_F(League, ASecondRunOfTheSameSiteIsRefusedWhileTheFirstHoldsItsLock) {
  ASSERT_EQ(run(dir, uri, TEST_SITE, "first.log").status, 0);
  dir.write("first.log", dir.read("first.log") + map_text("Ziggurat Vertigo",
                                                          "Dan rides Eve's "
                                                          "rocket\n"));
  // The lock as a run of the site on another machine holds it: its session's. The first run's
  // session may take a moment to leave the server after the run has ended.
  PgConnection other_machine(uri);
  bool locked = other_machine.try_lock("site vextrom " + TEST_SITE);
  for (int wait = 0; !locked && wait < 100; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    locked = other_machine.try_lock("site vextrom " + TEST_SITE);
  }
  ASSERT_TRUE(locked);
  expect_refused(uri,
                 "another run of the site \"test\" is recording into it (its session holds the "
                 "site's lock): this run was refused. Try again when it has finished");
  // Another site is not held up.
  Workdir other;
  other.copy_fixture("season");
  EXPECT_EQ(run(other, uri, "other", "first.log").status, 0);
  other_machine.unlock("site vextrom " + TEST_SITE);
  const RunResult free = run(dir, uri, TEST_SITE, "first.log");
  EXPECT_EQ(free.status, 0) << free.err;
  EXPECT_EQ(pg_rows_of(uri,
                       "SELECT count(*) FROM map m JOIN site s ON s.id = m.site "
                       "WHERE s.name = 'test'"),
            "3\n");
}

TEST_F(League, ARunWhoseConnectionIsLostEndsWithStatusOneAndItsTransactionUndone) {
  ASSERT_EQ(run(dir, uri, TEST_SITE, "first.log").status, 0);
  dir.write("first.log", dir.read("first.log") + map_text("Ziggurat Vertigo",
                                                          "Dan rides Eve's "
                                                          "rocket\n"));
  const auto site = snapshot(dir / "html");
  const std::string rows = league_rows(uri);
  // The server ends the run's sessions while it waits for its question's answer.
  Workdir::Options options;
  options.input = "U\n";
  options.hold_input_until = "Update or overwrite existing files? (U/O)";
  long long ended = 0;
  options.meanwhile = [&] {
    PgConnection admin(uri);
    ended = admin
                .run(
                    "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                    "application_name = 'vextrom test' AND datname = current_database() AND pid <> "
                    "pg_backend_pid()")
                .integer(0, 0);
  };
  const RunResult r = dir.run({"-i", "-x", "--db", uri, "--site", TEST_SITE, "first.log"}, options);
  EXPECT_GE(ended, 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the connection was lost"), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with(STOPPED)) << r.err;
  EXPECT_EQ(count_of(r.err, "Season database of the site \"test\" on PostgreSQL server "), 1u);
  EXPECT_EQ(league_rows(uri), rows);
  EXPECT_EQ(snapshot(dir / "html"), site);
  // The next run reads on as if that one had never been.
  const RunResult next = run(dir, uri, TEST_SITE, "first.log");
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(pg_rows_of(uri, "SELECT count(*) FROM map"), "3\n");
}

TEST(LeagueLibrary, LibpqIsLoadedOnlyWhenAPostgreSQLDatabaseIsUsed) {
  if (wrapped()) GTEST_SKIP() << "the loader's trace would be the wrapper's";
  Workdir d;
  d.copy_fixture("season");
  const auto loads_libpq = [&](const std::vector<std::string>& args) {
    const ScopedEnv trace("LD_DEBUG", std::string("libs"));
    const RunResult r = d.run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.err.find("libpq.so.5") != std::string::npos;
  };
  EXPECT_FALSE(loads_libpq({"-x", "first.log"}));
  EXPECT_FALSE(loads_libpq({"-x", "--db", "season.db", "first.log"}));
  if (!test_pg_uri()) GTEST_SKIP() << "VEXTROM_TEST_PG is not set: no test server";
  EXPECT_TRUE(loads_libpq({"-x", "--db", fresh_pg_database(), "--site", "north", "first.log"}));
}

// The map pages the index lists, in order.
std::string index_pages(const Workdir& d) {
  std::string pages;
  for (const std::string& page : map_links(d.read("html/index.htm"))) pages += page + "\n";
  return pages;
}

class LeagueCommitInDoubt : public League, public testing::WithParamInterface<PgProxy::Cut> {};

TEST_P(LeagueCommitInDoubt, EndsTheRunWithStatusOneAndTheNextRunSettlesIt) {
  ASSERT_EQ(run(dir, uri, TEST_SITE, "first.log").status, 0);
  // The map left open gains a frag and is written again in place, and a new one is added.
  dir.write("first.log", dir.read("first.log") + "Eve rides Alice's rocket\n" +
                             map_text("Ziggurat Vertigo", "Dan rides Eve's rocket\n"));
  const std::string index = dir.read("html/index.htm");
  const std::string open_page = dir.read("html/map_0001.htm");
  {
    PgProxy proxy(uri, GetParam());
    const RunResult lost = run(dir, proxy.uri(), TEST_SITE, "first.log");
    EXPECT_TRUE(proxy.cut());
    EXPECT_EQ(lost.status, 1);
    EXPECT_NE(lost.err.find("the connection was lost during the commit, which the server may or "
                            "may not have applied"),
              std::string::npos)
        << lost.err;
    EXPECT_TRUE(
        lost.err.ends_with("whether the run was recorded is settled by the next run of "
                           "the site, which reads its own row" +
                           STOPPED))
        << lost.err;
    EXPECT_EQ(dir.read("html/index.htm"), index) << "the index waits for the next run";
    EXPECT_EQ(dir.read("html/map_0001.htm"), open_page);
  }
  const bool applied = GetParam() == PgProxy::Cut::after_commit;
  EXPECT_EQ(pg_rows_of(uri, "SELECT count(*) FROM map"), applied ? "3\n" : "2\n");

  const RunResult next = run(dir, uri, TEST_SITE, "first.log");
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err.find("Removed 1 map") != std::string::npos, applied) << next.err;
  // Both tell the same story: the database's maps are the index's, and each page's rows are the
  // database's.
  EXPECT_EQ(pg_rows_of(uri, "SELECT page FROM map ORDER BY number"), index_pages(dir));
  EXPECT_EQ(index_pages(dir), "map_0000.htm\nmap_0001.htm\nmap_0002.htm\n");
  EXPECT_EQ(pg_rows_of(uri,
                       "SELECT name, kills, deaths FROM map_results WHERE page = "
                       "'map_0002.htm' ORDER BY name"),
            "Dan|0|1\nEve|1|0\n");
  EXPECT_FALSE(dir.exists("html/map_0001.htm.tmp"));
  // The map written again: Alice's third kill, on its page and in the database alike.
  EXPECT_EQ(pg_rows_of(uri,
                       "SELECT kills, accidents FROM map_results WHERE page = "
                       "'map_0001.htm' AND name = 'Alice'"),
            "3|1\n");
  EXPECT_NE(dir.read("html/map_0001.htm").find(">Alice</A><TH>2<TH>2<TH>0<TH>3<TH>1<TH>75</TR>"),
            std::string::npos);
  // A run over the same log finds nothing new.
  const RunResult after = run(dir, uri, TEST_SITE, "first.log");
  EXPECT_NE(after.err.find("Nothing new"), std::string::npos) << after.err;
}

INSTANTIATE_TEST_SUITE_P(Cuts, LeagueCommitInDoubt,
                         testing::Values(PgProxy::Cut::before_commit, PgProxy::Cut::after_commit),
                         [](const testing::TestParamInfo<PgProxy::Cut>& info) {
                           return std::string(info.param == PgProxy::Cut::before_commit
                                                  ? "BeforeTheServerHasIt"
                                                  : "AfterTheServerAppliedIt");
                         });

}  // namespace
