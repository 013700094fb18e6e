// The console font's shape, the owners of gd images, and the built-in console font that draws the
// name images when "conchars.gif" is missing or unreadable. Uses libgd only.
#pragma once

#include <gd.h>

#include <memory>

// 16 × 16 glyph cells of 8 × 8 pixels; byte value c is the cell at column c mod 16, row c div 16.
inline constexpr int GLYPH_SIZE = 8;
inline constexpr int FONT_COLUMNS = 16;
inline constexpr int FONT_PIXELS = GLYPH_SIZE * FONT_COLUMNS;

struct GdImageDestroyer {
  void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
// Owns one gd image.
using GdImage = std::unique_ptr<gdImage, GdImageDestroyer>;

// The built-in font as a 128 × 128 palette image laid out like "conchars.gif": pure black
// background (palette index 0, not marked transparent), the lower half of the character set in
// one colour and the upper half, which repeats it, in a second. Null only when gd has no memory.
GdImage builtin_font();
