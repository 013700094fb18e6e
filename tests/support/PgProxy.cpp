// The go-between: one thread accepts, one a session relays both ways with poll.
#include "support/PgProxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "support/Scratch.h"

namespace {

// The value of key in a URI's query ("host=/tmp/x&port=5432").
std::string query_value(const std::string& uri, const std::string& key) {
  // Only the part after '?' is searched, pair by pair. A missing key and a key with an empty value
  // both give "".
  const std::size_t query = uri.find('?');
  if (query == std::string::npos) return "";
  std::size_t at = query + 1;
  while (at < uri.size()) {
    const std::size_t end = std::min(uri.find('&', at), uri.size());
    const std::string pair = uri.substr(at, end - at);
    if (pair.starts_with(key + "=")) return pair.substr(key.size() + 1);
    at = end + 1;
  }
  return "";
}

// A path must leave room for its closing zero byte, which is copied with it; a longer one throws
// instead of being cut short.
sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL makes a closed
// peer show up as false here instead of a SIGPIPE that would end the test process.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Each byte goes through unsigned char first, since a negative char would spread its sign over the
// higher bits. Bytes 0, 0, 1, 2 give 258.
std::uint32_t big_endian(const char* p) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[3]));
}

}  // namespace

PgProxy::PgProxy(const std::string& uri, Cut cut) : cut_(cut) {
  const std::string host = query_value(uri, "host");
  const std::string port = query_value(uri, "port").empty() ? "5432" : query_value(uri, "port");
  // libpq names its socket after the port inside the host folder. The proxy's own socket keeps the
  // same port, so only the folder in the URI has to change.
  server_socket_ = host + "/.s.PGSQL." + port;
  folder_ = make_scratch_dir("vextrom-proxy");
  uri_ = uri;
  uri_.replace(uri_.find("host=") + 5, host.size(), folder_.string());
  listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = address_of((folder_ / (".s.PGSQL." + port)).string());
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 16) != 0) {
    throw std::runtime_error("the proxy cannot listen");
  }
  // Started last, when the socket is listening and the fields the threads read are set.
  acceptor_ = std::thread([this] { accept_loop(); });
}

PgProxy::~PgProxy() {
  // The flag comes first, so that the loops end at their next check. The acceptor is joined before
  // the sessions because it alone adds to sessions_; after that the vector can be walked without a
  // lock.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  for (std::thread& session : sessions_) session.join();
  ::close(listener_);
  // Taking the error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void PgProxy::accept_loop() {
  while (!stopping_) {
    pollfd wait{listener_, POLLIN, 0};
    // The wait ends after 100 milliseconds at the latest, so stopping_ is noticed even when nobody
    // connects.
    if (::poll(&wait, 1, 100) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    sessions_.emplace_back([this, client] { relay(client); });
  }
}

void PgProxy::relay(int client) {
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = address_of(server_socket_);
  if (server < 0 ||
      ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(client);
    if (server >= 0) ::close(server);
    return;
  }
  // The client's messages are read whole: the startup message (a length, then its body), then
  // each a type byte, a length and the body.
  std::string pending;
  // These flags belong to one session: a COMMIT is cut only if the same connection sent the map
  // rows before it.
  bool started = false;
  bool sent_rows = false;
  bool cutting = false;
  char buffer[65536];
  while (!stopping_ && !cutting) {
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(fds, 2, 100) <= 0) continue;
    // Server data is passed on as it arrives, without being split into messages, since only the
    // client's side decides the cut.
    if (fds[1].revents != 0) {
      const ssize_t n = ::recv(server, buffer, sizeof(buffer), 0);
      if (n <= 0 || !write_all(client, buffer, static_cast<std::size_t>(n))) break;
    }
    if (fds[0].revents == 0) continue;
    const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t at = 0;
    while (!cutting) {
      // The bytes needed before the length can be read: four at startup, five once a type byte
      // leads.
      const std::size_t head = started ? 5 : 4;
      if (pending.size() - at < head) break;
      const std::size_t length = big_endian(pending.data() + at + head - 4);
      // The length counts its own four bytes but not the type byte. A COMMIT query has length 4 +
      // 6 + 1 = 11, so 12 bytes in all.
      const std::size_t whole = (started ? 1 : 0) + length;
      if (pending.size() - at < whole) break;
      const std::string message = pending.substr(at, whole);
      at += whole;
      if (!started) {
        started = true;
      } else if (message[0] == 'Q') {
        const std::string sql = message.substr(5);
        if (sql.starts_with("COPY ") && sql.find("map (") != std::string::npos) sent_rows = true;
        if (sent_rows && sql.starts_with("COMMIT")) cutting = true;
      }
      // Leaves before the COMMIT is written, while messages ahead of it have already gone to the
      // server.
      if (cutting && cut_ == Cut::before_commit) break;
      if (!write_all(server, message.data(), message.size())) break;
    }
    // Drops the messages dealt with and keeps an incomplete one for the next read.
    pending.erase(0, at);
  }
  if (cutting) {
    if (cut_ == Cut::after_commit) {
      // The server applies the commit; its answer is read and dropped.
      pollfd answer{server, POLLIN, 0};
      if (::poll(&answer, 1, 5000) > 0) (void)::recv(server, buffer, sizeof(buffer), 0);
    }
    // Set before the sockets close, so a client that sees its connection lost already finds cut()
    // true.
    cut_done_ = true;
  }
  ::close(client);
  ::close(server);
}
