// The name image registry: entries newest first, looked up by name, loaded from and saved to
// "files.dat" in the image directory. Uses the text helpers only.
#include "report/FileList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "run/Misc.h"

namespace {

constexpr std::string_view DATA_FILE_NAME = "files.dat";
// Written beside "files.dat" and renamed over it, so the registry is never left half written.
constexpr std::string_view TEMP_SUFFIX = ".tmp";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens path for writing, emptied, with permission bits 0664 (less the umask).
File create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
  if (fd < 0) return nullptr;
  File file(::fdopen(fd, "w"));
  if (!file) {
    ::close(fd);
    std::remove(path.c_str());
  }
  return file;
}

bool write_all(std::FILE* out, std::string_view s) {
  return std::fwrite(s.data(), 1, s.size(), out) == s.size();
}

}  // namespace

FileList::FileList(std::string_view dir)
    : data_file(std::string(dir) + std::string(DATA_FILE_NAME)) {
  TextFile in;
  if (!in.open(data_file, "r")) {
    console("No data file " + data_file + "\n");
    return;
  }
  // Pairs of lines, name then file; an unpaired last line is dropped. Carriage returns before the
  // line feeds of a registry made elsewhere are dropped too.
  std::string name;
  std::string file;
  while (in.read_line(name) && in.read_line(file)) {
    cut_line_end(name);
    cut_line_end(file);
    add_file(name, file);
  }
}

const std::string& FileList::add_file(std::string_view name, std::string_view file) {
  try {
    fl_node& entry = entries.emplace_front(fl_node{cpystr(name), cpystr(file), num_files});
    by_name.insert_or_assign(std::string_view(entry.name), &entry);
    ++num_files;
    return entry.file;
  } catch (const std::bad_alloc&) {
    fatal("Couldn't malloc memory for fl_node.\n");
  }
}

const std::string* FileList::get_file(std::string_view name) const {
  const auto found = by_name.find(name);
  return found == by_name.end() ? nullptr : &found->second->file;
}

int FileList::get_num_files() const { return num_files; }

void FileList::update() {
  const std::string temp = data_file + std::string(TEMP_SUFFIX);
  File out = create(temp);
  if (!out) {
    console("Couldn't open or create " + data_file + "\n");
    return;
  }
  bool written = true;
  for (const fl_node& entry : entries) {
    written = written && write_all(out.get(), entry.name) && write_all(out.get(), "\n") &&
              write_all(out.get(), entry.file) && write_all(out.get(), "\n");
  }
  written = std::fclose(out.release()) == 0 && written;
  if (!written) {
    console("Couldn't write " + temp + ": " + std::strerror(errno) + ". " + data_file +
            " was left as it was.\n");
    std::remove(temp.c_str());
    return;
  }
  if (std::rename(temp.c_str(), data_file.c_str()) != 0) {
    console("Couldn't replace " + data_file + " with " + temp + ": " + std::strerror(errno) + ". " +
            data_file + " was left as it was.\n");
    std::remove(temp.c_str());
  }
}
