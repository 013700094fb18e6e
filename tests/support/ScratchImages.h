// Unit tests of code that makes name images: a registry and an image directory of their own.
#pragma once

#include <filesystem>

#include "run/Globals.h"

// Gives the process a registry in a fresh image directory when it has none, and puts everything
// back afterwards.
class ScratchImages {
 public:
  ScratchImages();
  ~ScratchImages();
  ScratchImages(const ScratchImages&) = delete;
  ScratchImages& operator=(const ScratchImages&) = delete;

 private:
  void make();
  std::filesystem::path dir_;
  VextromDir saved_;
};
