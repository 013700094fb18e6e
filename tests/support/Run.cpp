// End-to-end helper: runs the built program in a fresh working directory.
#include "support/Run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "support/Scratch.h"

namespace fs = std::filesystem;

namespace {

// The words of VEXTROM_WRAPPER, split at blanks: a command the program is run under.
std::vector<std::string> wrapper_words() {
  // Blanks only separate words and quotes mean nothing here, so an argument holding a blank cannot
  // be given. A variable that is unset or blank gives no words, and the program is then run
  // directly.
  std::vector<std::string> words;
  const char* wrapper = std::getenv("VEXTROM_WRAPPER");
  if (wrapper == nullptr) return words;
  std::istringstream in(wrapper);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

bool wrapped() { return !wrapper_words().empty(); }

Workdir::Workdir() : path_(make_scratch_dir("vextrom-e2e")) {}

Workdir::~Workdir() {
  // Both calls take an error code, so the destructor does not throw. The owner's rights come back
  // first: entries of a folder its owner may not write to could not be removed.
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void Workdir::write(const std::string& name, const std::string& content) const {
  write_file(path_ / name, content);
}

std::string Workdir::read(const std::string& name) const { return read_file(path_ / name); }

bool Workdir::exists(const std::string& name) const { return fs::exists(path_ / name); }

void Workdir::copy_fixture(const std::string& folder) const {
  // A second fixture copied over the first replaces files of the same name instead of throwing.
  fs::copy(fs::path(FIXTURE_DIR) / folder, path_,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::string fixture(const std::string& relative) {
  return read_file(fs::path(FIXTURE_DIR) / relative);
}

RunResult Workdir::run(const std::vector<std::string>& args, const std::string& input) const {
  Options options;
  options.input = input;
  return run(args, options);
}

RunResult Workdir::run(const std::vector<std::string>& args, const Options& options) const {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Made before the fork: the child only execs.
  std::vector<std::string> words = wrapper_words();
  words.push_back(options.program);
  words.insert(words.end(), args.begin(), args.end());
  // These pointers lead into the strings of words, so words must not change from here until the
  // exec. With the wrapper "valgrind -q", argv[0] is "valgrind" and the program itself is the
  // third word.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // _exit leaves out the exit handlers and stream buffers that the fork copied from the test
    // process, which would otherwise run or be written twice.
    if (chdir(path_.c_str()) != 0) _exit(127);
    if (options.no_stdin) {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
    } else {
      dup2(in_pipe[0], 0);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The copies at 0, 1 and 2 stay open. If the child kept in_pipe[1], it would hold its own
    // input open and never read an end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      close(fd);
    }
    // Set after the fork, so the test process keeps its own limit; the limit and the ignored
    // signal both last through the exec.
    if (options.file_size_limit) {
      const rlimit limit = {static_cast<rlim_t>(*options.file_size_limit),
                            static_cast<rlim_t>(*options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails instead of killing
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The child's ends must be closed here too: while this process held a write end of an output
  // pipe, that pipe would never report its end and the loop below would not finish.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Writing to a program that has already gone then returns an error instead of killing the test
  // process.
  signal(SIGPIPE, SIG_IGN);

  RunResult result;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  bool holding = options.hold_input_until.has_value();
  if (options.input.empty() && !options.signal_after && !holding) {
    close(in_fd);
    in_fd = -1;
  }
  bool signalled = false;
  int open_outputs = 2;
  while (open_outputs > 0) {
    // An output that has ended has descriptor -1, which poll passes over.
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    // The input is polled only while there is something to write now. A pipe with room is ready at
    // once, so polling it without need would turn the loop into a busy wait.
    const int count = in_fd >= 0 && !holding && written < options.input.size() ? 3 : 2;
    int timeout = 30000;  // milliseconds
    // With signal_at at 50 ms and 20 ms gone, poll waits at most 30 ms. Rounding up avoids a run
    // of zero waits in the last part of a millisecond.
    if (options.signal_at && !signalled) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          started + *options.signal_at - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, timeout));
    }
    const int ready = poll(fds, count, timeout);
    if (options.signal_at && !signalled &&
        std::chrono::steady_clock::now() >= started + *options.signal_at) {
      kill(pid, options.signal);
      signalled = true;
      // A wait that ran out because the signal was due is no hang, so the loop goes on with the
      // full timeout.
      if (ready == 0) continue;
    }
    if (ready <= 0) {  // a hung program fails its test, not the suite
      // The 30 seconds are a wait without any event, not the whole running time. A program still
      // running here ends with status 128 + 9 = 137.
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come alone once the writers are gone; the read then gives 0 and the output is
      // closed.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      std::string chunk(4096, '\0');
      const ssize_t n = ::read(fds[i].fd, chunk.data(), chunk.size());
      if (n <= 0) {
        close(fds[i].fd);
        (i == 0 ? out_pipe[0] : err_pipe[0]) = -1;
        --open_outputs;
      } else {
        (i == 0 ? result.out : result.err).append(chunk, 0, static_cast<std::size_t>(n));
      }
    }
    if (count == 3 && (fds[2].revents & (POLLOUT | POLLERR))) {
      const ssize_t n =
          ::write(in_fd, options.input.data() + written, options.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Closing tells the program that its input has ended. With signal_after it stays open, so
      // that a program reading on is still waiting when the signal comes.
      if (n <= 0 || written == options.input.size()) {
        if (!options.signal_after) {
          close(in_fd);
          in_fd = -1;
        }
      }
    }
    // The whole text so far is searched, as the awaited words may arrive split over two reads.
    if (holding && result.err.find(*options.hold_input_until) != std::string::npos) {
      holding = false;
      if (options.meanwhile) options.meanwhile();
      if (options.input.empty() && !options.signal_after) {
        close(in_fd);
        in_fd = -1;
      }
    }
    if (options.signal_after && !signalled &&
        result.err.find(*options.signal_after) != std::string::npos) {
      kill(pid, options.signal);
      signalled = true;
    }
  }
  // Closed before the wait, since a program still reading its input might otherwise never end.
  if (in_fd >= 0) close(in_fd);
  for (int fd : {out_pipe[0], err_pipe[0]}) {
    if (fd >= 0) close(fd);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // 127 also stands for a folder that could not be entered or a program that could not be started.
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
  return result;
}
