// The season database: schema, checks on opening, recording, removal of unlisted maps, the
// cursor of each log and the queries of the standings page.
#include "season/SqliteDatabase.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "base/Text.h"

namespace {

constexpr int BUSY_MILLISECONDS = 2000;
constexpr int CACHE_KIB = 64 * 1024;
constexpr int PAGE_BYTES = 16 * 1024;

// The tables hold raw names as blobs (a player is his exact name) and their printable text; the
// views show the text. Each map is one row: a row costs far more to add than its text to write.
// Its player lines are one JSON array ([[player, kills, deaths, accidents, team_kills, team],
// ..., by player id, the team only in team play), which the result view unfolds; its
// killer-victim-method counts are another, one array a killer and victim with each method and its
// count after them ([[killer, victim, method, count, method, count, ...], ...], by ids), which the
// frag_pairs view unfolds; its kills by method (the weapon table) are a JSON object by method id
// ({"3": 2, "7": 1}).
constexpr std::string_view MAP_COLUMNS = R"sql((
  id INTEGER PRIMARY KEY,  -- the page's number, the same as number
  run INTEGER NOT NULL REFERENCES run(id),
  number INTEGER NOT NULL,
  page TEXT NOT NULL,
  name_raw BLOB NOT NULL,
  name TEXT NOT NULL,
  kills TEXT NOT NULL,
  frags TEXT NOT NULL,
  lines TEXT NOT NULL DEFAULT '[]',
  begin_offset INTEGER,  -- where the log is read from to read the map again
  begin_hash TEXT,       -- of the bytes before begin_offset
  player_pages TEXT NOT NULL DEFAULT '[]',
  played_raw BLOB,  -- the map's date as the log gave it, NULL when it gave none
  played TEXT
))sql";
// The other tables; the map table is made from MAP_COLUMNS, as the carrying over of version 1
// makes it too.
constexpr std::string_view TABLES = R"sql(
CREATE TABLE run (
  id INTEGER PRIMARY KEY,
  log TEXT NOT NULL,
  site TEXT NOT NULL,
  ran_at TEXT NOT NULL,
  start_offset INTEGER NOT NULL,
  end_offset INTEGER NOT NULL,
  end_hash TEXT NOT NULL,
  first_page TEXT,
  last_page TEXT,
  resume_offset INTEGER,
  open_map INTEGER,
  pending TEXT
);
CREATE TABLE player (
  id INTEGER PRIMARY KEY,
  name_raw BLOB NOT NULL UNIQUE,
  name TEXT NOT NULL
);
CREATE TABLE method (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);
)sql";

// The persons (version 5): the aliases in force, as the alias file gave them, by printable name;
// and each map's ratings, one JSON array a map of its persons, each after the map
// ([[person, rating, deviation, volatility], ...]), a person by his number, which is the id of his
// first name seen. A map's row goes with the map.
constexpr std::string_view PEOPLE_TABLES = R"sql(
CREATE TABLE alias (
  name TEXT PRIMARY KEY,
  person TEXT NOT NULL,
  line INTEGER NOT NULL
);
CREATE TABLE rating (
  map INTEGER PRIMARY KEY,
  people TEXT NOT NULL
);
)sql";
// persons: every printable name with its person; the rest group by person.
constexpr std::string_view PEOPLE_VIEWS = R"sql(
CREATE VIEW persons (name, person) AS
  SELECT DISTINCT p.name, coalesce(a.person, p.name)
  FROM player p LEFT JOIN alias a ON a.name = p.name;
CREATE VIEW person_totals (person, maps, kills, deaths, accidents, team_kills) AS
  SELECT s.person, COUNT(DISTINCT r.map), SUM(r.kills), SUM(r.deaths), SUM(r.accidents),
         SUM(r.team_kills)
  FROM result r JOIN player p ON p.id = r.player JOIN persons s ON s.name = p.name
  GROUP BY s.person;
CREATE VIEW ratings (person, page, rating, deviation) AS
  SELECT s.person, m.page, json_extract(e.value, '$[1]'), json_extract(e.value, '$[2]')
  FROM rating g JOIN map m ON m.id = g.map JOIN json_each(g.people) e
    JOIN player p ON p.id = json_extract(e.value, '$[0]') JOIN persons s ON s.name = p.name;
)sql";

constexpr std::string_view MAP_RESULTS_VIEW = R"sql(
CREATE VIEW map_results (page, map, name, kills, deaths, accidents, team_kills, played) AS
  SELECT m.page, m.name, p.name, r.kills, r.deaths, r.accidents, r.team_kills, m.played
  FROM result r JOIN map m ON m.id = r.map JOIN player p ON p.id = r.player;
)sql";
// The other views.
constexpr std::string_view VIEWS = R"sql(
CREATE VIEW result (map, player, kills, deaths, accidents, team_kills, team) AS
  SELECT m.id, json_extract(l.value, '$[0]'), json_extract(l.value, '$[1]'),
         json_extract(l.value, '$[2]'), json_extract(l.value, '$[3]'),
         json_extract(l.value, '$[4]'), json_extract(l.value, '$[5]')
  FROM map m JOIN json_each(m.lines) l;
CREATE VIEW player_totals (name, maps, kills, deaths, accidents, team_kills) AS
  SELECT p.name, COUNT(*), SUM(r.kills), SUM(r.deaths), SUM(r.accidents), SUM(r.team_kills)
  FROM result r JOIN player p ON p.id = r.player
  GROUP BY r.player;
CREATE VIEW frag_pairs (page, killer, victim, method, count) AS
  SELECT m.page, k.name, v.name, t.name, json_extract(f.value, '$[' || (c.key + 1) || ']')
  FROM map m JOIN json_each(m.frags) f JOIN json_each(f.value) c ON c.key >= 2 AND c.key % 2 = 0
    JOIN player k ON k.id = json_extract(f.value, '$[0]')
    JOIN player v ON v.id = json_extract(f.value, '$[1]')
    JOIN method t ON t.id = c.value
  WHERE k.id <> v.id;
CREATE VIEW method_kills (page, method, kills) AS
  SELECT m.page, t.name, c.value
  FROM map m JOIN json_each(m.kills) c JOIN method t ON t.id = CAST(c.key AS INTEGER);
)sql";

// Version 1 kept the player lines in a table of their own, result: they move into their maps'
// rows, in the order of their player ids, and the table gives way to the view of that name. Its
// kill pairs were one array a method: they are grouped by killer and victim. Its
// maps had ids of their own, and indexes by number and by run: a map's id is now its number. Its
// index of runs by log went too: a season has a run a night, which a look from the last finds.
// Its views go first; then its maps move into a new table map_2 of MAP_COLUMNS.
constexpr std::string_view VERSION_1_VIEWS_DROPPED = R"sql(
DROP VIEW player_totals;
DROP VIEW map_results;
DROP VIEW frag_pairs;
DROP VIEW method_kills;
)sql";
constexpr std::string_view FROM_VERSION_1 = R"sql(
INSERT INTO map_2 (id, run, number, page, name_raw, name, kills, frags, lines)
  SELECT m.number, m.run, m.number, m.page, m.name_raw, m.name, m.kills,
    (SELECT '[' || coalesce(group_concat(pair, ','), '') || ']' FROM (
       SELECT '[' || k || ',' || v || ',' || group_concat(t || ',' || c, ',') || ']' AS pair
       FROM (SELECT json_extract(f.value, '$[0]') AS k, json_extract(f.value, '$[1]') AS v,
                    json_extract(f.value, '$[2]') AS t, json_extract(f.value, '$[3]') AS c
             FROM json_each(m.frags) f)
       GROUP BY k, v)),
    (SELECT json_group_array(json(CASE WHEN r.team IS NULL
       THEN json_array(r.player, r.kills, r.deaths, r.accidents, r.team_kills)
       ELSE json_array(r.player, r.kills, r.deaths, r.accidents, r.team_kills, r.team) END))
     FROM (SELECT * FROM result WHERE result.map = m.id ORDER BY result.player) r)
  FROM map m;
DROP TABLE result;
DROP TABLE map;
ALTER TABLE map_2 RENAME TO map;
DROP INDEX run_log;
)sql";

// Version 2 remembered where a run stopped reading, its end_offset, and the hash of the bytes
// before it: the next run resumes there, with no map left open. Its maps did not record where
// they began, nor their player pages.
constexpr std::string_view RUN_FROM_VERSION_2 = R"sql(
ALTER TABLE run ADD COLUMN resume_offset INTEGER;
ALTER TABLE run ADD COLUMN open_map INTEGER;
ALTER TABLE run ADD COLUMN pending TEXT;
UPDATE run SET resume_offset = end_offset;
)sql";
constexpr std::string_view MAP_FROM_VERSION_2 = R"sql(
ALTER TABLE map ADD COLUMN begin_offset INTEGER;
ALTER TABLE map ADD COLUMN begin_hash TEXT;
ALTER TABLE map ADD COLUMN player_pages TEXT NOT NULL DEFAULT '[]';
)sql";
// Versions 2 and 3 kept no date of a map; the view map_results is made anew with it.
constexpr std::string_view FROM_VERSION_3 = R"sql(
ALTER TABLE map ADD COLUMN played_raw BLOB;
ALTER TABLE map ADD COLUMN played TEXT;
DROP VIEW IF EXISTS map_results;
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

}  // namespace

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

Statement& Statement::bind_kept_blob(int index, std::string_view bytes) {
  const int code =
      sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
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

std::string_view Statement::text(int column) const {
  const unsigned char* data = sqlite3_column_text(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)};
}

std::string Statement::bytes(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

struct SqliteDatabase::Recording {
  explicit Recording(sqlite3* db)
      : map(db,
            "INSERT INTO map (id, run, number, page, name_raw, name, kills, frags, lines, "
            "begin_offset, begin_hash, player_pages, played_raw, played) "
            "VALUES (?2, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"),
        player(db, "INSERT INTO player (name_raw, name) VALUES (?1, ?2)"),
        method(db, "INSERT INTO method (name) VALUES (?1)") {}
  Statement map;
  Statement player;
  Statement method;
  // The texts of the map being added beside its JSON.
  std::string name_text;
  std::string player_pages_text;
  std::string played_text;
};

namespace {

// The columns of a table, one line each: name, declared type, not null, place in the key.
std::string table_shape(sqlite3* db, std::string_view table) {
  Statement columns(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)");
  columns.bind_text(1, table);
  std::string shape;
  while (columns.step()) {
    shape += std::string(columns.text(0)) + " " + std::string(columns.text(1)) + " " +
             std::to_string(columns.integer(2)) + " " + std::to_string(columns.integer(3)) + "\n";
  }
  return shape;
}

// The program's tables by name, with their shapes, as a new database has them.
const std::vector<std::pair<std::string, std::string>>& own_tables() {
  static const std::vector<std::pair<std::string, std::string>> tables = [] {
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close_v2);
    const std::string schema = std::string(TABLES) + std::string(PEOPLE_TABLES) +
                               "CREATE TABLE map " + std::string(MAP_COLUMNS) + ";";
    std::vector<std::pair<std::string, std::string>> made;
    if (sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      fail(db, SQLITE_ERROR);
    Statement names(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
    while (names.step()) made.emplace_back(std::string(names.text(0)), "");
    for (auto& [name, shape] : made) shape = table_shape(db, name);
    return made;
  }();
  return tables;
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path) {
  // Always a file: SQLite reads ":memory:" as no file at all and, as built here, a name that
  // begins with "file:" as a URI (a temporary database, other options); "./" in front makes
  // either a plain name again.
  const std::string file = path.starts_with('/') ? path : "./" + path;
  const int opened =
      // One thread: the connection needs no mutex of its own, which every call would take.
      sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  handle_.reset(db_);
  if (opened != SQLITE_OK) fail(db_, opened);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, BUSY_MILLISECONDS);
  // A run's changes stay in memory until the commit, rather than spill to the file on the way.
  exec("PRAGMA cache_size = -" + std::to_string(CACHE_KIB));
  // For a new file: a map's row takes about 2 KB, which pages of 4 KB would hold one each, half
  // of each page left empty. A file that exists keeps its size.
  exec("PRAGMA page_size = " + std::to_string(PAGE_BYTES));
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
    exec(TABLES);
    exec(PEOPLE_TABLES);
    exec("CREATE TABLE map " + std::string(MAP_COLUMNS));
    exec(VIEWS);
    exec(PEOPLE_VIEWS);
    exec(MAP_RESULTS_VIEW);
    exec("PRAGMA user_version = " + std::to_string(SCHEMA_VERSION));
  } else {
    refuse_foreign_triggers();
    Statement check(db_, "PRAGMA quick_check");
    check.step();
    const std::string verdict = check.bytes(0);
    check.run();
    if (verdict != "ok") throw DatabaseError{"is damaged (" + verdict + ")"};
    // A season kept by an older version is carried over, within the run's transaction: a run
    // that fails leaves it as it was.
    if (found == 1) {
      exec(VERSION_1_VIEWS_DROPPED);
      exec("CREATE TABLE map_2 " + std::string(MAP_COLUMNS));
      exec(FROM_VERSION_1);
      exec(VIEWS);
      exec(MAP_RESULTS_VIEW);
    } else if (found == 2) {
      exec(MAP_FROM_VERSION_2);
    }
    if (found < 3) exec(RUN_FROM_VERSION_2);
    if (found == 2 || found == 3) {
      exec(FROM_VERSION_3);
      exec(MAP_RESULTS_VIEW);
    }
    // Versions before 5 knew no persons.
    if (found < 5) {
      exec(PEOPLE_TABLES);
      exec(PEOPLE_VIEWS);
    }
    if (found < SCHEMA_VERSION) exec("PRAGMA user_version = " + std::to_string(SCHEMA_VERSION));
    // A table whose columns were changed (by hand, or by damage to the schema's text that the
    // check above cannot see) would be read wrongly: a map's number might be no number at all.
    for (const auto& [table, shape] : own_tables()) {
      if (table_shape(db_, table) != shape) {
        throw DatabaseError{"is damaged (its table " + table +
                            " does not have the columns this program made it with)"};
      }
    }
  }
  recording_ = std::make_unique<Recording>(db_);
}

void SqliteDatabase::refuse_foreign_triggers() {
  // Any trigger on these would run inside the run's transaction, doing what someone else wrote;
  // the program makes none. The user's own tables and views, and their triggers, stay theirs.
  Statement triggers(db_,
                     "SELECT name, tbl_name FROM sqlite_schema WHERE type = 'trigger' "
                     "ORDER BY name");
  std::string found;
  int count = 0;
  while (triggers.step()) {
    const std::string_view table = triggers.text(1);
    const auto& own = own_tables();
    if (std::none_of(own.begin(), own.end(), [&](const auto& t) {
          return sqlite3_stricmp(t.first.c_str(), std::string(table).c_str()) == 0;
        })) {
      continue;
    }
    if (count++ > 0) found += ", ";
    found += "\"" + console_text(triggers.text(0)) + "\" on " + console_text(table);
  }
  if (count == 0) return;
  throw DatabaseError{std::string(count == 1 ? "has a trigger" : "has triggers") +
                      " that this program did not make (" + found + "; remove " +
                      (count == 1 ? "it" : "them") + " with DROP TRIGGER to use the database)"};
}

SqliteDatabase::~SqliteDatabase() {
  recording_.reset();
  if (in_transaction_) rollback();
}

void SqliteDatabase::rollback() noexcept {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "ROLLBACK", -1, &stmt, nullptr) == SQLITE_OK) sqlite3_step(stmt);
  sqlite3_finalize(stmt);
}

void SqliteDatabase::exec(std::string_view script) {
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

std::optional<std::string> SqliteDatabase::site() {
  Statement last(db_, "SELECT site FROM run ORDER BY id DESC LIMIT 1");
  if (!last.step()) return std::nullopt;
  std::string site = last.bytes(0);
  last.run();
  return site;
}

std::vector<SqliteDatabase::RecordedMap> SqliteDatabase::recorded_maps() {
  std::vector<RecordedMap> recorded;
  Statement maps(db_,
                 "SELECT m.id, r.log, m.begin_offset, m.begin_hash FROM map m "
                 "JOIN run r ON r.id = m.run ORDER BY m.id");
  while (maps.step()) {
    RecordedMap& map = recorded.emplace_back();
    map.number = maps.integer(0);
    map.log = maps.bytes(1);
    if (!maps.is_null(2)) map.begin = maps.integer(2);
    map.begin_hash = maps.bytes(3);
  }
  return recorded;
}

void SqliteDatabase::resume_log(const std::string& log, long long begin, const std::string& hash) {
  Statement(db_,
            "UPDATE run SET resume_offset = ?2, end_offset = ?2, end_hash = ?3, "
            "open_map = NULL WHERE id = (SELECT max(id) FROM run WHERE log = ?1)")
      .bind_text(1, log)
      .bind(2, begin)
      .bind_text(3, hash)
      .run();
}

void SqliteDatabase::maps_removed() {
  exec(
      "DELETE FROM player WHERE id NOT IN (SELECT player FROM result) AND id NOT IN ("
      "SELECT json_extract(f.value, '$[0]') FROM map JOIN json_each(map.frags) f UNION "
      "SELECT json_extract(f.value, '$[1]') FROM map JOIN json_each(map.frags) f)");
  players_.clear();
  methods_.clear();
  json_.forget_ids();
  names_loaded_ = false;
}

std::optional<Cursor> SqliteDatabase::cursor(const std::vector<std::string>& names) {
  std::optional<Cursor> cursor;
  long long newest = 0;
  Statement last(db_,
                 "SELECT id, resume_offset, end_offset, end_hash, open_map FROM run WHERE log = ?1 "
                 "ORDER BY id DESC LIMIT 1");
  for (const std::string& name : names) {
    last.bind_text(1, name);
    if (last.step() && last.integer(0) > newest) {
      newest = last.integer(0);
      cursor = Cursor{last.is_null(1) ? last.integer(2) : last.integer(1), last.integer(2),
                      last.bytes(3), std::nullopt};
      if (!last.is_null(4)) cursor->open_map = static_cast<int>(last.integer(4));
    }
    last.run();
  }
  // A map left open that has gone from the season since (taken off the index) is none.
  if (cursor && cursor->open_map) {
    Statement map(db_, "SELECT 1 FROM map WHERE id = ?1");
    if (!map.bind(1, *cursor->open_map).step()) cursor->open_map.reset();
    map.run();
  }
  return cursor;
}

long long SqliteDatabase::add_run(const std::string& log, const std::string& site,
                                  long long begin) {
  Statement add(db_,
                "INSERT INTO run (log, site, ran_at, start_offset, end_offset, end_hash, "
                "resume_offset) VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?3, ?3, "
                "'', ?3)");
  add.bind_text(1, log).bind_text(2, site).bind(3, begin).run();
  return sqlite3_last_insert_rowid(db_);
}

void SqliteDatabase::end_run(long long run, const Cursor& cursor, const std::string& pending) {
  Statement end(db_,
                "UPDATE run SET resume_offset = ?2, end_offset = ?3, end_hash = ?4, open_map = ?5, "
                "pending = ?6 WHERE id = ?1");
  end.bind(1, run).bind(2, cursor.place).bind(3, cursor.end).bind_text(4, cursor.hash);
  if (cursor.open_map) {
    end.bind(5, *cursor.open_map);
  } else {
    end.bind_null(5);
  }
  if (pending.empty()) {
    end.bind_null(6);
  } else {
    end.bind_text(6, pending);
  }
  end.run();
}

std::vector<std::string> SqliteDatabase::take_pending() {
  std::vector<std::string> pending;
  std::vector<std::pair<long long, std::string>> kept;
  {
    Statement query(db_, "SELECT id, pending FROM run WHERE pending IS NOT NULL ORDER BY id");
    while (query.step()) {
      pending.push_back(query.bytes(1));
      // The index lines to leave out stay until a run has an index without them.
      std::string lines;
      std::string_view rest = query.text(1);
      while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        const std::string_view step =
            rest.substr(0, lf == std::string_view::npos ? rest.size() : lf + 1);
        if (step.starts_with("X ")) lines += step;
        rest.remove_prefix(step.size());
      }
      kept.emplace_back(query.integer(0), std::move(lines));
    }
  }
  Statement keep(db_, "UPDATE run SET pending = ?2 WHERE id = ?1");
  for (const auto& [run, lines] : kept) {
    keep.bind(1, run);
    if (lines.empty()) {
      keep.bind_null(2);
    } else {
      keep.bind_text(2, lines);
    }
    keep.run();
  }
  return pending;
}

void SqliteDatabase::clear_pending() {
  exec("UPDATE run SET pending = NULL WHERE pending IS NOT NULL");
}

std::optional<std::vector<std::string>> SqliteDatabase::remove_map(int number) {
  Statement query(db_, "SELECT page, player_pages FROM map WHERE id = ?1");
  if (!query.bind(1, number).step()) return std::nullopt;
  std::vector<std::string> pages = pages_of_json(query.text(1));
  pages.insert(pages.begin(), query.bytes(0));
  query.run();
  Statement remove(db_, "DELETE FROM map WHERE id = ?1");
  remove.bind(1, number).run();
  Statement ratings(db_, "DELETE FROM rating WHERE map = ?1");
  ratings.bind(1, number).run();
  return pages;
}

void SqliteDatabase::load_names() {
  Statement players(db_, "SELECT id, name_raw FROM player");
  while (players.step()) players_.emplace(players.bytes(1), players.integer(0));
  Statement methods(db_, "SELECT id, name FROM method");
  while (methods.step()) methods_.emplace(methods.bytes(1), methods.integer(0));
  names_loaded_ = true;
}

long long SqliteDatabase::player_id(std::string_view raw) {
  if (const auto found = players_.find(raw); found != players_.end()) return found->second;
  Statement& insert = recording_->player;
  insert.bind_blob(1, raw).bind_text(2, printable_utf8(raw)).run();
  const long long id = sqlite3_last_insert_rowid(db_);
  players_.emplace(std::string(raw), id);
  return id;
}

long long SqliteDatabase::method_id(std::string_view raw) {
  // Methods are kept by their printable text, which two raw names may share.
  const std::string name = printable_utf8(raw);
  long long id = 0;
  if (const auto found = methods_.find(name); found != methods_.end()) {
    id = found->second;
  } else {
    recording_->method.bind_text(1, name).run();
    id = sqlite3_last_insert_rowid(db_);
    methods_.emplace(name, id);
  }
  return id;
}

void SqliteDatabase::add_map(long long run, const MapRecord& record) {
  // Numbers never meet again: the maps from the index's count on were removed at the start, and
  // the run numbers its pages from there.
  Recording& r = *recording_;
  if (!names_loaded_) load_names();
  json_.write(record, *this);
  const std::string_view kills = json_.kills();
  const std::string_view frags = json_.frags();
  const std::string_view lines = json_.lines();
  note_page(run, record);

  r.name_text = printable_utf8(record.name);
  r.map.bind(1, run).bind(2, record.number).bind_kept_text(3, record.page);
  r.map.bind_kept_blob(4, record.name).bind_kept_text(5, r.name_text);
  r.map.bind_kept_text(6, kills).bind_kept_text(7, frags);
  r.map.bind_kept_text(8, lines);
  r.map.bind(9, record.begin_offset).bind_kept_text(10, record.begin_hash);
  r.player_pages_text = pages_json(record.player_pages);
  r.map.bind_kept_text(11, r.player_pages_text);
  if (record.played) {
    r.played_text = printable_utf8(*record.played);
    r.map.bind_kept_blob(12, *record.played).bind_kept_text(13, r.played_text);
  } else {
    r.map.bind_null(12).bind_null(13);
  }
  r.map.run();
}

std::vector<SeasonMap> SqliteDatabase::maps() {
  // A map's id is its page number: the table's own order is page order.
  Statement query(db_, "SELECT id, page, name_raw, player_pages, played_raw FROM map ORDER BY id");
  std::vector<SeasonMap> maps;
  while (query.step()) {
    maps.push_back({query.integer(0), query.bytes(1), query.bytes(2), pages_of_json(query.text(3)),
                    std::nullopt});
    if (!query.is_null(4)) maps.back().played = query.bytes(4);
  }
  return maps;
}

std::vector<SeasonKills> SqliteDatabase::kills() {
  Statement query(db_, "SELECT id, frags FROM map ORDER BY id");
  std::vector<SeasonKills> kills;
  while (query.step()) read_kills(query.text(1), query.integer(0), kills);
  return kills;
}

std::unordered_map<long long, std::string> SqliteDatabase::method_names() {
  Statement query(db_, "SELECT id, name FROM method");
  std::unordered_map<long long, std::string> names;
  while (query.step()) names.emplace(query.integer(0), query.bytes(1));
  return names;
}

std::vector<std::pair<std::string, std::string>> SqliteDatabase::aliases() {
  Statement query(db_, "SELECT name, person FROM alias ORDER BY line, name");
  std::vector<std::pair<std::string, std::string>> aliases;
  while (query.step()) aliases.emplace_back(query.bytes(0), query.bytes(1));
  return aliases;
}

bool SqliteDatabase::set_aliases(const std::vector<std::pair<std::string, std::string>>& aliases) {
  if (this->aliases() == aliases) return false;
  exec("DELETE FROM alias");
  Statement add(db_, "INSERT INTO alias (name, person, line) VALUES (?1, ?2, ?3)");
  long long line = 0;
  for (const auto& [name, person] : aliases) {
    add.bind_kept_text(1, name).bind_kept_text(2, person).bind(3, ++line).run();
  }
  return true;
}

bool SqliteDatabase::set_ratings(const std::vector<std::pair<long long, std::string>>& rows) {
  std::unordered_map<long long, std::string> stored;
  {
    Statement query(db_, "SELECT map, people FROM rating");
    while (query.step()) stored.emplace(query.integer(0), query.bytes(1));
  }
  bool changed = false;
  Statement put(db_, "INSERT OR REPLACE INTO rating (map, people) VALUES (?1, ?2)");
  for (const auto& [map, people] : rows) {
    const auto found = stored.find(map);
    if (found != stored.end()) {
      const bool same = found->second == people;
      stored.erase(found);
      if (same) continue;
    }
    put.bind(1, map).bind_kept_text(2, people).run();
    changed = true;
  }
  Statement remove(db_, "DELETE FROM rating WHERE map = ?1");
  for (const auto& [map, people] : stored) {
    remove.bind(1, map).run();
    changed = true;
  }
  return changed;
}

std::vector<SeasonResult> SqliteDatabase::results() {
  Statement query(db_, "SELECT id, lines FROM map");
  std::vector<SeasonResult> results;
  while (query.step()) {
    read_lines(query.text(1), query.integer(0), results);
  }
  return results;
}

std::unordered_map<long long, std::string> SqliteDatabase::player_names() {
  Statement query(db_, "SELECT id, name_raw FROM player");
  std::unordered_map<long long, std::string> names;
  while (query.step()) names.emplace(query.integer(0), query.bytes(1));
  return names;
}

void SqliteDatabase::checkpoint() {
  recording_.reset();
  exec("COMMIT");
  in_transaction_ = false;
  exec("BEGIN IMMEDIATE");
  in_transaction_ = true;
  recording_ = std::make_unique<Recording>(db_);
}

void SqliteDatabase::commit() {
  recording_.reset();  // no statement may be running while the transaction ends
  try {
    if (!run_pages_.empty()) {
      Statement pages(db_, "UPDATE run SET first_page = ?2, last_page = ?3 WHERE id = ?1");
      for (const auto& [run, ends] : run_pages_) {
        pages.bind(1, run).bind_text(2, ends.first_page).bind_text(3, ends.last_page).run();
      }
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
