// Where a season run reads its log from: the offset just after the last complete line, and a hash
// of the bytes before an offset that tells whether the log is still the one read before. Reads
// files through POSIX descriptors; knows nothing of the database.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// How many bytes before a cursor's offset its hash covers (fewer near the start of the log).
inline constexpr long long HASHED_BYTES = 4096;

// What the last run over a log remembered: the place the next run reads from (the start of the
// line that closed the last map it closed), the end of what it read, and the hash of the bytes
// from HASHED_BYTES before the place to that end; and the map it left open, read again from the
// place, if it made a page of it.
struct Cursor {
  long long place = 0;
  long long end = 0;
  std::string hash;
  std::optional<int> open_map;
};

// The bytes [begin, end) of the log that a run reads.
struct LogWindow {
  long long begin = 0;
  long long end = 0;
  bool restarted = false;    // there was a cursor, but the log is no longer the one it was read on
  bool nothing_new = false;  // the log ends where the last run stopped reading
};

// FNV-1a, 64 bits: offset basis 14695981039346656037, prime 1099511628211, one byte at a time.
std::uint64_t fnv1a64(std::string_view bytes);

// An open log, read by offset.
class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Opens path for reading; false, with error() set, when it cannot be opened or is not a regular
  // file.
  bool open(const std::string& path);
  long long size() const { return size_; }
  const std::string& error() const { return error_; }

  // The offset just after the last line feed of the log; 0 when it holds none. None on a read
  // error.
  std::optional<long long> last_line_end();
  // fnv1a64 of the up to HASHED_BYTES bytes before offset, as 16 lower-case hex digits. None on a
  // read error or when the log is shorter than offset.
  std::optional<std::string> hash_before(long long offset);
  // fnv1a64 of the bytes from up to HASHED_BYTES before from up to to, as hash_before gives it.
  std::optional<std::string> hash_range(long long from, long long to);
  // Whether a stream of this log met its end before the end of its window: the log shrank.
  bool shrank() const { return shrank_; }
  // What a run reads, given the cursor the last run left (none for a log never read). None on a
  // read error.
  std::optional<LogWindow> window(const std::optional<Cursor>& last);
  // A stream that reads the bytes [begin, end) of this log and nothing else, whatever is written
  // to it meanwhile; its start is begin, for seeks and rewinds. The caller owns it. Null, with
  // error() set, when it cannot be made.
  std::FILE* stream(long long begin, long long end);

 private:
  bool read_at(long long offset, std::string& bytes);

  int fd_ = -1;
  long long size_ = 0;
  bool shrank_ = false;
  std::string error_;
};
