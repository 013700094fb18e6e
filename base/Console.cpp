// The console, the fatal path and the answers read from standard input.
#include "base/Console.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Settings.h"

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
