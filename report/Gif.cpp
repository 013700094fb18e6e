// Name images.
#include "report/Gif.h"

// PLACEHOLDERS until name images are built.
void stringtogif(const std::string&, std::string_view) {}
const std::string& name_to_gif(std::string_view) {
  static const std::string none;
  return none;
}
