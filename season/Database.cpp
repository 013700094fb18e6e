// The season database: schema, checks on opening, recording, removal of unlisted maps, the
// cursor of each log and the queries of the standings page.
#include "season/Database.h"

#include "run/Misc.h"

namespace {

constexpr int BUSY_MILLISECONDS = 2000;
constexpr int CACHE_KIB = 64 * 1024;

// The tables hold raw names as blobs (a player is his exact name) and their printable text; the
// views show the text.
constexpr std::string_view SCHEMA = R"sql(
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
  name TEXT NOT NULL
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
CREATE TABLE frag (
  map INTEGER NOT NULL REFERENCES map(id),
  killer INTEGER NOT NULL REFERENCES player(id),
  victim INTEGER NOT NULL REFERENCES player(id),
  method TEXT NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY (map, killer, victim, method)
) WITHOUT ROWID;
CREATE TABLE method_kills (
  map INTEGER NOT NULL REFERENCES map(id),
  method TEXT NOT NULL,
  kills INTEGER NOT NULL,
  PRIMARY KEY (map, method)
) WITHOUT ROWID;
CREATE VIEW player_totals (name, maps, kills, deaths, accidents, team_kills) AS
  SELECT p.name, COUNT(*), SUM(r.kills), SUM(r.deaths), SUM(r.accidents), SUM(r.team_kills)
  FROM result r JOIN player p ON p.id = r.player
  GROUP BY r.player;
CREATE VIEW map_results (page, map, name, kills, deaths, accidents, team_kills) AS
  SELECT m.page, m.name, p.name, r.kills, r.deaths, r.accidents, r.team_kills
  FROM result r JOIN map m ON m.id = r.map JOIN player p ON p.id = r.player;
CREATE VIEW frag_pairs (page, killer, victim, method, count) AS
  SELECT m.page, k.name, v.name, f.method, f.count
  FROM frag f JOIN map m ON m.id = f.map
    JOIN player k ON k.id = f.killer JOIN player v ON v.id = f.victim
  WHERE f.killer <> f.victim;
)sql";

std::string problem_of(sqlite3* db, int code) {
  const std::string said = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "is locked by another process";
    case SQLITE_NOTADB:
      return "is not an SQLite database";
    case SQLITE_CORRUPT:
      return "is damaged (" + said + ")";
    case SQLITE_FULL:
      return "could not be written: the disk is full";
    case SQLITE_CANTOPEN:
      return "cannot be opened or created there (" + said + ")";
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return "cannot be written (" + said + ")";
    case SQLITE_IOERR:
      return "could not be read or written (" + said + ")";
    default:
      return "failed: " + said;
  }
}

[[noreturn]] void fail(sqlite3* db, int code) { throw DatabaseError{problem_of(db, code)}; }

// Latin-1 to UTF-8: the printable forms use the upper half for a few signs («, », ·, ¤).
std::string utf8_of_latin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const int byte = chartoi(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xc0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return out;
}

}  // namespace

std::string printable_utf8(std::string_view raw) { return utf8_of_latin1(textname(raw)); }

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const int code =
      sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (code != SQLITE_OK) fail(db, code);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, long long value) {
  if (const int code = sqlite3_bind_int64(stmt_, index, value); code != SQLITE_OK) fail(db_, code);
  return *this;
}

Statement& Statement::bind_text(int index, std::string_view text) {
  const int code =
      sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (code != SQLITE_OK) fail(db_, code);
  return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
  const int code = sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                                     SQLITE_TRANSIENT);
  if (code != SQLITE_OK) fail(db_, code);
  return *this;
}

Statement& Statement::bind_null(int index) {
  if (const int code = sqlite3_bind_null(stmt_, index); code != SQLITE_OK) fail(db_, code);
  return *this;
}

bool Statement::step() {
  const int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  sqlite3_reset(stmt_);
  if (code != SQLITE_DONE) fail(db_, code);
  return false;
}

void Statement::run() {
  while (step()) {
  }
}

long long Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::bytes(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

struct Database::Recording {
  explicit Recording(sqlite3* db)
      : map(db, "INSERT INTO map (run, number, page, name_raw, name) VALUES (?1, ?2, ?3, ?4, ?5)"),
        player(db,
               "INSERT INTO player (name_raw, name) VALUES (?1, ?2) "
               "ON CONFLICT (name_raw) DO UPDATE SET name = excluded.name RETURNING id"),
        result(db,
               "INSERT INTO result (map, player, kills, deaths, accidents, team_kills, team) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
        frag(db,
             "INSERT INTO frag (map, killer, victim, method, count) VALUES (?1, ?2, ?3, ?4, ?5) "
             "ON CONFLICT (map, killer, victim, method) DO UPDATE SET count = count + "
             "excluded.count"),
        method(db,
               "INSERT INTO method_kills (map, method, kills) VALUES (?1, ?2, ?3) "
               "ON CONFLICT (map, method) DO UPDATE SET kills = kills + excluded.kills") {}
  // The printable form of a method's name, made once.
  const std::string& method_text(const std::string& raw);
  Statement map;
  Statement player;
  Statement result;
  Statement frag;
  Statement method;
  std::unordered_map<std::string, std::string> methods;
};

Database::Database(const std::string& path) {
  const int opened =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  handle_.reset(db_);
  if (opened != SQLITE_OK) fail(db_, opened);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, BUSY_MILLISECONDS);
  // A run's changes stay in memory until the commit, rather than spill to the file on the way.
  exec("PRAGMA cache_size = -" + std::to_string(CACHE_KIB));
  // Taken now, so a database another run is writing is refused before any page is written.
  exec("BEGIN IMMEDIATE");
  in_transaction_ = true;

  Statement version(db_, "PRAGMA user_version");
  version.step();
  const long long found = version.integer(0);
  version.run();
  if (found > SCHEMA_VERSION) {
    throw DatabaseError{"has schema version " + std::to_string(found) +
                        ", newer than this program's " + std::to_string(SCHEMA_VERSION) +
                        " (it was made by a newer version of the program)"};
  }
  if (found == 0) {
    Statement tables(db_, "SELECT count(*) FROM sqlite_schema");
    tables.step();
    const long long count = tables.integer(0);
    tables.run();
    if (count != 0) throw DatabaseError{"is not a season database (it holds other tables)"};
    exec(SCHEMA);
    exec("PRAGMA user_version = " + std::to_string(SCHEMA_VERSION));
  } else {
    Statement check(db_, "PRAGMA quick_check");
    check.step();
    const std::string verdict = check.bytes(0);
    check.run();
    if (verdict != "ok") throw DatabaseError{"is damaged (" + verdict + ")"};
  }
  recording_ = std::make_unique<Recording>(db_);
}

Database::~Database() {
  recording_.reset();
  if (in_transaction_) rollback();
}

void Database::rollback() noexcept {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "ROLLBACK", -1, &stmt, nullptr) == SQLITE_OK) sqlite3_step(stmt);
  sqlite3_finalize(stmt);
}

void Database::exec(std::string_view script) {
  // One prepared statement after the other, each compiled from the rest of the text.
  const char* at = script.data();
  const char* const end = script.data() + script.size();
  while (at < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* rest = nullptr;
    int code = sqlite3_prepare_v2(db_, at, static_cast<int>(end - at), &stmt, &rest);
    if (code != SQLITE_OK) fail(db_, code);
    if (stmt != nullptr) {
      while ((code = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      sqlite3_finalize(stmt);
      if (code != SQLITE_DONE) fail(db_, code);
    }
    at = rest;
  }
}

std::optional<std::string> Database::site() {
  Statement last(db_, "SELECT site FROM run ORDER BY id DESC LIMIT 1");
  if (!last.step()) return std::nullopt;
  std::string site = last.bytes(0);
  last.run();
  return site;
}

int Database::remove_unlisted(int listed) {
  Statement first(db_, "SELECT min(run) FROM map WHERE number >= ?1");
  first.bind(1, listed);
  first.step();
  const bool none = first.is_null(0);
  const long long from = first.integer(0);
  first.run();
  if (none) return 0;

  Statement count(db_, "SELECT count(*) FROM map WHERE run >= ?1");
  count.bind(1, from).step();
  const int removed = static_cast<int>(count.integer(0));
  count.run();
  for (const char* sql : {
           "DELETE FROM result WHERE map IN (SELECT id FROM map WHERE run >= ?1)",
           "DELETE FROM frag WHERE map IN (SELECT id FROM map WHERE run >= ?1)",
           "DELETE FROM method_kills WHERE map IN (SELECT id FROM map WHERE run >= ?1)",
           "DELETE FROM map WHERE run >= ?1",
           "DELETE FROM run WHERE id >= ?1",
       }) {
    Statement remove(db_, sql);
    remove.bind(1, from).run();
  }
  exec(
      "DELETE FROM player WHERE id NOT IN (SELECT player FROM result) "
      "AND id NOT IN (SELECT killer FROM frag) AND id NOT IN (SELECT victim FROM frag)");
  players_.clear();
  return removed;
}

std::optional<Cursor> Database::cursor(const std::string& log) {
  Statement last(db_,
                 "SELECT end_offset, end_hash FROM run WHERE log = ?1 ORDER BY id DESC LIMIT 1");
  last.bind_text(1, log);
  if (!last.step()) return std::nullopt;
  Cursor cursor{last.integer(0), last.bytes(1)};
  last.run();
  return cursor;
}

long long Database::add_run(const std::string& log, const std::string& site,
                            const LogWindow& window) {
  Statement add(db_,
                "INSERT INTO run (log, site, ran_at, start_offset, end_offset, end_hash) "
                "VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?3, ?4, ?5)");
  add.bind_text(1, log).bind_text(2, site).bind(3, window.begin).bind(4, window.end);
  add.bind_text(5, window.end_hash).run();
  run_ = sqlite3_last_insert_rowid(db_);
  return run_;
}

long long Database::player_id(const std::string& raw) {
  if (const auto found = players_.find(raw); found != players_.end()) return found->second;
  Statement& upsert = recording_->player;
  upsert.bind_blob(1, raw).bind_text(2, printable_utf8(raw));
  upsert.step();
  const long long id = upsert.integer(0);
  upsert.run();
  players_.emplace(raw, id);
  return id;
}

const std::string& Database::Recording::method_text(const std::string& raw) {
  auto found = methods.find(raw);
  if (found == methods.end()) found = methods.emplace(raw, printable_utf8(raw)).first;
  return found->second;
}

void Database::add_map(long long run, const MapRecord& record) {
  // Numbers never meet again: the maps from the index's count on were removed at the start, and
  // the run numbers its pages from there.
  Recording& r = *recording_;
  r.map.bind(1, run).bind(2, record.number).bind_text(3, record.page);
  r.map.bind_blob(4, record.name).bind_text(5, printable_utf8(record.name)).run();
  const long long map = sqlite3_last_insert_rowid(db_);

  for (const MapRecord::Line& line : record.lines) {
    r.result.bind(1, map).bind(2, player_id(line.player)).bind(3, line.kills);
    r.result.bind(4, line.deaths).bind(5, line.accidents).bind(6, line.team_kills);
    if (line.team) {
      r.result.bind_text(7, printable_utf8(*line.team));
    } else {
      r.result.bind_null(7);
    }
    r.result.run();
  }
  for (const MapRecord::Pair& pair : record.pairs) {
    r.frag.bind(1, map).bind(2, player_id(pair.killer)).bind(3, player_id(pair.victim));
    r.frag.bind_text(4, r.method_text(pair.method)).bind(5, pair.count).run();
  }
  for (const auto& [method, kills] : record.method_kills) {
    r.method.bind(1, map).bind_text(2, r.method_text(method)).bind(3, kills).run();
  }
}

std::vector<SeasonMap> Database::maps() {
  Statement query(db_, "SELECT id, number, page, name_raw FROM map ORDER BY number");
  std::vector<SeasonMap> maps;
  while (query.step()) {
    maps.push_back({query.integer(0), query.integer(1), query.bytes(2), query.bytes(3)});
  }
  return maps;
}

std::vector<SeasonResult> Database::results() {
  Statement query(db_, "SELECT player, map, kills, deaths, accidents, team_kills FROM result");
  std::vector<SeasonResult> results;
  while (query.step()) {
    results.push_back({query.integer(0), query.integer(1), static_cast<int>(query.integer(2)),
                       static_cast<int>(query.integer(3)), static_cast<int>(query.integer(4)),
                       static_cast<int>(query.integer(5))});
  }
  return results;
}

std::unordered_map<long long, std::string> Database::player_names() {
  Statement query(db_, "SELECT id, name_raw FROM player");
  std::unordered_map<long long, std::string> names;
  while (query.step()) names.emplace(query.integer(0), query.bytes(1));
  return names;
}

void Database::commit() {
  recording_.reset();  // no statement may be running while the transaction ends
  try {
    if (run_ != 0) {
      Statement pages(db_,
                      "UPDATE run SET "
                      "first_page = (SELECT page FROM map WHERE run = ?1 ORDER BY number LIMIT 1), "
                      "last_page = (SELECT page FROM map WHERE run = ?1 ORDER BY number DESC "
                      "LIMIT 1) WHERE id = ?1");
      pages.bind(1, run_).run();
    }
    exec("COMMIT");
  } catch (const DatabaseError&) {
    // A commit that failed may leave the transaction open: end it, so nothing of it stays.
    if (!sqlite3_get_autocommit(db_)) rollback();
    in_transaction_ = false;
    throw;
  }
  in_transaction_ = false;
}
