// A registry and image directory of their own for unit tests.
#include "support/ScratchImages.h"

#include <stdlib.h>

#include <stdexcept>

#include "report/Gif.h"

ScratchImages::ScratchImages() {
  if (!filelist) make();
  // The first image made may bring a notice about the font: have it said before a test listens
  // to the console.
  name_to_gif("scratch");
}

void ScratchImages::make() {
  std::string templ = (std::filesystem::temp_directory_path() / "vextrom-images-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = templ;
  saved_ = dir_path;
  dir_path.set_gif_path(dir_.string());
  filelist = std::make_unique<FileList>(dir_path.get_gif_path("full"));
}

ScratchImages::~ScratchImages() {
  if (dir_.empty()) return;
  filelist.reset();
  dir_path = saved_;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}
