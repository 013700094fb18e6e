// Shared helpers: the Quake character set, the text helpers, the one fatal and one warning path,
// line-by-line text files and the answers read from standard input. Depends on nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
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

// Writes to the console error stream. Once the run has made that stream buffered, what is written
// reaches the console at the latest a tenth of a second later, before an answer is read from
// standard input, on the fatal path and at exit.
void console(std::string_view s);
// Buffers the console error stream: the run writes progress lines by the thousand.
void buffer_console();

// Writes s to "debug.txt" when debugging is on.
void trace(std::string_view s);

// The one fatal path: message to the console error stream, side files flushed and closed, exit 1.
[[noreturn]] void fatal(std::string_view message);

// The message for memory exhaustion of a plain copy of text.
inline constexpr std::string_view CPYSTR_MEMORY_MESSAGE =
    "cpystr failed to malloc enough memory!\n";

// A text file read or written a line at a time. Owns its FILE*; closing is idempotent.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile() { close(); }

  // Opens path with the stdio mode ("r", "w", "rb", "wb"); false on failure.
  bool open(const std::string& path, const char* mode);
  // What open(path, "w") does, for a file that is open for writing and that path still names: it
  // is emptied and written from its start again without being closed, since closing a file that
  // was emptied makes some file systems write it out and the next emptying wait for that.
  bool reopen_empty(const std::string& path);
  void close();
  bool is_open() const { return file_ != nullptr; }

  // Writes s as it stands; nothing when the file is not open.
  void write(std::string_view s);
  void flush();

  // Reads the next line into line, without its line feed. Keeps at most MAX_LINE characters and
  // skips the rest of a longer line; a NUL byte ends the line's text. Returns false, with line
  // empty, when the read found the end of the file (or failed); failed() is then true. The file
  // is read ahead in large blocks, so a file read by lines is not to be read through get() too.
  bool read_line(std::string& line);
  bool failed() const { return failed_; }
  // The number of read_line calls that would read the rest of the file, the one that finds its
  // end included; the file is left at its end, as they would leave it.
  int count_reads();

  // Back to the first line, with the end-of-file and failure state cleared.
  void rewind();

  std::FILE* get() { return file_; }

 private:
  // Refills block_ from the file; false at its end.
  bool fill();

  std::FILE* file_ = nullptr;
  bool failed_ = false;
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

// Text made safe to stand in a page as text: & < > and " become entities.
std::string html_escape(std::string_view s);
