// The player pages of the current map.
#pragma once

#include "model/Player.h"

// Writes a page for each player of the current map who has one (PlayerList::has_page): whom he
// killed and who killed him by method, his accidents, team kills and flag events. Re-sorts the
// list for the head-to-head tables and moves its current record.
void do_player_stats(PlayerList& players);
