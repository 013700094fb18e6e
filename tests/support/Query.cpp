// Queries and scripts on an SQLite database.
#include "support/Query.h"

#include <sqlite3.h>

#include <stdexcept>

// Both functions open their own connection, do one job and close it before returning or throwing.
// rows_of steps through a single statement and builds text from its columns, while run_sql hands a
// whole script to SQLite. Error messages are copied into strings first, because closing the
// connection or freeing the message ends their storage.
std::string rows_of(const std::filesystem::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  // Without the create flag, a missing database is an error and not a new empty file.
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle that must be closed.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + database.string());
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    const std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(why + " in " + sql);
  }
  std::string rows;
  int code;
  while ((code = sqlite3_step(stmt)) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i > 0) rows += "|";
      const unsigned char* text = sqlite3_column_text(stmt, i);
      rows += text == nullptr ? "NULL" : reinterpret_cast<const char*>(text);
    }
    rows += "\n";
  }
  const std::string why = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  // Any end other than SQLITE_DONE discards the rows gathered so far.
  if (code != SQLITE_DONE) throw std::runtime_error(why + " in " + sql);
  return rows;
}

void run_sql(const std::filesystem::path& database, const std::string& script) {
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + database.string());
  }
  char* error = nullptr;
  const int code = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error);
  const std::string why = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (code != SQLITE_OK) throw std::runtime_error(why + " in " + script);
}
