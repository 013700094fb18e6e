// A season's memory. Every run holds the lock on its HTML folder; with --db it also records each
// map page it writes in the season database, in one transaction committed together with the site,
// reads a growing log on from where the last run stopped, and writes the standings page. Driven by
// the run at a few points; reads the model; writes pages through report/.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "season/Database.h"

class RunLock;

class Season {
 public:
  Season();
  Season(const Season&) = delete;
  Season& operator=(const Season&) = delete;
  ~Season();

  // After the command line: takes the HTML folder's lock (a run holding it already refuses this
  // one) and, with --db, opens the database and begins the run's transaction.
  void start();
  // When the log has just been opened, before its lines are counted: removes the maps the index
  // does not list, then confines the log to what is new since the last run, or ends the run,
  // changing nothing, when nothing is.
  void seek_log(const std::string& logname);
  // After each map page: records the map as its page shows it.
  void record_map(std::string_view page);
  // After the last map: writes the standings page and its picture under temporary names. Before
  // the image registry is saved, since the page may add name images.
  void write_standings();
  // Just before the new index is put in place: commits the run's records and puts the standings
  // page in place. A commit that fails ends the run with the database as it was.
  void commit();

 private:
  [[noreturn]] void fail(const std::string& problem);
  const std::string& method_name(int method);

  std::unique_ptr<RunLock> lock_;
  std::unique_ptr<RunLock> image_lock_;  // when the image folder is another folder
  std::unique_ptr<Database> db_;
  bool made_folder_ = false;        // the HTML folder did not exist before this run
  bool made_image_folder_ = false;  // nor the image folder
  std::string site_;                // the HTML folder's real path
  long long run_ = 0;
  // Method names by id, as the message file gives them.
  std::vector<std::optional<std::string>> method_names_;
  // What record_map keeps from map to map: the record, and each player's and each method's
  // place in the record by id (NONE when not in it, as all are between maps).
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  MapRecord record_;
  std::vector<std::size_t> player_place_;
  std::vector<std::size_t> method_place_;

  std::vector<std::pair<std::string, std::string>> pending_;  // temporary file, final name
};
