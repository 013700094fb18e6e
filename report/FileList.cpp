// The name image registry.
#include "report/FileList.h"

// PLACEHOLDERS until the registry is built.
FileList::FileList(std::string_view) {}
const std::string& FileList::add_file(std::string_view, std::string_view) {
  static const std::string none;
  return none;
}
const std::string* FileList::get_file(std::string_view) const { return nullptr; }
int FileList::get_num_files() const { return 0; }
void FileList::update() {}
