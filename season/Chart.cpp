// The cumulative-frags picture: scale, axes, lines and legend.
#include "season/Chart.h"

#include <gd.h>
#include <gdfonts.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "report/Gif.h"
#include "run/Misc.h"

namespace {

// The plot's frame inside the picture, and the legend below it: two columns of five.
constexpr int LEFT = 56;
constexpr int RIGHT = CHART_WIDTH - 16;
constexpr int TOP = 16;
constexpr int BOTTOM = TOP + 240;
constexpr int LEGEND_TOP = BOTTOM + 28;
constexpr int LEGEND_ROW = 14;
constexpr int LEGEND_ROWS = 5;
constexpr int LEGEND_COLUMN = (RIGHT - LEFT) / 2;
constexpr int SWATCH = 12;

// Ten colours that stand apart on the pages' black background.
constexpr std::array<ChartColour, CHART_PLAYERS> COLOURS = {{
    {255, 80, 80},
    {80, 200, 255},
    {255, 210, 40},
    {110, 240, 110},
    {210, 120, 255},
    {255, 150, 20},
    {0, 210, 190},
    {255, 110, 190},
    {170, 170, 255},
    {200, 255, 60},
}};

void small_text(gdImagePtr image, int x, int y, const std::string& text, int colour) {
  std::string copy = text;
  gdImageString(image, gdFontGetSmall(), x, y, reinterpret_cast<unsigned char*>(copy.data()),
                colour);
}

// Draws text in the console font at (x, y), each lit pixel of a glyph in colour; at most width
// pixels wide.
void console_text(gdImagePtr image, gdImagePtr font, int x, int y, const std::string& text,
                  int colour, int width) {
  if (font == nullptr) return;
  const int transparent = gdImageGetTransparent(font);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int cell_x = x + GLYPH_SIZE * static_cast<int>(i);
    if (cell_x + GLYPH_SIZE > x + width) break;
    const int c = chartoi(text[i]);
    const int left = GLYPH_SIZE * (c % FONT_COLUMNS);
    const int top = GLYPH_SIZE * (c / FONT_COLUMNS);
    for (int dy = 0; dy < GLYPH_SIZE; ++dy) {
      for (int dx = 0; dx < GLYPH_SIZE; ++dx) {
        if (left + dx >= gdImageSX(font) || top + dy >= gdImageSY(font)) continue;
        const int pixel = gdImageGetPixel(font, left + dx, top + dy);
        if (pixel == transparent) continue;
        if (gdImageRed(font, pixel) + gdImageGreen(font, pixel) + gdImageBlue(font, pixel) == 0) {
          continue;  // the glyphs' black background
        }
        gdImageSetPixel(image, cell_x + dx, y + dy, colour);
      }
    }
  }
}

// The GIF of a palette image, its codes packed into blocks. Written here rather than by gd,
// whose coder asks for every pixel through a call and hashes each step; a picture of this size
// cost it more than the rest of the standings together.
class GifCoder {
 public:
  explicit GifCoder(std::string& out) : out_(out) {}

  // The code in bits bits, least significant first; each 255 bytes make a block. Called for
  // one pixel in many, and kept out of the loop over them.
  [[gnu::noinline]] void code(unsigned code, int bits) {
    pending_ |= static_cast<std::uint32_t>(code) << pending_bits_;
    pending_bits_ += bits;
    while (pending_bits_ >= 8) {
      byte(static_cast<char>(pending_ & 0xff));
      pending_ >>= 8;
      pending_bits_ -= 8;
    }
  }
  // The last bits and the last block, and the end of the blocks.
  void finish() {
    if (pending_bits_ > 0) byte(static_cast<char>(pending_ & 0xff));
    flush();
    out_ += '\0';
  }

 private:
  void byte(char b) {
    block_ += b;
    if (block_.size() == MOST_BLOCK) flush();
  }
  void flush() {
    if (block_.empty()) return;
    out_ += static_cast<char>(block_.size());
    out_ += block_;
    block_.clear();
  }

  static constexpr std::size_t MOST_BLOCK = 255;
  std::string& out_;
  std::string block_;
  std::uint32_t pending_ = 0;
  int pending_bits_ = 0;
};

// LZW over the pixels, row by row, in codes of LEAST + 1 bits and up; ends with the end code.
// The code size a constant, so that the loop over the pixels shifts and masks by constants.
template <int LEAST>
void code_pixels(gdImagePtr image, GifCoder& coder) {
  constexpr unsigned MOST_CODES = 4096;
  constexpr unsigned symbols = 1u << LEAST;
  constexpr unsigned clear = symbols;
  constexpr unsigned mask = symbols - 1;
  const int width = gdImageSX(image);
  const int height = gdImageSY(image);
  // next[code << LEAST | pixel] is the code of code's string followed by pixel, 0 when it has none
  // yet (no string's code is 0: the first codes are the pixels themselves).
  std::vector<std::uint16_t> next(MOST_CODES * symbols, 0);
  std::uint16_t* const table = next.data();
  unsigned last = clear + 1;  // the highest code given
  int size = LEAST + 1;       // of a code
  coder.code(clear, size);
  unsigned current = width > 0 && height > 0 ? image->pixels[0][0] & mask : 0;
  std::uint16_t* longer = table + (current << LEAST);  // current's row of the table
  for (int y = 0; y < height; ++y) {
    const unsigned char* const row = image->pixels[y];
    for (int x = y == 0 ? 1 : 0; x < width; ++x) {
      const unsigned pixel = row[x] & mask;
      if (const unsigned code = longer[pixel]; code != 0) {
        current = code;
        longer = table + (code << LEAST);
        continue;
      }
      coder.code(current, size);
      longer[pixel] = static_cast<std::uint16_t>(++last);
      if (last >= (1u << size)) ++size;
      if (last == MOST_CODES - 1) {
        coder.code(clear, size);
        std::fill(next.begin(), next.end(), 0);
        last = clear + 1;
        size = LEAST + 1;
      }
      current = pixel;
      longer = table + (current << LEAST);
    }
  }
  if (width > 0 && height > 0) coder.code(current, size);
  coder.code(clear + 1, size);  // the end of the image
}

void little_endian(std::string& out, int value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

}  // namespace

std::string gif_of(gdImagePtr image) {
  const int width = gdImageSX(image);
  const int height = gdImageSY(image);
  const int colours = std::max(gdImageColorsTotal(image), 1);
  int bits = 1;  // of a pixel, as the colour table's size says it
  while ((1 << bits) < colours) ++bits;
  const int least = std::max(bits, 2);  // the smallest code size GIF allows

  std::string out = "GIF87a";
  little_endian(out, width);
  little_endian(out, height);
  out += static_cast<char>(0x80 | ((bits - 1) << 4) | (bits - 1));  // a global table
  out += '\0';                                                      // background
  out += '\0';                                                      // aspect
  for (int i = 0; i < (1 << bits); ++i) {
    const bool used = i < gdImageColorsTotal(image);
    out += static_cast<char>(used ? gdImageRed(image, i) : 0);
    out += static_cast<char>(used ? gdImageGreen(image, i) : 0);
    out += static_cast<char>(used ? gdImageBlue(image, i) : 0);
  }
  out += ',';
  little_endian(out, 0);
  little_endian(out, 0);
  little_endian(out, width);
  little_endian(out, height);
  out += '\0';  // no table of its own, not interlaced
  out += static_cast<char>(least);

  GifCoder coder(out);
  switch (least) {
    case 2:
      code_pixels<2>(image, coder);
      break;
    case 3:
      code_pixels<3>(image, coder);
      break;
    case 4:
      code_pixels<4>(image, coder);
      break;
    case 5:
      code_pixels<5>(image, coder);
      break;
    case 6:
      code_pixels<6>(image, coder);
      break;
    case 7:
      code_pixels<7>(image, coder);
      break;
    default:
      code_pixels<8>(image, coder);
      break;
  }
  coder.finish();
  out += ';';
  return out;
}

ChartColour chart_colour(std::size_t i) { return COLOURS[i % COLOURS.size()]; }

std::optional<std::string> chart_gif(const std::vector<ChartLine>& lines, const std::string& first,
                                     const std::string& last) {
  const GdImage chart(gdImageCreate(CHART_WIDTH, CHART_HEIGHT));
  if (!chart) return std::nullopt;
  gdImagePtr image = chart.get();
  gdImageColorAllocate(image, 0, 0, 0);  // the first colour is the background
  const int grey = gdImageColorAllocate(image, 96, 96, 96);
  const int text = gdImageColorAllocate(image, 0xdf, 0x9f, 0x8f);
  const std::size_t shown = std::min(lines.size(), CHART_PLAYERS);
  std::vector<int> colours;
  for (std::size_t i = 0; i < shown; ++i) {
    const ChartColour c = chart_colour(i);
    colours.push_back(gdImageColorAllocate(image, c.red, c.green, c.blue));
  }

  // The scale always holds 0, and at least one frag.
  std::size_t maps = 0;
  int low = 0;
  int high = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    maps = std::max(maps, lines[i].totals.size());
    for (const int total : lines[i].totals) {
      low = std::min(low, total);
      high = std::max(high, total);
    }
  }
  if (high == low) high = low + 1;
  const auto y_of = [&](int value) {
    return BOTTOM -
           static_cast<int>(static_cast<long long>(value - low) * (BOTTOM - TOP) / (high - low));
  };
  const auto x_of = [&](std::size_t i) {
    if (maps <= 1) return LEFT;
    return LEFT + static_cast<int>(static_cast<long long>(i) * (RIGHT - LEFT) /
                                   static_cast<long long>(maps - 1));
  };

  gdImageLine(image, LEFT, TOP, LEFT, BOTTOM, grey);
  gdImageLine(image, LEFT, BOTTOM, RIGHT, BOTTOM, grey);
  gdImageLine(image, LEFT, y_of(0), RIGHT, y_of(0), grey);
  const auto label = [&](int value) {
    const std::string number = itos(value);
    small_text(image, LEFT - 6 - 6 * static_cast<int>(number.size()), y_of(value) - 6, number,
               text);
  };
  label(high);
  label(low);
  if (low != 0 && high != 0) label(0);
  small_text(image, LEFT, BOTTOM + 4, first, text);
  small_text(image, RIGHT - 6 * static_cast<int>(last.size()), BOTTOM + 4, last, text);
  const std::string caption = "cumulative frags, map by map";
  small_text(image, (LEFT + RIGHT - 6 * static_cast<int>(caption.size())) / 2, BOTTOM + 4, caption,
             grey);

  gdImageSetThickness(image, 2);
  for (std::size_t i = shown; i-- > 0;) {  // the leader drawn last, on top
    // One point per pixel column, the last map's that falls in it: a long season has far more
    // maps than the picture has columns.
    std::vector<gdPoint> points;
    const std::vector<int>& totals = lines[i].totals;
    for (std::size_t j = 0; j < totals.size(); ++j) {
      const gdPoint point = {x_of(j), y_of(totals[j])};
      if (!points.empty() && points.back().x == point.x) {
        points.back() = point;
      } else {
        points.push_back(point);
      }
    }
    // A point on the line through its neighbours is left out: that line passes it anyway, and
    // each line drawn costs far more than its length.
    std::size_t kept = std::min<std::size_t>(points.size(), 1);
    for (std::size_t j = 1; j < points.size(); ++j) {
      const bool last = j + 1 == points.size();
      if (!last && kept > 0) {
        const gdPoint& a = points[kept - 1];
        const gdPoint& b = points[j];
        const gdPoint& c = points[j + 1];
        if ((b.x - a.x) * (c.y - b.y) == (b.y - a.y) * (c.x - b.x)) continue;
      }
      points[kept++] = points[j];
    }
    points.resize(kept);
    if (points.size() == 1) {
      gdImageFilledRectangle(image, points[0].x - 1, points[0].y - 1, points[0].x + 1,
                             points[0].y + 1, colours[i]);
    }
    for (std::size_t j = 1; j < points.size(); ++j) {
      gdImageLine(image, points[j - 1].x, points[j - 1].y, points[j].x, points[j].y, colours[i]);
    }
  }
  gdImageSetThickness(image, 1);

  gdImagePtr const font = console_font();
  for (std::size_t i = 0; i < shown; ++i) {
    const int x = LEFT + LEGEND_COLUMN * static_cast<int>(i / LEGEND_ROWS);
    const int y = LEGEND_TOP + LEGEND_ROW * static_cast<int>(i % LEGEND_ROWS);
    gdImageFilledRectangle(image, x, y, x + SWATCH - 1, y + GLYPH_SIZE - 1, colours[i]);
    // A long name is cut so that the total still shows.
    const int total = lines[i].totals.empty() ? 0 : lines[i].totals.back();
    const std::string figure = " " + itos(total);
    const int width = LEGEND_COLUMN - SWATCH - 12;
    const std::size_t room = static_cast<std::size_t>(width / GLYPH_SIZE);
    const std::size_t kept = room > figure.size() ? room - figure.size() : 0;
    console_text(image, font, x + SWATCH + 6, y, lines[i].name.substr(0, kept) + figure, colours[i],
                 width);
  }

  return gif_of(image);
}

bool draw_chart(const std::string& path, const std::vector<ChartLine>& lines,
                const std::string& first, const std::string& last, std::string& error) {
  const std::optional<std::string> gif = chart_gif(lines, first, last);
  if (!gif) {
    error = "no memory for the picture";
    return false;
  }
  // Written beside its place, which it takes once the season is committed: made anew, and on disk
  // before then.
  const int fd = open_for_writing(path, true);
  File out(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
  if (!out) {
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  const bool failed = std::fwrite(gif->data(), 1, gif->size(), out.get()) != gif->size() ||
                      std::fflush(out.get()) != 0 ||
                      (::fsync(::fileno(out.get())) != 0 && errno != EINVAL && errno != EROFS);
  if (std::fclose(out.release()) != 0 || failed) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}
