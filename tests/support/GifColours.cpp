/*
 * Decodes a GIF with gd and gathers the distinct colours of its pixels, leaving width and height
 * untouched when the file cannot be opened or decoded.
 */
#include "support/GifColours.h"

#include <gd.h>

#include <cstdio>

std::set<std::tuple<int, int, int>> gif_colours(const std::filesystem::path& path, int& width,
                                                int& height) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return {};
  gdImagePtr image = gdImageCreateFromGif(in);
  std::fclose(in);
  if (image == nullptr) return {};
  width = gdImageSX(image);
  height = gdImageSY(image);
  std::set<std::tuple<int, int, int>> seen;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int c = gdImageGetPixel(image, x, y);
      // Pixels hold palette indexes, so two entries of equal colour merge here.
      seen.emplace(gdImageRed(image, c), gdImageGreen(image, c), gdImageBlue(image, c));
    }
  }
  gdImageDestroy(image);
  return seen;
}
