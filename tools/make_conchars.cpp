// Writes a 128 × 128 "conchars.gif", laid out as the program reads it:
//   make_conchars [OUTPUT]               the built-in console font
//   make_conchars --pak PAKFILE [OUTPUT] the game's own font, from the "conchars" lump of the
//                                        "gfx.wad" in an id1 pak file, in the colours of its
//                                        "gfx/palette.lmp"
// OUTPUT is conchars.gif in the working directory unless given. Reads the pak file; uses libgd.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Console.h"
#include "base/TextFile.h"
#include "report/ConsoleFont.h"

namespace {

constexpr std::string_view USAGE = "Usage: make_conchars [--pak PAKFILE] [OUTPUT]\n";
constexpr const char* DEFAULT_OUTPUT = "conchars.gif";

// Inside the pak file.
constexpr std::string_view WAD_NAME = "gfx.wad";
constexpr std::string_view PALETTE_NAME = "gfx/palette.lmp";
// Inside the wad, whose lump names the game compares without regard to case.
constexpr std::string_view LUMP_NAME = "conchars";

// PACK: magic, directory offset, directory length; entries of a 56-byte name, offset and size.
constexpr std::uint64_t PAK_HEADER = 12;
constexpr std::uint64_t PAK_ENTRY = 64;
constexpr std::size_t PAK_NAME_SIZE = 56;
// WAD2: magic, lump count, lump table offset; entries of offset, size on disk, size, type,
// compression, two pad bytes and a 16-byte name.
constexpr std::uint64_t WAD_HEADER = 12;
constexpr std::uint64_t WAD_ENTRY = 32;
constexpr std::size_t WAD_NAME_OFFSET = 16;
constexpr std::size_t WAD_NAME_SIZE = 16;
constexpr std::size_t WAD_COMPRESSION = 13;

constexpr int PALETTE_COLOURS = 256;
constexpr std::uint64_t PALETTE_BYTES = 3 * PALETTE_COLOURS;
constexpr std::uint64_t FONT_BYTES = FONT_PIXELS * FONT_PIXELS;
// A lump of this size begins with its width and height.
constexpr std::uint64_t SIZED_FONT_BYTES = FONT_BYTES + 8;

std::uint32_t le32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// A fixed-size name field: up to its first NUL.
std::string_view name_field(std::string_view bytes, std::size_t at, std::size_t size) {
  const std::string_view field = bytes.substr(at, size);
  return field.substr(0, field.find('\0'));
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Whether [offset, offset + size) lies inside a file of total bytes; 64-bit, so no sum overflows.
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
  return offset <= total && size <= total - offset;
}

// An open pak file and its directory.
class Pak {
 public:
  explicit Pak(const std::string& path) : path_(path) {
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) fatal("Couldn't open " + path + ": " + std::strerror(errno) + ".\n");
    errno = 0;
    if (std::fseek(file_.get(), 0, SEEK_END) != 0) fail_reading();
    const long end = std::ftell(file_.get());
    if (end < 0) fail_reading();
    size_ = static_cast<std::uint64_t>(end);
    if (size_ < PAK_HEADER) not_a_pak();
    const std::string header = read(0, PAK_HEADER);
    if (header.substr(0, 4) != "PACK") not_a_pak();
    const std::uint64_t offset = le32(header, 4);
    const std::uint64_t length = le32(header, 8);
    if (length % PAK_ENTRY != 0 || !inside(offset, length, size_)) {
      fatal(path + " is a damaged pak file: its directory lies outside it.\n");
    }
    directory_ = read(offset, length);
  }

  // The bytes of the file stored under name; nothing when the pak holds no such file.
  std::optional<std::string> find(std::string_view name) {
    for (std::size_t at = 0; at < directory_.size(); at += PAK_ENTRY) {
      if (name_field(directory_, at, PAK_NAME_SIZE) != name) continue;
      const std::uint64_t offset = le32(directory_, at + PAK_NAME_SIZE);
      const std::uint64_t size = le32(directory_, at + PAK_NAME_SIZE + 4);
      if (!inside(offset, size, size_)) {
        fatal(path_ + " is a damaged pak file: " + std::string(name) + " lies outside it.\n");
      }
      return read(offset, size);
    }
    return std::nullopt;
  }

 private:
  std::string read(std::uint64_t offset, std::uint64_t size) {
    std::string bytes(size, '\0');
    errno = 0;
    if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
      fail_reading();
    }
    return bytes;
  }
  [[noreturn]] void fail_reading() const {
    const int error = errno;
    fatal("Couldn't read " + path_ + ": " +
          (error != 0 ? std::strerror(error) : "it ends before its directory says") + ".\n");
  }
  [[noreturn]] void not_a_pak() const {
    fatal(path_ + " is not a pak file: it does not begin with PACK.\n");
  }

  std::string path_;
  File file_;
  std::uint64_t size_ = 0;
  std::string directory_;
};

// The 128 × 128 palette indices of the wad's font lump, row by row.
std::string font_pixels(std::string_view wad, const std::string& pak_path) {
  const std::string where = std::string(WAD_NAME) + " in " + pak_path;
  if (wad.size() < WAD_HEADER || wad.substr(0, 4) != "WAD2") {
    fatal(where + " is not a wad file: it does not begin with WAD2.\n");
  }
  const std::uint64_t count = le32(wad, 4);
  const std::uint64_t table = le32(wad, 8);
  if (!inside(table, count * WAD_ENTRY, wad.size())) {
    fatal(where + " is a damaged wad file: its lump table lies outside it.\n");
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = table + i * WAD_ENTRY;
    if (!same_ignoring_case(name_field(wad, at + WAD_NAME_OFFSET, WAD_NAME_SIZE), LUMP_NAME))
      continue;
    const std::string lump = "The " + std::string(LUMP_NAME) + " lump of " + where;
    const std::uint64_t offset = le32(wad, at);
    const std::uint64_t size = le32(wad, at + 4);
    if (wad[at + WAD_COMPRESSION] != 0) fatal(lump + " is compressed, which is not supported.\n");
    if (!inside(offset, size, wad.size())) fatal(lump + " lies outside the wad.\n");
    std::string_view pixels = wad.substr(offset, size);
    if (size == SIZED_FONT_BYTES) {
      const std::uint32_t width = le32(pixels, 0);
      const std::uint32_t height = le32(pixels, 4);
      if (width != FONT_PIXELS || height != FONT_PIXELS) {
        fatal(lump + " is " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels, not 128 x 128.\n");
      }
      pixels.remove_prefix(8);
    } else if (size != FONT_BYTES) {
      fatal(lump + " is " + std::to_string(size) +
            " bytes, not 16384 (128 x 128 pixels) or 16392 (the same after its size).\n");
    }
    return std::string(pixels);
  }
  fatal(where + " has no " + std::string(LUMP_NAME) + " lump.\n");
}

GdImage pak_font(const std::string& pak_path) {
  Pak pak(pak_path);
  const std::optional<std::string> wad = pak.find(WAD_NAME);
  if (!wad) fatal(pak_path + " holds no " + std::string(WAD_NAME) + ".\n");
  const std::optional<std::string> palette = pak.find(PALETTE_NAME);
  if (!palette) fatal(pak_path + " holds no " + std::string(PALETTE_NAME) + ".\n");
  if (palette->size() != PALETTE_BYTES) {
    fatal(std::string(PALETTE_NAME) + " in " + pak_path + " is " + std::to_string(palette->size()) +
          " bytes, not 768.\n");
  }
  const std::string pixels = font_pixels(*wad, pak_path);

  GdImage font(gdImageCreate(FONT_PIXELS, FONT_PIXELS));
  if (!font) return font;
  // Colour i of the image is palette entry i, except that the game's see-through index 0 becomes
  // the pure black that name images make transparent.
  for (int i = 0; i < PALETTE_COLOURS; ++i) {
    const auto channel = [&](int c) {
      return i == 0 ? 0 : static_cast<unsigned char>((*palette)[3 * i + c]);
    };
    gdImageColorAllocate(font.get(), channel(0), channel(1), channel(2));
  }
  for (int y = 0; y < FONT_PIXELS; ++y) {
    for (int x = 0; x < FONT_PIXELS; ++x) {
      gdImageSetPixel(font.get(), x, y, static_cast<unsigned char>(pixels[y * FONT_PIXELS + x]));
    }
  }
  return font;
}

void write_gif(gdImagePtr image, const std::string& path) {
  File out(std::fopen(path.c_str(), "wb"));
  if (!out) fatal("Couldn't open or create " + path + ": " + std::strerror(errno) + ".\n");
  gdImageGif(image, out.get());
  if (std::fclose(out.release()) != 0) fatal("Couldn't write " + path + ".\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> pak_path;
  std::optional<std::string> output;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--pak" && i + 1 < argc && !pak_path) {
      pak_path = argv[++i];
    } else if (!word.starts_with("-") && !output) {
      output = word;
    } else {
      fatal(USAGE);
    }
  }
  const GdImage font = pak_path ? pak_font(*pak_path) : builtin_font();
  if (!font) fatal("Couldn't get memory for the font image.\n");
  write_gif(font.get(), output.value_or(DEFAULT_OUTPUT));
  return 0;
}
