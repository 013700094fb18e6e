// The matcher: turns a log line into one statistics event through the message patterns.
#include "recognition/QString.h"

// PLACEHOLDER until the matcher is built
int QStringList::checkdeath(std::string_view) { return 0; }
