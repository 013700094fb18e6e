// Finding console-font text in the pictures the program draws.
#pragma once

#include <gd.h>

#include <optional>
#include <string>
#include <utility>

#include "report/Palette.h"

// Where text, drawn in the console font (a "conchars.gif" image) scale times its size in colour,
// stands in the picture: every lit pixel of its glyphs in that colour and no other pixel of the
// text's cells. Nothing when it is not there.
std::optional<std::pair<int, int>> find_text(gdImagePtr picture, gdImagePtr font,
                                             const std::string& text, PaletteColour colour,
                                             int scale = 1);
