// The JSON texts of a map's row as every season storage keeps them (its player lines, its
// killer-victim-method counts, its kills by method, its player pages), written from a MapRecord
// with the storage's ids of its names, and read back. Uses base/; knows nothing of any database.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "season/Database.h"

// Where a storage finds (or makes) the id of a player by his raw name and of a method by its raw
// name.
class NameIds {
 public:
  virtual long long player_id(std::string_view raw) = 0;
  virtual long long method_id(std::string_view raw) = 0;

 protected:
  ~NameIds() = default;
};

class MapJson {
 public:
  // Finds the ids of the record's players and methods (new ones through names), then writes the
  // texts of its row, which stay valid until the next call.
  void write(const MapRecord& record, NameIds& names);
  std::string_view kills() const { return kills_; }
  std::string_view frags() const { return frags_; }
  std::string_view lines() const { return lines_; }
  // The ids known by the records' keys are forgotten (the storage's players were removed).
  void forget_ids();

 private:
  // Finds (or makes) the ids of the record's players and methods, and sums the rows of those that
  // share an id; true when it did.
  bool record_ids(const MapRecord& record, NameIds& names);
  std::string_view kills_json(const MapRecord& record, bool merged);
  std::string_view frags_json(const MapRecord& record, bool merged);
  std::string_view lines_json(const MapRecord& record);

  // The map being added: the database's ids of its players and methods, its kills (killer,
  // victim, method, count) and the JSON texts of its row.
  std::vector<long long> player_ids;
  std::vector<long long> method_ids;
  std::vector<std::array<long long, 4>> kills_rows;
  std::vector<std::array<long long, 2>> method_kills;  // method, kills
  std::string kills_text;
  std::string frags_text;
  std::string lines_text;
  std::vector<long long> sorted_ids;
  std::string_view kills_;
  std::string_view frags_;
  std::string_view lines_;
  // The database's ids by the records' keys, 0 where not known yet.
  std::vector<long long> players_by_key_;
  std::vector<long long> methods_by_key_;
  // The ids given to keys so far, and whether one went to two keys (two sections of the message
  // file with one method name): only then can a record name an id twice.
  std::unordered_set<long long> given_players_;
  std::unordered_set<long long> given_methods_;
  bool ids_shared_ = false;
};

// Reads the player lines of a map row, as MapJson writes them, into results: each line's first
// five numbers; what follows them in the line (the team) is kept as its text holds it. Stops at
// anything else.
void read_lines(std::string_view text, long long map, std::vector<SeasonResult>& results);
// Reads the killer-victim-method counts of a map row into kills, a player killing himself left
// out.
void read_kills(std::string_view text, long long map, std::vector<SeasonKills>& kills);
// The names of a map's pages as a JSON array of strings, and back: a name that is not one of the
// program's own is left out, so that what a database holds never names a file elsewhere.
std::string pages_json(const std::vector<std::string>& pages);
std::vector<std::string> pages_of_json(std::string_view text);
