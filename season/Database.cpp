// Which storage a --db value names, and the printable text of names that both storages keep.
#include "season/Database.h"

#include <unordered_set>

#include "base/Text.h"
#include "season/PgDatabase.h"
#include "season/SqliteDatabase.h"

namespace {

// Latin-1 to UTF-8: the printable forms use the upper half for a few signs («, », ·, ¤).
std::string utf8_of_latin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const int byte = chartoi(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xc0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return out;
}

}  // namespace

std::string printable_utf8(std::string_view raw) { return utf8_of_latin1(textname(raw)); }

Database::Unlisted Database::remove_unlisted(const std::vector<int>& listed) {
  Unlisted unlisted;
  const std::unordered_set<long long> on_index(listed.begin(), listed.end());
  // Each map the index does not list; and whether all of them come after every map it lists.
  std::vector<RecordedMap> gone;
  long long last_listed = -1;
  for (RecordedMap& map : recorded_maps()) {
    if (on_index.contains(map.number)) {
      last_listed = map.number;
    } else {
      gone.push_back(std::move(map));
    }
  }
  if (gone.empty()) return unlisted;
  unlisted.last = gone.front().number > last_listed;
  for (const RecordedMap& g : gone) {
    std::optional<std::vector<std::string>> pages = remove_map(static_cast<int>(g.number));
    if (pages) unlisted.pages.insert(unlisted.pages.end(), pages->begin(), pages->end());
    ++unlisted.maps;
  }
  if (unlisted.last) {
    // A run stopped after its commit, before its index: each log is read again from where the
    // first of its maps that went began (or, for maps recorded before that was kept, where the
    // run that recorded them began).
    std::unordered_set<std::string> done;
    for (const RecordedMap& g : gone) {
      if (g.begin && done.insert(g.log).second) resume_log(g.log, *g.begin, g.begin_hash);
    }
  }
  maps_removed();
  return unlisted;
}

void Database::note_page(long long run, const MapRecord& record) {
  const auto [ends, first_map] = run_pages_.try_emplace(run);
  RunPages& pages = ends->second;
  if (first_map || record.number < pages.first) {
    pages.first = record.number;
    pages.first_page = record.page;
  }
  if (first_map || record.number > pages.last) {
    pages.last = record.number;
    pages.last_page = record.page;
  }
}

bool is_league_uri(std::string_view db) {
  return db.starts_with("postgresql:") || db.starts_with("postgres:");
}

std::unique_ptr<Database> open_database(const std::string& db, const std::string& site) {
  if (is_league_uri(db)) return std::make_unique<PgDatabase>(db, site);
  return std::make_unique<SqliteDatabase>(db);
}
