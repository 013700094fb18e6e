// Test helpers: whole files read and written, scratch folders, a scratch working directory.
#pragma once

#include <filesystem>
#include <string>

// Reads a file whole, bytes as they are; throws when it cannot be opened.
std::string read_file(const std::filesystem::path& file);
// Writes a file (parents made), bytes as given; throws when it cannot be opened.
void write_file(const std::filesystem::path& file, const std::string& content);
// How many times part occurs in text, overlapping occurrences included.
std::size_t count_of(const std::string& text, const std::string& part);
// Makes a fresh folder named prefix plus a unique ending under the temporary directory.
std::filesystem::path make_scratch_dir(const std::string& prefix);

// From now on, in this process, every write to a file beyond its first bytes fails (EFBIG, "File
// too large") as on a full disk: for a death test's child.
void limit_file_size(unsigned long long bytes);
// Makes a character device at path where every write fails for want of space, as /dev/full;
// false when this process may not (it needs root).
bool make_full_device(const std::filesystem::path& path);

// Makes a scratch folder and works in it; afterwards goes back to where it was and removes it.
class ScratchCwd {
 public:
  explicit ScratchCwd(const std::string& prefix);
  ~ScratchCwd();
  ScratchCwd(const ScratchCwd&) = delete;
  ScratchCwd& operator=(const ScratchCwd&) = delete;

  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path saved_;
  std::filesystem::path dir_;
};
