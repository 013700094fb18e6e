// The teams of team play.
#include "model/TeamList.h"

#include "run/Globals.h"

// PLACEHOLDERS until teams are built: there are no teams.
int TeamList::add(std::string_view) { return 0; }
int TeamList::exists(std::string_view) { return 0; }
int TeamList::exists(int) { return 0; }
std::optional<std::string> TeamList::get_name(int) { return std::nullopt; }
void TeamList::update(int, int, int, int) {}
void TeamList::sort() {}
void TeamList::do_table(HtmlFile&) {}
void TeamList::clear() {}
void PlayerList::get_teams() {}
