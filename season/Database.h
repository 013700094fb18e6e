// The season database: an SQLite file of every recorded run, map, player line, frag pair and
// method's kills, with the views player_totals, map_results and frag_pairs that users query. All
// of a run's changes are one transaction. Owns the connection and its prepared statements. Uses
// SQLite and base/; knows nothing of the model or the pages.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "season/LogCursor.h"

// The schema this program makes and reads, kept in PRAGMA user_version.
inline constexpr int SCHEMA_VERSION = 5;

// What went wrong, said of the database file: "is locked by another process".
struct DatabaseError {
  std::string problem;
};

// One prepared statement; values are only ever bound, never written into the text.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, long long value);
  Statement& bind_text(int index, std::string_view text);
  // Binds text without a copy of its own: text must stay as it is until the statement has run.
  Statement& bind_kept_text(int index, std::string_view text);
  Statement& bind_blob(int index, std::string_view bytes);
  // As bind_kept_text.
  Statement& bind_kept_blob(int index, std::string_view bytes);
  Statement& bind_null(int index);
  // The next row: true while there is one. Resets itself after the last.
  bool step();
  // Steps to the end and resets.
  void run();

  long long integer(int column) const;
  // The column's bytes, text or blob alike.
  std::string bytes(int column) const;
  // The column as text, without a copy: valid until the next step.
  std::string_view text(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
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

class Database {
 public:
  // Opens path, creating it when absent, and begins the run's transaction: refuses a file that is
  // not a season database, is damaged, has a newer schema or is locked; makes the schema in a new
  // one.
  explicit Database(const std::string& path);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  // What was not committed is rolled back.
  ~Database();

  // The HTML folder of the last recorded run; none in a new database.
  std::optional<std::string> site();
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
  std::optional<Cursor> cursor(const std::vector<std::string>& names);
  // A run that reads the log from begin on; its cursor is set by end_run.
  long long add_run(const std::string& log, const std::string& site, long long begin);
  // The run's cursor, and what is left to do on the site once its records are committed (the
  // next run does it when this one cannot).
  void end_run(long long run, const Cursor& cursor, const std::string& pending);
  // What the runs before left to do on the site, the oldest first; cleared, but for the index
  // lines to leave out ("X number"), which clear_pending clears.
  std::vector<std::string> take_pending();
  void clear_pending();
  // Removes map number's row; its map page and player pages, or none when there was no such map.
  std::optional<std::vector<std::string>> remove_map(int number);
  void add_map(long long run, const MapRecord& map);

  // Every recorded map, in page order.
  std::vector<SeasonMap> maps();
  // Every player line of every recorded map, in no particular order: one pass over the table, the
  // standings add them up.
  std::vector<SeasonResult> results();
  // Every player's raw name, by id.
  std::unordered_map<long long, std::string> player_names();
  // Every kill pair of every recorded map, a player killing himself left out.
  std::vector<SeasonKills> kills();
  // Every method's name, by id.
  std::unordered_map<long long, std::string> method_names();

  // The aliases in force (name, person, in the file's order), as the last run recorded them.
  std::vector<std::pair<std::string, std::string>> aliases();
  // Records the aliases in force; false, changing nothing, when they are those recorded.
  bool set_aliases(const std::vector<std::pair<std::string, std::string>>& aliases);
  // Records the ratings after each map (its id, and the JSON text of its persons' ratings),
  // writing only the rows that differ and removing those of maps not given; whether any changed.
  bool set_ratings(const std::vector<std::pair<long long, std::string>>& rows);

  // Ends the run's transaction, its run marked with its first and last page.
  void commit();
  // Commits what the transaction holds so far and goes on in a new one.
  void checkpoint();

 private:
  void exec(std::string_view script);
  void rollback() noexcept;
  // Throws the refusal of a database with triggers on the program's tables.
  void refuse_foreign_triggers();
  // Reads the ids of the players and methods recorded so far.
  void load_names();
  long long player_id(std::string_view raw);
  long long method_id(std::string_view raw);

  // Hashes strings and string views alike, so that a view finds a key without a copy.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  using IdsByName = std::unordered_map<std::string, long long, TextHash, std::equal_to<>>;

  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }  // rolls back what is open
  };
  std::unique_ptr<sqlite3, Closer> handle_;
  sqlite3* db_ = nullptr;  // handle_'s
  bool in_transaction_ = false;
  // The first and last page each run recorded in this transaction, by run id.
  struct RunPages {
    int first = 0;
    int last = 0;
    std::string first_page;
    std::string last_page;
  };
  std::unordered_map<long long, RunPages> pages_;
  // The statements each map uses, prepared once, and the texts of the map being added.
  struct Recording;
  std::unique_ptr<Recording> recording_;
  // The parts of add_map. record_ids finds (or makes) the ids of the record's players and
  // methods, and sums the rows of those that share an id; true when it did. The JSON texts of the
  // map's columns, kept in the recording until the next map; and the run's first and last page.
  bool record_ids(const MapRecord& record);
  std::string_view kills_json(const MapRecord& record, bool merged);
  std::string_view frags_json(const MapRecord& record, bool merged);
  std::string_view lines_json(const MapRecord& record);
  void note_page(long long run, const MapRecord& record);
  // The ids of the database's players by raw name and of its methods by printable text, read
  // when the first map is added.
  bool names_loaded_ = false;
  IdsByName players_;
  IdsByName methods_;
  // The database's ids by the records' keys, 0 where not known yet.
  std::vector<long long> players_by_key_;
  std::vector<long long> methods_by_key_;
  // The ids given to keys so far, and whether one went to two keys (two sections of the message
  // file with one method name): only then can a record name an id twice.
  std::unordered_set<long long> given_players_;
  std::unordered_set<long long> given_methods_;
  bool ids_shared_ = false;
};

// The printable form of a Quake name (textname) as UTF-8, as the database's text columns hold it.
std::string printable_utf8(std::string_view raw);
