// Files opened never through a link, put in place whole, read and written a line at a time.
#include "base/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/Console.h"
#include "base/Text.h"

namespace {

// Ends the run over a file found where one was to be written that is not one of its own.
[[noreturn]] void refuse_to_write(const std::string& path, const struct stat& found) {
  const char* const what = S_ISLNK(found.st_mode) ? "it is a symbolic link"
                           : found.st_nlink > 1   ? "it has other hard links"
                                                  : "it is not a plain file";
  fatal("Couldn't write " + path + ": " + what +
        ", which is never written through; it was left as it was. Remove it and run again.\n");
}

// open_for_writing over a path where something is already: the file itself, never a link.
int open_existing(const std::string& path) {
  // Not waiting for a reader, should a named pipe be there.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  struct stat found {};
  if (fd < 0) {
    const int cause = errno;
    if (cause == ELOOP && lstat(path.c_str(), &found) == 0 && S_ISLNK(found.st_mode))
      refuse_to_write(path, found);
    errno = cause;
    return -1;
  }
  if (fstat(fd, &found) != 0 || found.st_nlink > 1) {
    const int cause = errno;
    ::close(fd);
    if (found.st_nlink > 1) refuse_to_write(path, found);
    errno = cause;
    return -1;
  }
  if (S_ISREG(found.st_mode) && found.st_size > 0 && ftruncate(fd, 0) != 0) {
    const int cause = errno;
    ::close(fd);
    errno = cause;
    return -1;
  }
  return fd;
}

}  // namespace

int open_for_writing(const std::string& path, bool fresh, unsigned mode) {
  // O_EXCL makes a new file or fails on anything there, a link included, which is never followed.
  for (int attempt = 0;; ++attempt) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) return fd;
    if (!fresh) return open_existing(path);
    struct stat found {};
    if (lstat(path.c_str(), &found) != 0) {
      if (errno == ENOENT && attempt == 0) continue;  // gone meanwhile
      return -1;
    }
    if (!S_ISREG(found.st_mode) || found.st_nlink != 1) refuse_to_write(path, found);
    if (attempt > 0 || (unlink(path.c_str()) != 0 && errno != ENOENT)) {
      errno = EEXIST;
      return -1;
    }
  }
}

int put_in_place(const std::string& temp, const std::string& path, bool sync_folder) {
  if (std::rename(temp.c_str(), path.c_str()) != 0) return errno;
  if (!sync_folder) return 0;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  // A folder that cannot be opened for reading cannot be synced: the rename stands all the same.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return 0;
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  const int cause = errno;
  ::close(fd);
  if (!synced) fatal_io("write", folder, cause);
  return 0;
}

void remove_temporary(const std::string& temp) {
  struct stat found {};
  if (lstat(temp.c_str(), &found) == 0 && S_ISREG(found.st_mode) && found.st_nlink == 1)
    std::remove(temp.c_str());
}

void TextFile::begin(const std::string& path, bool writing) {
  abandon();
  failed_ = false;
  read_error_ = 0;
  path_ = path;
  writing_ = writing;
  at_ = filled_ = 0;
  block_start_ = line_start_ = 0;
  used_ = room_ = 0;
  reached_ = empty_pending_ = false;
}

void TextFile::set_write_buffer(bool binary) {
  // Text goes to the stream in blocks already (drain); a binary file is written through get() a
  // few bytes at a time (the name images), and wants the stream's own buffer.
  if (binary) {
    std::setvbuf(file_, nullptr, _IOFBF, 64 * 1024);
  } else {
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }
}

bool TextFile::open(const std::string& path, const char* mode) {
  begin(path, mode[0] != 'r');
  if (!writing_) {
    file_ = std::fopen(path.c_str(), mode);
    return file_ != nullptr;
  }
  // A new file takes one call, as open_for_writing's first (fopen's "x" is O_EXCL); only a file
  // that is there already is looked at.
  file_ = std::fopen(path.c_str(), (std::string(mode) + "x").c_str());
  if (file_ == nullptr && errno == EEXIST) {
    const int fd = open_existing(path);
    if (fd >= 0 && (file_ = ::fdopen(fd, mode)) == nullptr) {
      const int cause = errno;
      ::close(fd);
      errno = cause;
    }
  }
  if (file_ != nullptr)
    set_write_buffer(std::string_view(mode).find('b') != std::string_view::npos);
  return file_ != nullptr;
}

bool TextFile::open_fresh(const std::string& path) {
  begin(path, true);
  const int fd = open_for_writing(path, true);
  if (fd < 0) return false;
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    const int cause = errno;
    ::close(fd);
    std::remove(path.c_str());
    errno = cause;
    return false;
  }
  set_write_buffer(false);
  return true;
}

bool TextFile::reopen_empty(const std::string& path) {
  struct stat open_file {};
  struct stat named {};
  const bool same = file_ != nullptr && writing_ && fstat(fileno(file_), &open_file) == 0 &&
                    lstat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
                    open_file.st_ino == named.st_ino && access(path.c_str(), W_OK) == 0;
  if (same) {
    flush();  // what it held is written out first, as close() would
    if (ftruncate(fileno(file_), 0) == 0) {
      std::rewind(file_);
      failed_ = false;
      path_ = path;
      reached_ = false;
      return true;
    }
  }
  close();
  return open(path, "w");
}

void TextFile::reopen_empty_later(const std::string& path, std::string_view failure) {
  if (file_ == nullptr || !writing_) return;
  used_ = 0;
  room_ = pending_ ? WRITE_BLOCK : 0;
  path_ = path;
  if (!reached_) return;  // nothing reached the file since it was emptied
  empty_pending_ = true;
  empty_failure_ = failure;
}

void TextFile::reopen_empty_now() {
  empty_pending_ = false;
  // The text written since the emptying was put off goes to the emptied file.
  const std::string kept(pending_ ? pending_.get() : "", used_);
  used_ = 0;
  if (!reopen_empty(path_)) {
    const std::string cause = cause_line(errno);
    fatal(empty_failure_ + cause);
  }
  write(kept);
}

void TextFile::close() {
  at_ = filled_ = 0;
  if (file_ == nullptr) return;
  drain();
  room_ = 0;
  std::FILE* file = file_;
  file_ = nullptr;
  if (!writing_) {
    std::fclose(file);
    return;
  }
  // An error of an earlier write may have left errno since; what fclose says comes first.
  errno = 0;
  const bool earlier_error = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || earlier_error) fatal_io("write", path_, errno);
}

void TextFile::abandon() {
  at_ = filled_ = 0;
  if (file_ != nullptr && empty_pending_) {
    // The end of the run over the way: the emptying put off is done if it can be, without a
    // word; else the text is dropped rather than written after what the file held.
    empty_pending_ = false;
    if (ftruncate(fileno(file_), 0) == 0) {
      std::rewind(file_);
    } else {
      used_ = 0;
    }
  }
  if (file_ != nullptr) {
    fwrite_unlocked(pending_.get(), 1, used_, file_);
    used_ = room_ = 0;
    std::fclose(file_);
    file_ = nullptr;
  }
}

void TextFile::make_room(std::size_t n) {
  if (!pending_) pending_ = std::make_unique_for_overwrite<char[]>(WRITE_BLOCK);
  if (WRITE_BLOCK - used_ < n) drain();
  room_ = WRITE_BLOCK - used_;
}

void TextFile::write_slow(std::string_view s) {
  if (file_ == nullptr || s.empty()) return;
  make_room(s.size());
  if (s.size() >= WRITE_BLOCK) {  // a block or more: straight to the stream (the block is empty)
    put(s.data(), s.size());
    return;
  }
  std::memcpy(pending_.get() + used_, s.data(), s.size());
  used_ += s.size();
  room_ -= s.size();
}

void TextFile::write_long_number(int n) {
  if (file_ == nullptr) return;
  constexpr std::size_t LONGEST = 11;  // "-2147483648"
  if (room_ < LONGEST) make_room(LONGEST);
  char* const at = pending_.get() + used_;
  const std::size_t length = static_cast<std::size_t>(std::to_chars(at, at + LONGEST, n).ptr - at);
  used_ += length;
  room_ -= length;
}

void TextFile::write_line(std::string_view s) {
  write(s);
  write("\n");
}

void TextFile::put(const char* bytes, std::size_t n) {
  if (empty_pending_) reopen_empty_now();  // a block or more written straight: the block is empty
  reached_ = true;
  // The run has one thread: the stream needs no lock.
  if (fwrite_unlocked(bytes, 1, n, file_) != n) fatal_io("write", path_, errno);
}

void TextFile::drain() {
  if (empty_pending_) reopen_empty_now();
  if (used_ == 0) return;
  const std::size_t n = used_;
  used_ = 0;
  room_ = WRITE_BLOCK;
  put(pending_.get(), n);
}

void TextFile::flush() {
  if (file_ == nullptr) return;
  drain();
  if (std::fflush(file_) != 0) fatal_io("write", path_, errno);
}

void TextFile::sync() {
  if (file_ == nullptr) return;
  flush();
  if (::fsync(::fileno(file_)) != 0 && errno != EINVAL && errno != EROFS) {
    fatal_io("write", path_, errno);  // EINVAL, EROFS: a file such as a device that needs none
  }
}

void TextFile::adopt(std::FILE* file, const std::string& path) {
  begin(path, false);
  file_ = file;
}

bool TextFile::fill() {
  // Large enough that reading costs one call per many lines, small enough to stay in the cache.
  constexpr std::size_t BLOCK = 256 * 1024;
  if (block_.size() != BLOCK) block_.resize(BLOCK);
  block_start_ += static_cast<long long>(filled_);
  at_ = 0;
  filled_ = std::fread(block_.data(), 1, block_.size(), file_);
  // A block cut short by a failing read is handed out; the read after it reports the failure.
  if (filled_ < block_.size() && std::ferror(file_) != 0 && read_error_ == 0)
    read_error_ = errno != 0 ? errno : EIO;
  return filled_ > 0;
}

namespace {

// Every line read is appended here: the string's own append, with its short path inlined.
[[gnu::flatten]] void append(std::string& line, const char* s, std::size_t n) { line.append(s, n); }

// Where the text of n bytes at s stops at the first c, or n; ended is set when it does. The
// library's memchr looks at many bytes at a step: a search for each stop byte, each over no more
// than the line, costs less than one pass testing every byte for all of them.
std::size_t text_before(const char* s, std::size_t n, char c, bool& ended) {
  const void* found = std::memchr(s, c, n);
  if (found == nullptr) return n;
  ended = true;
  return static_cast<std::size_t>(static_cast<const char*>(found) - s);
}

// The first line feed, carriage return or NUL byte from s on, or end: eight bytes at a step, where
// three searches of the library would each cost a call for the few bytes of a line.
const char* first_stop(const char* s, const char* end) {
  const auto is_stop = [](char c) { return c == '\n' || c == '\r' || c == '\0'; };
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
    for (; end - s >= 8; s += 8) {
      std::uint64_t word;
      std::memcpy(&word, s, 8);
      // The high bit of every byte below 14, the stop bytes among them, is set; that of a byte
      // above one such may be too, so each byte marked is looked at.
      for (std::uint64_t low = (word - ONES * 14) & ~word & HIGHS; low != 0; low &= low - 1) {
        const char* const at = s + std::countr_zero(low) / 8;
        if (is_stop(*at)) return at;
      }
    }
  }
  while (s != end && !is_stop(*s)) ++s;
  return s;
}

}  // namespace

bool TextFile::read_line(std::string& line) { return read_into(line, false); }

bool TextFile::read_cut_line(std::string& line) { return read_into(line, true); }

bool TextFile::read_cut_view(std::string_view& view, std::string& spare) {
  if (file_ != nullptr && at_ < filled_) {
    const char* const from = block_.data() + at_;
    const char* const end = block_.data() + filled_;
    // The text ends at the first stop byte; the line at its line feed, most often the next byte.
    const char* const stop = first_stop(from, end);
    const char* lf = stop;
    if (stop != end && *stop != '\n') {
      lf = stop + 1 < end && stop[1] == '\n'
               ? stop + 1
               : static_cast<const char*>(
                     std::memchr(stop, '\n', static_cast<std::size_t>(end - stop)));
    }
    if (lf != nullptr && lf != end) {
      line_start_ = block_start_ + static_cast<long long>(at_);
      view = std::string_view(from, std::min(static_cast<std::size_t>(stop - from), MAX_LINE));
      at_ += static_cast<std::size_t>(lf - from) + 1;
      return true;
    }
  }
  const bool read = read_into(spare, true);
  view = spare;
  return read;
}

bool TextFile::read_into(std::string& line, bool cut_at_cr) {
  line.clear();
  if (file_ == nullptr || (at_ == filled_ && !fill())) {
    failed_ = true;
    return false;
  }
  line_start_ = block_start_ + static_cast<long long>(at_);
  // A NUL byte ends the text (and so does a carriage return, when cut_at_cr); the rest of the line
  // is consumed unseen.
  bool ended = false;
  for (;;) {
    const char* const from = block_.data() + at_;
    const std::size_t left = filled_ - at_;
    const char* const lf = static_cast<const char*>(std::memchr(from, '\n', left));
    const std::size_t length = lf != nullptr ? static_cast<std::size_t>(lf - from) : left;
    if (!ended) {
      std::size_t take = length;
      if (cut_at_cr) take = text_before(from, take, '\r', ended);
      take = text_before(from, take, '\0', ended);
      append(line, from, std::min(take, MAX_LINE - line.size()));
    }
    at_ += length;
    if (lf != nullptr) {
      ++at_;
      return true;
    }
    if (!fill()) return true;  // a last line without a line feed
  }
}

int TextFile::count_reads() {
  long long lines = 0;
  bool unended = false;  // the last line has no line feed
  while (file_ != nullptr && (at_ < filled_ || fill())) {
    const char* from = block_.data() + at_;
    const char* const end = block_.data() + filled_;
    while (const void* lf = std::memchr(from, '\n', static_cast<std::size_t>(end - from))) {
      ++lines;
      from = static_cast<const char*>(lf) + 1;
    }
    unended = end[-1] != '\n';
    at_ = filled_;
  }
  failed_ = true;
  return static_cast<int>(std::min<long long>(lines + (unended ? 1 : 0) + 1, INT_MAX));
}

bool TextFile::rewind() {
  failed_ = false;
  at_ = filled_ = 0;
  block_start_ = line_start_ = 0;
  if (file_ == nullptr) return true;
  if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
  std::clearerr(file_);
  return true;
}

void cut_line_end(std::string& s) {
  if (auto lf = s.find('\n'); lf != std::string::npos) s.erase(lf);
  if (auto cr = s.find('\r'); cr != std::string::npos) s.erase(cr);
}
