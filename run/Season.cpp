// The season of a run: the folder lock, the database's transaction, the log's window, the
// recording of each map and the standings page.
#include "run/Season.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "model/FragList.h"
#include "model/Player.h"
#include "model/TeamList.h"
#include "model/WeapStat.h"
#include "recognition/LineFilter.h"
#include "recognition/QString.h"
#include "report/CareerPage.h"
#include "report/FileList.h"
#include "report/HtmlFile.h"
#include "report/IndexPage.h"
#include "report/LeaguePage.h"
#include "report/Standings.h"
#include "run/LongOptions.h"
#include "season/Aliases.h"
#include "season/Database.h"
#include "season/LogCursor.h"
#include "season/People.h"
#include "season/PgConnection.h"
#include "season/RunLock.h"

namespace {

// The problem of the database error that step throws, if any. The run ends only once the handler
// is left: an exit from inside it would never free the exception.
template <class Step>
std::optional<std::string> database_problem(Step&& step) {
  try {
    step();
  } catch (const DatabaseError& e) {
    return e.problem;
  }
  return std::nullopt;
}

// The path with every link and dot resolved; as given when it cannot be.
std::string real_path(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path real = std::filesystem::canonical(path, failed);
  return failed ? path : real.string();
}

// A page name as this program makes them: no folder, no way out of the HTML folder.
bool plain_page_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\t') == std::string_view::npos;
}

// The folder that holds the database file, resolved.
std::string database_folder() {
  const std::filesystem::path db(DB_FILE);
  const std::filesystem::path folder = db.has_parent_path() ? db.parent_path() : ".";
  return real_path(folder.string());
}

// A resolved path as seen from the database's folder.
std::string relative_to_database(const std::string& real) {
  const std::filesystem::path relative =
      std::filesystem::path(real).lexically_relative(database_folder());
  return relative.empty() ? real : relative.string();
}

// The name a log is known by: seen from the database's folder when it lies within it (it moves
// with the folder), in full otherwise.
std::string log_name(const std::string& real) {
  // A league's site may run on any machine: its logs are known by their paths there.
  if (is_league_uri(DB_FILE)) return real;
  const std::string relative = relative_to_database(real);
  return relative.starts_with("..") || relative.starts_with("/") ? real : relative;
}

}  // namespace

Season::Season() = default;

Season::~Season() {
  // A run that ends before its commit, by whatever way, leaves no half-made page behind.
  for (const auto& [temp, final_name] : pending_) remove_temporary(temp);
  const std::string html = dir_path.get_html_path();
  for (const auto& [temp, final_name] : renames_) remove_temporary(html + temp);
}

void Season::fail(const std::string& problem) {
  db_.reset();  // rolls back
  // Only when still empty: the image folder first, which may lie inside.
  if (made_image_folder_) rmdir(dir_path.get_gif_path("full").c_str());
  if (made_folder_) rmdir(dir_path.get_html_path().c_str());
  fatal("Season database " + shown_database() + " " + problem +
        ". The run was stopped; the database and the site were left as they were.\n");
}

void Season::start() {
  if (ALIASES_GIVEN && DB_FILE.empty()) {
    fatal("--aliases needs --db: aliases join the names of a season's persons.\n");
  }
  check_site_option();
  if (!DB_FILE.empty()) {
    // Read before anything is made: a broken file stops the run with nothing changed.
    try {
      const Aliases aliases = read_aliases(ALIASES_FILE, !ALIASES_GIVEN);
      for (const Alias& alias : aliases.entries()) aliases_.emplace_back(alias.name, alias.person);
    } catch (const AliasError& e) {
      fatal(e.message);
    }
  }
  const std::string html = dir_path.get_html_path();
  // The folder must be there to be locked; the run would make it a moment later anyway.
  made_folder_ = mkdir(html.c_str(), 0755) == 0;
  lock_ = std::make_unique<RunLock>();
  if (lock_->take(html) == RunLock::Result::busy) {
    fatal("Another run is writing into the HTML folder " + html +
          ": this run was refused. Try again when it has finished.\n");
  }
  // An image folder of its own (-w) may be another site's too: its numbers and "files.dat" are
  // the folder's, so it is locked as well. Also when it lies inside this HTML folder, since
  // another site may name it as its own image folder.
  const std::string images = dir_path.get_gif_path("full");
  made_image_folder_ = mkdir(images.c_str(), 0755) == 0;
  struct stat html_folder {};
  struct stat image_folder {};
  if (stat(html.c_str(), &html_folder) == 0 && stat(images.c_str(), &image_folder) == 0 &&
      (html_folder.st_dev != image_folder.st_dev || html_folder.st_ino != image_folder.st_ino)) {
    image_lock_ = std::make_unique<RunLock>();
    if (image_lock_->take(images) == RunLock::Result::busy) {
      if (made_folder_) rmdir(html.c_str());
      fatal("Another run is writing into the image folder " + images +
            ": this run was refused. Try again when it has finished.\n");
    }
  }
  if (DB_FILE.empty()) return;
  if (const std::optional<std::string> problem = database_problem([&] {
        db_ = open_database(DB_FILE, SITE_NAME);
        // The folder as seen from the database's own, so that a working folder copied or moved
        // whole keeps its season.
        const std::string real_site = real_path(html);
        site_ = is_league_uri(DB_FILE) ? real_site : relative_to_database(real_site);
        // Removing unlisted maps would otherwise empty one site's season for another's index. A
        // folder named in full (as older versions did) is taken for the same when it is.
        if (const std::optional<std::string> site = db_->site();
            site && *site != site_ && *site != real_site) {
          const std::filesystem::path named(*site);
          const std::string shown =
              named.is_absolute()
                  ? *site
                  : (std::filesystem::path(database_folder()) / named).lexically_normal().string();
          fail("holds the season of the HTML folder " + shown + ", not of " + real_site);
        }
        // What an earlier run left to do on the site after its commit, when it was stopped
        // before it was done: each step can be done again. Once done, that is committed at
        // once: a later run's pages under the same temporary names are never taken for them.
        const std::vector<std::string> pending = db_->take_pending();
        for (const std::string& steps : pending) {
          std::string_view rest = steps;
          while (!rest.empty()) {
            const std::size_t lf = rest.find('\n');
            const std::string_view step = rest.substr(0, lf);
            rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
            const std::size_t tab = step.find('\t');
            if (step.size() > 2 && step[0] == 'X') {
              // A map that went from the season while its index line stayed: see seek_log.
              gone_lines_.push_back(std::atoi(std::string(step.substr(2)).c_str()));
              continue;
            }
            if (step.size() < 2 || !plain_page_name(step.substr(2, tab - 2))) continue;
            const std::string first = html + std::string(step.substr(2, tab - 2));
            if (step[0] == 'R' && tab != std::string_view::npos &&
                plain_page_name(step.substr(tab + 1))) {
              put_in_place(first, html + std::string(step.substr(tab + 1)));
            } else if (step[0] == 'D') {
              std::remove(first.c_str());
            }
          }
        }
        if (!pending.empty()) db_->checkpoint();
      })) {
    fail(*problem);
  }
}

void Season::seek_log(const std::string& logname, const std::vector<int>& listed) {
  if (!db_) return;
  if (const std::optional<std::string> problem = database_problem([&] {
        const Database::Unlisted unlisted = db_->remove_unlisted(listed);
        if (unlisted.maps > 0) {
          changed_ = true;
          // No index lists them: they go now, before this run writes pages of those numbers.
          for (const std::string& page : unlisted.pages) {
            std::remove((dir_path.get_html_path() + page).c_str());
          }
          const std::string maps = itos(unlisted.maps) + (unlisted.maps == 1 ? " map" : " maps");
          console(unlisted.last
                      ? "Removed " + maps +
                            " that the index does not list from the season database (a run was "
                            "stopped before it finished): their part of the log is read again.\n"
                      : "Removed " + maps +
                            " that the index does not list from the season database, with "
                            "their pages.\n",
                  Say::warning);
        }
        // A map that went from the season in a run stopped before its index was in place: its
        // line goes from the index now, and is looked for again until an index without it is.
        if (!gone_lines_.empty()) db_->clear_pending();  // those still listed are carried on
        for (const int number : gone_lines_) {
          if (std::find(listed.begin(), listed.end(), number) == listed.end()) continue;
          dropped_maps.push_back(number);
          gone_.push_back(number);
          changed_ = true;
        }
        log_ = std::make_unique<LogFile>();
        LogFile& log = *log_;
        if (!log.open(logname))
          fatal("Couldn't read the log " + logname + ": " + log.error() + "\n");
        const std::string real_log = real_path(logname);
        const std::string log_key = log_name(real_log);
        last_ = db_->cursor({log_key, real_log});
        const std::optional<LogWindow> window = log.window(last_);
        if (!window) fatal("Couldn't read the log " + logname + ": " + log.error() + "\n");
        if (window->restarted) {
          console(
              "The log " + logname +
                  " is not the one the last run read (rotated, truncated or replaced): reading it "
                  "from the start.\n",
              Say::warning);
        }
        if (window->nothing_new && unlisted.maps == 0) {
          if (db_->aliases() != aliases_) people_only_run();
          console("Nothing new in the log " + logname +
                  " since the last run: nothing was changed.\n");
          // Other sites of a league may have changed it since.
          league_done();
          db_.reset();
          std::fflush(stderr);
          std::exit(0);
        }
        begin_ = place_ = window->begin;
        end_ = window->end;
        if (last_ && !window->restarted) provisional_ = last_->open_map;
        if (window->begin > 0) {
          console("Reading the log " + logname + " on from byte " + std::to_string(window->begin) +
                  (provisional_ ? ", the start of the map the last run left open.\n"
                                : ", where the last run stopped.\n"));
        }
        run_ = db_->add_run(log_key, site_, window->begin);
        suffix_ = std::string(TEMP_SUFFIX);
        std::FILE* stream = log.stream(window->begin, window->end);
        if (stream == nullptr)
          fatal("Couldn't read the log " + logname + ": " + log.error() + "\n");
        qlog.adopt(stream, logname);
      })) {
    fail(*problem);
  }
}

void Season::check_log(const std::string& logname) {
  if (!log_ || !log_->shrank()) return;
  db_.reset();  // rolls back
  fatal("The log " + logname +
        " became shorter while it was read (truncated or replaced): the run was stopped; nothing "
        "was recorded, and the next run reads it again.\n");
}

std::optional<int> Season::in_place() {
  if (!db_ || stretch_ != 0 || !provisional_) return std::nullopt;
  page_suffix = suffix_;
  return provisional_;
}

void Season::drop_map(int number) {
  if (const std::optional<std::string> problem = database_problem([&] {
        if (const std::optional<std::vector<std::string>> pages = db_->remove_map(number)) {
          for (const std::string& page : *pages) removals_.push_back(page);
        }
      })) {
    fail(*problem);
  }
  changed_ = true;
}

void Season::end_stretch() {
  if (stretch_ == 0 && provisional_ && !recorded_) {
    // Read again, the map makes no page now: its line, pages and rows go.
    drop_map(*provisional_);
    dropped_maps.push_back(*provisional_);
    gone_.push_back(*provisional_);
  }
  page_suffix.clear();
}

void Season::map_closed(long long line_start) {
  if (!db_) return;
  end_stretch();
  place_ = begin_ + line_start;
  place_hash_.reset();
  recorded_.reset();
  ++stretch_;
}

void Season::log_ended(const std::string& logname, bool played) {
  if (!db_) return;
  end_stretch();
  if (!recorded_ && end_ > place_) {
    console("No map page was made of the last " + std::to_string(end_ - place_) +
                " bytes of the log " + logname + " (from byte " + std::to_string(place_) +
                " on: no level start or no players there yet): the next run reads them again.\n",
            played ? Say::warning : Say::info);
  }
}

const std::string& Season::method_name(int method) {
  const auto id = static_cast<std::size_t>(method);
  if (id >= method_names_.size()) method_names_.resize(id + 1);
  std::optional<std::string>& name = method_names_[id];
  if (!name) name = stringlist.get_method(method).value_or("");
  return *name;
}

void Season::record_map(std::string_view page) {
  if (!db_) return;
  // One record, its buffers kept from map to map; its keys are the run's ids of its players and
  // methods.
  MapRecord& record = record_;
  record.number = num_stats;
  record.page.assign(page);
  record.name.assign(map);
  record.played = match_date();
  record.lines.clear();
  record.pairs.clear();
  record.method_kills.clear();
  record.player_pages.clear();
  record.begin_offset = place_;
  if (!place_hash_) place_hash_ = log_->hash_before(place_);
  if (!place_hash_) fatal("Couldn't read the log " + qlog.path() + ": " + log_->error() + "\n");
  record.begin_hash = *place_hash_;

  const int last_method = record_players();
  record_lines();
  record_methods(last_method);
  store_record();
  recorded_ = num_stats;
  changed_ = true;
  page_suffix.clear();
}

int Season::record_players() {
  MapRecord& record = record_;
  // The players the map's lines and pairs name, in the order they first appeared (by id), so
  // that the database numbers new ones so too.
  const auto players = static_cast<std::size_t>(playerlist.tot_num()) + 1;
  if (player_place_.size() < players) player_place_.resize(players, NONE);
  std::vector<int>& ids = record.player_keys;
  ids.clear();
  const auto take = [&](int id) {
    std::size_t& place = player_place_[static_cast<std::size_t>(id)];
    if (place == NONE) {
      place = 0;  // taken; its place is given below
      ids.push_back(id);
    }
  };
  // Only the records the map changed can be present: most of a season's players are not.
  playerlist.for_each_touched([&](const pllist& p) {
    if (p.status >= 0 && PlayerList::has_page(p)) take(p.id);
  });
  // The pairs with the run's player and method ids for now: places are given below.
  int last_method = -1;
  fraglist.for_each([&](int fragger, int victim, int method, int count) {
    if (playerlist.record(fragger) == nullptr || playerlist.record(victim) == nullptr) return;
    take(fragger);
    take(victim);
    last_method = std::max(last_method, method);
    record.pairs.push_back({static_cast<std::size_t>(fragger), static_cast<std::size_t>(victim),
                            static_cast<std::size_t>(method), count});
  });
  std::sort(ids.begin(), ids.end());
  record.players.resize(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    player_place_[static_cast<std::size_t>(ids[i])] = i;
    record.players[i].assign(playerlist.record(ids[i])->name);
  }

  return last_method;
}

void Season::record_lines() {
  MapRecord& record = record_;
  const std::vector<int>& ids = record.player_keys;
  // In id order, as the players.
  for (const int id : ids) {
    const pllist& p = *playerlist.record(id);
    if (!PlayerList::has_page(p)) continue;
    MapRecord::Line line{player_place_[static_cast<std::size_t>(id)],
                         p.frags,
                         p.deaths,
                         p.accidents,
                         p.teamkills,
                         std::nullopt};
    if (flags & TEAMPLAY) line.team = teamlist.get_name(p.team);
    record.lines.push_back(std::move(line));
    if (flags & PLAYERSTATS) record.player_pages.push_back(pad4(num_stats) + pad4(id) + ".htm");
  }
}

void Season::record_methods(int last_method) {
  MapRecord& record = record_;
  const std::vector<int>& ids = record.player_keys;
  // Each method's place in the record, taken on first use: the weapon table's first, then the
  // pairs' (which are many, so their lookups are kept plain).
  for (const weap_node& w : weaponstats.records()) {
    if (w.kills != 0) last_method = std::max(last_method, w.method);
  }
  if (last_method >= 0 && static_cast<std::size_t>(last_method) >= method_place_.size())
    method_place_.resize(2 * static_cast<std::size_t>(last_method) + 1, NONE);
  record.methods.clear();
  record.method_keys.clear();
  const auto place_of_method = [&](int method) {
    std::size_t& place = method_place_[static_cast<std::size_t>(method)];
    if (place == NONE) {
      place = record.methods.size();
      record.methods.push_back(method_name(method));
      record.method_keys.push_back(method);
    }
    return place;
  };
  for (const weap_node& w : weaponstats.records()) {
    if (w.kills != 0) record.method_kills.push_back({place_of_method(w.method), w.kills});
  }
  for (MapRecord::Pair& pair : record.pairs) {
    pair.killer = player_place_[pair.killer];
    pair.victim = player_place_[pair.victim];
    const std::size_t place = method_place_[pair.method];
    pair.method = place != NONE ? place : place_of_method(static_cast<int>(pair.method));
  }

  for (const int id : ids) player_place_[static_cast<std::size_t>(id)] = NONE;
  for (const int method : record.method_keys)
    method_place_[static_cast<std::size_t>(method)] = NONE;
}

void Season::store_record() {
  MapRecord& record = record_;
  if (const std::optional<std::string> problem = database_problem([&] {
        if (stretch_ == 0 && provisional_ && *provisional_ == num_stats) {
          // Written again in place: the pages go up under their names once the season holds
          // the new record, and the player pages it no longer has go.
          std::vector<std::string> old =
              db_->remove_map(num_stats).value_or(std::vector<std::string>());
          renames_.emplace_back(record.page + suffix_, record.page);
          for (const std::string& name : record.player_pages)
            renames_.emplace_back(name + suffix_, name);
          for (const std::string& name : old) {
            if (name != record.page &&
                std::find(record.player_pages.begin(), record.player_pages.end(), name) ==
                    record.player_pages.end()) {
              removals_.push_back(name);
            }
          }
        }
        db_->add_map(run_, record);
      })) {
    fail(*problem);
  }
}

void Season::write_standings() {
  if (!db_) return;
  write_people_pages();
}

void Season::write_people_pages() {
  const std::string page = std::string(STANDINGS_PAGE) + std::string(TEMP_SUFFIX);
  const std::string chart =
      dir_path.get_gif_path("full") + std::string(STANDINGS_CHART) + std::string(TEMP_SUFFIX);
  if (const std::optional<std::string> problem = database_problem([&] {
        bool records_changed = false;
        const PeopleSeason people = read_people(*db_, aliases_, records_changed);
        if (records_changed) changed_ = true;
        if (JAVA == 2) return;  // -j only writes no page at all
        pending_ = {{dir_path.get_html_path() + page,
                     dir_path.get_html_path() + std::string(STANDINGS_PAGE)},
                    {chart, dir_path.get_gif_path("full") + std::string(STANDINGS_CHART)}};
        standings_page(people, page, chart);
        CareerFiles careers = career_pages(people, db_->kills(), db_->method_names());
        pending_.insert(pending_.end(), careers.renames.begin(), careers.renames.end());
        stale_pages_ = std::move(careers.stale);
      })) {
    fail(*problem);
  }
}

void Season::put_pending() {
  // A folder is synced once, after the last of its files: the pages in the HTML folder first,
  // then the pictures.
  const std::string html = dir_path.get_html_path();
  const auto folder = [](const std::string& path) { return path.substr(0, path.rfind('/') + 1); };
  std::stable_partition(pending_.begin(), pending_.end(),
                        [&](const auto& p) { return folder(p.second) == html; });
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const auto& [temp, final_name] = pending_[i];
    const bool sync =
        i + 1 == pending_.size() || folder(pending_[i + 1].second) != folder(final_name);
    if (const int cause = put_in_place(temp, final_name, sync); cause != 0 && cause != ENOENT) {
      fatal("Couldn't put " + final_name + " in place: " + std::strerror(cause) + "\n");
    }
  }
  pending_.clear();
}

void Season::people_only_run() {
  console(
      "The aliases have changed since the last run: the standings and the persons' pages are "
      "written again (the log has nothing new).\n");
  if (!filelist) filelist = std::make_unique<FileList>(dir_path.get_gif_path("full"));
  write_people_pages();
  filelist->update();
  if (const std::optional<std::string> problem = database_problem([&] { db_->commit(); })) {
    fail(*problem);
  }
  put_pending();
  for (const std::string& stale : stale_pages_) std::remove(stale.c_str());
  league_done();
  db_.reset();
  std::fflush(stderr);
  std::exit(0);
}

void Season::league_done() {
  if (!db_) return;
  const LeagueSite* league = db_->league();
  if (league == nullptr) return;
  try {
    write_league_page(*league->connection, league->schema, league->name, dir_path.get_html_path(),
                      dir_path.get_gif_path("full"));
  } catch (const PgError& e) {
    // The season itself is as this run left it: only the league page is behind.
    fatal("Season database " + shown_database() + ": the league page could not be written (" +
          e.problem + "); it was left as it was, and the next run writes it.\n");
  }
}

void Season::commit() {
  if (!db_) return;
  // The next run reads again from the start of the open map; what lies beyond it counts as read
  // only when it made a page.
  Cursor cursor{place_, recorded_ ? end_ : place_, "", recorded_};
  const std::optional<std::string> hash = log_->hash_range(cursor.place, cursor.end);
  if (!hash) fatal("Couldn't read the log " + qlog.path() + ": " + log_->error() + "\n");
  cursor.hash = *hash;
  std::string steps;
  for (const auto& [temp, final_name] : renames_) steps += "R " + temp + "\t" + final_name + "\n";
  for (const std::string& name : removals_) steps += "D " + name + "\n";
  for (const int number : gone_) steps += "X " + std::to_string(number) + "\n";
  const bool same = last_ && !changed_ && last_->place == cursor.place &&
                    last_->end == cursor.end && last_->hash == cursor.hash;
  bool in_doubt = false;
  if (const std::optional<std::string> problem = database_problem([&] {
        if (same) {
          league_done();
          db_.reset();  // nothing to record: the season stays as it was
          return;
        }
        db_->end_run(run_, cursor, steps);
        try {
          db_->commit();
        } catch (const DatabaseError& e) {
          in_doubt = e.in_doubt;
          throw;
        }
      })) {
    // Perhaps committed: the pages written again in place are kept under their temporary names
    // for the next run, which puts them up when the run's row says it was.
    if (in_doubt) renames_.clear();
    fail(*problem);
  }
  // The season holds this run now: its pages go up. A run stopped before this is done has the
  // next run do it.
  const std::string html = dir_path.get_html_path();
  // Committed: the pages are the next run's to put up if this one cannot, not to be removed.
  const std::vector<std::pair<std::string, std::string>> renames = std::move(renames_);
  renames_.clear();
  for (std::size_t i = 0; i < renames.size(); ++i) {
    const auto& [temp, final_name] = renames[i];
    // One sync of the folder, after the last, makes every rename last.
    const int cause = put_in_place(html + temp, html + final_name, i + 1 == renames.size());
    if (cause != 0 && cause != ENOENT) {
      fatal("Couldn't put " + html + final_name + " in place: " + std::strerror(cause) + "\n");
    }
  }
  for (const std::string& name : removals_) std::remove((html + name).c_str());
  // The database is committed, the index is not yet in place: the next run takes this run's
  // maps back out of the database and reads them again.
  put_pending();
  for (const std::string& stale : stale_pages_) std::remove(stale.c_str());
  league_done();
}
