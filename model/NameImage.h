// How the model names the image of a name (a player, a method, a team) without drawing it: the
// image files are the pictures' room (report/), which run/ plugs in here at start-up. The model
// calls it at the moment a name is first met, so images are numbered in that order.
#pragma once

#include <string>
#include <string_view>

// The file name of the image of text, made when it is new; defined and set in run/Globals.cpp.
using NameImageHook = const std::string& (*)(std::string_view text);
extern NameImageHook name_image;
