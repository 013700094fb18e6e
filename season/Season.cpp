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

#include "report/MapPage.h"
#include "run/Globals.h"
#include "season/Database.h"
#include "season/LogCursor.h"
#include "season/RunLock.h"
#include "season/Standings.h"

namespace {

constexpr std::string_view TEMP_SUFFIX = ".tmp";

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
  for (const auto& [temp, final_name] : pending_) std::remove(temp.c_str());
}

void Season::fail(const std::string& problem) {
  db_.reset();                                                // rolls back
  if (made_folder_) rmdir(dir_path.get_html_path().c_str());  // only when still empty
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
  if (DB_FILE.empty()) return;
  try {
    db_ = std::make_unique<Database>(DB_FILE);
    site_ = real_path(html);
    // Removing unlisted maps would otherwise empty one site's season for another's index.
    if (const std::optional<std::string> site = db_->site(); site && *site != site_) {
      fail("holds the season of the HTML folder " + *site + ", not of " + site_);
    }
  } catch (const DatabaseError& e) {
    fail(e.problem);
  }
}

void Season::seek_log(const std::string& logname) {
  if (!db_) return;
  try {
    if (const int removed = db_->remove_unlisted(num_stats); removed > 0) {
      console("Removed " + itos(removed) + (removed == 1 ? " map" : " maps") +
              " that the index does not list from the season database (a run was stopped "
              "before it finished).\n");
    }
    LogFile log;
    if (!log.open(logname)) fatal("Couldn't read the log " + logname + ": " + log.error() + "\n");
    const std::string real_log = real_path(logname);
    const std::optional<Cursor> last = db_->cursor(real_log);
    const std::optional<LogWindow> window = log.window(last);
    if (!window) fatal("Couldn't read the log " + logname + ": " + log.error() + "\n");
    if (window->restarted) {
      console("The log " + logname +
              " is not the one the last run read (rotated, truncated or replaced): reading it "
              "from the start.\n");
    }
    if (last && window->begin == window->end) {
      console("Nothing new in the log " + logname + " since the last run: nothing was changed.\n");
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
    if (stream == nullptr) fatal("Couldn't read the log " + logname + ": " + log.error() + "\n");
    qlog.adopt(stream, logname);
  } catch (const DatabaseError& e) {
    fail(e.problem);
  }
}

const std::string& Season::method_name(int method) {
  auto found = methods_.find(method);
  if (found == methods_.end()) {
    found = methods_.emplace(method, stringlist.get_method(method).value_or("")).first;
  }
  return found->second;
}

void Season::record_map(std::string_view page) {
  if (!db_) return;
  MapRecord record;
  record.number = num_stats;
  record.page = std::string(page);
  record.name = map;

  // Each player's and each method's place in the record, taken on first use.
  std::vector<const pllist*> by_id(static_cast<std::size_t>(playerlist.tot_num()) + 1, nullptr);
  for (const pllist& p : playerlist.records()) by_id[static_cast<std::size_t>(p.id)] = &p;
  constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  std::vector<std::size_t> player_place(by_id.size(), NONE);
  const auto place_of_player = [&](const pllist& p) {
    std::size_t& place = player_place[static_cast<std::size_t>(p.id)];
    if (place == NONE) {
      place = record.players.size();
      record.players.push_back(p.name);
    }
    return place;
  };
  std::vector<std::size_t> method_place;  // by method id
  const auto place_of_method = [&](int method) {
    const auto id = static_cast<std::size_t>(method);
    if (id >= method_place.size()) method_place.resize(id + 1, NONE);
    if (method_place[id] == NONE) {
      method_place[id] = record.methods.size();
      record.methods.push_back(method_name(method));
    }
    return method_place[id];
  };

  const auto player = [&](int id) -> const pllist* {
    return id > 0 && static_cast<std::size_t>(id) < by_id.size() ? by_id[id] : nullptr;
  };
  struct Count {
    const pllist* killer;
    const pllist* victim;
    int method;
    int count;
  };
  std::vector<Count> counts;
  std::vector<bool> in_pairs(by_id.size(), false);
  fraglist.for_each([&](int fragger, int victim, int method, int count) {
    const pllist* killer = player(fragger);
    const pllist* killed = player(victim);
    if (killer == nullptr || killed == nullptr) return;
    counts.push_back({killer, killed, method, count});
    in_pairs[static_cast<std::size_t>(fragger)] = in_pairs[static_cast<std::size_t>(victim)] = true;
  });

  // Players in the order they first appeared, so that the database numbers new ones so too.
  for (const pllist* p : by_id) {
    if (p == nullptr) continue;
    const bool listed = PlayerList::has_page(*p);
    if (listed || in_pairs[static_cast<std::size_t>(p->id)]) place_of_player(*p);
    if (!listed) continue;
    MapRecord::Line line{place_of_player(*p), p->frags,     p->deaths,
                         p->accidents,        p->teamkills, std::nullopt};
    if (flags & TEAMPLAY) line.team = teamlist.get_name(p->team);
    record.lines.push_back(std::move(line));
  }
  for (const weap_node& w : weaponstats.records()) {
    if (w.kills != 0) record.method_kills.push_back({place_of_method(w.method), w.kills});
  }
  for (const Count& c : counts) {
    record.pairs.push_back({place_of_player(*c.killer), place_of_player(*c.victim),
                            place_of_method(c.method), c.count});
  }

  try {
    db_->add_map(run_, record);
  } catch (const DatabaseError& e) {
    fail(e.problem);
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
  try {
    standings_page(*db_, page, chart);
  } catch (const DatabaseError& e) {
    fail(e.problem);
  }
}

void Season::commit() {
  if (!db_) return;
  try {
    db_->commit();
  } catch (const DatabaseError& e) {
    fail(e.problem);
  }
  for (const auto& [temp, final_name] : pending_) {
    // The database is committed, the index is not yet in place: the next run takes this run's
    // maps back out of the database and reads them again.
    if (std::rename(temp.c_str(), final_name.c_str()) != 0 && errno != ENOENT) {
      fatal("Couldn't put " + final_name + " in place: " + std::strerror(errno) + "\n");
    }
  }
  pending_.clear();
}
