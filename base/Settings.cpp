// The output directories of a run.
#include "base/Settings.h"

#include "base/Text.h"

void VextromDir::set_html_path(std::string_view path) { html_ = cpystr(path); }

void VextromDir::set_gif_path(std::string_view path) { gif_ = cpystr(path); }

std::string VextromDir::get_html_path() const { return html_.value_or("") + DIR_SEPARATOR; }

std::string VextromDir::get_gif_path(std::string_view form) const {
  const std::string gif = gif_.value_or("");
  // A leading slash or backslash marks a path that stands alone, so the HTML directory is not put
  // before it.
  const bool absolute = !gif.empty() && (gif[0] == '/' || gif[0] == '\\');
  // With HTML directory "out" and image directory "img", "full" gives "out/img/" and "rel" gives
  // "img/".
  if (form == "full" && !absolute) return get_html_path() + gif + DIR_SEPARATOR;
  return gif + DIR_SEPARATOR;
}
