// The name image registry: which texts already have an image, under which file name, kept across
// runs in "files.dat".
#pragma once

#include <string>
#include <string_view>

class FileList {
 public:
  // dir: the image directory in its full form, ending with the separator.
  explicit FileList(std::string_view dir);
  const std::string& add_file(std::string_view name, std::string_view file);
  // The file of the newest entry with exactly this name, or null.
  const std::string* get_file(std::string_view name) const;
  int get_num_files() const;
  void update();
};
