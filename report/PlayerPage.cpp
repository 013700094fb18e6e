// The player pages.
#include "run/Globals.h"

// PLACEHOLDER until player pages are built.
void PlayerList::do_player_stats() {}
