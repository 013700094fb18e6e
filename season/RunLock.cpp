// The lock on the HTML folder.
#include "season/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

// The lock lives as long as the open descriptor: take() keeps it only when flock succeeds, and the
// destructor closes it.
RunLock::~RunLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

RunLock::Result RunLock::take(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result::unavailable;
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Read before close, which may overwrite errno.
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? Result::busy : Result::unavailable;
  }
  // An earlier lock goes only now, so a failed take leaves it held.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return Result::held;
}
