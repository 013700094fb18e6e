// Writes the built-in console font as a 128 × 128 GIF, laid out as "conchars.gif" is read:
// make_conchars [output], by default conchars.gif in the working directory.
#include <cstdio>
#include <memory>
#include <string>

#include "report/ConsoleFont.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "conchars.gif";
  const GdImage font = builtin_font();
  if (!font) {
    std::fputs("Couldn't get memory for the font image.\n", stderr);
    return 1;
  }
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
  if (!out) {
    std::fprintf(stderr, "Couldn't open or create %s\n", path.c_str());
    return 1;
  }
  gdImageGif(font.get(), out.get());
  if (std::fclose(out.release()) != 0) {
    std::fprintf(stderr, "Couldn't write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
