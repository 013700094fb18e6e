// Reading back the GIFs the program draws.
#pragma once

#include <filesystem>
#include <set>
#include <tuple>

// The colours used anywhere in the GIF at path, as red, green, blue; its size goes to width and
// height. Empty when the file cannot be read as a GIF.
std::set<std::tuple<int, int, int>> gif_colours(const std::filesystem::path& path, int& width,
                                                int& height);
