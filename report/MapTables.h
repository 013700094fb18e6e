// The tables of the map page that the model's lists give.
#pragma once

#include "model/TeamList.h"
#include "model/WeapStat.h"
#include "report/HtmlFile.h"

// The weapon table: a row per method in the list's order, with its kills and the player who leads
// it (linked to his page when he has one), then the total.
void weapon_table(const WeapStats& weapons, HtmlFile& page);

// Sorts the teams, then writes one row per team into the map page and closes the table.
void team_table(TeamList& teams, HtmlFile& page);
