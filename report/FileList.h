// The name image registry: which texts already have an image, under which file name, kept across
// runs in "files.dat". Owns the registry's records and their index; "files.dat" is put in place
// whole (base/TextFile.h).
#pragma once

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/HashIndex.h"

class FileList {
 public:
  // dir: the image directory in its full form, ending with the separator. A registry that is there
  // but cannot be read, or is damaged, ends the run before anything is written.
  explicit FileList(std::string_view dir);
  // The same, for a caller that reports a registry that cannot be read or is damaged in its own
  // way: problem is given the message that would end the run (empty when the registry loaded
  // whole or is not there), and the list keeps the entries read before the damage.
  FileList(std::string_view dir, std::string& problem);
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  const std::string& add_file(std::string_view name, std::string_view file);
  // The file of the newest entry with exactly this name, or null.
  const std::string* get_file(std::string_view name) const;
  int get_num_files() const;
  // The number of the next new image: one more than the largest in use (0 for none), whatever
  // gaps the registry has.
  int get_next_number() const;

  // The largest image number a registry may hold: nine digits leave room in the run's counter
  // for a billion more images, and a registry gains one entry per new text, so a real one stays
  // far below it; a larger number is a damaged line.
  static constexpr int LARGEST_NUMBER = 999'999'999;
  // Saves the registry: a new "files.dat" replaces the old one only once it is whole on disk. A
  // registry that cannot be saved ends the run, the old one left as it was.
  void update();

 private:
  // Loads "files.dat": the message that ends the run over it, or nothing.
  std::string load();

  struct fl_node {
    std::string name;  // raw bytes, as the text was passed
    std::string file;  // relative to the image directory; handed out by reference
    int number = 0;
  };

  std::string data_file;
  // Newest first: each entry goes to the front, and "files.dat" is written in this order. A list,
  // so the names and files handed out keep their addresses as the registry grows.
  std::list<fl_node> entries;
  // The newest entry of each name, as its place in nodes.
  HashIndex by_name;
  std::vector<const fl_node*> nodes;  // every entry, oldest first
  int num_files = 0;
  int next_number = 0;
};

// The run's image registry, made by the run once the directories are settled (run/Globals.cpp).
extern std::unique_ptr<FileList> filelist;
