// The font tool end to end: the built-in font written out, the font of a small pak file made here
// (a wad with its font lump and a palette) reproduced pixel for pixel, and every unusable input
// refused with one line and status 1.
#include <gd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "report/ConsoleFont.h"
#include "support/Run.h"

namespace {

// The refusal sizes follow from this: 128 x 128 is 16384 bytes of one-byte pixels, or 16392 with
// two 32-bit sides in front.
constexpr int SIDE = 128;

// Low byte first, whatever the host's byte order: le32(1 << 20) gives the bytes 00 00 10 00. Sizes
// passed in as size_t are narrowed to 32 bits, which the small files built here fit.
std::string le32(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xff));
  return bytes;
}

// A name field of the given size, padded with NULs.
std::string field(const std::string& name, std::size_t size) {
  std::string bytes = name;
  // A name longer than the field would be cut here without notice, and one of exactly its size
  // would have no closing NUL; the names used are all shorter.
  bytes.resize(size, '\0');
  return bytes;
}

struct Stored {
  std::string name;
  std::string data;
};

// A pak file: header, the files' data, then the directory.
std::string pak(const std::vector<Stored>& files) {
  std::string data;
  std::string directory;
  for (const Stored& file : files) {
    // An entry is 64 bytes: name, offset, length. The offset counts from the start of the pak,
    // past its 12-byte header, so it must be taken before the file's data is appended. In game_pak
    // the map lies at 12 and, 100 bytes later, gfx.wad at 112.
    directory += field(file.name, 56) + le32(12 + data.size()) + le32(file.data.size());
    data += file.data;
  }
  return "PACK" + le32(12 + data.size()) + le32(directory.size()) + data + directory;
}

// Lists that give only a name and data leave the lump uncompressed.
struct Lump {
  std::string name;
  std::string data;
  char compression = 0;
};

// A wad file: header, the lumps' data, then the lump table.
std::string wad(const std::vector<Lump>& lumps) {
  std::string data;
  std::string table;
  for (const Lump& lump : lumps) {
    const std::string size = le32(lump.data.size());
    // A table entry is 32 bytes: offset within the wad, stored size, unpacked size, four bytes of
    // type, compression and padding, then the name. Both sizes are the same since nothing is
    // really packed. The four bytes come from a brace list because a string literal would end at
    // its first NUL.
    table += le32(12 + data.size()) + size + size + std::string{'D', lump.compression, 0, 0} +
             field(lump.name, 16);
    data += lump.data;
  }
  // Unlike a pak header, which gives its directory's length in bytes, this one gives the number of
  // lumps.
  return "WAD2" + le32(lumps.size()) + le32(12 + data.size()) + data + table;
}

// Every entry a colour of its own; entry 0 is green, so a black index 0 is the tool's doing.
std::string palette() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    // The red byte alone tells the entries apart; the blue one wraps at 256. No entry is black:
    // red is 0 only in entry 0, whose green is 255.
    bytes += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i * 37)};
  }
  return bytes;
}

// A font lump's pixels: every index used, 0 (the see-through one) among them, no two rows alike.
int index_at(int x, int y) { return (x * 7 + y * 13 + x * y / 8) & 0xff; }

std::string pixels() {
  std::string bytes;
  // Rows from the top, each left to right. The factors in index_at differ for x and y, so a swap
  // of the two shows: (1,0) is 7 and (0,1) is 13.
  for (int y = 0; y < SIDE; ++y) {
    for (int x = 0; x < SIDE; ++x) bytes.push_back(static_cast<char>(index_at(x, y)));
  }
  return bytes;
}

// The sides are not checked against the data, so a case can claim 64 x 256 for the same number of
// bytes.
std::string sized(std::uint32_t width, std::uint32_t height, const std::string& data) {
  return le32(width) + le32(height) + data;
}

// The pak of a game: a map before the wad, other lumps before the font, the palette after.
std::string game_pak(const Lump& font) {
  // This lump takes 72 bytes, which puts the font at 84 within the wad, and the wad itself is at
  // 112 in the pak: a reader that leaves out either offset gets the wrong pixels.
  const Lump other = {"conback", sized(8, 8, std::string(64, '\x05'))};
  return pak({{"maps/start.bsp", std::string(100, 'b')},
              {"gfx.wad", wad({other, font})},
              {"gfx/palette.lmp", palette()}});
}

// Images are compared by colour, as two GIFs of the same picture may number their palettes
// differently.
int rgb(gdImagePtr image, int index) {
  return gdImageRed(image, index) << 16 | gdImageGreen(image, index) << 8 |
         gdImageBlue(image, index);
}

// gd returns null for data it can't decode, so callers assert the result before they use it. The
// cast is there because gd takes a non-const pointer.
GdImage decode(const std::string& gif) {
  return GdImage(
      gdImageCreateFromGifPtr(static_cast<int>(gif.size()), const_cast<char*>(gif.data())));
}

RunResult make_conchars(const Workdir& dir, const std::vector<std::string>& args) {
  Workdir::Options options;
  options.program = MAKE_CONCHARS_BIN;
  options.no_stdin = true;
  return dir.run(args, options);
}

TEST(MakeConchars, WithoutArgumentsWritesTheBuiltInFont) {
  Workdir dir;
  const RunResult result = make_conchars(dir, {});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const GdImage written = decode(dir.read("conchars.gif"));
  const GdImage builtin = builtin_font();
  ASSERT_TRUE(written && builtin);
  ASSERT_EQ(gdImageSX(written.get()), SIDE);
  ASSERT_EQ(gdImageSY(written.get()), SIDE);
  int differ = 0;
  for (int y = 0; y < SIDE; ++y) {
    for (int x = 0; x < SIDE; ++x) {
      // Each differing pixel adds 1, so a wrong font gives one failure with a count, not
      // thousands.
      differ += rgb(written.get(), gdImageGetPixel(written.get(), x, y)) !=
                rgb(builtin.get(), gdImageGetPixel(builtin.get(), x, y));
    }
  }
  EXPECT_EQ(differ, 0);
}

struct FontForm {
  const char* what;
  Lump lump;
};

// GoogleTest finds this by argument type and prints the form's name where it would otherwise dump
// the struct's bytes.
void PrintTo(const FontForm& form, std::ostream* out) { *out << form.what; }

class MakeConcharsFromPak : public ::testing::TestWithParam<FontForm> {};

TEST_P(MakeConcharsFromPak, ColoursEveryPixelByThePaletteWithIndexZeroBlack) {
  Workdir dir;
  dir.write("id1/pak0.pak", game_pak(GetParam().lump));
  const RunResult result = make_conchars(dir, {"--pak", "id1/pak0.pak", "font.gif"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // A named output replaces the default one; it is not written in addition.
  EXPECT_FALSE(dir.exists("conchars.gif"));

  const GdImage font = decode(dir.read("font.gif"));
  ASSERT_TRUE(font);
  ASSERT_EQ(gdImageSX(font.get()), SIDE);
  ASSERT_EQ(gdImageSY(font.get()), SIDE);
  const std::string colours = palette();
  int wrong = 0;
  int black = 0;
  for (int y = 0; y < SIDE; ++y) {
    for (int x = 0; x < SIDE; ++x) {
      const int i = index_at(x, y);
      // The casts matter where char is signed: a byte of 255 would become -1 and, once shifted,
      // set all the higher bits. The conditional binds loosest, so the three joined bytes are its
      // second arm.
      const int expected = i == 0 ? 0
                                  : static_cast<unsigned char>(colours[3 * i]) << 16 |
                                        static_cast<unsigned char>(colours[3 * i + 1]) << 8 |
                                        static_cast<unsigned char>(colours[3 * i + 2]);
      const int got = rgb(font.get(), gdImageGetPixel(font.get(), x, y));
      // The count goes up only on a mismatch, and only the first five are described.
      if (got != expected && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " index " << i << ": " << std::hex << got
                      << " instead of " << expected;
      }
      black += got == 0;
    }
  }
  EXPECT_EQ(wrong, 0);
  // Index 0 was really tested: pixel 0,0 has it, and no palette entry could give black by itself.
  EXPECT_GT(black, 0);
}

INSTANTIATE_TEST_SUITE_P(LumpForms, MakeConcharsFromPak,
                         ::testing::Values(FontForm{"RawIndices", {"conchars", pixels()}},
                                           FontForm{"AfterItsSizeNamedInCapitals",
                                                    {"CONCHARS", sized(SIDE, SIDE, pixels())}}),
                         [](const auto& info) { return std::string(info.param.what); });

// Cases that leave out args run with the default ones below, and so need a pak unless its absence
// is the point.
struct Refusal {
  const char* what;
  std::optional<std::string> pak;  // nothing: no file at all
  std::string err;
  std::vector<std::string> args = {"--pak", "game.pak", "out.gif"};
};

std::vector<Refusal> refusals() {
  const Stored good_palette = {"gfx/palette.lmp", palette()};
  const Stored good_wad = {"gfx.wad", wad({{"conchars", pixels()}})};
  const auto with_font = [&](const Lump& font) {
    return pak({{"gfx.wad", wad({font})}, good_palette});
  };
  const std::string lump = "The conchars lump of gfx.wad in game.pak";
  const std::string usage = "Usage: make_conchars [--pak PAKFILE] [OUTPUT]\n";
  // A wad whose one lump entry claims more bytes than the wad holds.
  std::string short_wad = wad({{"conchars", pixels()}});
  // With one lump the table starts at 12 + 16384, and its two sizes lie 4 and 8 bytes in. Both are
  // raised to 1048576 so that they still agree; the offset stays valid, and only the end falls
  // outside the wad.
  short_wad.replace(12 + pixels().size() + 4, 4, le32(1 << 20));
  short_wad.replace(12 + pixels().size() + 8, 4, le32(1 << 20));
  // Each case breaks one thing and leaves the rest valid, so that its own message is the one
  // reached. A 64 x 256 font still has 16384 pixels and the right length; gfx.wad.bak and
  // concharsx catch a match on the beginning of a name. NUL padding is built with std::string(n,
  // '\0'), since a literal would lose it.
  return {
      {"Missing", std::nullopt, "Couldn't open game.pak: No such file or directory.\n"},
      {"Zip", "PK\x03\x04" + std::string(60, '\0'),
       "game.pak is not a pak file: it does not begin with PACK.\n"},
      {"ShorterThanAHeader", "PACK", "game.pak is not a pak file: it does not begin with PACK.\n"},
      {"DirectoryPastTheEnd", "PACK" + le32(1000) + le32(64),
       "game.pak is a damaged pak file: its directory lies outside it.\n"},
      {"DirectoryNotWholeEntries", "PACK" + le32(12) + le32(10) + std::string(10, '\0'),
       "game.pak is a damaged pak file: its directory lies outside it.\n"},
      {"WadPastTheEnd",
       "PACK" + le32(12) + le32(64) + field("gfx.wad", 56) + le32(0) + le32(1 << 20),
       "game.pak is a damaged pak file: gfx.wad lies outside it.\n"},
      {"NoWad", pak({{"gfx.wad.bak", good_wad.data}, good_palette}),
       "game.pak holds no gfx.wad.\n"},
      {"NoPalette", pak({good_wad}), "game.pak holds no gfx/palette.lmp.\n"},
      {"ShortPalette", pak({good_wad, {"gfx/palette.lmp", palette().substr(3)}}),
       "gfx/palette.lmp in game.pak is 765 bytes, not 768.\n"},
      {"WadOfAnotherKind",
       pak({{"gfx.wad", "WAD3" + wad({{"conchars", pixels()}}).substr(4)}, good_palette}),
       "gfx.wad in game.pak is not a wad file: it does not begin with WAD2.\n"},
      {"LumpTablePastTheEnd", pak({{"gfx.wad", "WAD2" + le32(3) + le32(12)}, good_palette}),
       "gfx.wad in game.pak is a damaged wad file: its lump table lies outside it.\n"},
      {"NoFontLump",
       pak({{"gfx.wad", wad({{"conback", pixels()}, {"concharsx", pixels()}})}, good_palette}),
       "gfx.wad in game.pak has no conchars lump.\n"},
      {"FontLumpPastTheEnd", pak({{"gfx.wad", short_wad}, good_palette}),
       lump + " lies outside the wad.\n"},
      {"FontLumpOfAnotherSize", with_font({"conchars", pixels().substr(384)}),
       lump + " is 16000 bytes, not 16384 (128 x 128 pixels) or 16392 (the same after its "
              "size).\n"},
      {"FontLumpOfOtherSides", with_font({"conchars", sized(64, 256, pixels())}),
       lump + " is 64 x 256 pixels, not 128 x 128.\n"},
      {"FontLumpCompressed", with_font({"conchars", pixels(), 1}),
       lump + " is compressed, which is not supported.\n"},
      {"OutputFolderMissing",
       pak({good_wad, good_palette}),
       "Couldn't open or create no/such/out.gif: No such file or directory.\n",
       {"--pak", "game.pak", "no/such/out.gif"}},
      {"PakWithoutItsPath", std::nullopt, usage, {"--pak"}},
      {"TwoOutputs", std::nullopt, usage, {"one.gif", "out.gif"}},
      {"UnknownOption", std::nullopt, usage, {"-x", "out.gif"}},
  };
}

TEST(MakeConcharsRefuses, EveryUnusableInputWithOneLineAndStatus1) {
  for (const Refusal& refusal : refusals()) {
    SCOPED_TRACE(refusal.what);
    // A new folder for each case, so that no pak or output of an earlier one is found.
    Workdir dir;
    if (refusal.pak) dir.write("game.pak", *refusal.pak);
    const RunResult result = make_conchars(dir, refusal.args);
    EXPECT_EQ(result.status, 1);
    // The whole of the error output is compared, so an extra line fails too.
    EXPECT_EQ(result.err, refusal.err);
    EXPECT_FALSE(dir.exists("out.gif"));
    EXPECT_FALSE(dir.exists("conchars.gif"));
  }
}

}  // namespace
