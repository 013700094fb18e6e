// The two storages a season's tests run over: an SQLite file, and a database of its own on the
// test PostgreSQL server (so that cases run side by side). A test names its database with
// "--db season.db" as before; the store gives those words its own --db (and --site) and answers
// queries in the format of rows_of.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class Database;

enum class Storage { sqlite, postgresql };

// "sqlite", "postgresql": the parameter's part of a test's name.
std::string storage_name(const testing::TestParamInfo<Storage>& info);
inline const auto BOTH_STORAGES = testing::Values(Storage::sqlite, Storage::postgresql);

// The site name the PostgreSQL cases record for.
inline const std::string TEST_SITE = "test";

class SeasonStore {
 public:
  // file: the SQLite file's path (as the command line names it, from the run's folder), for
  // the SQLite store; the PostgreSQL store makes a fresh database on the test server.
  SeasonStore(Storage storage, std::filesystem::path folder, std::string file = "season.db");

  bool pg() const { return storage_ == Storage::postgresql; }
  // The --db value: the file, or the database's URI.
  const std::string& db() const { return db_; }
  // args with "--db season.db" and "--db=season.db" as this store's --db, with --site for
  // PostgreSQL.
  std::vector<std::string> args(std::vector<std::string> args) const;
  // The rows of a query, as rows_of gives them (columns joined by "|", NULL as "NULL").
  std::string rows(const std::string& sql) const;
  // Opens the season as a run does (the storage's own class), its transaction begun.
  std::unique_ptr<Database> open(const std::string& site = TEST_SITE) const;

 private:
  Storage storage_;
  std::filesystem::path folder_;
  std::string file_;
  std::string db_;
};

// A fresh database on the test server, its URI; each call its own.
std::string fresh_pg_database();
// The rows of a query on a PostgreSQL database in the program's schema, as rows_of gives them.
std::string pg_rows_of(const std::string& uri, const std::string& sql);

// Skips a PostgreSQL case when there is no test server.
#define SKIP_WITHOUT_STORAGE(storage)                               \
  do {                                                              \
    if ((storage) == Storage::postgresql && !test_pg_uri())         \
      GTEST_SKIP() << "VEXTROM_TEST_PG is not set: no test server"; \
  } while (false)

void PrintTo(Storage storage, std::ostream* os);
