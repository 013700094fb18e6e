// The season's tests over SQLite and PostgreSQL.
#include "support/SeasonStore.h"

#include <stdexcept>

#include "season/PgConnection.h"
#include "season/PgDatabase.h"
#include "season/SqliteDatabase.h"
#include "support/PgServer.h"
#include "support/Query.h"

// GoogleTest takes only letters, digits and underscores in this part of a test's name.
std::string storage_name(const testing::TestParamInfo<Storage>& info) {
  return info.param == Storage::sqlite ? "sqlite" : "postgresql";
}

SeasonStore::SeasonStore(Storage storage, std::filesystem::path folder, std::string file)
    : storage_(storage), folder_(std::move(folder)), file_(std::move(file)) {
  // The SQLite path stays as given, because the command line names it from the run's folder; rows
  // and open put the folder before it.
  db_ = pg() ? fresh_pg_database() : file_;
}

std::vector<std::string> SeasonStore::args(std::vector<std::string> args) const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // For PostgreSQL, {"--db", "season.db", "-p"} becomes {"--db", URI, "--site", "test", "-p"}. A
    // --db that names another file passes through unchanged.
    const bool separate = args[i] == "--db" && i + 1 < args.size() && args[i + 1] == file_;
    if (separate || args[i] == "--db=" + file_) {
      if (separate) ++i;
      out.push_back("--db");
      out.push_back(db_);
      if (pg()) {
        out.push_back("--site");
        out.push_back(TEST_SITE);
      }
      continue;
    }
    out.push_back(args[i]);
  }
  return out;
}

std::string SeasonStore::rows(const std::string& sql) const {
  return pg() ? pg_rows_of(db_, sql) : rows_of(folder_ / file_, sql);
}

std::unique_ptr<Database> SeasonStore::open(const std::string& site) const {
  // The site matters only here; the SQLite store does not use it.
  if (pg()) return std::make_unique<PgDatabase>(db_, site);
  return std::make_unique<SqliteDatabase>((folder_ / file_).string());
}

std::string fresh_pg_database() {
  const auto uri = test_pg_uri();
  if (!uri) throw std::runtime_error("VEXTROM_TEST_PG is not set");
  const std::string name = unique_pg_name("vextrom_case");
  {
    // CREATE DATABASE takes no bound parameters, so the name goes into the statement's text
    // through identifier.
    PgConnection server(*uri);
    server.run("CREATE DATABASE " + server.identifier(name));
  }
  // The test server's URI, "postgresql:///DATABASE?...", for the new database.
  const std::size_t path = uri->find(":///");
  const std::size_t query = uri->find('?');
  if (path == std::string::npos || query == std::string::npos) {
    throw std::runtime_error("VEXTROM_TEST_PG is not of the form postgresql:///DATABASE?...");
  }
  return uri->substr(0, path + 4) + name + uri->substr(query);
}

std::string pg_rows_of(const std::string& uri, const std::string& sql) {
  PgConnection connection(uri);
  connection.set_client_encoding("UTF8");
  // The false makes the setting last for the session rather than one transaction, so the query
  // that follows finds its tables without a schema name.
  connection.run("SELECT set_config('search_path', 'vextrom', false)");
  const PgResult result = connection.run(sql);
  std::string rows;
  // A row of 1, NULL and an empty text gives "1|NULL|" and a line feed.
  for (int row = 0; row < result.rows(); ++row) {
    for (int column = 0; column < result.columns(); ++column) {
      if (column > 0) rows += '|';
      rows +=
          result.is_null(row, column) ? std::string("NULL") : std::string(result.text(row, column));
    }
    rows += '\n';
  }
  return rows;
}

// GoogleTest finds this overload by the argument's type and prints the storage's name in its
// messages instead of raw bytes.
void PrintTo(Storage storage, std::ostream* os) {
  *os << (storage == Storage::sqlite ? "sqlite" : "postgresql");
}
