// Finding console-font text in a picture, pixel by pixel.
#include "support/ConsoleText.h"

#include <algorithm>
#include <vector>

// Turns the text into two lists of pixel offsets, lit and dark, by reading each character's cell
// in the font image, then slides them over the picture. A place matches when every lit offset has
// the wanted colour and no dark offset has it. Rows are tried from the top and columns from the
// left, so the topmost, then leftmost match is returned.
std::optional<std::pair<int, int>> find_text(gdImagePtr picture, gdImagePtr font,
                                             const std::string& text, PaletteColour colour,
                                             int scale) {
  std::vector<std::pair<int, int>> lit;
  std::vector<std::pair<int, int>> dark;
  const int transparent = gdImageGetTransparent(font);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    for (int dy = 0; dy < 8 * scale; ++dy) {
      for (int dx = 0; dx < 8 * scale; ++dx) {
        // The font holds 16 cells of 8 pixels a row: 'A' (65) starts at x 8, y 32. At scale 2, dx
        // 0 and 1 read the same font column.
        const int pixel =
            gdImageGetPixel(font, 8 * (c % 16) + dx / scale, 8 * (c / 16) + dy / scale);
        // Black counts as dark, like the transparent colour.
        const bool on =
            pixel != transparent &&
            gdImageRed(font, pixel) + gdImageGreen(font, pixel) + gdImageBlue(font, pixel) != 0;
        (on ? lit : dark).emplace_back(8 * scale * static_cast<int>(i) + dx, dy);
      }
    }
  }
  const auto is_colour = [&](int x, int y) {
    const int pixel = gdImageGetPixel(picture, x, y);
    return gdImageRed(picture, pixel) == colour.red &&
           gdImageGreen(picture, pixel) == colour.green &&
           gdImageBlue(picture, pixel) == colour.blue;
  };
  const int width = 8 * scale * static_cast<int>(text.size());
  for (int y = 0; y + 8 * scale <= gdImageSY(picture); ++y) {
    for (int x = 0; x + width <= gdImageSX(picture); ++x) {
      const bool all_lit = std::all_of(lit.begin(), lit.end(), [&](const auto& p) {
        return is_colour(x + p.first, y + p.second);
      });
      if (!all_lit) continue;
      const bool none_dark = std::none_of(dark.begin(), dark.end(), [&](const auto& p) {
        return is_colour(x + p.first, y + p.second);
      });
      if (none_dark) return std::pair{x, y};
    }
  }
  return std::nullopt;
}
