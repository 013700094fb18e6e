// The message definitions and the matcher.
#include "recognition/QString.h"

#include "run/Globals.h"

// PLACEHOLDER until the message definition file is read.
void QStringList::init_from(const std::string& filename) {
  TextFile file;
  if (!file.open(filename, "r")) fatal("Couldn't open " + filename + "\n");
}

const qtype& QStringList::add_type(std::string_view name, int kind) {
  types_.push_back(qtype{std::string(name), num_types++, kind});
  current = &types_.back();
  return types_.back();
}

// PLACEHOLDER
void QStringList::add_string(std::string_view, int) {}

// PLACEHOLDER
std::optional<std::string> QStringList::get_method(int) const { return std::nullopt; }

// PLACEHOLDER until the matcher is built: no line is recognised.
int QStringList::checkdeath(std::string_view) { return 0; }

std::vector<const qtype*> QStringList::types() const { return {}; }
std::vector<const qstring*> QStringList::patterns() const { return {}; }
