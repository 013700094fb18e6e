// The cumulative-frags picture: scale, axes with their ticks, lines and legend.
#include "report/Chart.h"

#include <gd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/Text.h"
#include "base/TextFile.h"
#include "report/Gif.h"

namespace {

// A glyph of the pictures' texts, in pixels, and the room around things.
constexpr int GLYPH = GLYPH_SIZE * CHART_TEXT_SCALE;
constexpr int MARGIN = 8;
constexpr int TICK = 4;
// The legend stands at the right, one leader a row, beside the plot's top; its order, the
// standings', is that of the lines' right ends from the top down.
constexpr int SWATCH = GLYPH - 4;
constexpr int LEGEND_ROW = GLYPH + 8;
constexpr int LEGEND_TEXT = static_cast<int>(CHART_LEGEND_GLYPHS) * GLYPH;
constexpr int LEGEND_LEFT = CHART_WIDTH - MARGIN - LEGEND_TEXT - SWATCH - 6;
constexpr int RIGHT = LEGEND_LEFT - 3 * MARGIN;  // the plot's right edge
constexpr int TOP = MARGIN + GLYPH + MARGIN;     // under the frags axis's caption
constexpr std::string_view FRAGS_CAPTION = "FRAGS";
constexpr std::string_view MAPS_CAPTION = "MAP";
constexpr std::string_view DATES_CAPTION = "DATE";

int text_width(std::string_view text) { return GLYPH * static_cast<int>(text.size()); }

// Draws text in the console font at (x, y), CHART_TEXT_SCALE times its size, each lit pixel of a
// glyph in colour; at most width pixels wide.
void console_text(gdImagePtr image, gdImagePtr font, int x, int y, std::string_view text,
                  int colour, int width) {
  if (font == nullptr) return;
  const int transparent = gdImageGetTransparent(font);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int cell_x = x + GLYPH * static_cast<int>(i);
    if (cell_x + GLYPH > x + width) break;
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
        const int px = cell_x + dx * CHART_TEXT_SCALE;
        const int py = y + dy * CHART_TEXT_SCALE;
        gdImageFilledRectangle(image, px, py, px + CHART_TEXT_SCALE - 1, py + CHART_TEXT_SCALE - 1,
                               colour);
      }
    }
  }
}

// The smallest of 1, 2 and 5 times a power of ten that is at least at_least, and at least 1.
long long round_step(double at_least) {
  for (long long power = 1;; power *= 10) {
    for (const long long times : {1, 2, 5}) {
      if (static_cast<double>(times * power) >= at_least) return times * power;
    }
  }
}

long long floor_div(long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
long long ceil_div(long long a, long long b) { return -floor_div(-a, b); }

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

PaletteColour chart_colour(std::size_t i) { return LINE_PALETTE[i % LINE_PALETTE.size()]; }

std::vector<int> frag_ticks(int low, int high) {
  if (high < low) std::swap(low, high);
  const long long span = std::max<long long>(static_cast<long long>(high) - low, 1);
  const long long step = round_step(static_cast<double>(span) / 5);
  const long long first = floor_div(low, step) * step;
  const long long last = std::max(ceil_div(high, step) * step, first + step);
  std::vector<int> ticks;
  for (long long value = first; value <= last; value += step) {
    ticks.push_back(static_cast<int>(value));
  }
  return ticks;
}

std::vector<std::size_t> map_ticks(const std::vector<ChartMap>& maps, std::size_t most_labels) {
  if (maps.empty()) return {};
  const long long span = std::max<long long>(maps.back().number - maps.front().number, 0);
  const long long step = round_step(static_cast<double>(span) /
                                    static_cast<double>(std::max<std::size_t>(most_labels, 2) - 1));
  std::vector<std::size_t> ticks;
  for (std::size_t i = 0; i < maps.size(); ++i) {
    if (maps[i].number % step == 0) ticks.push_back(i);
  }
  if (ticks.empty()) ticks.push_back(0);
  return ticks;
}

namespace {

// The points a player's line is drawn through, from his running totals.
template <class XOf, class YOf>
std::vector<gdPoint> line_points(const std::vector<int>& totals, const XOf& x_of, const YOf& y_of) {
  // One point per pixel column, the last map's that falls in it: a long season has far more
  // maps than the picture has columns.
  std::vector<gdPoint> line;
  for (std::size_t j = 0; j < totals.size(); ++j) {
    const gdPoint point = {x_of(j), y_of(totals[j])};
    if (!line.empty() && line.back().x == point.x) {
      line.back() = point;
    } else {
      line.push_back(point);
    }
  }
  // A point on the line through its neighbours is left out: that line passes it anyway, and
  // each line drawn costs far more than its length.
  std::size_t kept = std::min<std::size_t>(line.size(), 1);
  for (std::size_t j = 1; j < line.size(); ++j) {
    const bool last = j + 1 == line.size();
    if (!last && kept > 0) {
      const gdPoint& a = line[kept - 1];
      const gdPoint& b = line[j];
      const gdPoint& c = line[j + 1];
      if ((b.x - a.x) * (c.y - b.y) == (b.y - a.y) * (c.x - b.x)) continue;
    }
    line[kept++] = line[j];
  }
  line.resize(kept);
  return line;
}

// Beside the picture: each player's colour, name and total.
void draw_legend(gdImagePtr image, gdImagePtr font, const std::vector<ChartLine>& lines,
                 const std::vector<int>& colours) {
  const std::size_t shown = colours.size();
  for (std::size_t i = 0; i < shown; ++i) {
    const int y = TOP + LEGEND_ROW * static_cast<int>(i);
    gdImageFilledRectangle(image, LEGEND_LEFT, y + 2, LEGEND_LEFT + SWATCH - 1, y + 2 + SWATCH - 1,
                           colours[i]);
    // A long name is cut so that the total still shows.
    const int total = lines[i].totals.empty() ? 0 : lines[i].totals.back();
    const std::string figure = " " + itos(total);
    const std::size_t kept =
        CHART_LEGEND_GLYPHS > figure.size() ? CHART_LEGEND_GLYPHS - figure.size() : 0;
    console_text(image, font, LEGEND_LEFT + SWATCH + 6, y, lines[i].name.substr(0, kept) + figure,
                 colours[i], LEGEND_TEXT);
  }
}

// Written beside its place, which it takes once the season is committed: made anew, and on disk
// before then.
bool write_picture(const std::string& path, gdImagePtr image, std::string& error) {
  const int fd = open_for_writing(path, true);
  File out(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
  if (!out) {
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  const std::string gif = gif_of(image);
  const bool failed = std::fwrite(gif.data(), 1, gif.size(), out.get()) != gif.size() ||
                      std::fflush(out.get()) != 0 ||
                      (::fsync(::fileno(out.get())) != 0 && errno != EINVAL && errno != EROFS);
  if (std::fclose(out.release()) != 0 || failed) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool draw_chart(const std::string& path, const std::vector<ChartLine>& lines,
                const std::vector<ChartMap>& maps, std::string& error) {
  const GdImage chart(gdImageCreate(CHART_WIDTH, CHART_HEIGHT));
  if (!chart) {
    error = "no memory for the picture";
    return false;
  }
  gdImagePtr image = chart.get();
  gdImageColorAllocate(image, 0, 0, 0);  // the first colour is the background
  const int grid = gdImageColorAllocate(image, 48, 48, 48);
  const int grey = gdImageColorAllocate(image, 128, 128, 128);
  const int text = gdImageColorAllocate(image, 0xdf, 0x9f, 0x8f);  // the pages' text colour
  const std::size_t shown = std::min(lines.size(), CHART_PLAYERS);
  std::vector<int> colours;
  for (std::size_t i = 0; i < shown; ++i) {
    const PaletteColour c = chart_colour(i);
    colours.push_back(gdImageColorAllocate(image, c.red, c.green, c.blue));
  }
  gdImagePtr const font = console_font();

  // The scale always holds 0, and runs from one labelled tick to another.
  std::size_t points = maps.size();
  int least = 0;
  int most = 0;
  for (std::size_t i = 0; i < shown; ++i) {
    points = std::max(points, lines[i].totals.size());
    for (const int total : lines[i].totals) {
      least = std::min(least, total);
      most = std::max(most, total);
    }
  }
  const std::vector<int> values = frag_ticks(least, most);
  const long long low = values.front();
  const long long high = values.back();

  // The frags labels stand left of the plot, right-aligned; the maps labels under it, with the
  // dates, where any is known, under them.
  int label_width = text_width(MAPS_CAPTION);
  for (const int value : values) label_width = std::max(label_width, text_width(itos(value)));
  const bool dated =
      std::any_of(maps.begin(), maps.end(), [](const ChartMap& m) { return !m.date.empty(); });
  if (dated) label_width = std::max(label_width, text_width(DATES_CAPTION));
  const int left = MARGIN + label_width + 2 * MARGIN;
  const int numbers_top = CHART_HEIGHT - MARGIN - GLYPH - (dated ? GLYPH + 4 : 0);
  const int dates_top = numbers_top + GLYPH + 4;
  const int bottom = numbers_top - TICK - 4;

  const auto y_of = [&](long long value) {
    return bottom - static_cast<int>((value - low) * (bottom - TOP) / (high - low));
  };
  const auto x_of = [&](std::size_t i) {
    if (points <= 1) return left;
    return left + static_cast<int>(static_cast<long long>(i) * (RIGHT - left) /
                                   static_cast<long long>(points - 1));
  };

  for (const int value : values) {
    gdImageLine(image, left, y_of(value), RIGHT, y_of(value), value == 0 ? grey : grid);
    gdImageLine(image, left - TICK, y_of(value), left, y_of(value), grey);
    const std::string label = itos(value);
    console_text(image, font, left - MARGIN - text_width(label), y_of(value) - GLYPH / 2, label,
                 text, text_width(label));
  }
  gdImageLine(image, left, TOP, left, bottom, grey);
  gdImageLine(image, left, bottom, RIGHT, bottom, grey);
  console_text(image, font, left + MARGIN, MARGIN, FRAGS_CAPTION, text, text_width(FRAGS_CAPTION));
  console_text(image, font, MARGIN, numbers_top, MAPS_CAPTION, text, text_width(MAPS_CAPTION));
  if (dated) {
    console_text(image, font, MARGIN, dates_top, DATES_CAPTION, text, text_width(DATES_CAPTION));
  }

  // Each label centred under its map where it finds room: past the captions and the label before
  // it, and inside the picture.
  int widest = text_width("0");
  for (const ChartMap& map : maps) widest = std::max(widest, text_width(itos(map.number)));
  const std::size_t most_labels =
      static_cast<std::size_t>(std::max(1, (RIGHT - left) / (widest + GLYPH)) + 1);
  // The first pixel a label may take, on each row.
  int numbers_free = MARGIN + text_width(MAPS_CAPTION) + MARGIN / 2;
  int dates_free = MARGIN + text_width(DATES_CAPTION) + MARGIN / 2;
  const auto place = [&](int x, std::string_view label, int& free, int y) {
    const int width = text_width(label);
    const int at = std::max(x - width / 2, 0);
    if (at < free || at + width > CHART_WIDTH - MARGIN) return false;
    console_text(image, font, at, y, label, text, width);
    free = at + width + GLYPH;
    return true;
  };
  for (const std::size_t i : map_ticks(maps, most_labels)) {
    const int x = x_of(i);
    if (!place(x, itos(maps[i].number), numbers_free, numbers_top)) continue;
    gdImageLine(image, x, bottom, x, bottom + TICK, grey);
    // Where a date label would stand: under its map's number.
    if (!maps[i].date.empty()) place(x, maps[i].date, dates_free, dates_top);
  }

  gdImageSetThickness(image, 3);
  for (std::size_t i = shown; i-- > 0;) {  // the leader drawn last, on top
    const std::vector<gdPoint> line = line_points(lines[i].totals, x_of, y_of);
    if (line.size() == 1) {
      gdImageFilledRectangle(image, line[0].x - 2, line[0].y - 2, line[0].x + 2, line[0].y + 2,
                             colours[i]);
    }
    for (std::size_t j = 1; j < line.size(); ++j) {
      gdImageLine(image, line[j - 1].x, line[j - 1].y, line[j].x, line[j].y, colours[i]);
    }
  }
  gdImageSetThickness(image, 1);

  draw_legend(image, font, lines, colours);
  return write_picture(path, image, error);
}
