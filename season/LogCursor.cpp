// The log's cursor: the last complete line, the hash before an offset, and the window a run reads.
#include "season/LogCursor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// The blocks in which the log's end is searched backwards for its last line feed.
constexpr long long SCAN_BLOCK = 65536;

std::string hex64(std::uint64_t value) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = DIGITS[value & 0xf];
    value >>= 4;
  }
  return text;
}

// The state behind a stream of LogFile::stream: its own descriptor of the log, the window, and
// the offset of the next byte.
struct Window {
  int fd;
  long long begin;
  long long end;
  long long at;
  bool* shrank;
};

ssize_t read_window(void* cookie, char* buffer, std::size_t size) {
  Window& w = *static_cast<Window*>(cookie);
  const long long wanted = std::min(static_cast<long long>(size), w.end - w.at);
  if (wanted <= 0) return 0;
  ssize_t n;
  do {
    n = pread(w.fd, buffer, static_cast<std::size_t>(wanted), static_cast<off_t>(w.at));
  } while (n < 0 && errno == EINTR);
  if (n > 0) w.at += n;
  if (n == 0) {
    // The bytes the window was made for are no longer there: nothing read may be taken as the
    // log's.
    *w.shrank = true;
    errno = EIO;
    return -1;
  }
  return n;
}

int seek_window(void* cookie, off64_t* offset, int whence) {
  Window& w = *static_cast<Window*>(cookie);
  long long from = 0;
  if (whence == SEEK_CUR) from = w.at - w.begin;
  if (whence == SEEK_END) from = w.end - w.begin;
  const long long to = from + static_cast<long long>(*offset);
  if (to < 0) {
    errno = EINVAL;
    return -1;
  }
  w.at = w.begin + to;
  *offset = static_cast<off64_t>(to);
  return 0;
}

int close_window(void* cookie) {
  const std::unique_ptr<Window> w(static_cast<Window*>(cookie));  // the stream's to end
  return ::close(w->fd);
}

}  // namespace

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LogFile::open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  struct stat info = {};
  if (fstat(fd_, &info) != 0) {
    error_ = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error_ = "not a regular file, so it cannot be read on from where the last run stopped";
    return false;
  }
  size_ = info.st_size;
  return true;
}

bool LogFile::read_at(long long offset, std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pread(fd_, bytes.data() + done, bytes.size() - done,
                            static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      error_ = "it became shorter while it was read";
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<long long> LogFile::last_line_end() {
  std::string block;
  for (long long end = size_; end > 0;) {
    const long long begin = std::max(0LL, end - SCAN_BLOCK);
    block.resize(static_cast<std::size_t>(end - begin));
    if (!read_at(begin, block)) return std::nullopt;
    if (const std::size_t at = block.rfind('\n'); at != std::string::npos) {
      return begin + static_cast<long long>(at) + 1;
    }
    end = begin;
  }
  return 0;
}

std::optional<std::string> LogFile::hash_before(long long offset) {
  return hash_range(offset, offset);
}

std::optional<std::string> LogFile::hash_range(long long from, long long to) {
  if (from < 0 || to < from || to > size_) return std::nullopt;
  std::uint64_t hash = fnv1a64("");
  std::string bytes;
  for (long long at = std::max(0LL, from - HASHED_BYTES); at < to;) {
    bytes.resize(static_cast<std::size_t>(std::min(to - at, SCAN_BLOCK)));
    if (!read_at(at, bytes)) return std::nullopt;
    // FNV-1a goes on from byte to byte: the blocks hash as the whole range would.
    for (char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ULL;
    }
    at += static_cast<long long>(bytes.size());
  }
  return hex64(hash);
}

std::optional<LogWindow> LogFile::window(const std::optional<Cursor>& last) {
  LogWindow w;
  const std::optional<long long> end = last_line_end();
  if (!end) return std::nullopt;
  w.end = *end;
  if (last) {
    // A log shorter than what was read, or other bytes before the place or in the map read from
    // it: rotated, truncated, replaced or started afresh. A place before the start (a damaged
    // database) is no place in any log either.
    bool same = 0 <= last->place && last->place <= last->end && last->end <= *end;
    if (same) {
      const std::optional<std::string> hash = hash_range(last->place, last->end);
      if (!hash) return std::nullopt;
      same = *hash == last->hash;
    }
    w.begin = same ? last->place : 0;
    w.restarted = !same;
    w.nothing_new = same && last->end == *end;
  }
  return w;
}

std::FILE* LogFile::stream(long long begin, long long end) {
  if (begin < 0 || end < begin) {
    error_ = std::strerror(EINVAL);
    return nullptr;
  }
  // A descriptor of its own, of the very file whose bytes were hashed.
  const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return nullptr;
  }
  auto window = std::make_unique<Window>(Window{fd, begin, end, begin, &shrank_});
  std::FILE* file =
      fopencookie(window.get(), "r", {read_window, nullptr, seek_window, close_window});
  if (file == nullptr) {
    error_ = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  window.release();  // close_window ends it
  return file;
}
