// The pictures' line colours: ten that people with the common kinds of colour blindness tell
// apart, on the pictures' black background. Constants only.
#pragma once

#include <array>
#include <cstdint>

struct PaletteColour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// Masataka Okabe and Kei Ito's "Color Universal Design" palette without its black, which would not
// show on black, with white in its place, then the purple and the grey of Paul Tol's "bright"
// scheme (his technical note "Colour Schemes"). The first lines drawn, the leaders', get the
// Okabe-Ito colours. Every two differ by at least 15 in CIEDE2000 for normal vision and by at
// least 10 under simulated deuteranopia, protanopia and tritanopia, and each differs from black
// by at least 25 in all four (tests/Palette_test.cpp).
inline constexpr std::array<PaletteColour, 10> LINE_PALETTE = {{
    {0xE6, 0x9F, 0x00},  // orange
    {0x56, 0xB4, 0xE9},  // sky blue
    {0x00, 0x9E, 0x73},  // bluish green
    {0xF0, 0xE4, 0x42},  // yellow
    {0x00, 0x72, 0xB2},  // blue
    {0xD5, 0x5E, 0x00},  // vermillion
    {0xCC, 0x79, 0xA7},  // reddish purple
    {0xFF, 0xFF, 0xFF},  // white
    {0xAA, 0x33, 0x77},  // purple (Tol)
    {0xBB, 0xBB, 0xBB},  // grey (Tol)
}};
