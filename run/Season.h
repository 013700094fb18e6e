// A season's memory. Every run holds the lock on its HTML folder; with --db it also records each
// map page it writes in the season database, in one transaction committed together with the site,
// reads a growing log on from where the last run stopped, and writes the standings page. Driven by
// the run at a few points; reads the model; writes pages through report/. Owns the folders' locks,
// the database connection, the log cursor and the record of the map being added.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "season/Database.h"
#include "season/LogCursor.h"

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
  // listed: the page numbers the index lists.
  void seek_log(const std::string& logname, const std::vector<int>& listed);
  // Before a map page is written: the number of the map that an earlier run left open, when this
  // page writes it again (in place, its pages under temporary names); none otherwise.
  std::optional<int> in_place();
  // After each map page: records the map as its page shows it.
  void record_map(std::string_view page);
  // When a line closes a map, after its page: line_start is where the line begins in what the
  // run reads. The next run reads the log again from the last such line.
  void map_closed(long long line_start);
  // Whether the run reads the log on from where an earlier run left it, not from its start.
  bool resumed() const { return begin_ > 0; }
  // After the last map's page: that map is the open one. played: the open stretch held play
  // (players, or lines of messages read past), so a stretch left unread for want of a page is
  // worth a warning; otherwise it is only said.
  void log_ended(const std::string& logname, bool played);
  // A log that shrank while it was read ends the run, nothing recorded.
  void check_log(const std::string& logname);
  // After the last map: writes the standings page and its picture under temporary names. Before
  // the image registry is saved, since the page may add name images.
  void write_standings();
  // Just before the new index is put in place: commits the run's records and puts the standings
  // page in place. A commit that fails ends the run with the database as it was.
  void commit();

 private:
  // The parts of record_map, over record_: the players the map names and its pairs, with the
  // largest method the pairs use (-1 for none); the lines of the listed players; each method's
  // place in the record, with the pairs' places given; the record into the database (with a map
  // written again in place, the pages to put in place and those to remove).
  int record_players();
  void record_lines();
  void record_methods(int last_method);
  void store_record();
  [[noreturn]] void fail(const std::string& problem);
  const std::string& method_name(int method);
  // The end of a stretch of the log between two closing lines: the map left open that it read
  // again and that made no page now goes.
  void end_stretch();
  // Takes map number out of the season; its pages go once the run is committed.
  void drop_map(int number);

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

  // The site's pages of the season's persons, written beside their places: the standings page
  // and each career page that changed. The database's alias and rating rows are set too.
  void write_people_pages();
  // A run that finds nothing new in the log but aliases changed: the persons' pages are written
  // again and the aliases recorded, no map read; ends the run.
  [[noreturn]] void people_only_run();
  // Puts the pages and pictures written beside their places in place.
  void put_pending();
  // A league's site writes the league page when it is done with the league's database: after its
  // commit, and also after a run that found nothing new (other sites may have changed the
  // league). Nothing for an SQLite season.
  void league_done();

  // The aliases in force (name, person), as the alias file gives them.
  std::vector<std::pair<std::string, std::string>> aliases_;
  std::vector<std::string> stale_pages_;  // career pages and pictures of persons gone, in full

  std::unique_ptr<LogFile> log_;
  long long begin_ = 0;  // of what the run reads
  long long end_ = 0;
  long long place_ = 0;  // the start of the line that closed the last map closed so far
  std::optional<Cursor> last_;
  std::optional<int> provisional_;  // the map the last run left open, written again first
  int stretch_ = 0;                 // how many maps the run has closed
  std::optional<int> recorded_;     // the page the current stretch made
  std::optional<std::string> place_hash_;
  std::string suffix_;  // of the temporary names of pages written again in place
  // The site's part of the run, done once its records are committed: pages put in place, pages
  // removed.
  std::vector<std::pair<std::string, std::string>> renames_;
  std::vector<std::string> removals_;
  bool changed_ = false;  // the season's records changed
  // The maps gone from the season whose index lines are to go: those earlier runs named, and
  // those this run takes out.
  std::vector<int> gone_lines_;
  std::vector<int> gone_;
};
