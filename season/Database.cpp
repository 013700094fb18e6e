// The season database: schema, checks on opening, recording, removal of unlisted maps, the
// cursor of each log and the queries of the standings page.
#include "season/Database.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <utility>

#include "run/Misc.h"

namespace {

constexpr int BUSY_MILLISECONDS = 2000;
constexpr int CACHE_KIB = 64 * 1024;

// The tables hold raw names as blobs (a player is his exact name) and their printable text; the
// views show the text. A map's killer-victim-method counts, by far the most rows of a season, are
// kept in its own row as one JSON array ([[killer, victim, method, count], ...], by ids), which
// the frag_pairs view unfolds: a row costs far more to add than its text to write. Its kills by
// method (the weapon table) are a JSON object by method id ({"3": 2, "7": 1}) beside it.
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

Statement& Statement::bind_kept_text(int index, std::string_view text) {
  const int code =
      sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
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

namespace {

// The most rows one statement inserts: running a statement costs far more than a row it adds.
constexpr int MOST_ROWS = 64;

}  // namespace

// Inserts rows into a table many at a time: one statement of 64 rows, 32, 16 ... down to one,
// each prepared when first needed.
class RowInserter {
 public:
  RowInserter(sqlite3* db, std::string head, int columns)
      : db_(db), head_(std::move(head)), columns_(columns) {}

  // Inserts rows rows; bind(statement, first, row) binds row's values from parameter first on.
  template <class Bind>
  void insert(std::size_t rows, Bind&& bind) {
    std::size_t done = 0;
    while (done < rows) {
      int chunk = MOST_ROWS;
      while (static_cast<std::size_t>(chunk) > rows - done) chunk /= 2;
      Statement& statement = of(chunk);
      for (int i = 0; i < chunk; ++i) bind(statement, i * columns_ + 1, done + i);
      statement.run();
      done += static_cast<std::size_t>(chunk);
    }
  }

 private:
  Statement& of(int rows) {
    std::unique_ptr<Statement>& statement = statements_[rows];
    if (!statement) {
      std::string row = "(";
      for (int c = 0; c < columns_; ++c) row += c == 0 ? "?" : ", ?";
      row += ")";
      std::string sql = head_ + " VALUES " + row;
      for (int i = 1; i < rows; ++i) sql += ", " + row;
      statement = std::make_unique<Statement>(db_, sql);
    }
    return *statement;
  }

  sqlite3* db_;
  std::string head_;
  int columns_;
  std::map<int, std::unique_ptr<Statement>> statements_;  // by rows
};

struct Database::Recording {
  explicit Recording(sqlite3* db)
      : map(db,
            "INSERT INTO map (run, number, page, name_raw, name, kills, frags) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
        player(db,
               "INSERT INTO player (name_raw, name) VALUES (?1, ?2) "
               "ON CONFLICT (name_raw) DO UPDATE SET name = excluded.name RETURNING id"),
        method(db,
               "INSERT INTO method (name) VALUES (?1) "
               "ON CONFLICT (name) DO UPDATE SET name = excluded.name RETURNING id"),
        results(db, "INSERT INTO result (map, player, kills, deaths, accidents, team_kills, team)",
                7) {}
  Statement map;
  Statement player;
  Statement method;
  RowInserter results;
  // Method ids by raw name, within the transaction.
  std::unordered_map<std::string, long long> methods;
  // The map being added: the database's ids of its players and methods, its kills (killer,
  // victim, method, count) and the JSON texts of its row.
  std::vector<long long> player_ids;
  std::vector<long long> method_ids;
  std::vector<std::array<long long, 4>> kills;
  std::vector<std::array<long long, 2>> method_kills;  // method, kills
  std::string kills_text;
  std::string frags_text;
};

namespace {

// The most characters of a long long in decimal, its sign included.
constexpr std::size_t MOST_DIGITS = 20;

// Appends n in decimal, written straight into text's end.
void append_number(std::string& text, long long n) {
  const std::size_t at = text.size();
  text.resize(at + MOST_DIGITS);
  const std::to_chars_result written = std::to_chars(text.data() + at, text.data() + text.size(), n);
  text.resize(static_cast<std::size_t>(written.ptr - text.data()));
}

// Appends the numbers as a JSON array, "[1,2,3]", with the string grown only once.
template <std::size_t N>
void append_array(std::string& text, const std::array<long long, N>& numbers) {
  const std::size_t at = text.size();
  text.resize(at + N * (MOST_DIGITS + 1) + 1);
  char* out = text.data() + at;
  char* const end = text.data() + text.size();
  char before = '[';
  for (const long long n : numbers) {
    *out++ = before;
    before = ',';
    out = std::to_chars(out, end, n).ptr;
  }
  *out++ = ']';
  text.resize(static_cast<std::size_t>(out - text.data()));
}

// Appends one entry of a JSON object of counts by method id: "id":count.
void append_count(std::string& text, long long method, long long count) {
  text += '"';
  append_number(text, method);
  text += "\":";
  append_number(text, count);
}

// Sorts rows and makes those equal but for their last value one, that value summed: two
// sections of the message file may share a name, and so a method.
template <std::size_t N>
void merge_rows(std::vector<std::array<long long, N>>& rows) {
  std::sort(rows.begin(), rows.end());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (kept > 0 && std::equal(rows[i].begin(), rows[i].end() - 1, rows[kept - 1].begin())) {
      rows[kept - 1][N - 1] += rows[i][N - 1];
    } else {
      rows[kept++] = rows[i];
    }
  }
  rows.resize(kept);
}

// Whether some id stands in ids more than once.
bool has_repeats(std::vector<long long> ids) {
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

}  // namespace

Database::Database(const std::string& path) {
  const int opened =
      // One thread: the connection needs no mutex of its own, which every call would take.
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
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
           "DELETE FROM map WHERE run >= ?1",
           "DELETE FROM run WHERE id >= ?1",
       }) {
    Statement remove(db_, sql);
    remove.bind(1, from).run();
  }
  exec(
      "DELETE FROM player WHERE id NOT IN (SELECT player FROM result) AND id NOT IN ("
      "SELECT json_extract(f.value, '$[0]') FROM map JOIN json_each(map.frags) f UNION "
      "SELECT json_extract(f.value, '$[1]') FROM map JOIN json_each(map.frags) f)");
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

long long Database::method_id(const std::string& raw) {
  std::unordered_map<std::string, long long>& methods = recording_->methods;
  if (const auto found = methods.find(raw); found != methods.end()) return found->second;
  Statement& upsert = recording_->method;
  upsert.bind_text(1, printable_utf8(raw));
  upsert.step();
  const long long id = upsert.integer(0);
  upsert.run();
  methods.emplace(raw, id);
  return id;
}

void Database::add_map(long long run, const MapRecord& record) {
  // Numbers never meet again: the maps from the index's count on were removed at the start, and
  // the run numbers its pages from there.
  Recording& r = *recording_;
  r.player_ids.clear();
  for (const std::string& raw : record.players) r.player_ids.push_back(player_id(raw));
  r.method_ids.clear();
  for (const std::string& raw : record.methods) r.method_ids.push_back(method_id(raw));

  r.method_kills.clear();
  for (const MapRecord::Kills& kills : record.method_kills) {
    r.method_kills.push_back({r.method_ids[kills.method], kills.kills});
  }
  r.kills.clear();
  for (const MapRecord::Pair& pair : record.pairs) {
    r.kills.push_back({r.player_ids[pair.killer], r.player_ids[pair.victim],
                       r.method_ids[pair.method], pair.count});
  }
  // The record names each player and method once, but two sections of the message file may
  // share a name, and so a method: then the rows of one method are summed.
  if (has_repeats(r.method_ids) || has_repeats(r.player_ids)) {
    merge_rows(r.method_kills);
    merge_rows(r.kills);
  }

  r.kills_text = "{";
  for (const auto& [method, count] : r.method_kills) {
    if (r.kills_text.size() > 1) r.kills_text += ',';
    append_count(r.kills_text, method, count);
  }
  r.kills_text += '}';
  r.frags_text = "[";
  for (const std::array<long long, 4>& kill : r.kills) {
    if (r.frags_text.size() > 1) r.frags_text += ',';
    append_array(r.frags_text, kill);
  }
  r.frags_text += ']';

  r.map.bind(1, run).bind(2, record.number).bind_text(3, record.page);
  r.map.bind_blob(4, record.name).bind_text(5, printable_utf8(record.name));
  r.map.bind_kept_text(6, r.kills_text).bind_kept_text(7, r.frags_text).run();
  const long long map = sqlite3_last_insert_rowid(db_);

  r.results.insert(record.lines.size(), [&](Statement& s, int at, std::size_t i) {
    const MapRecord::Line& line = record.lines[i];
    s.bind(at, map).bind(at + 1, r.player_ids[line.player]).bind(at + 2, line.kills);
    s.bind(at + 3, line.deaths).bind(at + 4, line.accidents).bind(at + 5, line.team_kills);
    if (line.team) {
      s.bind_text(at + 6, printable_utf8(*line.team));
    } else {
      s.bind_null(at + 6);
    }
  });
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
