// One run at a time over a folder (the HTML folder, and an image folder of its own): an advisory
// lock (flock) on the folder itself, so no file is added for it, held until the process ends.
// POSIX only.
#pragma once

#include <string>

class RunLock {
 public:
  enum class Result {
    held,         // this run holds the folder
    busy,         // another run holds it
    unavailable,  // the folder cannot be opened; nothing can be written there either
  };

  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

  // Tries once, without waiting.
  Result take(const std::string& folder);

 private:
  int fd_ = -1;
};
