// The files the run reads and writes: opened never through a link, put in place whole, read and
// written a line at a time. Reports failures through the fatal path (base/Console.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The longest line the program keeps from any text file it reads; the rest of a longer line is
// skipped.
inline constexpr std::size_t MAX_LINE = 2047;

// The files the run writes. None is written through a link: an existing file at the last
// component of a path that is a symbolic link or that has other hard links ends the run, naming
// it, with nothing written through it (a linked folder on the way is followed). A file that
// replaces another whole (a state file, the index page, the standings) is written beside it,
// under its name and TEMP_SUFFIX, in a file made anew; synced; then put in place.
inline constexpr std::string_view TEMP_SUFFIX = ".tmp";

// Opens path for writing, emptied; made with the permission bits mode (less the umask) when it
// is not there. With fresh (a file written beside its place) it is always made anew: a file of
// one link there is a temporary of a run that was stopped, since only one run at a time writes
// into a folder (the run's lock), and is removed first. The descriptor, or -1 with errno set.
int open_for_writing(const std::string& path, bool fresh, unsigned mode = 0666);

// Puts temp, written whole and synced, in place of path: renames it over path, then syncs their
// folder so that the rename survives a power cut too (sync_folder false for a caller that puts
// another file in place in the same folder next). 0, or the cause (errno) of a failed rename,
// temp then left where it is.
int put_in_place(const std::string& temp, const std::string& path, bool sync_folder = true);

// Removes a file written beside its place that is given up; a link planted there instead (the
// run ended over it) is left as it was.
void remove_temporary(const std::string& temp);

// A stdio stream, closed when it goes (a close that must be checked is done by hand, through
// release()).
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A text file read or written a line at a time. Owns its FILE*. A file written through it is
// either written whole or the run ends: a write, flush or close that fails goes to fatal_io.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile() { abandon(); }

  // Opens path with the stdio mode ("r", "w", "rb", "wb"); false on failure, errno telling why.
  // A file opened for writing is opened as open_for_writing does.
  bool open(const std::string& path, const char* mode);
  // Opens path for writing as a file made anew beside its place (open_for_writing, fresh).
  bool open_fresh(const std::string& path);
  // What open(path, "w") does, for a file that is open for writing and that path still names: it
  // is emptied and written from its start again without being closed, since closing a file that
  // was emptied makes some file systems write it out and the next emptying wait for that. A
  // failure to write out what it held ends the run, as close() does.
  bool reopen_empty(const std::string& path);
  // reopen_empty put off: the text not yet handed to the system is dropped, and the file is
  // emptied only when text next reaches it, or when it is flushed or closed; a file that nothing
  // reached since it was last emptied needs no emptying. A file emptied once for each of very many
  // maps costs system calls (and, on some file systems, journal work) for text that the next
  // emptying throws away. When the emptying fails, the run ends with failure and the cause's line.
  void reopen_empty_later(const std::string& path, std::string_view failure);
  // Closes the file; idempotent. A file open for writing whose text did not all reach it ends the
  // run, naming the file.
  void close();
  // Closes the file without looking at the outcome: for a file that is given up, and for the
  // fatal path itself.
  void abandon();
  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

  // Writes s as it stands; nothing when the file is not open.
  void write(std::string_view s) {
    // Empty text goes the slow way too: the block may not be made yet, and memcpy wants pointers.
    if (s.size() > room_ || s.empty()) return write_slow(s);
    std::memcpy(pending_.get() + used_, s.data(), s.size());
    used_ += s.size();
    room_ -= s.size();
  }
  // Writes s and a line feed.
  void write_line(std::string_view s);
  // Writes n in decimal, as itos gives it. Inline for a digit, which most of a page's cells hold.
  void write_number(int n) {
    if (n >= 0 && n <= 9 && room_ != 0) {
      pending_[used_++] = static_cast<char>('0' + n);
      --room_;
      return;
    }
    write_long_number(n);
  }
  void flush();
  // Flushes the file and has the system put it on disk, so that a file renamed into place after
  // this holds its whole text even after a power cut.
  void sync();

  // Reads the next line into line, without its line feed. Keeps at most MAX_LINE characters and
  // skips the rest of a longer line; a NUL byte ends the line's text. Returns false, with line
  // empty, when the read found the end of the file (or failed); failed() is then true. The file
  // is read ahead in large blocks, so a file read by lines is not to be read through get() too.
  bool read_line(std::string& line);
  // read_line with the line then cut at its first carriage return (see cut_line_end), in one pass.
  bool read_cut_line(std::string& line);
  // read_cut_line, handing out the line as a view of the block read ahead, valid until the next
  // read, where it lies whole in it (nearly every line); a line that runs across blocks is read
  // into spare, which the view then shows.
  bool read_cut_view(std::string_view& view, std::string& spare);
  bool failed() const { return failed_; }
  // Where the line the last read_line handed out begins, counted in bytes from the stream's start.
  long long line_start() const { return line_start_; }
  // The number of read_line calls that would read the rest of the file, the one that finds its
  // end included; the file is left at its end, as they would leave it.
  int count_reads();
  // The cause (an errno value) of the read that failed other than at the end of the file; 0 when
  // every read so far worked.
  int read_error() const { return read_error_; }

  // Back to the first line, with the end-of-file and failure state cleared; false, with errno
  // set, when the file cannot be read again (a pipe).
  bool rewind();

  // The stream itself, with everything written so far handed to it.
  std::FILE* get() {
    if (file_ != nullptr) drain();
    return file_;
  }
  // Reads through file from now on: a stream made elsewhere, owned here; path names it in
  // messages.
  void adopt(std::FILE* file, const std::string& path);

 private:
  bool read_into(std::string& line, bool cut_at_cr);
  // What open and open_fresh share: the state of a file begun, file_ set (or null).
  void begin(const std::string& path, bool writing);
  void set_write_buffer(bool binary);
  // Refills block_ from the file; false at its end or on a failed read, whose cause is kept.
  bool fill();
  // Hands the text written since the last call to the stream; a failure ends the run.
  void drain();
  // write, when s does not fit in what is left of the block (or there is none yet), or is empty.
  void write_slow(std::string_view s);
  // write_number for any number.
  void write_long_number(int n);
  // Makes the block if there is none yet, and hands it to the stream first when it has fewer
  // than n free bytes.
  void make_room(std::size_t n);
  void put(const char* bytes, std::size_t n);
  // The emptying that reopen_empty_later put off, the pending text kept for the emptied file.
  void reopen_empty_now();

  std::FILE* file_ = nullptr;
  std::string path_;
  bool writing_ = false;
  bool failed_ = false;
  int read_error_ = 0;
  // Text written is gathered here and handed to the stream a block at a time: pages are written
  // in very many small pieces.
  static constexpr std::size_t WRITE_BLOCK = 64 * 1024;
  std::unique_ptr<char[]> pending_;  // WRITE_BLOCK bytes, made on the first write
  std::size_t used_ = 0;
  std::size_t room_ = 0;  // free bytes after used_; 0 also while the file is not open
  // Text reached the stream since the file was opened or last emptied.
  bool reached_ = false;
  // reopen_empty_later's emptying, not done yet, and what the run ends with when it fails.
  bool empty_pending_ = false;
  std::string empty_failure_;
  // The bytes read ahead by read_line: those from at_ to filled_ are not handed out yet.
  std::vector<char> block_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  long long block_start_ = 0;  // the stream's offset of block_'s first byte
  long long line_start_ = 0;
};

// Cuts s at its first line feed and then at its first carriage return.
void cut_line_end(std::string& s);
