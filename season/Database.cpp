// Which storage a --db value names, and the printable text of names that both storages keep.
#include "season/Database.h"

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

bool is_league_uri(std::string_view db) {
  return db.starts_with("postgresql:") || db.starts_with("postgres:");
}

std::unique_ptr<Database> open_database(const std::string& db, const std::string& site) {
  if (is_league_uri(db)) return std::make_unique<PgDatabase>(db, site);
  return std::make_unique<SqliteDatabase>(db);
}
