// Loading libpq on first use, once, and resolving its functions into the table.
#include "season/Libpq.h"

#include <dlfcn.h>

#include <string>

namespace {

// The library's soname, the one Debian's libpq5 installs.
constexpr const char* LIBPQ = "libpq.so.5";

struct Loaded {
  Libpq table;
  std::string problem;  // why it could not be loaded; empty when it was
};

Loaded load() {
  Loaded loaded;
  void* handle = dlopen(LIBPQ, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    loaded.problem = std::string(
                         "needs libpq (Debian package libpq5) to use a PostgreSQL server, "
                         "and it could not be loaded (") +
                     (why != nullptr ? why : LIBPQ) + ")";
    return loaded;
  }
  // Kept loaded for the rest of the run: the table points into it.
#define VEXTROM_LIBPQ_RESOLVE(name)                                                \
  if (loaded.problem.empty()) {                                                    \
    loaded.table.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (loaded.table.name == nullptr) {                                            \
      loaded.problem =                                                             \
          "needs libpq (Debian package libpq5) to use a PostgreSQL server, "       \
          "and the " LIBPQ_NAME " found lacks " #name;                             \
    }                                                                              \
  }
#define LIBPQ_NAME "libpq.so.5"
  VEXTROM_LIBPQ_FUNCTIONS(VEXTROM_LIBPQ_RESOLVE)
#undef LIBPQ_NAME
#undef VEXTROM_LIBPQ_RESOLVE
  return loaded;
}

}  // namespace

const Libpq& libpq() {
  static const Loaded loaded = load();
  if (!loaded.problem.empty()) throw LibpqMissing{loaded.problem};
  return loaded.table;
}
