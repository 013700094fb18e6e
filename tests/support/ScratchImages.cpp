// A registry and image directory of their own for unit tests.
#include "support/ScratchImages.h"

#include "report/Gif.h"
#include "support/Scratch.h"

ScratchImages::ScratchImages() {
  if (!filelist) make();
  // The first image made may bring a notice about the font: have it said before a test listens
  // to the console.
  name_to_gif("scratch");
}

void ScratchImages::make() {
  dir_ = make_scratch_dir("vextrom-images");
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
