// The output directories.
#include "run/CmdLine.h"

#include <gtest/gtest.h>

TEST(VextromDir, RelativeImageDirectoryLiesInsideTheHtmlDirectory) {
  VextromDir dir;
  // Unset until paths are given; the "full" form is for writing files, "rel" leaves out the HTML
  // directory.
  EXPECT_EQ(dir.is_set(), 0);
  dir.set_html_path("html");
  dir.set_gif_path("images");
  EXPECT_NE(dir.is_set(), 0);
  EXPECT_EQ(dir.get_html_path(), "html/");
  EXPECT_EQ(dir.get_gif_path("full"), "html/images/");
  EXPECT_EQ(dir.get_gif_path("rel"), "images/");
}

TEST(VextromDir, AbsoluteImageDirectoryIsTheSameInBothForms) {
  // A leading backslash makes a path absolute just as a slash does, so "out" appears in neither
  // form.
  for (const char* gif : {"/srv/img", "\\img"}) {
    VextromDir dir;
    dir.set_html_path("out");
    dir.set_gif_path(gif);
    EXPECT_EQ(dir.get_gif_path("full"), std::string(gif) + "/");
    EXPECT_EQ(dir.get_gif_path("rel"), std::string(gif) + "/");
  }
}

TEST(VextromDir, LaterSettingReplacesTheEarlier) {
  VextromDir dir;
  dir.set_html_path("a");
  dir.set_html_path("b");
  dir.set_gif_path("c");
  // The second HTML path replaces "a" instead of being added to it, and the image path follows.
  EXPECT_EQ(dir.get_gif_path("full"), "b/c/");
}
