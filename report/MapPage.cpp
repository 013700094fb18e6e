// The map statistics page.
#include "report/MapPage.h"

#include "run/Globals.h"

const std::string leftbar = "\x80\x81\x81\x81";
const std::string rightbar = "\x81\x81\x81\x82";

// PLACEHOLDER until the map page is built.
void PlayerList::do_main_stats() {}
