// The console and the one fatal path: every message the run shows, with its kind; the side file
// of debugging lines; the fatal end of a run, which closes the side files (base/Settings.h); the
// answers read from standard input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// One answer character from standard input, a leading line feed skipped; none at end of input.
std::optional<int> read_answer_char();

// One blank-delimited word from standard input; none at end of input.
std::optional<std::string> read_word();
