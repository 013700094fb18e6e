// Name images: a text drawn in the console font ("conchars.gif", or the built-in font when that
// cannot be read) into a small GIF, made once and registered in filelist.
#include "report/Gif.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "report/ConsoleFont.h"
#include "report/FileList.h"

namespace {

constexpr const char* FONT_FILE = "conchars.gif";
constexpr std::size_t NUMBER_WIDTH = 5;
// The bytes at which a text given to the registry ends.
constexpr std::string_view TEXT_ENDS("\n\r\0", 3);
// The signature, the version and the declared width and height, two bytes each, low byte first.
constexpr std::size_t GIF_HEADER_SIZE = 10;
// A font larger than this either way is not read.
constexpr int MAX_FONT_PIXELS = 8 * FONT_PIXELS;

// A broken font would otherwise be reported for every name of the run.
void warn_about_font(const std::string& problem) {
  if (font_warned) return;
  font_warned = true;
  console(problem, Say::warning);
}

// The whole of a file; false, with errno set, when it cannot be opened or read to its end.
bool read_bytes(const char* path, std::string& bytes) {
  File in(std::fopen(path, "rb"));
  if (!in) return false;
  bytes.clear();
  // The font is read for every image: the block is made (and cleared) once.
  static std::vector<char> block(64 * 1024);
  while (const std::size_t n = std::fread(block.data(), 1, block.size(), in.get())) {
    bytes.append(block.data(), n);
  }
  if (std::ferror(in.get()) == 0) return true;
  if (errno == 0) errno = EIO;
  return false;
}

// The width and height the header of a GIF file's bytes declares, or none when they hold no GIF
// header.
std::optional<std::pair<int, int>> declared_size(std::string_view bytes) {
  if (bytes.size() < GIF_HEADER_SIZE || !bytes.starts_with("GIF")) return std::nullopt;
  const auto word = [bytes](std::size_t at) {
    return chartoi(bytes[at]) | chartoi(bytes[at + 1]) << 8;
  };
  return std::pair(word(6), word(8));
}

// Whether bytes hold a GIF whose first image's data runs on to its end. gd decodes a file cut
// short without a word, leaving the rest of the picture blank.
bool first_image_is_whole(std::string_view bytes) {
  constexpr std::size_t SCREEN_END = 13;  // header and logical screen descriptor
  if (bytes.size() < SCREEN_END || !bytes.starts_with("GIF")) return false;
  const auto colour_table = [](char packed) {
    return (chartoi(packed) & 0x80) != 0 ? std::size_t{3} << ((chartoi(packed) & 7) + 1) : 0;
  };
  std::size_t at = SCREEN_END + colour_table(bytes[10]);
  // Steps over data sub-blocks up to their terminator; false when the bytes end first.
  const auto sub_blocks = [&] {
    while (at < bytes.size()) {
      const std::size_t size = chartoi(bytes[at++]);
      if (size == 0) return true;
      at += size;
    }
    return false;
  };
  while (at < bytes.size()) {
    const char block = bytes[at++];
    if (block == '\x21') {  // an extension: its label, then its sub-blocks
      ++at;
      if (!sub_blocks()) return false;
    } else if (block == '\x2c') {  // the image: descriptor, colours, code size, data
      if (at + 9 >= bytes.size()) return false;
      at += 9 + colour_table(bytes[at + 8]) + 1;
      return sub_blocks();
    } else {
      return false;
    }
  }
  return false;
}

// The font for one image, read anew each time from the working directory. Decoding is most of
// the cost of an image and a run makes one per name, so the image decoded last is used again for
// as long as the file holds the same bytes.
gdImagePtr load_font() {
  static std::string decoded_bytes;
  static GdImage decoded;
  static GdImage builtin;
  const auto fallback = [] {
    if (!builtin) builtin = builtin_font();
    return builtin.get();
  };
  const std::string fallback_note = " Names are drawn in the built-in console font.\n";
  std::string bytes;
  if (!read_bytes(FONT_FILE, bytes)) {
    warn_about_font(std::string("Couldn't open the console font ") + FONT_FILE + ": " +
                    std::strerror(errno) + "." + fallback_note);
    return fallback();
  }
  if (!decoded || bytes != decoded_bytes) {
    // gd makes room for the whole of the declared size before it reads a pixel, gigabytes at
    // worst: a file that declares far more than a font is not read.
    const auto size = declared_size(bytes);
    const bool oversized =
        size && (size->first > MAX_FONT_PIXELS || size->second > MAX_FONT_PIXELS);
    decoded.reset(oversized || !first_image_is_whole(bytes)
                      ? nullptr
                      : gdImageCreateFromGifPtr(static_cast<int>(bytes.size()), bytes.data()));
    decoded_bytes = decoded ? std::move(bytes) : std::string();
  }
  if (!decoded) {
    warn_about_font(std::string("Couldn't decode the console font ") + FONT_FILE +
                    " as a GIF image." + fallback_note);
    return fallback();
  }
  gdImagePtr font = decoded.get();
  if (gdImageSX(font) != FONT_PIXELS || gdImageSY(font) != FONT_PIXELS) {
    warn_about_font(std::string("The console font ") + FONT_FILE + " is " + itos(gdImageSX(font)) +
                    " x " + itos(gdImageSY(font)) +
                    " pixels, not 128 x 128: glyphs beyond its edges are left blank.\n");
  }
  return font;
}

// Copies the glyph of byte value c into cell i of image. The part of a cell beyond the edges of a
// too small font is never read. Pixels the copy leaves out (those beyond the edges, and those of
// a colour the font marks transparent) are background, not whatever colour the new image's
// palette index 0 happens to be.
void copy_glyph(gdImagePtr image, gdImagePtr font, int i, int c) {
  const int left = GLYPH_SIZE * (c % FONT_COLUMNS);
  const int top = GLYPH_SIZE * (c / FONT_COLUMNS);
  const int x = GLYPH_SIZE * i;
  const int width = std::clamp(gdImageSX(font) - left, 0, GLYPH_SIZE);
  const int height = std::clamp(gdImageSY(font) - top, 0, GLYPH_SIZE);
  if (width < GLYPH_SIZE || height < GLYPH_SIZE || gdImageGetTransparent(font) != -1) {
    const int black = gdImageColorResolve(image, 0, 0, 0);
    gdImageFilledRectangle(image, x, 0, x + GLYPH_SIZE - 1, GLYPH_SIZE - 1, black);
  }
  if (width > 0 && height > 0) gdImageCopy(image, font, x, 0, left, top, width, height);
}

// "%05d": five digits at least, zero-padded.
std::string image_name(int number) {
  std::string digits = itos(number);
  if (digits.size() < NUMBER_WIDTH) digits.insert(0, NUMBER_WIDTH - digits.size(), '0');
  return digits + ".gif";
}

}  // namespace

gdImagePtr console_font() { return load_font(); }

void stringtogif(const std::string& path, std::string_view text) {
  if (text.empty()) return;
  gdImagePtr const font = load_font();
  const GdImage image(gdImageCreate(GLYPH_SIZE * static_cast<int>(text.size()), GLYPH_SIZE));
  if (!font || !image) throw std::bad_alloc();
  for (std::size_t i = 0; i < text.size(); ++i) {
    copy_glyph(image.get(), font, static_cast<int>(i), chartoi(text[i]));
  }
  // The glyphs' black background lets the page background show through.
  const int black = gdImageColorExact(image.get(), 0, 0, 0);
  if (black != -1) gdImageColorTransparent(image.get(), black);

  // A page would show a name image that is missing or cut short: either ends the run.
  TextFile out;
  if (!out.open(path, "wb")) fatal_io("open or create", path, errno);
  errno = 0;
  gdImageGif(image.get(), out.get());
  if (std::ferror(out.get()) != 0) fatal_io("write", path, errno);
  out.close();
}

const std::string& name_to_gif(std::string_view text) {
  const int number = filelist->get_next_number();
  // "files.dat" holds one text a line, no NUL byte, and its lines are cut at a carriage return
  // when they are read again: a text that holds any of these (a team name typed with a NUL byte)
  // is cut at the first, on this view only, so the registry stays whole and the next run finds
  // the image again.
  // A loop of compares: find_first_of would search the three bytes once for every byte of text.
  const auto end = std::find_if(text.begin(), text.end(), [](char c) {
    return c == TEXT_ENDS[0] || c == TEXT_ENDS[1] || c == TEXT_ENDS[2];
  });
  text = text.substr(0, static_cast<std::size_t>(end - text.begin()));
  if (const std::string* file = filelist->get_file(text)) return *file;
  const std::string name = image_name(number);
  stringtogif(dir_path.get_gif_path("full") + name, text);
  return filelist->add_file(text, name);
}
