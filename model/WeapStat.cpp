// Kills per weapon.
#include "model/WeapStat.h"

#include "run/Globals.h"

// PLACEHOLDERS until weapon statistics are built: nothing is counted or written.
void WeapStats::add(int, int, int, int) {}
void WeapStats::sort() {}
void WeapStats::do_table(HtmlFile&) {}
void WeapStats::clear() {}
