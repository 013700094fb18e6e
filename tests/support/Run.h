// End-to-end helper: a fresh working directory, inputs written into it, the built program run there
// with arguments and standard input, and its status, console output and files read back. When the
// environment variable VEXTROM_WRAPPER holds a command (such as "valgrind -q --error-exitcode=99"),
// the program is run under it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // exit status; 128 + signal when killed
  std::string err;  // console error stream
  std::string out;  // standard output
};

class Workdir {
 public:
  Workdir();
  ~Workdir();
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes a file (parents made), bytes as given.
  void write(const std::string& name, const std::string& content) const;
  // Reads a file whole; throws when it is missing.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Copies every file of a folder under tests/e2e/fixtures into the working directory.
  void copy_fixture(const std::string& folder) const;

  struct Options {
    std::string input;      // standard input, then closed (unless signal_after is set)
    bool no_stdin = false;  // standard input is /dev/null
    // Sends signal to the program once its error output holds this text.
    std::optional<std::string> signal_after;
    // Sends signal to the program this long after it was started, when it is still running.
    std::optional<std::chrono::microseconds> signal_at;
    int signal = 0;
    // Holds standard input back until the error output holds this text, then calls meanwhile
    // (with the program still waiting for its input) and only then writes the input.
    std::optional<std::string> hold_input_until;
    std::function<void()> meanwhile;
    // The largest file the program may write, in bytes (RLIMIT_FSIZE): a write beyond it fails
    // as on a full disk.
    std::optional<long long> file_size_limit;
    std::string program = VEXTROM_BIN;  // the built program to run
  };
  RunResult run(const std::vector<std::string>& args, const Options& options) const;
  RunResult run(const std::vector<std::string>& args, const std::string& input = "") const;

 private:
  std::filesystem::path path_;
};

// Whether the program is run under a VEXTROM_WRAPPER command.
bool wrapped();

// Reads a fixture file whole.
std::string fixture(const std::string& relative);
