// Fuzz target: a "conchars.gif" of arbitrary bytes used to draw a name image of every byte value;
// whatever the font, the image is made and is a GIF of the name's size.
#include <gd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzScratch.h"
#include "report/ConsoleFont.h"
#include "report/Gif.h"
#include "run/Globals.h"

namespace {

std::string every_byte() {
  std::string text;
  for (int c = 0; c < 256; ++c) text.push_back(static_cast<char>(c));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string text = every_byte();
  put_file("conchars.gif", as_text(data, size));
  font_warned = false;
  const std::string path = dir_path.get_gif_path("full") + "00000.gif";
  std::remove(path.c_str());
  stringtogif(path, text);

  std::FILE* in = std::fopen(path.c_str(), "rb");
  require(in != nullptr, "the image is written");
  const GdImage image(gdImageCreateFromGif(in));
  std::fclose(in);
  require(image != nullptr, "the image is a GIF");
  require(gdImageSX(image.get()) == GLYPH_SIZE * 256 && gdImageSY(image.get()) == GLYPH_SIZE,
          "the image is eight pixels a byte");
  return 0;
}
