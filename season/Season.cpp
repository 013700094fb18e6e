// The season of a run: the folder lock, the database's transaction, the log's window, the
// recording of each map and the standings page.
#include "season/Season.h"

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
#include "report/HtmlFile.h"
#include "report/Standings.h"
#include "season/Database.h"
#include "season/LogCursor.h"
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

}  // namespace

Season::Season() = default;

Season::~Season() {
  // A run that ends before its commit, by whatever way, leaves no half-made page behind.
  for (const auto& [temp, final_name] : pending_) remove_temporary(temp);
}

void Season::fail(const std::string& problem) {
  db_.reset();  // rolls back
  // Only when still empty: the image folder first, which may lie inside.
  if (made_image_folder_) rmdir(dir_path.get_gif_path("full").c_str());
  if (made_folder_) rmdir(dir_path.get_html_path().c_str());
  fatal("Season database " + DB_FILE + " " + problem +
        ". The run was stopped; the database and the site were left as they were.\n");
}

void Season::start() {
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
        db_ = std::make_unique<Database>(DB_FILE);
        site_ = real_path(html);
        // Removing unlisted maps would otherwise empty one site's season for another's index.
        if (const std::optional<std::string> site = db_->site(); site && *site != site_) {
          fail("holds the season of the HTML folder " + *site + ", not of " + site_);
        }
      })) {
    fail(*problem);
  }
}

void Season::seek_log(const std::string& logname) {
  if (!db_) return;
  if (const std::optional<std::string> problem = database_problem([&] {
        if (const int removed = db_->remove_unlisted(num_stats); removed > 0) {
          console("Removed " + itos(removed) + (removed == 1 ? " map" : " maps") +
                      " that the index does not list from the season database (a run was stopped "
                      "before it finished).\n",
                  Say::warning);
        }
        LogFile log;
        if (!log.open(logname))
          fatal("Couldn't read the log " + logname + ": " + log.error() + "\n");
        const std::string real_log = real_path(logname);
        const std::optional<Cursor> last = db_->cursor(real_log);
        const std::optional<LogWindow> window = log.window(last);
        if (!window) fatal("Couldn't read the log " + logname + ": " + log.error() + "\n");
        if (window->restarted) {
          console(
              "The log " + logname +
                  " is not the one the last run read (rotated, truncated or replaced): reading it "
                  "from the start.\n",
              Say::warning);
        }
        if (last && window->begin == window->end) {
          console("Nothing new in the log " + logname +
                  " since the last run: nothing was changed.\n");
          db_.reset();
          std::fflush(stderr);
          std::exit(0);
        }
        if (window->begin > 0) {
          console("Reading the log " + logname + " on from byte " + std::to_string(window->begin) +
                  ", where the last run stopped.\n");
        }
        run_ = db_->add_run(real_log, site_, *window);
        std::FILE* stream = log.stream(window->begin, window->end);
        if (stream == nullptr)
          fatal("Couldn't read the log " + logname + ": " + log.error() + "\n");
        qlog.adopt(stream, logname);
      })) {
    fail(*problem);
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
  record.lines.clear();
  record.pairs.clear();
  record.method_kills.clear();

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

  // The lines, in id order too.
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
  }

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

  if (const std::optional<std::string> problem =
          database_problem([&] { db_->add_map(run_, record); })) {
    fail(*problem);
  }
}

void Season::write_standings() {
  if (!db_ || JAVA == 2) return;  // -j only writes no page at all
  const std::string page = std::string(STANDINGS_PAGE) + std::string(TEMP_SUFFIX);
  const std::string chart =
      dir_path.get_gif_path("full") + std::string(STANDINGS_CHART) + std::string(TEMP_SUFFIX);
  pending_ = {
      {dir_path.get_html_path() + page, dir_path.get_html_path() + std::string(STANDINGS_PAGE)},
      {chart, dir_path.get_gif_path("full") + std::string(STANDINGS_CHART)}};
  if (const std::optional<std::string> problem =
          database_problem([&] { standings_page(*db_, page, chart); })) {
    fail(*problem);
  }
}

void Season::commit() {
  if (!db_) return;
  if (const std::optional<std::string> problem = database_problem([&] { db_->commit(); })) {
    fail(*problem);
  }
  for (const auto& [temp, final_name] : pending_) {
    // The database is committed, the index is not yet in place: the next run takes this run's
    // maps back out of the database and reads them again.
    if (const int cause = put_in_place(temp, final_name); cause != 0 && cause != ENOENT) {
      fatal("Couldn't put " + final_name + " in place: " + std::strerror(cause) + "\n");
    }
  }
  pending_.clear();
}
