// The address space limit of the tests of large inputs.
#include "support/MemoryLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

// Tells at compile time whether a sanitizer is built in, and runs a body under an address space
// limit measured from current use.
bool address_space_is_reserved() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

void run_with_room(std::size_t extra, const std::function<void()>& body) {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  // The first field of statm is the process's total size in pages, hence the multiplication.
  const std::size_t in_use = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const rlimit limit{in_use + extra, in_use + extra};
  if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
    std::fputs("no address space limit could be set\n", stderr);
    std::_Exit(2);
  }
  body();
  // _Exit runs no exit handlers and need not flush streams, so buffered output is written first.
  std::fflush(nullptr);
  std::_Exit(0);
}
