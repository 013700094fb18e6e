// Tests of name images: the produced GIFs decoded with libgd (size, which font cells landed where,
// the transparent colour), the fallback font, and how name_to_gif numbers and reuses images.
#include "report/Gif.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "report/ConsoleFont.h"
#include "run/Globals.h"
#include "support/Scratch.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* IMAGES = "html/images/";

struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};
constexpr Rgb BLACK = {0, 0, 0};
constexpr Rgb WHITE = {255, 255, 255};
constexpr Rgb RED = {255, 0, 0};
constexpr Rgb GREEN = {0, 255, 0};

Rgb rgb_at(gdImagePtr image, int x, int y) {
  const int c = gdImageGetPixel(image, x, y);
  return {gdImageRed(image, c), gdImageGreen(image, c), gdImageBlue(image, c)};
}

void save(const GdImage& image, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr) << path;
  gdImageGif(image.get(), out);
  std::fclose(out);
}

GdImage load(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return nullptr;
  GdImage image(gdImageCreateFromGif(in));
  std::fclose(in);
  return image;
}

// Puts another width and height into the header of the GIF file at path; its image stays as it is.
void declare_size(const std::string& path, int width, int height) {
  std::string gif = read_file(path);
  for (const auto& [at, value] : {std::pair{6, width}, std::pair{8, height}}) {
    gif[at] = static_cast<char>(value & 0xff);
    gif[at + 1] = static_cast<char>(value >> 8);
  }
  write_file(path, gif);
}

int allocate(gdImagePtr image, Rgb c) {
  return gdImageColorAllocate(image, c.red, c.green, c.blue);
}

// The test font, every cell different: the cell at column c, row r shows c in binary on its top
// row and r on the row below (lowest bit leftmost), in white in the upper eight rows of cells and
// red in the lower eight, with a green dot in its bottom right corner; the rest is black.
GdImage test_font(bool black_transparent) {
  GdImage font(gdImageCreate(128, 128));
  const int black = allocate(font.get(), BLACK);
  const int white = allocate(font.get(), WHITE);
  const int red = allocate(font.get(), RED);
  const int green = allocate(font.get(), GREEN);
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      const int ink = row < 8 ? white : red;
      for (int bit = 0; bit < 4; ++bit) {
        if (column >> bit & 1) gdImageSetPixel(font.get(), 8 * column + bit, 8 * row, ink);
        if (row >> bit & 1) gdImageSetPixel(font.get(), 8 * column + bit, 8 * row + 1, ink);
      }
      gdImageSetPixel(font.get(), 8 * column + 7, 8 * row + 7, green);
    }
  }
  if (black_transparent) gdImageColorTransparent(font.get(), black);
  return font;
}

std::string ink_name(Rgb c) {
  if (c == WHITE) return "white";
  if (c == RED) return "red";
  return "other";
}

// Cell i of a name image read back the way the test font draws it: "column,row" and the ink, or
// "noise" when a pixel is lit where no test font cell has one, "unmarked" without the green dot.
std::string cell(gdImagePtr image, int i) {
  int column = 0;
  int row = 0;
  bool marked = false;
  std::set<std::string> inks;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const Rgb c = rgb_at(image, 8 * i + x, y);
      if (c == BLACK) continue;
      if (x == 7 && y == 7 && c == GREEN) {
        marked = true;
      } else if (y < 2 && x < 4) {
        (y == 0 ? column : row) |= 1 << x;
        inks.insert(ink_name(c));
      } else {
        return "noise";
      }
    }
  }
  std::string text = std::to_string(column) + "," + std::to_string(row);
  for (const std::string& ink : inks) text += " " + ink;
  return marked ? text : text + " unmarked";
}

// "%05d".
std::string pad5(int n) {
  const std::string digits = std::to_string(n);
  return std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

// The image's transparent colour, or nothing.
std::optional<Rgb> transparent(gdImagePtr image) {
  const int index = gdImageGetTransparent(image);
  if (index < 0) return std::nullopt;
  return Rgb{gdImageRed(image, index), gdImageGreen(image, index), gdImageBlue(image, index)};
}

// Each test runs in a fresh working directory with the image folder html/images/, an empty
// registry over it and the test font as "conchars.gif".
class GifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_dir_path_ = dir_path;
    dir_path.set_html_path("html");
    dir_path.set_gif_path("images");
    fs::create_directories(IMAGES);
    write_file(std::string(IMAGES) + "files.dat", "");
    saved_filelist_ = std::move(filelist);
    filelist = std::make_unique<FileList>(IMAGES);
    save(test_font(false), "conchars.gif");
  }
  void TearDown() override {
    filelist = std::move(saved_filelist_);
    dir_path = saved_dir_path_;
  }

 private:
  ScratchCwd cwd_{"vextrom-gif"};
  VextromDir saved_dir_path_;
  std::unique_ptr<FileList> saved_filelist_;
};

TEST_F(GifTest, EachByteDrawsItsFontCellInItsColours) {
  struct Case {
    std::string text;
    std::vector<std::string> cells;
  } cases[] = {
      {"\x01\x10\xc8", {"1,0 white", "0,1 white", "8,12 red"}},
      {"A", {"1,4 white"}},
      {std::string("\0\xff\x7f\x80", 4), {"0,0", "15,15 red", "15,7 white", "0,8 red"}},
  };
  for (bool black_transparent : {false, true}) {
    save(test_font(black_transparent), "conchars.gif");
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "font transparent " << black_transparent << ", "
                                      << c.cells.size() << " bytes: " << c.cells.front());
      stringtogif("name.gif", c.text);
      const GdImage image = load("name.gif");
      ASSERT_TRUE(image);
      EXPECT_EQ(gdImageSX(image.get()), 8 * static_cast<int>(c.text.size()));
      EXPECT_EQ(gdImageSY(image.get()), 8);
      std::vector<std::string> cells;
      for (std::size_t i = 0; i < c.text.size(); ++i) {
        cells.push_back(cell(image.get(), static_cast<int>(i)));
      }
      EXPECT_EQ(cells, c.cells);
      EXPECT_EQ(transparent(image.get()), BLACK);
      std::remove("name.gif");
    }
  }
}

TEST_F(GifTest, EmptyTextMakesNoImage) {
  stringtogif("name.gif", "");
  EXPECT_FALSE(fs::exists("name.gif"));
}

TEST_F(GifTest, CellsBeyondATooSmallFontAreBlank) {
  // All white, palette index 0 included: a cell read past the font's edges would come out white.
  GdImage small(gdImageCreate(10, 10));
  gdImageFilledRectangle(small.get(), 0, 0, 9, 9, allocate(small.get(), WHITE));
  save(small, "conchars.gif");

  stringtogif("name.gif", "\x01\x22");
  const GdImage image = load("name.gif");
  ASSERT_TRUE(image);
  ASSERT_EQ(gdImageSX(image.get()), 16);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Byte 1 is the cell from x = 8 in the font, whose columns 8 and 9 exist; byte 0x22 lies
      // wholly outside.
      EXPECT_EQ(rgb_at(image.get(), x, y), x < 2 ? WHITE : BLACK) << x << "," << y;
    }
  }
  EXPECT_EQ(transparent(image.get()), BLACK);
}

TEST_F(GifTest, UnreadableFontFallsBackToTheBuiltInFont) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
  } cases[] = {
      {"missing", [] { std::remove("conchars.gif"); }},
      {"not a GIF", [] { write_file("conchars.gif", "This is not an image.\n"); }},
      {"empty", [] { write_file("conchars.gif", ""); }},
      {"cut inside its header",
       [] { write_file("conchars.gif", read_file("conchars.gif").substr(0, 20)); }},
      // Found by fuzzing: gd makes room for the declared size, gigabytes for each image.
      {"declaring a size far beyond the font's", [] { declare_size("conchars.gif", 1025, 128); }},
  };
  const GdImage builtin = builtin_font();
  const std::string text = "Q\x80\x81\x82\xe1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    save(test_font(false), "conchars.gif");
    c.prepare();
    stringtogif("name.gif", text);
    const GdImage image = load("name.gif");
    ASSERT_TRUE(image);
    ASSERT_EQ(gdImageSX(image.get()), 40);
    ASSERT_EQ(gdImageSY(image.get()), 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int code = chartoi(text[i]);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          EXPECT_EQ(rgb_at(image.get(), 8 * static_cast<int>(i) + x, y),
                    rgb_at(builtin.get(), 8 * (code % 16) + x, 8 * (code / 16) + y))
              << "byte " << i << " at " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(transparent(image.get()), BLACK);
  }
}

TEST_F(GifTest, FontCutShortGivesWayToTheBuiltInFont) {
  // gd would decode the rows of cells before the cut and leave the rest black.
  const std::string font = read_file("conchars.gif");
  std::remove("conchars.gif");
  stringtogif("builtin.gif", "\x01\xe1");
  for (const std::size_t cut : {font.size() / 2, font.size() - 2}) {  // -2: no data terminator
    write_file("conchars.gif", font.substr(0, cut));
    stringtogif("name.gif", "\x01\xe1");
    EXPECT_EQ(read_file("name.gif"), read_file("builtin.gif")) << cut;
  }
  // Without only its trailer, the image is whole.
  write_file("conchars.gif", font.substr(0, font.size() - 1));
  stringtogif("name.gif", "\x01\xe1");
  const GdImage image = load("name.gif");
  ASSERT_TRUE(image);
  EXPECT_EQ(cell(image.get(), 0), "1,0 white");
  EXPECT_EQ(cell(image.get(), 1), "1,14 red");
}

TEST_F(GifTest, BadFontIsReportedOncePerRun) {
  const std::string fallback = " Names are drawn in the built-in console font.\n";
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string warning;
  } cases[] = {
      {"missing", [] { std::remove("conchars.gif"); },
       "Couldn't open the console font conchars.gif: No such file or directory." + fallback},
      {"not a GIF", [] { write_file("conchars.gif", "GIF89a, or so it says"); },
       "Couldn't decode the console font conchars.gif as a GIF image." + fallback},
      {"too small",
       [] {
         GdImage small(gdImageCreate(10, 12));
         allocate(small.get(), BLACK);
         save(small, "conchars.gif");
       },
       "The console font conchars.gif is 10 x 12 pixels, not 128 x 128: glyphs beyond its edges "
       "are left blank.\n"},
      {"declaring a size far beyond the font's", [] { declare_size("conchars.gif", 31360, 64128); },
       "Couldn't decode the console font conchars.gif as a GIF image." + fallback},
  };
  // A fresh process for each case, so that no earlier warning in this one hides the first.
  const std::string saved_style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    EXPECT_EXIT(
        {
          name_to_gif("first");
          name_to_gif("second");
          stringtogif("third.gif", "third");
          const bool made = fs::exists(std::string(IMAGES) + "00001.gif");
          // This process set up a working directory of its own and ends before tearing it down.
          const fs::path here = fs::current_path();
          fs::current_path(fs::temp_directory_path());
          fs::remove_all(here);
          std::exit(made ? 0 : 2);
        },
        testing::ExitedWithCode(0), testing::Eq(c.warning));
  }
  GTEST_FLAG_SET(death_test_style, saved_style);
}

TEST_F(GifTest, FirstUseMakesTheImageLaterUsesReuseIt) {
  const std::string& first = name_to_gif("ab");
  EXPECT_EQ(first, "00000.gif");
  const GdImage image = load(std::string(IMAGES) + "00000.gif");
  ASSERT_TRUE(image);
  EXPECT_EQ(gdImageSX(image.get()), 16);
  EXPECT_EQ(cell(image.get(), 0), "1,6 white");  // 'a' is 0x61
  EXPECT_EQ(cell(image.get(), 1), "2,6 white");

  fs::remove(std::string(IMAGES) + "00000.gif");
  EXPECT_EQ(&name_to_gif("ab"), &first);
  EXPECT_FALSE(fs::exists(std::string(IMAGES) + "00000.gif"));
  EXPECT_EQ(filelist->get_num_files(), 1);
}

// Found by trying: the numbers went on from the count of entries, and a registry with a gap had
// the next new text drawn over the image of another.
TEST_F(GifTest, NewImageIsNumberedAfterTheLargestInUseAndDrawsOverNone) {
  write_file(std::string(IMAGES) + "files.dat", "kept\n00002.gif\nother\n00000.gif\n");
  filelist = std::make_unique<FileList>(IMAGES);
  stringtogif(std::string(IMAGES) + "00002.gif", "kept");
  const std::string kept = read_file(std::string(IMAGES) + "00002.gif");
  EXPECT_EQ(name_to_gif("new"), "00003.gif");
  EXPECT_EQ(name_to_gif("newer"), "00004.gif");
  EXPECT_EQ(read_file(std::string(IMAGES) + "00002.gif"), kept);
  EXPECT_EQ(*filelist->get_file("kept"), "00002.gif");
}

TEST_F(GifTest, TextsDifferingInSpacingOrCaseGetTheirOwnImages) {
  EXPECT_EQ(name_to_gif("  FRAGS   "), "00000.gif");
  EXPECT_EQ(name_to_gif(" FRAGS "), "00001.gif");
  EXPECT_EQ(name_to_gif(" frags "), "00002.gif");
  EXPECT_EQ(name_to_gif(" FRAGS "), "00001.gif");
  const GdImage image = load(std::string(IMAGES) + "00001.gif");
  ASSERT_TRUE(image);
  EXPECT_EQ(gdImageSX(image.get()), 56);
}

// Found by fuzzing: a text holding a NUL byte was saved into a registry that the next run refused,
// and one holding a carriage return was found by no later run, which drew it again each time.
TEST_F(GifTest, TextIsCutWhereTheRegistryCouldNotKeepIt) {
  const std::string texts[] = {"abc\nxyz\n", "abc\rxyz", std::string("abc\0xyz", 7), "abc\r\n"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    fs::remove_all(IMAGES);
    fs::create_directories(IMAGES);
    write_file(std::string(IMAGES) + "files.dat", "");
    filelist = std::make_unique<FileList>(IMAGES);
    EXPECT_EQ(name_to_gif(text), "00000.gif");
    EXPECT_EQ(name_to_gif("abc"), "00000.gif");
    EXPECT_EQ(filelist->get_num_files(), 1);
    const GdImage image = load(std::string(IMAGES) + "00000.gif");
    ASSERT_TRUE(image);
    EXPECT_EQ(gdImageSX(image.get()), 24);

    filelist->update();
    EXPECT_EQ(read_file(std::string(IMAGES) + "files.dat"), "abc\n00000.gif\n");
    filelist = std::make_unique<FileList>(IMAGES);  // the next run
    EXPECT_EQ(name_to_gif(text), "00000.gif");
    EXPECT_EQ(filelist->get_num_files(), 1);
  }
}

TEST_F(GifTest, EmptyTextIsRegisteredWithoutAnImage) {
  EXPECT_EQ(name_to_gif(""), "00000.gif");
  EXPECT_EQ(name_to_gif("\nafter"), "00000.gif");
  EXPECT_FALSE(fs::exists(std::string(IMAGES) + "00000.gif"));
  EXPECT_EQ(name_to_gif("x"), "00001.gif");
  EXPECT_TRUE(fs::exists(std::string(IMAGES) + "00001.gif"));
}

TEST_F(GifTest, NumberingContinuesFromTheRegistryOfEarlierRuns) {
  name_to_gif("a");
  name_to_gif("b");
  filelist->update();
  EXPECT_EQ(read_file(std::string(IMAGES) + "files.dat"), "b\n00001.gif\na\n00000.gif\n");

  // The next run over the same image folder.
  filelist = std::make_unique<FileList>(IMAGES);
  fs::remove(std::string(IMAGES) + "00000.gif");
  EXPECT_EQ(name_to_gif("a"), "00000.gif");
  EXPECT_FALSE(fs::exists(std::string(IMAGES) + "00000.gif"));
  EXPECT_EQ(name_to_gif("c"), "00002.gif");
  EXPECT_TRUE(fs::exists(std::string(IMAGES) + "00002.gif"));
}

TEST_F(GifTest, NumbersFrom100000OnGrowWider) {
  std::string registry;
  for (int i = 0; i < 100000; ++i) registry += "n" + std::to_string(i) + "\n" + pad5(i) + ".gif\n";
  write_file(std::string(IMAGES) + "files.dat", registry);
  filelist = std::make_unique<FileList>(IMAGES);
  EXPECT_EQ(name_to_gif("new"), "100000.gif");
  EXPECT_TRUE(fs::exists(std::string(IMAGES) + "100000.gif"));
}

TEST_F(GifTest, ImageThatCannotBeWrittenWholeEndsTheRun) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string message;
  } cases[] = {
      {"folder missing", [] { dir_path.set_gif_path("nowhere"); },
       "Couldn't open or create html/nowhere/00000.gif: No such file or directory\n"},
      {"disk full", [] { limit_file_size(1024); },
       "Couldn't write html/images/00000.gif: File too large\n"},
      // Found by trying: an image was drawn through a link planted in its place.
      {"link planted in its place",
       [] { fs::create_symlink("../../elsewhere", std::string(IMAGES) + "00000.gif"); },
       "Couldn't write html/images/00000.gif: it is a symbolic link, which is never written "
       "through; it was left as it was. Remove it and run again.\n"},
      {"file of another hard link in its place",
       [] { fs::create_hard_link("elsewhere", std::string(IMAGES) + "00000.gif"); },
       "Couldn't write html/images/00000.gif: it has other hard links, which is never written "
       "through; it was left as it was. Remove it and run again.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_path.set_gif_path("images");
    write_file("elsewhere", "not an image\n");
    fs::remove(std::string(IMAGES) + "00000.gif");
    // An image of more than a full disk takes.
    std::string text;
    for (int i = 0; i < 2000; ++i) text += static_cast<char>(32 + (i * 37) % 95);
    EXPECT_EXIT(
        {
          c.prepare();
          name_to_gif(text);
        },
        testing::ExitedWithCode(1), testing::Eq(c.message));
    EXPECT_EQ(read_file("elsewhere"), "not an image\n");
  }
}

}  // namespace
