// The season's storage, as the run, the persons and the standings use it: every recorded run, map,
// player line, frag pair and method's kills, and the views users query. All of a run's changes
// are one transaction. Two storages implement it: an SQLite file (SqliteDatabase) and a league's
// PostgreSQL server shared by many sites (PgDatabase); open_database picks one by the --db value.
// Uses base/; knows nothing of the model or the pages.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "season/LogCursor.h"

class PgConnection;

// What went wrong, said of the database: "is locked by another process".
struct DatabaseError {
  std::string problem;
  // The connection was lost during the commit: the server may or may not have applied it.
  bool in_doubt = false;
};

// One written map page, as its page shows it.
struct MapRecord {
  int number = 0;
  std::string page;                   // "map_0003.htm"
  std::string name;                   // raw bytes, as in the log
  std::optional<std::string> played;  // the date the log gave the map, raw bytes; none without
  // The players and the methods that the lines, pairs and kills name, each once, in raw bytes;
  // the rest refer to them by their place here.
  std::vector<std::string> players;
  std::vector<std::string> methods;
  // The run's own numbers of those players and methods (its player and method ids), one for each
  // name: non-negative, each standing for one name the whole transaction. The database finds its
  // ids by them, hashing a name only the first time its number comes.
  std::vector<int> player_keys;
  std::vector<int> method_keys;
  struct Line {
    std::size_t player = 0;
    int kills = 0;
    int deaths = 0;
    int accidents = 0;
    int team_kills = 0;
    std::optional<std::string> team;  // raw bytes, in team play
  };
  std::vector<Line> lines;  // the page's rows, in order of first appearance
  struct Pair {
    std::size_t killer = 0;
    std::size_t victim = 0;
    std::size_t method = 0;
    int count = 0;
  };
  std::vector<Pair> pairs;
  struct Kills {
    std::size_t method = 0;
    int kills = 0;
  };
  std::vector<Kills> method_kills;  // the weapon table's
  // Where the log is read from to read this map again (the line that closed the map before it),
  // and the hash of the bytes before that place.
  long long begin_offset = 0;
  std::string begin_hash;
  std::vector<std::string> player_pages;  // the names of its player pages
};

// A recorded map, as the standings read it.
struct SeasonMap {
  long long number = 0;  // of its page, and its id in the database
  std::string page;
  std::string name;  // raw bytes
  // The names of its player pages, one for each of its player lines in their order, or none.
  std::vector<std::string> player_pages = {};
  std::optional<std::string> played = {};  // raw bytes; none where the log gave no date
};

// One player's line on one recorded map.
struct SeasonResult {
  long long player = 0;
  long long map = 0;  // SeasonMap::number
  int kills = 0;
  int deaths = 0;
  int accidents = 0;
  int team_kills = 0;
  int line = 0;           // its place among the map's lines
  std::string team = {};  // in team play, as the row's JSON text holds it; empty otherwise
};

// A killer's kills of one victim with one method on one recorded map.
struct SeasonKills {
  long long map = 0;
  long long killer = 0;
  long long victim = 0;
  long long method = 0;
  int count = 0;
};

// The league a PostgreSQL season belongs to, for what reads the whole league: its open
// connection, the schema its objects live in, and the run's own site.
struct LeagueSite {
  PgConnection* connection = nullptr;
  std::string schema;  // the schema's name, unquoted
  long long id = 0;    // of the site's row
  std::string name;
};

class Database {
 public:
  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  // What was not committed is rolled back.
  virtual ~Database() = default;

  // The HTML folder of the last recorded run, which a database of one folder's season holds;
  // none in a new database, and none where a site is its name rather than its folder.
  virtual std::optional<std::string> site() = 0;
  // The maps the index does not list, removed from the season.
  struct Unlisted {
    int maps = 0;
    std::vector<std::string> pages;  // their map and player pages
    // They were the last maps: each log's cursor went back to where the first of them began.
    bool last = false;
  };
  // Removes every map whose number the index does not list (listed), with its rows.
  Unlisted remove_unlisted(const std::vector<int>& listed);
  // Where the last run over the log stopped, the log known by any of names (the newest run of
  // them counts).
  virtual std::optional<Cursor> cursor(const std::vector<std::string>& names) = 0;
  // A run that reads the log from begin on, writing the HTML folder folder; its cursor is set by
  // end_run.
  virtual long long add_run(const std::string& log, const std::string& folder, long long begin) = 0;
  // The run's cursor, and what is left to do on the site once its records are committed (the
  // next run does it when this one cannot).
  virtual void end_run(long long run, const Cursor& cursor, const std::string& pending) = 0;
  // What the runs before left to do on the site, the oldest first; cleared, but for the index
  // lines to leave out ("X number"), which clear_pending clears.
  virtual std::vector<std::string> take_pending() = 0;
  virtual void clear_pending() = 0;
  // Removes map number's row; its map page and player pages, or none when there was no such map.
  virtual std::optional<std::vector<std::string>> remove_map(int number) = 0;
  virtual void add_map(long long run, const MapRecord& map) = 0;

  // Every recorded map, in page order.
  virtual std::vector<SeasonMap> maps() = 0;
  // Every player line of every recorded map, in no particular order: one pass over the table, the
  // standings add them up.
  virtual std::vector<SeasonResult> results() = 0;
  // Every player's raw name, by id.
  virtual std::unordered_map<long long, std::string> player_names() = 0;
  // Every kill pair of every recorded map, a player killing himself left out.
  virtual std::vector<SeasonKills> kills() = 0;
  // Every method's name, by id.
  virtual std::unordered_map<long long, std::string> method_names() = 0;

  // The aliases in force (name, person, in the file's order), as the last run recorded them.
  virtual std::vector<std::pair<std::string, std::string>> aliases() = 0;
  // Records the aliases in force; false, changing nothing, when they are those recorded.
  virtual bool set_aliases(const std::vector<std::pair<std::string, std::string>>& aliases) = 0;
  // Records the ratings after each map (its id, and the JSON text of its persons' ratings),
  // writing only the rows that differ and removing those of maps not given; whether any changed.
  virtual bool set_ratings(const std::vector<std::pair<long long, std::string>>& rows) = 0;

  // Ends the run's transaction, its run marked with its first and last page.
  virtual void commit() = 0;
  // Commits what the transaction holds so far and goes on in a new one.
  virtual void checkpoint() = 0;

  // The league of a PostgreSQL season (valid while the database is open); none for SQLite.
  virtual const LeagueSite* league() const { return nullptr; }

 protected:
  // A recorded map as removing the unlisted ones needs it: its number, the log its run read, and
  // where the log is read from to read the map again, with the hash of the bytes before (none
  // for maps recorded before that was kept).
  struct RecordedMap {
    long long number = 0;
    std::string log;
    std::optional<long long> begin;
    std::string begin_hash;
  };
  // Every recorded map, in page order.
  virtual std::vector<RecordedMap> recorded_maps() = 0;
  // The newest run over log reads on from begin next time, with no map left open.
  virtual void resume_log(const std::string& log, long long begin, const std::string& hash) = 0;
  // After maps went: what the storage does with the names no map uses any more.
  virtual void maps_removed() {}

  // The first and last page each run recorded in this transaction, by run id, which the commit
  // marks the run with.
  struct RunPages {
    int first = 0;
    int last = 0;
    std::string first_page;
    std::string last_page;
  };
  std::unordered_map<long long, RunPages> run_pages_;
  // Notes the map among its run's pages.
  void note_page(long long run, const MapRecord& record);
};

// Whether a --db value names a PostgreSQL server (a libpq connection URI) rather than an SQLite
// file: it starts with "postgresql:" or "postgres:".
bool is_league_uri(std::string_view db);
// Opens the season database that a --db value names, beginning the run's transaction: an SQLite
// file, or with a URI the site's season on a PostgreSQL server (site: its name).
std::unique_ptr<Database> open_database(const std::string& db, const std::string& site = "");

// The printable form of a Quake name (textname) as UTF-8, as the database's text columns hold it.
std::string printable_utf8(std::string_view raw);
