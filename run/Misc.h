// Shared helpers: the Quake character set, the text helpers, the one fatal and one warning path,
// line-by-line text files and the answers read from standard input. Depends on nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The longest line the program keeps from any text file it reads; the rest of a longer line is
// skipped.
inline constexpr std::size_t MAX_LINE = 2047;

// Printable form of each of the 256 Quake characters.
extern const std::array<unsigned char, 256> quascii;

// A copy of s. Every owned copy of a text goes through here, so running out of memory is reported
// in one way (std::bad_alloc, turned into the memory message by the run).
std::string cpystr(std::string_view s);

// The byte value of c, 0 to 255, whatever the signedness of char.
int chartoi(char c);

// The printable form of a Quake name: each byte replaced through quascii, same length.
std::string textname(std::string_view name);

// Text from the log as the console may show it: each control byte (below 32, 127, and 128 to 159,
// which terminals also obey) written as "\xNN", so that a name cannot drive the operator's
// terminal; every other byte as it is.
std::string console_text(std::string_view text);

// What a message on the console is. Information (what the run is doing, its progress) is left out
// of a quiet run; warnings, questions and errors always reach the console, and in a quiet run each
// warning stands on one line of its own.
enum class Say { info, warning, question, error };

// Writes to the console error stream. Once the run has made that stream buffered, what is written
// reaches the console at the latest a tenth of a second later, before an answer is read from
// standard input, on the fatal path and at exit.
void console(std::string_view s, Say kind = Say::info);
// From now on the console is told only warnings, questions and errors (--quiet).
void quiet_console();
// Buffers the console error stream: the run writes progress lines by the thousand.
void buffer_console();

// Writes s to "debug.txt" when debugging is on.
void trace(std::string_view s);

// The one fatal path: message to the console error stream, side files flushed and closed, exit 1.
[[noreturn]] void fatal(std::string_view message);

// The fatal end of a run whose file could not be read or written: the message names the file and
// the cause (an errno value), as "Couldn't write PATH: CAUSE\n" for the verb "write".
[[noreturn]] void fatal_io(std::string_view verb, std::string_view path, int cause);

// The one line naming the cause (an errno value) that follows a message that names none.
std::string cause_line(int cause);

// The message fatal_io ends the run with, for a caller that reports it without ending the run.
std::string io_message(std::string_view verb, std::string_view path, int cause);

// The message for memory exhaustion of a plain copy of text.
inline constexpr std::string_view CPYSTR_MEMORY_MESSAGE =
    "cpystr failed to malloc enough memory!\n";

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
  // Writes n in decimal, as itos gives it.
  void write_number(int n);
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
  bool failed() const { return failed_; }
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
  // Makes the block if there is none yet, and hands it to the stream first when it has fewer
  // than n free bytes.
  void make_room(std::size_t n);
  void put(const char* bytes, std::size_t n);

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
  // The bytes read ahead by read_line: those from at_ to filled_ are not handed out yet.
  std::vector<char> block_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
};

// Cuts s at its first line feed and then at its first carriage return.
void cut_line_end(std::string& s);

// One answer character from standard input, a leading line feed skipped; none at end of input.
std::optional<int> read_answer_char();

// One blank-delimited word from standard input; none at end of input.
std::optional<std::string> read_word();

// Formats n in decimal ("%d").
std::string itos(int n);

// Formats n in decimal with at least four digits, zeros in front ("%04d").
std::string pad4(int n);

// Text made safe to stand in a page as text or as a quoted attribute value: & < > and " become
// entities.
std::string html_escape(std::string_view s);

// A relative or absolute file path made safe to stand in a page's quoted SRC or HREF and still
// name the same file: the bytes that a URL reads otherwise (blanks and control bytes, bytes above
// 127, " # % ? < > \ ^ ` { | } [ ], and a colon before the first slash, which would make a
// scheme) are percent-encoded, & becomes an entity. An ordinary path comes out as it stands.
std::string html_url(std::string_view path);
// Whether html_url leaves path as it stands.
bool html_url_plain(std::string_view path);
