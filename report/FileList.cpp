// The name image registry: entries newest first, looked up by name, loaded from and saved to
// "files.dat" in the image directory. Uses the text helpers only.
#include "report/FileList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>

#include "base/Console.h"
#include "base/Text.h"
#include "base/TextFile.h"

namespace {

constexpr std::string_view DATA_FILE_NAME = "files.dat";
constexpr std::string_view DAMAGED_MESSAGE =
    " is not a line of the name image registry. Nothing was written: mend the file or move it "
    "away.\n";

// Makes path anew for writing beside "files.dat", with permission bits 0664 (less the umask).
File create(const std::string& path) {
  const int fd = open_for_writing(path, true, 0664);
  if (fd < 0) return nullptr;
  File file(::fdopen(fd, "w"));
  if (!file) {
    const int cause = errno;
    ::close(fd);
    std::remove(path.c_str());
    errno = cause;
  }
  return file;
}

bool write_all(std::FILE* out, std::string_view s) {
  return std::fwrite(s.data(), 1, s.size(), out) == s.size();
}

// The next line of in, whole, without its line end and cut at a carriage return; false at the
// end of the file. nul tells of a NUL byte in it, which no text of a registry holds.
bool read_registry_line(std::FILE* in, std::string& line, bool& nul) {
  line.clear();
  nul = false;
  int c = getc_unlocked(in);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = getc_unlocked(in)) {
    nul = nul || c == 0;
    line.push_back(static_cast<char>(c));
  }
  cut_line_end(line);
  return true;
}

// Whether file is an image file name this registry hands out: digits, then ".gif".
bool is_image_name(std::string_view file) {
  constexpr std::string_view GIF = ".gif";
  if (!file.ends_with(GIF) || file.size() == GIF.size()) return false;
  file.remove_suffix(GIF.size());
  return file.find_first_not_of("0123456789") == std::string_view::npos;
}

// The number of an image file name (digits, then ".gif"), or none when it is above limit.
std::optional<int> image_number(std::string_view file, int limit) {
  file.remove_suffix(4);  // ".gif"
  long long number = 0;
  for (const char digit : file) {
    number = number * 10 + (digit - '0');
    if (number > limit) return std::nullopt;
  }
  return static_cast<int>(number);
}

}  // namespace

FileList::FileList(std::string_view dir)
    : data_file(std::string(dir) + std::string(DATA_FILE_NAME)) {
  if (const std::string problem = load(); !problem.empty()) fatal(problem);
}

FileList::FileList(std::string_view dir, std::string& problem)
    : data_file(std::string(dir) + std::string(DATA_FILE_NAME)) {
  problem = load();
}

std::string FileList::load() {
  TextFile in;
  if (!in.open(data_file, "r")) {
    // Only a registry that is not there means there are no images yet: numbering from 0 over an
    // unreadable one would draw new names over the images that the pages already show.
    if (errno != ENOENT) return io_message("read file", data_file, errno);
    console("No data file " + data_file + "\n");
    return {};
  }
  // Pairs of lines, name then file; an unpaired last line is dropped. Carriage returns before the
  // line feeds of a registry made elsewhere are dropped too.
  std::string name;
  std::string file;
  bool name_nul = false;
  bool file_nul = false;
  int number = 0;
  // The file names read so far: two texts cannot share one image.
  std::unordered_set<std::string_view> files;
  while (read_registry_line(in.get(), name, name_nul) &&
         read_registry_line(in.get(), file, file_nul)) {
    number += 2;
    // Numbers handed out on the strength of a damaged registry could draw over images in use.
    if (name_nul || file_nul || !is_image_name(file) || !image_number(file, LARGEST_NUMBER) ||
        files.contains(file)) {
      return data_file + " line " + itos(name_nul ? number - 1 : number) +
             std::string(DAMAGED_MESSAGE);
    }
    files.insert(add_file(name, file));
  }
  if (std::ferror(in.get()) != 0) return io_message("read file", data_file, errno);
  return {};
}

const std::string& FileList::add_file(std::string_view name, std::string_view file) {
  try {
    // New images are numbered after the largest number in use, so that a registry with gaps
    // (entries taken out by hand) never has a new image drawn over one it lists.
    int next = next_number;
    if (is_image_name(file)) {
      // Beyond the bound of a loaded registry only after a billion new texts in one run, whose
      // entries would exhaust memory first; the number never overflows all the same.
      const std::optional<int> used = image_number(file, std::numeric_limits<int>::max() - 1);
      if (!used) throw std::bad_alloc();
      next = std::max(next, *used + 1);
    }
    fl_node& entry = entries.emplace_front(fl_node{cpystr(name), cpystr(file), num_files});
    const std::uint32_t number = static_cast<std::uint32_t>(nodes.size());
    nodes.push_back(&entry);
    const std::uint64_t hash = hash_text(entry.name);
    const auto same = [this, &entry](std::uint32_t n) { return nodes[n]->name == entry.name; };
    if (!by_name.replace(hash, same, number)) {
      by_name.insert(hash, number, [this](std::uint32_t n) { return hash_text(nodes[n]->name); });
    }
    ++num_files;
    next_number = next;
    return entry.file;
  } catch (const std::bad_alloc&) {
    fatal("Couldn't malloc memory for fl_node.\n");
  }
}

const std::string* FileList::get_file(std::string_view name) const {
  const std::uint32_t found = by_name.find(
      hash_text(name), [this, name](std::uint32_t n) { return nodes[n]->name == name; });
  return found == HashIndex::NONE ? nullptr : &nodes[found]->file;
}

int FileList::get_num_files() const { return num_files; }

int FileList::get_next_number() const { return next_number; }

void FileList::update() {
  const std::string temp = data_file + std::string(TEMP_SUFFIX);
  const std::string kept = ". " + data_file + " was left as it was.\n";
  File out = create(temp);
  if (!out) fatal("Couldn't open or create " + temp + ": " + std::strerror(errno) + kept);
  bool written = true;
  for (const fl_node& entry : entries) {
    written = written && write_all(out.get(), entry.name) && write_all(out.get(), "\n") &&
              write_all(out.get(), entry.file) && write_all(out.get(), "\n");
  }
  // On disk before it replaces the old registry, so that a power cut cannot leave it empty.
  written = written && std::fflush(out.get()) == 0 &&
            (::fsync(::fileno(out.get())) == 0 || errno == EINVAL || errno == EROFS);
  int cause = written ? 0 : errno;
  if (std::fclose(out.release()) != 0 && written) {
    written = false;
    cause = errno;
  }
  if (!written) {
    std::remove(temp.c_str());
    fatal("Couldn't write " + temp + ": " + std::strerror(cause != 0 ? cause : EIO) + kept);
  }
  if (const int failure = put_in_place(temp, data_file); failure != 0) {
    std::remove(temp.c_str());
    fatal("Couldn't replace " + data_file + " with " + temp + ": " + std::strerror(failure) + kept);
  }
}
