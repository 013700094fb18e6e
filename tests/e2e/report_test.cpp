// Name images through whole runs: the index head's images are made once, registered in
// "files.dat" and reused by the next run over the same folders, without "conchars.gif" too.
#include <gd.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "support/Run.h"
#include "support/Scratch.h"

namespace {

// Width and height of a GIF, or -1, -1 when it does not decode.
std::pair<int, int> gif_size(const std::filesystem::path& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return {-1, -1};
  gdImagePtr image = gdImageCreateFromGif(in);
  std::fclose(in);
  if (image == nullptr) return {-1, -1};
  const std::pair<int, int> size = {gdImageSX(image), gdImageSY(image)};
  gdImageDestroy(image);
  return size;
}

TEST(NameImages, MadeOnceWithTheBuiltInFontAndReusedByTheNextRun) {
  Workdir dir;
  dir.write("death.dat", "defs\nDEATHS=Rocket\nNAME rides NAME's rocket\n");
  dir.write("game.log", "");

  RunResult first = dir.run({"game.log"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("No data file html/images/files.dat\n"), std::string::npos);
  EXPECT_EQ(count_of(first.err, "conchars.gif"), 1u) << first.err;
  EXPECT_EQ(gif_size(dir / "html/images/00000.gif"), std::make_pair(8 * 22, 8));
  EXPECT_EQ(gif_size(dir / "html/images/00001.gif"), std::make_pair(8 * 39, 8));
  EXPECT_EQ(dir.read("html/images/files.dat"),
            "CLICK ON THE MAP NAME TO VIEW THE STATS\n00001.gif\n"
            "QUAKE DEATHMATCH STATS\n00000.gif\n");

  // Every heading has its image now: the next run makes none and never opens the font.
  std::filesystem::remove(dir / "html/images/00000.gif");
  RunResult second = dir.run({"game.log"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err.find("No data file"), std::string::npos);
  EXPECT_EQ(second.err.find("conchars.gif"), std::string::npos) << second.err;
  EXPECT_FALSE(dir.exists("html/images/00000.gif"));
  EXPECT_FALSE(dir.exists("html/images/00002.gif"));
  EXPECT_NE(dir.read("html/index.htm").find("<IMG SRC=\"images/00000.gif\" HEIGHT=20 BORDER=0>"),
            std::string::npos);
  // Loaded in file order, each entry to the front, then saved front first.
  EXPECT_EQ(dir.read("html/images/files.dat"),
            "QUAKE DEATHMATCH STATS\n00000.gif\n"
            "CLICK ON THE MAP NAME TO VIEW THE STATS\n00001.gif\n");
}

}  // namespace
