// Unit test helpers: whole files, scratch folders and a scratch working directory.
#include "support/Scratch.h"

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("no file " + file.string());
  std::ostringstream text;
  // An empty file inserts nothing and sets the stream's failbit, but str() still gives the empty
  // text.
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& file, const std::string& content) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  out << content;
}

fs::path make_scratch_dir(const std::string& prefix) {
  // mkdtemp overwrites the six X's in place, so it needs a buffer of its own, which afterwards
  // holds the folder's real name.
  std::string templ = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + templ);
  return templ;
}

ScratchCwd::ScratchCwd(const std::string& prefix)
    : saved_(fs::current_path()), dir_(make_scratch_dir(prefix)) {
  std::error_code failed;
  fs::current_path(dir_, failed);
  if (failed) {
    // No destructor runs for an object whose constructor throws, so the folder is removed here.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    throw fs::filesystem_error("cannot work in scratch folder", dir_, failed);
  }
}

ScratchCwd::~ScratchCwd() {
  std::error_code ignored;
  // Leaves the folder before removing it, so that the process is not left in a directory that is
  // gone.
  fs::current_path(saved_, ignored);
  fs::remove_all(dir_, ignored);
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Moving on by one finds overlaps: "aa" in "aaaa" is found at 0, 1 and 2, which gives 3.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void limit_file_size(unsigned long long bytes) {
  std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
  // The hard limit is lowered as well, so an unprivileged process cannot raise it again.
  const rlimit limit = {bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

bool make_full_device(const std::filesystem::path& path) {
  // Character device 1, 7 is /dev/full on Linux. The result is also false when path already
  // exists.
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}
