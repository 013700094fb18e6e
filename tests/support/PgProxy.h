// A go-between for the test server's Unix socket that loses a run's commit: it passes every
// message on until a session that has sent the rows of a map table (its COPY) sends its COMMIT,
// then ends that session, either before the COMMIT reaches the server (nothing applied) or after
// the server has applied it, its answer never passed back. Either way the program sees its
// connection lost during the commit, the outcome unknown to it.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class PgProxy {
 public:
  enum class Cut { before_commit, after_commit };
  // Listens in a scratch folder of its own for connections to the server of uri (the test
  // server's form, "postgresql:///DATABASE?host=DIR&port=PORT&...").
  PgProxy(const std::string& uri, Cut cut);
  ~PgProxy();
  PgProxy(const PgProxy&) = delete;
  PgProxy& operator=(const PgProxy&) = delete;

  // uri with this proxy's folder as its host.
  const std::string& uri() const { return uri_; }
  // Whether a commit was cut.
  bool cut() const { return cut_done_; }

 private:
  void accept_loop();
  void relay(int client);

  Cut cut_;
  std::filesystem::path folder_;
  std::string server_socket_;
  std::string uri_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> cut_done_{false};
  std::thread acceptor_;
  std::vector<std::thread> sessions_;
};
