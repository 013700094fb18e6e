// The match timer.
#include "recognition/Timer.h"

// PLACEHOLDER until the match timer is built: a timer line changes nothing.
int timer(std::string_view, std::string_view, const std::optional<std::string>&,
          const std::optional<std::string>&) {
  return 0;
}
