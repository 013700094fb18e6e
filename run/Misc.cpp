// Shared helpers: the Quake character set, text helpers, the fatal path, text files, answers.
#include "run/Misc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "run/Globals.h"

// clang-format off
const std::array<unsigned char, 256> quascii = {
     35,  35,  35,  35,  35,  96,  35,  35,  35,  35,  32,  32,  32,  32, 183, 183,
     91,  93,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57, 183, 171,  61, 187,
     32,  33,  32,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  40,  61,  41,  63,
     64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
     39,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 171,
    171,  61, 187,  35,  35, 164,  35,  35,  35,  35,  32,  35,  32, 187, 164, 164,
     91,  93,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57, 164, 171,  61, 187,
     32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  40,  61,  41,  63,
     64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
     39,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 171,
};
// clang-format on

std::string cpystr(std::string_view s) { return std::string(s); }

int chartoi(char c) { return static_cast<unsigned char>(c); }

std::string textname(std::string_view name) {
  std::string out(name.size(), ' ');
  for (std::size_t i = 0; i < name.size(); ++i) {
    out[i] = static_cast<char>(quascii[chartoi(name[i])]);
  }
  return out;
}

std::string console_text(std::string_view text) {
  constexpr std::string_view HEX = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const int byte = chartoi(c);
    if (byte < 32 || (byte >= 127 && byte < 160)) {
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// How long written text may wait in the console buffer.
constexpr std::chrono::milliseconds CONSOLE_DELAY{100};

struct ConsoleBuffer {
  bool on = false;
  bool quiet = false;
  std::chrono::steady_clock::time_point flushed;
};
ConsoleBuffer console_buffer;

// What the console shows is brought up to date before the program waits for an answer.
void flush_console() { std::fflush(stderr); }

}  // namespace

void buffer_console() {
  std::setvbuf(stderr, nullptr, _IOFBF, 64 * 1024);
  console_buffer.on = true;
  console_buffer.flushed = std::chrono::steady_clock::now();
}

void quiet_console() { console_buffer.quiet = true; }

namespace {

// A warning as one line: without the blank lines and wiping blanks around it, the lines within it
// joined by a blank.
std::string one_line(std::string_view s) {
  constexpr std::string_view SPACE = " \t\r\n";
  const std::size_t first = s.find_first_not_of(SPACE);
  if (first == std::string_view::npos) return {};
  s = s.substr(first, s.find_last_not_of(SPACE) - first + 1);
  std::string line;
  for (std::size_t at = 0; at < s.size();) {
    if (s[at] == '\n' || s[at] == '\r') {
      at = s.find_first_not_of(SPACE, at);
      line += ' ';
      continue;
    }
    line += s[at++];
  }
  return line + "\n";
}

}  // namespace

void console(std::string_view s, Say kind) {
  std::string line;
  if (console_buffer.quiet) {
    if (kind == Say::info) return;
    if (kind == Say::warning) s = line = one_line(s);
  }
  std::fwrite(s.data(), 1, s.size(), stderr);
  if (!console_buffer.on) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - console_buffer.flushed >= CONSOLE_DELAY) {
    flush_console();
    console_buffer.flushed = now;
  }
}

void trace(std::string_view s) {
  if (flags & DEBUG) debug.write(s);
}

void fatal(std::string_view message) {
  console(message, Say::error);
  std::fflush(stderr);
  debug.abandon();
  unknown.abandon();
  comm.abandon();
  qlog.abandon();
  std::exit(1);
}

void fatal_io(std::string_view verb, std::string_view path, int cause) {
  fatal(io_message(verb, path, cause));
}

std::string cause_line(int cause) {
  return std::string(std::strerror(cause != 0 ? cause : EIO)) + "\n";
}

std::string io_message(std::string_view verb, std::string_view path, int cause) {
  // A failure that left errno unset is still a failure.
  const char* reason = std::strerror(cause != 0 ? cause : EIO);
  return "Couldn't " + std::string(verb) + " " + std::string(path) + ": " + reason + "\n";
}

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
  used_ = room_ = 0;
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
      return true;
    }
  }
  close();
  return open(path, "w");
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

void TextFile::write_number(int n) {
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
  // The run has one thread: the stream needs no lock.
  if (fwrite_unlocked(bytes, 1, n, file_) != n) fatal_io("write", path_, errno);
}

void TextFile::drain() {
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
  abandon();
  failed_ = false;
  read_error_ = 0;
  path_ = path;
  writing_ = false;
  at_ = filled_ = 0;
  used_ = room_ = 0;
  file_ = file;
}

bool TextFile::fill() {
  // Large enough that reading costs one call per many lines, small enough to stay in the cache.
  constexpr std::size_t BLOCK = 256 * 1024;
  if (block_.size() != BLOCK) block_.resize(BLOCK);
  at_ = 0;
  filled_ = std::fread(block_.data(), 1, block_.size(), file_);
  // A block cut short by a failing read is handed out; the read after it reports the failure.
  if (filled_ < block_.size() && std::ferror(file_) != 0 && read_error_ == 0)
    read_error_ = errno != 0 ? errno : EIO;
  return filled_ > 0;
}

namespace {

// Where the text of n bytes at s stops at the first c, or n; ended is set when it does. The
// library's memchr looks at many bytes at a step: a search for each stop byte, each over no more
// than the line, costs less than one pass testing every byte for all of them.
std::size_t text_before(const char* s, std::size_t n, char c, bool& ended) {
  const void* found = std::memchr(s, c, n);
  if (found == nullptr) return n;
  ended = true;
  return static_cast<std::size_t>(static_cast<const char*>(found) - s);
}

}  // namespace

bool TextFile::read_line(std::string& line) { return read_into(line, false); }

bool TextFile::read_cut_line(std::string& line) { return read_into(line, true); }

bool TextFile::read_into(std::string& line, bool cut_at_cr) {
  line.clear();
  if (file_ == nullptr || (at_ == filled_ && !fill())) {
    failed_ = true;
    return false;
  }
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
      line.append(from, std::min(take, MAX_LINE - line.size()));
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
  if (file_ == nullptr) return true;
  if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
  std::clearerr(file_);
  return true;
}

void cut_line_end(std::string& s) {
  if (auto lf = s.find('\n'); lf != std::string::npos) s.erase(lf);
  if (auto cr = s.find('\r'); cr != std::string::npos) s.erase(cr);
}

std::optional<int> read_answer_char() {
  flush_console();
  int c = std::getchar();
  if (c == '\n') c = std::getchar();
  if (c == EOF) return std::nullopt;
  return c;
}

std::optional<std::string> read_word() {
  flush_console();
  int c = std::getchar();
  while (c != EOF && std::isspace(c)) c = std::getchar();
  if (c == EOF) return std::nullopt;
  std::string word;
  while (c != EOF && !std::isspace(c)) {
    word.push_back(static_cast<char>(c));
    c = std::getchar();
  }
  if (c != EOF) std::ungetc(c, stdin);  // like a "%s" read, the blank after the word stays
  return word;
}

std::string itos(int n) { return std::to_string(n); }

std::string pad4(int n) {
  // Page names are made by the thousand (every head-to-head cell links one): the usual numbers
  // take no conversion through a longer string.
  if (n >= 0 && n <= 9999) {
    std::string out(4, '0');
    for (int i = 3; n != 0; --i, n /= 10) out[i] = static_cast<char>('0' + n % 10);
    return out;
  }
  std::string digits = std::to_string(n < 0 ? -static_cast<long long>(n) : n);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size() - (n < 0 ? 1 : 0), '0');
  return n < 0 ? "-" + digits : digits;
}

std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// Whether byte c of a path is written as %XX in a page's URL; colon_is_scheme says whether no
// slash came before it.
bool percent_encoded(unsigned char c, bool colon_is_scheme) {
  if (c <= ' ' || c >= 127) return true;
  switch (c) {
    case '"':
    case '#':
    case '%':
    case '?':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
    case '[':
    case ']':
      return true;
    case ':':
      return colon_is_scheme;
    default:
      return false;
  }
}

}  // namespace

bool html_url_plain(std::string_view path) {
  bool before_slash = true;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '/') before_slash = false;
    if (c == '&' || percent_encoded(c, before_slash)) return false;
  }
  return true;
}

std::string html_url(std::string_view path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  bool before_slash = true;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '/') before_slash = false;
    if (percent_encoded(c, before_slash)) {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += ch;
    }
  }
  return out;
}
