// Fuzz target: the log's cursor over a log that changes between two runs. The input is a log, a
// change (grown, cut short, or rewritten with other bytes) and the bytes of the change. The first
// run reads the log from its start to just after its last line end; the second, given the first
// one's cursor, reads on from there exactly when the bytes before the cursor are still those, and
// from the start otherwise; each reads exactly its window's bytes, again after a rewind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzScratch.h"
#include "season/LogCursor.h"

namespace {

constexpr const char* LOG = "game.log";

// Where a run stops: just after the last line end, 0 without one.
long long last_line_end(std::string_view log) {
  const std::size_t at = log.rfind('\n');
  return at == std::string_view::npos ? 0 : static_cast<long long>(at) + 1;
}

// The bytes of the stream up to its end.
std::string read_all(std::FILE* stream) {
  std::string bytes;
  char block[997];  // an odd size, so reads end anywhere
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, stream)) > 0;) bytes.append(block, n);
  return bytes;
}

// The hash a cursor keeps for offset in log: of the up to HASHED_BYTES bytes before it.
std::string hash_at(std::string_view log, long long offset) {
  const long long from = std::max(0LL, offset - HASHED_BYTES);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(fnv1a64(log.substr(
                    static_cast<std::size_t>(from), static_cast<std::size_t>(offset - from)))));
  return hex;
}

// Opens the log as a run does and checks the window it reads given the cursor that the last run
// left over the log before; returns that window.
LogWindow read_run(std::string_view log, const std::optional<Cursor>& last,
                   std::string_view before) {
  LogFile file;
  require(file.open(LOG), "the log opens");
  require(file.size() == static_cast<long long>(log.size()), "the log's size is its size");
  const std::optional<LogWindow> window = file.window(last);
  require(window.has_value(), "a regular file that stays as it is gives a window");
  const long long end = last_line_end(log);
  require(window->end == end, "a run reads up to just after the last line end");
  bool same = false;
  if (last) {
    const long long from = std::max(0LL, last->offset - HASHED_BYTES);
    const auto kept = [&](std::string_view text) {
      return text.substr(static_cast<std::size_t>(from),
                         static_cast<std::size_t>(last->offset - from));
    };
    same = last->offset <= end && kept(log) == kept(before);
  }
  require(window->restarted == (last && !same), "a changed log is read again, with a message");
  require(window->begin == (same ? last->offset : 0), "a run reads on from the cursor or anew");
  require(window->end_hash == hash_at(log, end), "the next cursor is the hash at the end");

  std::FILE* stream = file.stream(window->begin, window->end);
  require(stream != nullptr, "the window's stream opens");
  const std::string expected(log.substr(static_cast<std::size_t>(window->begin),
                                        static_cast<std::size_t>(window->end - window->begin)));
  require(read_all(stream) == expected, "the stream holds the window's bytes");
  std::rewind(stream);
  require(read_all(stream) == expected, "after a rewind, the same bytes again");
  std::fclose(stream);
  return *window;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = as_text(data, size);
  if (input.empty()) return 0;
  // The change, then the first log and the bytes of the change, split at the first NUL.
  const char change = input[0];
  const std::string_view rest = input.substr(1);
  const std::size_t split = std::min(rest.find('\0'), rest.size());
  const std::string first(rest.substr(0, split));
  const std::string_view bytes = rest.substr(std::min(split + 1, rest.size()));

  put_file(LOG, first);
  const LogWindow window = read_run(first, std::nullopt, "");
  const std::optional<Cursor> cursor = Cursor{window.end, window.end_hash};

  std::string second;
  switch (change % 4) {
    case 0:  // grown, as the game writes on
      second = first + std::string(bytes);
      break;
    case 1:  // cut short
      second = first.substr(0, bytes.size() % (first.size() + 1));
      break;
    case 2:  // rewritten over its beginning, the rest kept
      second = std::string(bytes) + first.substr(std::min(bytes.size(), first.size()));
      break;
    default:  // replaced by another log
      second = std::string(bytes);
      break;
  }
  put_file(LOG, second);
  read_run(second, cursor, first);
  return 0;
}
