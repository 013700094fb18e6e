// The season in a league's PostgreSQL database, shared by many sites: the same records and views
// as the SQLite file, each site's maps, runs, aliases and ratings keyed by its site, the players
// and methods shared by all. A run is one transaction on one connection, which also holds the
// site's advisory lock; new players and methods are added on a second connection in autocommit,
// so that two sites bringing the same new name never wait on each other's open transaction. Uses
// PgConnection and MapJson; knows nothing of the model or the pages.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "season/Database.h"
#include "season/MapJson.h"
#include "season/PgConnection.h"

// The version of the program's objects in the league's schema, kept in its schema_version table.
inline constexpr int PG_SCHEMA_VERSION = 1;

class PgDatabase final : public Database, private NameIds {
 public:
  // Connects to the server of uri, makes the program's objects in schema when it has none, takes
  // the site's lock (refused while another run of the site holds it), makes the site when new and
  // begins the run's transaction. Refuses a schema of another program or of a newer version.
  PgDatabase(const std::string& uri, const std::string& site,
             std::string_view schema = DEFAULT_SCHEMA);
  ~PgDatabase() override;

  // The Database interface over the site's rows. A site is its name: site() is none.
  std::optional<std::string> site() override { return std::nullopt; }
  std::optional<Cursor> cursor(const std::vector<std::string>& names) override;
  long long add_run(const std::string& log, const std::string& folder, long long begin) override;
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
  const LeagueSite* league() const override { return &league_; }

 protected:
  // Removed maps leave their players: they are the league's, and another site may be adding a
  // map of them.
  std::vector<RecordedMap> recorded_maps() override;
  void resume_log(const std::string& log, long long begin, const std::string& hash) override;

 private:
  // Runs step, turning the server's failures into the DatabaseError the run reports.
  template <class Step>
  auto guarded(Step&& step) -> decltype(step());
  // The statement of the given text, prepared on the run's connection the first time.
  const PgStatement& statement(const std::string& sql, int parameters);
  PgResult run(const std::string& sql, const PgParams& params);
  // Makes the program's objects in a schema that has none (or waits for the run that makes them).
  void make_schema();
  // The autocommit connection for new names, opened when the first is needed.
  PgConnection& names_connection();
  long long player_id(std::string_view raw) override;
  long long method_id(std::string_view raw) override;
  // Adds the record's players and methods that have no id yet, a few statements for all of them
  // rather than two for each, so that a first run's hundreds of new names cost few round trips.
  void learn_names(const MapRecord& record);
  // The maps added but not yet sent go to the server in one COPY: before any other statement.
  void send_maps();
  void begin();
  // Each of the site's maps' killer-victim-method counts (its number, its JSON text), read once
  // for the players' names and the kills until the next change of the maps.
  const std::vector<std::pair<long long, std::string>>& site_frags();
  std::optional<std::vector<std::pair<long long, std::string>>> frags_;

  std::string uri_;
  std::unique_ptr<PgConnection> db_;
  std::unique_ptr<PgConnection> names_;
  std::unique_ptr<PgTransaction> transaction_;
  std::string s_;  // the schema, quoted, with a dot: "\"vextrom\"."
  LeagueSite league_;
  std::string lock_name_;
  std::unordered_map<std::string, PgStatement> statements_;
  // The maps of the run not yet sent, as COPY rows.
  std::unique_ptr<PgCopy> copy_;
  MapJson json_;
  // The ids of the league's players by raw name and of its methods by printable text, read when
  // the first map is added.
  bool names_loaded_ = false;
  std::unordered_map<std::string, long long> players_;
  std::unordered_map<std::string, long long> methods_;
};
