// The bundled background: a GIF the pages tile behind the name images, plain and dark so that the
// light glyphs stay readable.
#include <gd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "report/ConsoleFont.h"
#include "support/Scratch.h"

namespace {

TEST(ExampleBackground, IsOneOpaqueDarkColour) {
  std::string gif = read_file(std::filesystem::path(EXAMPLES_DIR) / "back.gif");
  const GdImage image(gdImageCreateFromGifPtr(static_cast<int>(gif.size()), gif.data()));
  ASSERT_TRUE(image);
  EXPECT_EQ(gdImageGetTransparent(image.get()), -1);
  std::set<int> colours;  // 0xRRGGBB
  for (int y = 0; y < gdImageSY(image.get()); ++y) {
    for (int x = 0; x < gdImageSX(image.get()); ++x) {
      const int i = gdImageGetPixel(image.get(), x, y);
      colours.insert(gdImageRed(image.get(), i) << 16 | gdImageGreen(image.get(), i) << 8 |
                     gdImageBlue(image.get(), i));
    }
  }
  ASSERT_EQ(colours.size(), 1u);
  for (int shift : {16, 8, 0}) EXPECT_LT(*colours.begin() >> shift & 0xff, 0x30);
}

}  // namespace
