// The PostgreSQL layer against the test server: connecting (passwords refused in the URI, taken
// from libpq's file or environment, never shown), bound values, COPY, transactions and a lost
// connection, advisory locks, the program's schema.
#include "season/PgConnection.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "support/PgServer.h"
#include "support/Scratch.h"

namespace {

// A connection to the test server working in a schema of this test alone, with a table t.
class PgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_PG();
    db_.emplace(*test_pg_uri());
    schema_ = unique_pg_name("test");
    open_schema(*db_, schema_);
  }
  void TearDown() override {
    if (db_ && !db_->lost()) db_->run("DROP SCHEMA " + db_->identifier(schema_) + " CASCADE");
  }
  PgConnection& db() { return *db_; }
  // A second session in the same schema.
  std::unique_ptr<PgConnection> other() {
    auto connection = std::make_unique<PgConnection>(*test_pg_uri());
    open_schema(*connection, schema_);
    return connection;
  }
  long long count(PgConnection& connection, const std::string& table) {
    return connection.run("SELECT count(*) FROM " + table).integer(0, 0);
  }

  std::optional<PgConnection> db_;
  std::string schema_;
};

// What the connection's error says, or "" when it connects.
PgError connect_error(const std::string& uri) {
  try {
    PgConnection connection(uri);
  } catch (const PgError& e) {
    return e;
  }
  return PgError{"", "connected"};
}

TEST(PgConnect, APasswordInTheUriIsRefusedAndNeverShown) {
  for (const std::string uri :
       {"postgresql://stats:s3cr3t@league.example/season", "postgres:///season?password=s3cr3t",
        "host=/nowhere dbname=season password=s3cr3t", "postgresql://stats:%zz-s3cr3t@x/db"}) {
    SCOPED_TRACE(uri);
    const PgError e = connect_error(uri);
    EXPECT_EQ(e.what().find("s3cr3t"), std::string::npos) << e.what();
    EXPECT_EQ(e.what().find('\n'), std::string::npos) << e.what();
    EXPECT_FALSE(e.connection_lost);
    if (uri.find("%zz") == std::string::npos) {
      EXPECT_NE(e.problem.find("~/.pgpass"), std::string::npos) << e.what();
      EXPECT_NE(e.problem.find("PGPASSWORD"), std::string::npos) << e.what();
    } else {
      EXPECT_NE(e.problem.find("not valid"), std::string::npos) << e.what();
    }
  }
  EXPECT_NE(connect_error("postgresql://stats:s3cr3t@league.example:6543/season")
                .server.find("league.example:6543 (database season, user stats)"),
            std::string::npos);
}

TEST(PgConnect, AFolderWithNoServerIsNamedInOneLine) {
  const auto empty = make_scratch_dir("vextrom-nopg");
  const PgError e =
      connect_error("postgresql:///season?host=" + empty.string() + "&port=5999&user=stats");
  std::filesystem::remove_all(empty);
  EXPECT_TRUE(e.connection_lost);
  EXPECT_EQ(e.server,
            "PostgreSQL server " + empty.string() + ":5999 (database season, user stats)");
  EXPECT_NE(e.problem.find("cannot connect"), std::string::npos) << e.problem;
  EXPECT_NE(e.problem.find(".s.PGSQL.5999"), std::string::npos) << e.problem;
  EXPECT_EQ(e.what().find('\n'), std::string::npos) << e.what();
}

TEST(PgConnect, APasswordComesFromPgpasswordOrThePasswordFile) {
  REQUIRE_TEST_PG();
  {
    PgConnection admin(*test_pg_uri());
    ASSERT_EQ(admin
                  .run("SELECT count(*) FROM pg_roles WHERE rolname = $1",
                       PgParams().text(TEST_PG_PASSWORD_ROLE))
                  .integer(0, 0),
              1)
        << "the test server has no role " << TEST_PG_PASSWORD_ROLE;
  }
  const std::string uri = test_pg_uri_as(std::string(TEST_PG_PASSWORD_ROLE));
  const auto scratch = make_scratch_dir("vextrom-pgpass");
  const auto passfile = scratch / "pgpass";
  const ScopedEnv no_file("PGPASSFILE", passfile.string());

  {
    const ScopedEnv wrong("PGPASSWORD", std::string("not-the-password"));
    const PgError e = connect_error(uri);
    EXPECT_TRUE(e.connection_lost);
    EXPECT_NE(e.problem.find("password authentication failed"), std::string::npos) << e.what();
    EXPECT_EQ(e.what().find("not-the-password"), std::string::npos) << e.what();
    EXPECT_EQ(e.what().find('\n'), std::string::npos) << e.what();
  }
  {
    const ScopedEnv right("PGPASSWORD", std::string(TEST_PG_PASSWORD));
    PgConnection connection(uri);
    EXPECT_EQ(connection.run("SELECT current_user").text(0, 0), TEST_PG_PASSWORD_ROLE);
  }
  {
    const ScopedEnv none("PGPASSWORD", std::nullopt);
    write_file(passfile, "*:*:*:" + std::string(TEST_PG_PASSWORD_ROLE) + ":" +
                             std::string(TEST_PG_PASSWORD) + "\n");
    ASSERT_EQ(chmod(passfile.c_str(), 0600), 0);
    PgConnection connection(uri);
    EXPECT_EQ(connection.run("SELECT current_user").text(0, 0), TEST_PG_PASSWORD_ROLE);
  }
  std::filesystem::remove_all(scratch);
}

TEST_F(PgTest, BoundValuesKeepEveryByte) {
  db().run("CREATE TABLE t (id integer, word text, raw bytea)");
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  const std::vector<std::string> words = {"it's",
                                          "'; DROP TABLE t; --",
                                          "back\\slash \\x00 \\N",
                                          "\"quoted\" $1 $$ E'\\n'",
                                          "tab\tnew\nline\r",
                                          "",
                                          "\xc3\xa9t\xc3\xa9",
                                          std::string(10000, 'q') + "'"};
  const PgStatement insert = db().prepare("INSERT INTO t VALUES ($1, $2, $3)", 3);
  for (std::size_t i = 0; i < words.size(); ++i) {
    db().run(
        insert,
        PgParams().integer(static_cast<long long>(i)).text(words[i]).bytes(all_bytes + words[i]));
  }
  db().run(insert, PgParams().integer(99).null().null());

  const PgResult rows = db().run("SELECT id, word, raw FROM t ORDER BY id");
  ASSERT_EQ(rows.rows(), static_cast<int>(words.size()) + 1);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const int row = static_cast<int>(i);
    EXPECT_EQ(rows.integer(row, 0), row);
    EXPECT_FALSE(rows.is_null(row, 1));
    EXPECT_EQ(rows.text(row, 1), words[i]) << row;
    EXPECT_EQ(rows.bytes(row, 2), all_bytes + words[i]) << row;
  }
  EXPECT_TRUE(rows.is_null(static_cast<int>(words.size()), 1));
  EXPECT_TRUE(rows.is_null(static_cast<int>(words.size()), 2));
  EXPECT_EQ(count(db(), "t"), static_cast<long long>(words.size()) + 1) << "the table is whole";

  // Text cannot hold a NUL; a wrong number of values is refused; both before anything is sent.
  try {
    db().run(insert, PgParams().integer(1).text(std::string("a\0b", 3)).null());
    ADD_FAILURE() << "a NUL was sent";
  } catch (const PgError& e) {
    EXPECT_EQ(e.what(), db().server() +
                            ": value $2 holds a NUL byte, which PostgreSQL's text "
                            "cannot hold");
  }
  EXPECT_THROW(db().run(insert, PgParams().integer(1)), PgError);
  // A second statement in one text is the server's refusal, one line naming the server.
  try {
    db().run("SELECT 1; DROP TABLE t");
    ADD_FAILURE() << "two statements ran";
  } catch (const PgError& e) {
    EXPECT_EQ(e.server, db().server());
    EXPECT_FALSE(e.connection_lost);
    EXPECT_EQ(e.problem.rfind("ERROR: ", 0), 0u) << e.problem;
  }
  EXPECT_EQ(count(db(), "t"), static_cast<long long>(words.size()) + 1);
}

TEST_F(PgTest, ARawByteStringKeepsInLatin1Text) {
  db().run("CREATE TABLE t (id integer, name text)");
  db().set_client_encoding("LATIN1");
  std::string name;
  for (int b = 1; b < 256; ++b) name += static_cast<char>(b);
  db().run("INSERT INTO t VALUES (1, $1)", PgParams().text(name));
  {
    PgCopy copy(db(), "COPY t (id, name) FROM STDIN");
    copy.integer(2).text(name).end_row();
    EXPECT_EQ(copy.finish(), 1);
  }
  const PgResult rows = db().run("SELECT name FROM t ORDER BY id");
  ASSERT_EQ(rows.rows(), 2);
  EXPECT_EQ(rows.text(0, 0), name);
  EXPECT_EQ(rows.text(1, 0), name);
  db().set_client_encoding("UTF8");
  EXPECT_EQ(db().run("SELECT octet_length(name) FROM t WHERE id = 1").integer(0, 0), 127 + 2 * 128)
      << "the bytes above 127 are stored as the characters of Latin-1";
}

TEST_F(PgTest, ACopyOfManyRowsRoundTripsExactly) {
  db().run("CREATE TABLE t (id integer PRIMARY KEY, word text, raw bytea, n bigint)");
  const std::vector<std::string> pieces = {"\t", "\n", "\r",       "\\",   "\\.", "\\N", "\\t",
                                           "'",  "\"", "\xc3\xa9", "word", " ",   ""};
  auto word_of = [&](int i) {
    std::string word;
    for (int k = 0; k < 1 + i % 5; ++k) word += pieces[(i * 7 + k * 3) % pieces.size()];
    word += static_cast<char>(1 + i % 127);
    return word;
  };
  auto raw_of = [](int i) {
    std::string raw;
    for (int k = 0; k < i % 7; ++k) raw += static_cast<char>((i * 31 + k * 17) % 256);
    return raw;
  };
  constexpr int ROWS = 100000;
  {
    PgCopy copy(db(), "COPY t (id, word, raw, n) FROM STDIN");
    for (int i = 0; i < ROWS; ++i) {
      copy.integer(i);
      if (i % 1000 == 7) {
        copy.null();
      } else {
        copy.text(word_of(i));
      }
      copy.bytes(raw_of(i)).integer(i % 2 == 0 ? -(1LL << 62) + i : (1LL << 62) - i);
      copy.end_row();
    }
    EXPECT_EQ(copy.finish(), ROWS);
  }
  const PgResult rows = db().run("SELECT id, word, raw, n FROM t ORDER BY id");
  ASSERT_EQ(rows.rows(), ROWS);
  int wrong = 0;
  for (int i = 0; i < ROWS && wrong < 5; ++i) {
    const bool null_word = i % 1000 == 7;
    const bool same = rows.integer(i, 0) == i && rows.is_null(i, 1) == null_word &&
                      (null_word || rows.text(i, 1) == word_of(i)) &&
                      rows.bytes(i, 2) == raw_of(i) &&
                      rows.integer(i, 3) == (i % 2 == 0 ? -(1LL << 62) + i : (1LL << 62) - i);
    if (!same) {
      ++wrong;
      ADD_FAILURE() << "row " << i << " came back as " << rows.text(i, 1);
    }
  }
}

TEST_F(PgTest, ACopyThatFailsOrIsAbandonedKeepsNoRow) {
  db().run("CREATE TABLE t (id integer PRIMARY KEY, word text)");
  {
    PgCopy copy(db(), "COPY t (id, word) FROM STDIN");
    copy.integer(1).text("one").end_row();
    EXPECT_THROW(copy.text(std::string("a\0b", 3)), PgError);
  }
  EXPECT_EQ(count(db(), "t"), 0);
  try {
    PgCopy copy(db(), "COPY t (id, word) FROM STDIN");
    copy.integer(1).text("one").end_row();
    copy.integer(1).text("again").end_row();
    copy.finish();
    ADD_FAILURE() << "a repeated key was taken";
  } catch (const PgError& e) {
    EXPECT_NE(e.problem.find("duplicate key"), std::string::npos) << e.problem;
    EXPECT_FALSE(e.connection_lost);
  }
  EXPECT_EQ(count(db(), "t"), 0);
  EXPECT_EQ(db().run("SELECT 5").integer(0, 0), 5) << "the session goes on";
}

TEST_F(PgTest, ACommitRefusedOrAfterAFailureIsNotInDoubt) {
  db().run("CREATE TABLE t (id integer, other integer UNIQUE DEFERRABLE INITIALLY DEFERRED)");
  {
    PgTransaction transaction(db());
    db().run("INSERT INTO t VALUES (1, 1), (2, 1)");
    try {
      transaction.commit();
      ADD_FAILURE() << "committed";
    } catch (const PgError& e) {
      EXPECT_FALSE(e.commit_in_doubt);
      EXPECT_FALSE(e.connection_lost);
      EXPECT_NE(e.problem.find("committing: ERROR: duplicate key"), std::string::npos) << e.problem;
    }
  }
  {
    PgTransaction transaction(db());
    db().run("INSERT INTO t VALUES (3, 3)");
    EXPECT_THROW(db().run("SELECT no_such_column FROM t"), PgError);
    try {
      transaction.commit();
      ADD_FAILURE() << "a failed transaction was reported committed";
    } catch (const PgError& e) {
      EXPECT_FALSE(e.commit_in_doubt);
      EXPECT_NE(e.problem.find("rolled back"), std::string::npos) << e.problem;
    }
  }
  {
    PgTransaction transaction(db());
    db().run("INSERT INTO t VALUES (4, 4)");
  }
  EXPECT_EQ(count(db(), "t"), 0) << "every transaction undone";
  {
    PgTransaction transaction(db());
    db().run("INSERT INTO t VALUES (5, 5)");
    transaction.commit();
  }
  EXPECT_EQ(count(db(), "t"), 1);
}

TEST_F(PgTest, AConnectionEndedMidTransactionFailsClearlyAndUndoesIt) {
  db().run("CREATE TABLE t (id integer)");
  auto watcher = other();
  struct Case {
    bool at_commit;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.at_commit ? "at the commit" : "inside the transaction");
    auto victim = other();
    const std::string server = victim->server();
    try {
      PgTransaction transaction(*victim);
      victim->run("INSERT INTO t VALUES (1)");
      watcher->run("SELECT pg_terminate_backend($1, 10000)",
                   PgParams().integer(victim->backend_pid()));
      if (c.at_commit) {
        transaction.commit();
      } else {
        victim->run("INSERT INTO t VALUES (2)");
      }
      ADD_FAILURE() << "a dead session went on";
    } catch (const PgError& e) {
      EXPECT_TRUE(e.connection_lost);
      EXPECT_EQ(e.commit_in_doubt, c.at_commit);
      EXPECT_EQ(e.server, server);
      EXPECT_NE(e.problem.find("connection was lost"), std::string::npos) << e.problem;
      EXPECT_EQ(e.what().find('\n'), std::string::npos) << e.what();
    }
    EXPECT_TRUE(victim->lost());
    EXPECT_THROW(victim->run("SELECT 1"), PgError);
    EXPECT_THROW(PgTransaction{*victim}, PgError);
    EXPECT_EQ(count(*watcher, "t"), 0);
  }
}

// A server of this test alone, from the test server script, in a scratch folder.
class OwnServer {
 public:
  OwnServer() : scratch_(make_scratch_dir("vxpg")) {
    std::filesystem::permissions(
        scratch_, std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
        std::filesystem::perm_options::add);
    const std::string command = std::string(PG_TEST_SERVER_SCRIPT) + " start " + dir() + " > " +
                                (scratch_ / "environment").string() + " 2>&1 </dev/null";
    started_ = std::system(command.c_str()) == 0;
    environment_ = read_file(scratch_ / "environment");
  }
  ~OwnServer() {
    const std::string command =
        std::string(PG_TEST_SERVER_SCRIPT) + " stop " + dir() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) std::filesystem::remove_all(scratch_);
  }
  bool started() const { return started_; }
  const std::string& environment() const { return environment_; }
  std::string dir() const { return (scratch_ / "server").string(); }
  std::string uri() const { return "postgresql:///vextrom_test?host=" + dir() + "&user=vextrom"; }
  // Ends the server at once, as pg_ctl's immediate mode does: SIGQUIT to its first process.
  bool crash() const {
    const std::string pid = read_file(scratch_ / "server" / "data" / "postmaster.pid");
    return kill(std::stoi(pid), SIGQUIT) == 0;
  }

 private:
  std::filesystem::path scratch_;
  bool started_ = false;
  std::string environment_;
};

TEST(PgServerGone, AServerThatStopsMidTransactionFailsClearlyAndKeepsNothing) {
  REQUIRE_TEST_PG();
  OwnServer server;
  ASSERT_TRUE(server.started()) << server.environment();
  {
    PgConnection setup(server.uri());
    setup.run("CREATE TABLE t (id integer)");
  }
  {
    PgConnection connection(server.uri());
    const std::string name = connection.server();
    EXPECT_EQ(name,
              "PostgreSQL server " + server.dir() + ":5432 (database vextrom_test, user vextrom)");
    try {
      PgTransaction transaction(connection);
      connection.run("INSERT INTO t VALUES (1)");
      ASSERT_TRUE(server.crash());
      // The server takes a moment to end its sessions: the lost connection shows at the latest
      // when the next statements meet it.
      for (int i = 0; i < 500; ++i) {
        connection.run("INSERT INTO t VALUES (2)");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      transaction.commit();
      ADD_FAILURE() << "the transaction went on without its server";
    } catch (const PgError& e) {
      EXPECT_TRUE(e.connection_lost);
      EXPECT_EQ(e.server, name);
      EXPECT_NE(e.problem.find("connection was lost"), std::string::npos) << e.problem;
      EXPECT_EQ(e.what().find('\n'), std::string::npos) << e.what();
    }
    EXPECT_TRUE(connection.lost());
  }
  // Gone: one line naming the server.
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    try {
      PgConnection again(server.uri());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } catch (const PgError& e) {
      gone = true;
      EXPECT_TRUE(e.connection_lost);
      EXPECT_NE(e.problem.find("cannot connect"), std::string::npos) << e.problem;
      EXPECT_EQ(e.what().find('\n'), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(gone);
}

TEST_F(PgTest, AnAdvisoryLockIsTheSessionsUntilItEnds) {
  const std::string site = unique_pg_name("site");
  auto first = other();
  auto second = other();
  EXPECT_TRUE(first->try_lock(site));
  EXPECT_FALSE(second->try_lock(site));
  EXPECT_TRUE(second->try_lock(site + "-other")) << "another name, another lock";

  // pg_locks shows the key as its two halves.
  const auto key = static_cast<std::uint64_t>(advisory_key(site));
  const PgResult held = db().run(
      "SELECT classid::bigint, objid::bigint FROM pg_locks "
      "WHERE locktype = 'advisory' AND objsubid = 1 AND pid = $1",
      PgParams().integer(first->backend_pid()));
  ASSERT_EQ(held.rows(), 1);
  EXPECT_EQ(static_cast<std::uint64_t>(held.integer(0, 0)), key >> 32);
  EXPECT_EQ(static_cast<std::uint64_t>(held.integer(0, 1)), key & 0xffffffffu);

  first->unlock(site);
  EXPECT_TRUE(second->try_lock(site));
  EXPECT_FALSE(first->try_lock(site));
  second.reset();
  // The server frees a session's locks when its process ends, just after the connection closes.
  bool taken = false;
  for (int i = 0; i < 200 && !taken; ++i) {
    taken = first->try_lock(site);
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(taken);
  EXPECT_EQ(advisory_key("foobar"), static_cast<std::int64_t>(0x85944171f73967e8ULL));
}

TEST_F(PgTest, TheSchemaIsMadeOnceWithItsVersion) {
  const std::string name = unique_pg_name("we\"ird; DROP SCHEMA public --");
  auto make = [&] {
    PgConnection connection(*test_pg_uri());
    return open_schema(connection, name);
  };
  std::atomic<int> created = 0;
  std::atomic<int> failed = 0;
  std::vector<std::thread> runs;
  for (int i = 0; i < 6; ++i) {
    runs.emplace_back([&] {
      try {
        const PgSchema schema = make();
        if (schema.created) ++created;
        if (schema.version != 0) ++failed;
      } catch (const PgError&) {
        ++failed;
      }
    });
  }
  for (auto& run : runs) run.join();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(failed, 0);

  {
    PgConnection connection(*test_pg_uri());
    PgTransaction transaction(connection);
    set_schema_version(connection, name, 3);
    transaction.commit();
    const PgSchema again = open_schema(connection, name);
    EXPECT_EQ(again.version, 3);
    EXPECT_FALSE(again.created);
    connection.run("CREATE TABLE runs (id integer)");
    EXPECT_EQ(connection
                  .run("SELECT count(*) FROM pg_tables WHERE schemaname = $1 AND "
                       "tablename = 'runs'",
                       PgParams().text(name))
                  .integer(0, 0),
              1)
        << "the session works in the schema";
    connection.run("DROP SCHEMA " + connection.identifier(name) + " CASCADE");
  }

  // Another program's schema of the same name is refused, and left as it was.
  const std::string foreign = unique_pg_name("foreign");
  db().run("CREATE SCHEMA " + db().identifier(foreign));
  db().run("CREATE TABLE " + db().identifier(foreign) + ".theirs (id integer)");
  try {
    open_schema(db(), foreign);
    ADD_FAILURE() << "another program's schema was taken";
  } catch (const PgError& e) {
    EXPECT_NE(e.problem.find("not this program's"), std::string::npos) << e.problem;
  }
  EXPECT_EQ(
      db().run("SELECT count(*) FROM pg_tables WHERE schemaname = $1", PgParams().text(foreign))
          .integer(0, 0),
      1);
  db().run("DROP SCHEMA " + db().identifier(foreign) + " CASCADE");
}

}  // namespace
