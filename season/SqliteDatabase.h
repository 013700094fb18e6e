// The season in an SQLite file: every recorded run, map, player line, frag pair and method's
// kills, with the views player_totals, map_results and frag_pairs that users query. All of a
// run's changes are one transaction. Owns the connection and its prepared statements. Uses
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

#include "season/Database.h"
#include "season/MapJson.h"

// The schema this program makes and reads, kept in PRAGMA user_version.
inline constexpr int SCHEMA_VERSION = 5;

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

class SqliteDatabase final : public Database, private NameIds {
 public:
  // Opens path, creating it when absent, and begins the run's transaction: refuses a file that is
  // not a season database, is damaged, has a newer schema or is locked; makes the schema in a new
  // one.
  explicit SqliteDatabase(const std::string& path);
  ~SqliteDatabase() override;

  // The Database interface over the file. The HTML folder of the last recorded run is its site.
  std::optional<std::string> site() override;
  std::optional<Cursor> cursor(const std::vector<std::string>& names) override;
  long long add_run(const std::string& log, const std::string& site, long long begin) override;
  void end_run(long long run, const Cursor& cursor, const std::string& pending) override;
  std::vector<std::string> take_pending() override;
  void clear_pending() override;
  std::optional<std::vector<std::string>> remove_map(int number) override;
  void add_map(long long run, const MapRecord& map) override;
  std::vector<SeasonMap> maps() override;
  std::vector<SeasonResult> results() override;
  std::unordered_map<long long, std::string> player_names() override;
  std::vector<SeasonKills> kills() override;
  std::unordered_map<long long, std::string> method_names() override;
  std::vector<std::pair<std::string, std::string>> aliases() override;
  bool set_aliases(const std::vector<std::pair<std::string, std::string>>& aliases) override;
  bool set_ratings(const std::vector<std::pair<long long, std::string>>& rows) override;
  void commit() override;
  void checkpoint() override;

 protected:
  std::vector<RecordedMap> recorded_maps() override;
  void resume_log(const std::string& log, long long begin, const std::string& hash) override;
  void maps_removed() override;

 private:
  void exec(std::string_view script);
  void rollback() noexcept;
  // Throws the refusal of a database with triggers on the program's tables.
  void refuse_foreign_triggers();
  // Reads the ids of the players and methods recorded so far.
  void load_names();
  long long player_id(std::string_view raw) override;
  long long method_id(std::string_view raw) override;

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
  // The statements each map uses, prepared once, and the texts of the map being added.
  struct Recording;
  std::unique_ptr<Recording> recording_;
  // The JSON texts of the map being added, and the ids of its names by their keys.
  MapJson json_;
  // The ids of the database's players by raw name and of its methods by printable text, read
  // when the first map is added.
  bool names_loaded_ = false;
  IdsByName players_;
  IdsByName methods_;
};
