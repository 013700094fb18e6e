// The player list.
#include "model/Player.h"

#include "run/Globals.h"

// PLACEHOLDERS until the player list is built.
int TallyList::bump(int, std::string_view) { return 0; }
int PlayerList::add(std::string_view) { return 0; }
int PlayerList::exists(std::string_view) { return 0; }
int PlayerList::exists(int) { return 0; }
std::optional<std::string> PlayerList::get_name(int) { return std::nullopt; }
void PlayerList::set_currptr(int) {}
void PlayerList::inc_fragger(int) {}
void PlayerList::inc_fraggee(int) {}
int PlayerList::add_weap1(int, int, std::string_view) { return 0; }
int PlayerList::add_weap2(int, int, std::string_view) { return 0; }
void PlayerList::accident(std::string_view, int, std::string_view) {}
void PlayerList::teamkill(std::string_view, int) {}
void PlayerList::add_ctf(std::string_view, int, std::string_view) {}
void PlayerList::clear() {}
void PlayerList::list() const {}
void PlayerList::sort(int, int) {}
const pllist* PlayerList::current() const { return nullptr; }
