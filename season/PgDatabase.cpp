// The season in a league's PostgreSQL database: schema, site, lock, the run's transaction, and
// the same records and queries as the SQLite storage's, each scoped to the run's site.
#include "season/PgDatabase.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <thread>
#include <unordered_set>

namespace {

// The first try for the lock costs no wait. After it come at most 2000 / 50 = 40 more tries, one
// after each pause, before the run is refused.
constexpr int LOCK_WAIT_MILLISECONDS = 2000;
constexpr int LOCK_STEP_MILLISECONDS = 50;

// The program's objects, S standing for the quoted schema and its dot. The tables mirror the
// SQLite file's, keyed by site where a row belongs to one; the map row's JSON columns hold the
// same texts as json (kept as written: validated, never
// re-encoded, so that writing and reading them back costs the server little). The views read the
// same as SQLite's, over the whole league, with the site's name as one more column at their end
// where a row belongs to one site.
constexpr std::string_view TABLES = R"sql(
CREATE TABLE S.site (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  name text NOT NULL UNIQUE
);
CREATE TABLE S.run (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  site bigint NOT NULL REFERENCES S.site,
  log text NOT NULL,
  folder text NOT NULL,
  ran_at timestamptz NOT NULL,
  start_offset bigint,
  end_offset bigint,
  end_hash text,
  first_page text,
  last_page text,
  resume_offset bigint,
  open_map integer,
  pending text
);
CREATE INDEX run_site_log ON S.run (site, log, id);
CREATE INDEX run_pending ON S.run (site, id) WHERE pending IS NOT NULL;
CREATE TABLE S.player (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  name_raw bytea NOT NULL UNIQUE,
  name text NOT NULL
);
CREATE TABLE S.method (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  name text NOT NULL UNIQUE
);
CREATE TABLE S.map (
  site bigint NOT NULL REFERENCES S.site,
  number integer NOT NULL,
  run bigint NOT NULL REFERENCES S.run,
  page text NOT NULL,
  name_raw bytea NOT NULL,
  name text NOT NULL,
  kills json NOT NULL,
  frags json NOT NULL,
  lines json NOT NULL,
  begin_offset bigint,
  begin_hash text,
  player_pages json NOT NULL,
  played_raw bytea,
  played text,
  PRIMARY KEY (site, number)
);
CREATE TABLE S.alias (
  site bigint NOT NULL REFERENCES S.site,
  name text NOT NULL,
  person text NOT NULL,
  line integer NOT NULL,
  PRIMARY KEY (site, name)
);
CREATE TABLE S.rating (
  site bigint NOT NULL REFERENCES S.site,
  map integer NOT NULL,
  people json NOT NULL,
  PRIMARY KEY (site, map)
);
CREATE VIEW S.result (map, player, kills, deaths, accidents, team_kills, team, site) AS
  SELECT m.number, (l.value ->> 0)::bigint, (l.value ->> 1)::integer, (l.value ->> 2)::integer,
         (l.value ->> 3)::integer, (l.value ->> 4)::integer, l.value ->> 5, s.name
  FROM S.map m JOIN S.site s ON s.id = m.site CROSS JOIN LATERAL json_array_elements(m.lines) l;
CREATE VIEW S.player_totals (name, maps, kills, deaths, accidents, team_kills) AS
  SELECT p.name, count(*), sum((l.value ->> 1)::integer), sum((l.value ->> 2)::integer),
         sum((l.value ->> 3)::integer), sum((l.value ->> 4)::integer)
  FROM S.map m CROSS JOIN LATERAL json_array_elements(m.lines) l
    JOIN S.player p ON p.id = (l.value ->> 0)::bigint
  GROUP BY p.id, p.name;
CREATE VIEW S.map_results (page, map, name, kills, deaths, accidents, team_kills, played, site) AS
  SELECT m.page, m.name, p.name, (l.value ->> 1)::integer, (l.value ->> 2)::integer,
         (l.value ->> 3)::integer, (l.value ->> 4)::integer, m.played, s.name
  FROM S.map m JOIN S.site s ON s.id = m.site CROSS JOIN LATERAL json_array_elements(m.lines) l
    JOIN S.player p ON p.id = (l.value ->> 0)::bigint;
CREATE VIEW S.frag_pairs (page, killer, victim, method, count, site) AS
  SELECT m.page, k.name, v.name, t.name, (f.value ->> (c.at + 1))::integer, s.name
  FROM S.map m JOIN S.site s ON s.id = m.site
    CROSS JOIN LATERAL json_array_elements(m.frags) f
    CROSS JOIN LATERAL generate_series(2, json_array_length(f.value) - 2, 2) c(at)
    JOIN S.player k ON k.id = (f.value ->> 0)::bigint
    JOIN S.player v ON v.id = (f.value ->> 1)::bigint
    JOIN S.method t ON t.id = (f.value ->> c.at)::bigint
  WHERE k.id <> v.id;
CREATE VIEW S.method_kills (page, method, kills, site) AS
  SELECT m.page, t.name, c.value::integer, s.name
  FROM S.map m JOIN S.site s ON s.id = m.site CROSS JOIN LATERAL json_each_text(m.kills) c
    JOIN S.method t ON t.id = c.key::bigint;
CREATE VIEW S.persons (name, person, site) AS
  WITH named AS (
    SELECT DISTINCT m.site, p.name
    FROM S.map m CROSS JOIN LATERAL json_array_elements(m.lines) l
      JOIN S.player p ON p.id = (l.value ->> 0)::bigint),
  agreed AS (
    SELECT name, min(person) AS person FROM S.alias GROUP BY name
    HAVING count(DISTINCT person) = 1)
  SELECT n.name, coalesce(a.person, g.person, n.name), s.name
  FROM named n JOIN S.site s ON s.id = n.site
    LEFT JOIN S.alias a ON a.site = n.site AND a.name = n.name
    LEFT JOIN agreed g ON g.name = n.name;
CREATE VIEW S.person_totals (person, maps, kills, deaths, accidents, team_kills) AS
  SELECT ps.person, count(DISTINCT (m.site, m.number)), sum((l.value ->> 1)::integer),
         sum((l.value ->> 2)::integer), sum((l.value ->> 3)::integer),
         sum((l.value ->> 4)::integer)
  FROM S.map m JOIN S.site s ON s.id = m.site CROSS JOIN LATERAL json_array_elements(m.lines) l
    JOIN S.player p ON p.id = (l.value ->> 0)::bigint
    JOIN S.persons ps ON ps.name = p.name AND ps.site = s.name
  GROUP BY ps.person;
CREATE VIEW S.ratings (person, page, rating, deviation, site) AS
  SELECT ps.person, m.page, (e.value ->> 1)::double precision,
         (e.value ->> 2)::double precision, s.name
  FROM S.rating g JOIN S.map m ON m.site = g.site AND m.number = g.map
    JOIN S.site s ON s.id = g.site CROSS JOIN LATERAL json_array_elements(g.people) e
    JOIN S.player p ON p.id = (e.value ->> 0)::bigint
    JOIN S.persons ps ON ps.name = p.name AND ps.site = s.name
)sql";

// The statements of a script, one by one (the server takes one a call with bound values).
std::vector<std::string> statements_of(std::string_view script, const std::string& schema) {
  // Splitting goes by the semicolon alone, with no regard for quotes or comments, so the script
  // must hold no semicolon inside a literal. The schema is put in during the same pass, which
  // turns "S.map" into the quoted schema, its dot and "map".
  std::vector<std::string> out;
  std::string text;
  for (std::size_t at = 0; at < script.size(); ++at) {
    // The character before must not be a letter or digit, so an S that ends a longer word is left
    // as it is. Matching is by case: the views' own alias "s." stays untouched, which is why the
    // script must keep the capital for the schema alone.
    if (script.compare(at, 2, "S.") == 0 &&
        (at == 0 || !std::isalnum(static_cast<unsigned char>(script[at - 1])))) {
      text += schema;
      // The dot is skipped here and the S by the loop's own step, because the schema text brings
      // its own dot.
      ++at;
      continue;
    }
    if (script[at] == ';') {
      out.push_back(text);
      text.clear();
      continue;
    }
    text += script[at];
  }
  // The last view of the script has no semicolon after it, so it is added here. A tail of only
  // spaces and line ends is dropped, since it would be sent as an empty statement.
  if (text.find_first_not_of(" \n") != std::string::npos) out.push_back(text);
  return out;
}

}  // namespace

// The public methods that reach the server run their work through this, so callers meet
// DatabaseError and not the connection layer's own errors. The step's return type is passed
// through unchanged, void included. Helpers such as run() and site_frags() throw the raw errors
// and count on their caller being inside a guarded step.
template <class Step>
auto PgDatabase::guarded(Step&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const PgError& e) {
    // The error's own server name comes first, then the open connection's. The general words serve
    // when connecting itself failed, for db_ is still null then.
    const std::string server = !e.server.empty() ? e.server
                               : db_             ? db_->server()
                                                 : std::string("PostgreSQL server");
    std::string problem = "on " + server + ": " + e.problem;
    // The flag is passed on as well as the words, so that a caller can tell a commit of unknown
    // outcome from a plain failure, after which the transaction's work is not recorded.
    if (e.commit_in_doubt) {
      problem +=
          "; whether the run was recorded is settled by the next run of the site, which reads its "
          "own row";
    }
    throw DatabaseError{problem, e.commit_in_doubt};
  } catch (const LibpqMissing& e) {
    throw DatabaseError{e.problem};
  }
}

// The steps depend on each other: the schema's prefix is needed to make its objects, the objects
// to add the site's row, and the site's id by nearly every later statement. The transaction begins
// last, so none of this setup is undone when the run is rolled back.
PgDatabase::PgDatabase(const std::string& uri, const std::string& site, std::string_view schema)
    : uri_(uri) {
  // Name and schema are set before anything is opened, because make_schema() and
  // names_connection() read them from league_ while the constructor is still at work.
  league_.name = site;
  league_.schema = std::string(schema);
  guarded([&] {
    db_ = std::make_unique<PgConnection>(uri, "vextrom " + site);
    db_->set_client_encoding("UTF8");
    const PgSchema found = open_schema(*db_, schema);
    // Bound values cannot stand for table names, so this quoted prefix is pasted into the text of
    // the statements. Values such as names and offsets go in as parameters instead.
    s_ = db_->identifier(schema) + ".";
    // Thrown as a PgError inside the guarded step, so that the message gets the server's name in
    // front like the other errors.
    if (found.version > PG_SCHEMA_VERSION) {
      throw PgError{db_->server(), "the schema " + db_->identifier(schema) + " has version " +
                                       std::to_string(found.version) + ", newer than this " +
                                       "program's " + std::to_string(PG_SCHEMA_VERSION) +
                                       " (it was made by a newer version of the program)"};
    }
    // The site's lock is not held yet, and it would not keep out a first run of another site
    // anyway. make_schema() therefore takes a lock of its own for the schema.
    if (found.version < PG_SCHEMA_VERSION) make_schema();
    // One run of a site at a time, on any machine: the lock is the session's, and goes with it.
    lock_name_ = "site " + std::string(schema) + " " + site;
    // As SQLite waits for a busy file: a run that just ended (or was killed) may not have left the
    // server yet.
    bool locked = db_->try_lock(lock_name_);
    // The loop ends as soon as a try succeeds. When the tries run out, locked is still false and
    // the run is refused below, before it has written anything for the site.
    for (int wait = 0; !locked && wait < LOCK_WAIT_MILLISECONDS / LOCK_STEP_MILLISECONDS; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(LOCK_STEP_MILLISECONDS));
      locked = db_->try_lock(lock_name_);
    }
    if (!locked) {
      throw PgError{db_->server(),
                    "another run of the site \"" + site +
                        "\" is recording into it (its session holds the site's lock): this run "
                        "was refused. Try again when it has finished"};
    }
    // The site's row is made outside the run's transaction, as a new name is.
    PgConnection& names = names_connection();
    // A conflict returns no row with DO NOTHING, so the id is read by a second statement. That
    // works for a new and a known site alike, and db_ can see the new row because the names
    // connection has already committed it.
    names.run("INSERT INTO " + s_ + "site (name) VALUES ($1) ON CONFLICT (name) DO NOTHING",
              PgParams().text(site));
    league_.id = db_->run("SELECT id FROM " + s_ + "site WHERE name = $1", PgParams().text(site))
                     .integer(0, 0);
    // A plain pointer: db_ keeps the ownership, so league_.connection is good only as long as this
    // object lives.
    league_.connection = db_.get();
    begin();
  });
}

PgDatabase::~PgDatabase() {
  // Unsent maps are abandoned and the transaction rolled back; the lock goes with the session.
  copy_.reset();
  // The copy has to go first, since a connection in the middle of a COPY takes no other statement,
  // a rollback included. After commit() both pointers are already null and nothing is left to
  // undo.
  transaction_.reset();
}

// PostgreSQL rolls back CREATE statements too, so the tables, the views and the version number
// appear together or not at all. A run that dies halfway leaves the next one to start from the
// same state.
void PgDatabase::make_schema() {
  PgTransaction transaction(*db_);
  // Two first runs at once: the second waits here, then finds the objects made.
  db_->run("SELECT pg_advisory_xact_lock($1::bigint)",
           PgParams().integer(advisory_key("schema " + league_.schema)));
  // The version is read again after the lock is granted. The one the constructor found may be out
  // of date by then, and creating the objects a second time would fail.
  const PgResult version = db_->run("SELECT version FROM " + s_ + "schema_version");
  if (version.rows() == 1 && version.integer(0, 0) >= PG_SCHEMA_VERSION) {
    // Nothing was changed on this path. Ending the transaction is what releases the advisory lock,
    // which belongs to the transaction and not to the session.
    transaction.rollback();
    return;
  }
  for (const std::string& sql : statements_of(TABLES, s_)) db_->run(sql);
  // The version is written in the same transaction as the objects, so a reader that finds this
  // number also finds the tables it stands for.
  set_schema_version(*db_, league_.schema, PG_SCHEMA_VERSION);
  transaction.commit();
}

// A second session, opened at first need and kept. Its statements commit one by one, apart from
// the run's transaction, so the ids in players_ and methods_ stay true even if the run's own work
// is rolled back. It also stays usable while db_ is in the middle of a COPY.
PgConnection& PgDatabase::names_connection() {
  if (!names_) {
    names_ = std::make_unique<PgConnection>(uri_, "vextrom " + league_.name);
    names_->set_client_encoding("UTF8");
  }
  return *names_;
}

void PgDatabase::begin() { transaction_ = std::make_unique<PgTransaction>(*db_); }

// Each SQL text is prepared once on db_ and found again by that exact text. Values should
// therefore be bound and not pasted into it, or every new value would make another prepared
// statement. The statements belong to db_'s session and cannot be used on the names connection.
const PgStatement& PgDatabase::statement(const std::string& sql, int parameters) {
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    found = statements_.emplace(sql, db_->prepare(sql, parameters)).first;
  }
  return found->second;
}

// Statements on the run's connection pass through here. Ending an open COPY first is required by
// the protocol, and it also lets queries see the maps added so far in this run.
PgResult PgDatabase::run(const std::string& sql, const PgParams& params) {
  send_maps();
  return db_->run(statement(sql, params.size()), params);
}

void PgDatabase::send_maps() {
  if (!copy_) return;
  // The copy is moved out before it is finished, so copy_ is null even if finish() throws and no
  // later call tries to end it again. The server may report a bad row only here, for instance a
  // map number the site already has, so the error can come out of whichever method runs next and
  // not out of add_map().
  const std::unique_ptr<PgCopy> copy = std::move(copy_);
  copy->finish();
}

std::vector<PgDatabase::RecordedMap> PgDatabase::recorded_maps() {
  return guarded([&] {
    const PgResult maps =
        run("SELECT m.number, r.log, m.begin_offset, m.begin_hash FROM " + s_ + "map m JOIN " + s_ +
                "run r ON r.id = m.run WHERE m.site = $1 ORDER BY m.number",
            PgParams().integer(league_.id));
    std::vector<RecordedMap> recorded;
    for (int i = 0; i < maps.rows(); ++i) {
      // The entry is made first and filled in place. A map stored without an offset or a hash
      // keeps the default of that field, which tells it from one stored with offset 0.
      RecordedMap& map = recorded.emplace_back();
      map.number = maps.integer(i, 0);
      map.log = std::string(maps.text(i, 1));
      if (!maps.is_null(i, 2)) map.begin = maps.integer(i, 2);
      if (!maps.is_null(i, 3)) map.begin_hash = std::string(maps.text(i, 3));
    }
    return recorded;
  });
}

// Moves the newest run of this log back to begin, so that cursor() then gives that place as both
// the resume point and the end, with no open map. If the site has no run of the log, max(id) is
// null, the condition matches no row and nothing changes.
void PgDatabase::resume_log(const std::string& log, long long begin, const std::string& hash) {
  guarded([&] {
    run("UPDATE " + s_ +
            "run SET resume_offset = $3, end_offset = $3, end_hash = $4, open_map = NULL "
            "WHERE id = (SELECT max(id) FROM " +
            s_ + "run WHERE site = $1 AND log = $2)",
        PgParams().integer(league_.id).text(log).integer(begin).text(hash));
  });
}

// The names are alternatives for one log, and the run with the highest id among them wins. With
// run 4 under the first name, 7 under the second and 5 under the third, the cursor comes from run
// 7. If none of the names has a run, the result is empty.
std::optional<Cursor> PgDatabase::cursor(const std::vector<std::string>& names) {
  return guarded([&] {
    std::optional<Cursor> cursor;
    // Zero lies below every id, since identity columns count from 1, so the first run found is
    // always taken.
    long long newest = 0;
    for (const std::string& name : names) {
      const PgResult last =
          run("SELECT id, resume_offset, end_offset, end_hash, open_map FROM " + s_ +
                  "run WHERE site = $1 AND log = $2 ORDER BY id DESC LIMIT 1",
              PgParams().integer(league_.id).text(name));
      if (last.rows() == 0 || last.integer(0, 0) <= newest) continue;
      newest = last.integer(0, 0);
      // A missing end counts as 0, and a missing resume offset falls back to the end. A row with
      // end 900 and no resume offset resumes at 900; one with neither starts at 0.
      const long long end = last.is_null(0, 2) ? 0 : last.integer(0, 2);
      cursor = Cursor{last.is_null(0, 1) ? end : last.integer(0, 1), end,
                      std::string(last.is_null(0, 3) ? "" : last.text(0, 3)), std::nullopt};
      if (!last.is_null(0, 4)) cursor->open_map = static_cast<int>(last.integer(0, 4));
    }
    // A map left open that has gone from the season since (taken off the index) is none.
    if (cursor && cursor->open_map) {
      const PgResult map = run("SELECT 1 FROM " + s_ + "map WHERE site = $1 AND number = $2",
                               PgParams().integer(league_.id).integer(*cursor->open_map));
      if (map.rows() == 0) cursor->open_map.reset();
    }
    return cursor;
  });
}

// The start, end and resume offsets all begin at the same place. If a checkpoint makes this row
// lasting and the run then dies before end_run(), cursor() gives begin again and the log is read
// from there.
long long PgDatabase::add_run(const std::string& log, const std::string& folder, long long begin) {
  return guarded([&] {
    return run("INSERT INTO " + s_ +
                   "run (site, log, folder, ran_at, start_offset, end_offset, end_hash, "
                   "resume_offset) VALUES ($1, $2, $3, now(), $4, $4, '', $4) RETURNING id",
               PgParams().integer(league_.id).text(log).text(folder).integer(begin))
        .integer(0, 0);
  });
}

void PgDatabase::end_run(long long run_id, const Cursor& cursor, const std::string& pending) {
  guarded([&] {
    // The values must be added in the order of $1 to $6. A missing one is therefore bound as null
    // and not left out, which would shift those after it.
    PgParams params;
    params.integer(run_id).integer(cursor.place).integer(cursor.end).text(cursor.hash);
    if (cursor.open_map) {
      params.integer(*cursor.open_map);
    } else {
      params.null();
    }
    // Empty text is stored as null because take_pending() and the index run_pending pick their
    // rows by IS NOT NULL. An empty string would count as work still to do.
    if (pending.empty()) {
      params.null();
    } else {
      params.text(pending);
    }
    run("UPDATE " + s_ +
            "run SET resume_offset = $2, end_offset = $3, end_hash = $4, open_map = $5, "
            "pending = $6 WHERE id = $1",
        params);
  });
}

// Returns the pending texts whole, oldest run first, and cuts each stored one down to its lines
// that begin with "X ". From "A one\nX two\n" the caller gets both lines and the row keeps "X
// two\n". The next call returns the kept lines again, until clear_pending() removes them.
std::vector<std::string> PgDatabase::take_pending() {
  return guarded([&] {
    std::vector<std::string> pending;
    const PgResult query = run(
        "SELECT id, pending FROM " + s_ + "run WHERE site = $1 AND pending IS NOT NULL ORDER BY id",
        PgParams().integer(league_.id));
    for (int i = 0; i < query.rows(); ++i) {
      pending.emplace_back(query.text(i, 1));
      // The index lines to leave out stay until a run has an index without them.
      std::string lines;
      std::string_view rest = query.text(i, 1);
      while (!rest.empty()) {
        // The line feed stays with its line, so the kept lines can be joined as they are. A last
        // line without one is taken to the end of the text. A step is never empty, so the loop
        // always moves on.
        const std::size_t lf = rest.find('\n');
        const std::string_view step =
            rest.substr(0, lf == std::string_view::npos ? rest.size() : lf + 1);
        if (step.starts_with("X ")) lines += step;
        rest.remove_prefix(step.size());
      }
      PgParams keep;
      keep.integer(query.integer(i, 0));
      // A row with no line to keep becomes null, which takes it out of the next call's query.
      if (lines.empty()) {
        keep.null();
      } else {
        keep.text(lines);
      }
      run("UPDATE " + s_ + "run SET pending = $2 WHERE id = $1", keep);
    }
    return pending;
  });
}

// Unlike take_pending(), this drops the "X " lines too, so it belongs after an index without those
// entries has been made.
void PgDatabase::clear_pending() {
  guarded([&] {
    run("UPDATE " + s_ + "run SET pending = NULL WHERE site = $1 AND pending IS NOT NULL",
        PgParams().integer(league_.id));
  });
}

// Deletes the map and its rating and returns the pages that went with it: the map's own page
// first, then its player pages. An empty result means the site has no such map, which differs from
// a map without player pages, where the list holds one entry.
std::optional<std::vector<std::string>> PgDatabase::remove_map(int number) {
  return guarded([&]() -> std::optional<std::vector<std::string>> {
    // The cached pairs may hold this map, and kills() and player_names() would go on counting it.
    frags_.reset();
    const PgResult removed = run("DELETE FROM " + s_ +
                                     "map WHERE site = $1 AND number = $2 "
                                     "RETURNING page, player_pages::text",
                                 PgParams().integer(league_.id).integer(number));
    // No foreign key ties a rating to its map, so the server would not remove this row by itself.
    // It is deleted even when the map was not found.
    run("DELETE FROM " + s_ + "rating WHERE site = $1 AND map = $2",
        PgParams().integer(league_.id).integer(number));
    if (removed.rows() == 0) return std::nullopt;
    std::vector<std::string> pages = pages_of_json(removed.text(0, 1));
    pages.insert(pages.begin(), std::string(removed.text(0, 0)));
    return pages;
  });
}

long long PgDatabase::player_id(std::string_view raw) {
  // The cache is keyed by the raw bytes and not by the printable text, since two different raw
  // names may print alike and are still two players.
  if (const auto found = players_.find(std::string(raw)); found != players_.end()) {
    return found->second;
  }
  // Made in autocommit: another site's run may bring the same name at the same time, and
  // neither waits for the other's transaction to end.
  PgConnection& names = names_connection();
  const std::string bytes(raw);
  names.run("INSERT INTO " + s_ +
                "player (name_raw, name) VALUES ($1, $2) ON CONFLICT (name_raw) DO NOTHING",
            PgParams().bytes(bytes).text(printable_utf8(raw)));
  // Read back in any case: if the name was there already, the INSERT did nothing and the id is the
  // one the other run gave it.
  const long long id =
      names.run("SELECT id FROM " + s_ + "player WHERE name_raw = $1", PgParams().bytes(bytes))
          .integer(0, 0);
  players_.emplace(bytes, id);
  return id;
}

// Works as player_id() does, with a cache keyed by the printable text, so raw names that print
// alike get the same id.
long long PgDatabase::method_id(std::string_view raw) {
  // Methods are kept by their printable text, which two raw names may share.
  const std::string name = printable_utf8(raw);
  if (const auto found = methods_.find(name); found != methods_.end()) return found->second;
  PgConnection& names = names_connection();
  names.run("INSERT INTO " + s_ + "method (name) VALUES ($1) ON CONFLICT (name) DO NOTHING",
            PgParams().text(name));
  const long long id =
      names.run("SELECT id FROM " + s_ + "method WHERE name = $1", PgParams().text(name))
          .integer(0, 0);
  methods_.emplace(name, id);
  return id;
}

// Only names missing from the caches are sent, so a record that brings no new ones costs no
// statement. After this, player_id() and method_id() find the record's names in memory, which
// saves two round trips for each new name.
void PgDatabase::learn_names(const MapRecord& record) {
  // At most this many names a statement: two values each, well within the server's limit.
  constexpr std::size_t BATCH = 500;
  // Adds the names (values: raw bytes, or printable text) to table, then reads their ids into
  // known.
  const auto learn = [&](const std::vector<std::string>& names, bool raw, const std::string& table,
                         std::unordered_map<std::string, long long>& known) {
    PgConnection& connection = names_connection();
    // 1200 new names go in three rounds of 500, 500 and 200. Each round is an INSERT followed by a
    // SELECT, and each commits by itself.
    for (std::size_t from = 0; from < names.size(); from += BATCH) {
      const std::size_t count = std::min(BATCH, names.size() - from);
      std::string values;
      std::string keys;
      PgParams insert;
      PgParams select;
      for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = names[from + i];
        // A player takes two parameters in the INSERT, so the name at i = 1 uses $3 and $4, while
        // a method takes one. The SELECT binds only the key in both cases and so has its own
        // count, $2 for i = 1.
        const std::string a = "$" + std::to_string(2 * i + 1);
        const std::string b = "$" + std::to_string(2 * i + 2);
        const std::string one = "$" + std::to_string(i + 1);
        const std::string place = std::to_string(i);  // the name's place in the record
        if (raw) {
          values += (i ? ", (" : "(") + place + ", " + a + "::bytea, " + b + "::text)";
          insert.bytes(name).text(printable_utf8(name));
          keys += (i ? ", " : "") + one + "::bytea";
          select.bytes(name);
        } else {
          values += (i ? ", (" : "(") + place + ", " + one + "::text)";
          insert.text(name);
          keys += (i ? ", " : "") + one + "::text";
          select.text(name);
        }
      }
      const std::string key = raw ? "name_raw" : "name";
      const std::string columns = raw ? "name_raw, name" : "name";
      // The table's name is bound after all the names, so its number is the count of parameters so
      // far: $7 for three players, $4 for three methods. It is a value here, as
      // pg_get_serial_sequence() takes the table as text.
      insert.text(s_ + table);
      const std::string sequence = "$" + std::to_string(insert.size());
      // The new names take their ids in the order they came in (as the SQLite file gives them),
      // and go into the table in the order of their bytes: two sites adding the same names at
      // once then wait for each other at most for the first name they share, never for each
      // other at once (a deadlock).
      connection.run("WITH v (place, " + columns + ") AS (VALUES " + values +
                         "), numbered AS (SELECT nextval(pg_get_serial_sequence(" + sequence +
                         ", 'id')) AS id, " + columns + " FROM (SELECT * FROM v WHERE NOT EXISTS " +
                         "(SELECT 1 FROM " + s_ + table + " t WHERE t." + key + " = v." + key +
                         ") ORDER BY place) f) INSERT INTO " + s_ + table + " (id, " + columns +
                         ") OVERRIDING SYSTEM VALUE SELECT id, " + columns +
                         " FROM numbered ORDER BY " + key + " ON CONFLICT (" + key + ") DO NOTHING",
                     insert);
      // The ids are read from the table and not taken from the INSERT. A name another run added in
      // the meantime keeps that run's id, and the number drawn for it here is left as a gap.
      const PgResult ids = connection.run(
          "SELECT id, " + key + " FROM " + s_ + table + " WHERE " + key + " IN (" + keys + ")",
          select);
      for (int i = 0; i < ids.rows(); ++i) {
        known.emplace(raw ? ids.bytes(i, 1) : std::string(ids.text(i, 1)), ids.integer(i, 0));
      }
    }
  };
  std::vector<std::string> players;
  for (const std::string& raw : record.players) {
    if (!players_.contains(raw)) players.push_back(raw);
  }
  std::vector<std::string> methods;
  for (const std::string& raw : record.methods) {
    std::string name = printable_utf8(raw);
    if (!methods_.contains(name) &&
        std::find(methods.begin(), methods.end(), name) == methods.end()) {
      methods.push_back(std::move(name));
    }
  }
  // A record names each player once; two raw names of a method may share one text.
  if (!players.empty()) learn(players, true, "player", players_);
  if (!methods.empty()) learn(methods, false, "method", methods_);
}

// The order matters: names get their ids first, on the names connection, so that an open COPY on
// db_ is not disturbed; then the record's JSON is written; then the row goes into the COPY.
// Returning without an error does not mean the server has accepted the row, which is settled when
// the COPY ends.
void PgDatabase::add_map(long long run_id, const MapRecord& record) {
  guarded([&] {
    // The league's whole name tables are read once per object, at the first map. These queries go
    // through run() and would end an open COPY, so repeating them for each map would undo the gain
    // of a single one.
    if (!names_loaded_) {
      const PgResult players = run("SELECT id, name_raw FROM " + s_ + "player", {});
      for (int i = 0; i < players.rows(); ++i) {
        players_.emplace(players.bytes(i, 1), players.integer(i, 0));
      }
      const PgResult methods = run("SELECT id, name FROM " + s_ + "method", {});
      for (int i = 0; i < methods.rows(); ++i) {
        methods_.emplace(std::string(methods.text(i, 1)), methods.integer(i, 0));
      }
      names_loaded_ = true;
    }
    learn_names(record);
    json_.write(record, *this);
    // The cached pairs do not hold the new map, so the next reader must fetch them again.
    frags_.reset();
    note_page(run_id, record);
    // The run's maps go in one COPY, sent in batches as it grows and ended before any other
    // statement.
    if (!copy_) {
      // Later calls add rows to this same COPY. Any use of run() in between ends it, and the next
      // map then opens a new one.
      copy_ = std::make_unique<PgCopy>(
          *db_, "COPY " + s_ +
                    "map (site, number, run, page, name_raw, name, kills, frags, lines, "
                    "begin_offset, begin_hash, player_pages, played_raw, played) FROM STDIN");
    }
    PgCopy& copy = *copy_;
    // COPY has no parameter names: these calls must give the 14 values in exactly the order of the
    // column list above.
    copy.integer(league_.id).integer(record.number).integer(run_id).text(record.page);
    copy.bytes(record.name).text(printable_utf8(record.name));
    copy.text(json_.kills()).text(json_.frags()).text(json_.lines());
    copy.integer(record.begin_offset).text(record.begin_hash).text(pages_json(record.player_pages));
    // The raw and the printable form are both set or both null. maps() tells whether a map has a
    // played value by the raw column alone.
    if (record.played) {
      copy.bytes(*record.played).text(printable_utf8(*record.played));
    } else {
      copy.null().null();
    }
    copy.end_row();
  });
}

std::vector<SeasonMap> PgDatabase::maps() {
  return guarded([&] {
    const PgResult query =
        run("SELECT number, page, name_raw, player_pages::text, played_raw FROM " + s_ +
                "map WHERE site = $1 ORDER BY number",
            PgParams().integer(league_.id));
    std::vector<SeasonMap> maps;
    maps.reserve(static_cast<std::size_t>(query.rows()));
    for (int i = 0; i < query.rows(); ++i) {
      maps.push_back({query.integer(i, 0), std::string(query.text(i, 1)), query.bytes(i, 2),
                      pages_of_json(query.text(i, 3)), std::nullopt});
      // The optional is set only for a stored value, so a null column does not turn into an empty
      // string.
      if (!query.is_null(i, 4)) maps.back().played = query.bytes(i, 4);
    }
    return maps;
  });
}

std::vector<SeasonResult> PgDatabase::results() {
  return guarded([&] {
    // The query sets no order, so a caller must go by the map number in each result and not by its
    // position.
    const PgResult query = run("SELECT number, lines::text FROM " + s_ + "map WHERE site = $1",
                               PgParams().integer(league_.id));
    std::vector<SeasonResult> results;
    for (int i = 0; i < query.rows(); ++i)
      read_lines(query.text(i, 1), query.integer(i, 0), results);
    return results;
  });
}

// Reads the site's pairs once for both kills() and player_names(). add_map() and remove_map() drop
// the cache, so the returned reference must not be held across a call to either.
const std::vector<std::pair<long long, std::string>>& PgDatabase::site_frags() {
  if (!frags_) {
    const PgResult query =
        run("SELECT number, frags::text FROM " + s_ + "map WHERE site = $1 ORDER BY number",
            PgParams().integer(league_.id));
    // Filled only after the query has succeeded. A failed one leaves the cache unset, and the next
    // call asks the server again.
    frags_.emplace();
    frags_->reserve(static_cast<std::size_t>(query.rows()));
    for (int i = 0; i < query.rows(); ++i) {
      frags_->emplace_back(query.integer(i, 0), std::string(query.text(i, 1)));
    }
  }
  return *frags_;
}

std::unordered_map<long long, std::string> PgDatabase::player_names() {
  return guarded([&] {
    // The site's own players: those its maps' lines and pairs name (the pairs' killer and victim,
    // the first two numbers of each inner array).
    std::unordered_set<long long> ids;
    for (const SeasonResult& result : results()) ids.insert(result.player);
    for (const auto& [number, text] : site_frags()) {
      // The numbers are picked out by a small scan that builds no JSON tree. In
      // "[[4,9,2,3],[9,7,5,1]]" the inner arrays are at depth 2 and their first two numbers are
      // taken: 4 and 9, then 9 and 7. The rest are method ids and counts, which must not be
      // mistaken for players.
      int depth = 0;
      int place = 0;
      for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '[') {
          ++depth;
          // Counting restarts with each inner array, so that each pair gives its own killer and
          // victim.
          place = 0;
          ++at;
        } else if (c == ']') {
          --depth;
          ++at;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
          long long n = 0;
          const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), n);
          // A number that cannot be read ends the scan of this map's text only. With a lone minus
          // sign the end would equal the start, and going on would loop for ever.
          if (error != std::errc()) break;
          if (depth == 2 && place++ < 2) ids.insert(n);
          at = static_cast<std::size_t>(end - text.data());
        } else {
          ++at;
        }
      }
    }
    // The ids go as one array literal such as "{4,9}", so the SQL text is the same for any number
    // of them and is prepared once. With no ids it is "{}", which matches no row.
    std::string array = "{";
    for (const long long id : ids) {
      if (array.size() > 1) array += ',';
      array += std::to_string(id);
    }
    array += '}';
    const PgResult query =
        run("SELECT id, name_raw FROM " + s_ + "player WHERE id = ANY ($1::bigint[])",
            PgParams().text(array));
    std::unordered_map<long long, std::string> names;
    for (int i = 0; i < query.rows(); ++i) names.emplace(query.integer(i, 0), query.bytes(i, 1));
    return names;
  });
}

std::vector<SeasonKills> PgDatabase::kills() {
  return guarded([&] {
    std::vector<SeasonKills> kills;
    // The pairs come ordered by map number, so the kills are gathered map by map in that order.
    for (const auto& [number, text] : site_frags()) read_kills(text, number, kills);
    return kills;
  });
}

std::unordered_map<long long, std::string> PgDatabase::method_names() {
  return guarded([&] {
    // Methods have no site column: this gives the names of the whole league, including those that
    // only other sites have used.
    const PgResult query = run("SELECT id, name FROM " + s_ + "method", {});
    std::unordered_map<long long, std::string> names;
    for (int i = 0; i < query.rows(); ++i) {
      names.emplace(query.integer(i, 0), std::string(query.text(i, 1)));
    }
    return names;
  });
}

std::vector<std::pair<std::string, std::string>> PgDatabase::aliases() {
  return guarded([&] {
    // The order is that of the list last given to set_aliases(), which numbers its lines from 1.
    // The "C" collation compares bytes, so a tie in line does not depend on the server's locale.
    const PgResult query = run("SELECT name, person FROM " + s_ +
                                   "alias WHERE site = $1 ORDER BY line, name COLLATE \"C\"",
                               PgParams().integer(league_.id));
    std::vector<std::pair<std::string, std::string>> aliases;
    for (int i = 0; i < query.rows(); ++i) {
      aliases.emplace_back(std::string(query.text(i, 0)), std::string(query.text(i, 1)));
    }
    return aliases;
  });
}

bool PgDatabase::set_aliases(const std::vector<std::pair<std::string, std::string>>& aliases) {
  // Both the pairs and their order count: the same aliases in another order are a change. An equal
  // list writes nothing and returns false. This call stands outside the step below because
  // aliases() guards itself.
  if (this->aliases() == aliases) return false;
  return guarded([&] {
    run("DELETE FROM " + s_ + "alias WHERE site = $1", PgParams().integer(league_.id));
    // An empty list is complete after the DELETE. The old list was not empty, or the comparison
    // above would have returned, so this is a change.
    if (aliases.empty()) return true;
    // This COPY does not pass through run(), but the DELETE above did, so no map COPY is still
    // open on the connection. A name may appear only once in the list, as site and name are the
    // table's primary key.
    PgCopy copy(*db_, "COPY " + s_ + "alias (site, name, person, line) FROM STDIN");
    long long line = 0;
    for (const auto& [name, person] : aliases) {
      copy.integer(league_.id).text(name).text(person).integer(++line);
      copy.end_row();
    }
    copy.finish();
    return true;
  });
}

// The new ratings go into a temporary table, and two statements then bring the site's rows in line
// with it. If maps 1, 2 and 3 are stored and the rows hold 1 unchanged, 2 changed and 4 new, then
// 2 are written and 1 is removed, and the result is true.
bool PgDatabase::set_ratings(const std::vector<std::pair<long long, std::string>>& rows) {
  return guarded([&] {
    // json keeps the text as written: rows are compared as text by the server, and only those
    // that differ are written.
    run("CREATE TEMPORARY TABLE IF NOT EXISTS vextrom_ratings (map integer PRIMARY KEY, "
        "people json NOT NULL) ON COMMIT DELETE ROWS",
        {});
    // The table lives as long as the session and is emptied only at a commit, so a second call in
    // the same transaction would otherwise still find the first call's rows.
    run("DELETE FROM vextrom_ratings", {});
    if (!rows.empty()) {
      PgCopy copy(*db_, "COPY vextrom_ratings (map, people) FROM STDIN");
      for (const auto& [map, people] : rows) {
        copy.integer(map).text(people);
        copy.end_row();
      }
      copy.finish();
    }
    // Rows that the WHERE leaves alone are not counted as affected, so an unchanged set of ratings
    // gives 0 here.
    const long long written =
        run("INSERT INTO " + s_ +
                "rating (site, map, people) SELECT $1, map, people FROM vextrom_ratings "
                "ON CONFLICT (site, map) DO UPDATE SET people = excluded.people "
                "WHERE rating.people::text IS DISTINCT FROM excluded.people::text",
            PgParams().integer(league_.id))
            .affected();
    // Removes the ratings of maps not among the given rows. With no rows at all, this clears every
    // rating of the site.
    const long long removed = run("DELETE FROM " + s_ +
                                      "rating g WHERE g.site = $1 AND NOT EXISTS "
                                      "(SELECT 1 FROM vextrom_ratings r WHERE r.map = g.map)",
                                  PgParams().integer(league_.id))
                                  .affected();
    return written + removed > 0;
  });
}

// Makes the work so far lasting and goes on in a new transaction. The site's lock, the prepared
// statements and the temporary table belong to the session and outlive the commit. The pages in
// run_pages_ are not written here but wait for commit().
void PgDatabase::checkpoint() {
  guarded([&] {
    // The transaction's commit does not pass through run(), so the open COPY has to be ended by
    // hand first.
    send_maps();
    transaction_->commit();
    // The old object is destroyed before begin() makes the next. Assigning straight over it would
    // start the new transaction while the old object still existed.
    transaction_.reset();
    begin();
  });
}

// Ends the run's work for good: no new transaction is begun, so recording calls belong before this
// one. Anything sent through run() afterwards would commit by itself.
void PgDatabase::commit() {
  guarded([&] {
    send_maps();
    // Each run's first and last page are written before the commit, in the same transaction as its
    // maps, so that a run is not recorded without them.
    for (const auto& [run_id, ends] : run_pages_) {
      run("UPDATE " + s_ + "run SET first_page = $2, last_page = $3 WHERE id = $1",
          PgParams().integer(run_id).text(ends.first_page).text(ends.last_page));
    }
    run_pages_.clear();
    // Taken out of the member before committing, so transaction_ is null even if the commit
    // throws, and the destructor has no second ending to attempt.
    const std::unique_ptr<PgTransaction> transaction = std::move(transaction_);
    transaction->commit();
  });
}
