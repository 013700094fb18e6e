// Name images: a text drawn in the console font into a small GIF, made once and registered.
#pragma once

#include <string>
#include <string_view>

#include "report/ConsoleFont.h"

// The font the name images are drawn in: "conchars.gif" in the working directory, or the built-in
// font when that cannot be used (said once). Null only when gd has no memory. The image belongs to
// this module and stays valid until the next call or the next name image drawn.
gdImagePtr console_font();

// Renders text into a new GIF file at path; a file that cannot be written whole ends the run.
void stringtogif(const std::string& path, std::string_view text);

// The image file name, relative to the image directory, for text (cut at its first line feed,
// carriage return or NUL byte); made and registered on first use. The result belongs to the
// registry.
const std::string& name_to_gif(std::string_view text);

// Whether the run has said that the console font cannot be used; it is said once. Defined in
// run/Globals.cpp.
extern bool font_warned;
