// Snapshots of folders and databases.
#include "support/Snapshot.h"

#include <sqlite3.h>

#include <stdexcept>

#include "support/Scratch.h"

namespace fs = std::filesystem;

// Captures a folder or a query result as plain values held in memory, with no state kept between
// calls. The map sorts files by relative path, so the order of the directory walk doesn't matter;
// rows keep the order SQLite returns them in.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files.emplace(fs::relative(entry.path(), folder).string(), read_file(entry.path()));
    }
  }
  return files;
}

std::string rows_of(const fs::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which must be closed; closing null does
    // nothing.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + database.string());
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    // Copied first, because the message belongs to the connection and dies with it.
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
      // A row of 1 and NULL becomes "1|NULL".
      rows += text == nullptr ? "NULL" : reinterpret_cast<const char*>(text);
    }
    rows += "\n";
  }
  // Read before the cleanup, which runs on success and failure alike; only then is the code
  // checked.
  const std::string why = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (code != SQLITE_DONE) throw std::runtime_error(why + " in " + sql);
  return rows;
}
