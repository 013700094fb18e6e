// --suggest-aliases: alias lines for persons of the season that look like one, read from the
// season database alone, each after a "#" line with its evidence, the strongest first.
#pragma once

#include <string>

#include "season/Database.h"

// The share of likeness at which two persons who never met are suggested as one.
inline constexpr double LIKENESS_THRESHOLD = 0.9;
// The fewest maps each of two such persons must have played.
inline constexpr int LIKENESS_MAPS = 3;

// The suggestions' text, in the alias file's form.
std::string suggested_aliases(Database& db);
