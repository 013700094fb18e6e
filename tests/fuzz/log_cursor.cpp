// Fuzz target: the log's cursor over a log that changes between two runs. The input chooses a
// place among the first log's line starts (where the next run resumes: the start of the map left
// open), how the log changes (grown, cut short, rewritten before the place, rewritten between the
// place and the end, rewritten anywhere, replaced), where, and with which bytes. The first run
// reads the log from its start to just after its last line end; the second, given the cursor the
// first one leaves, reads on from the place exactly when the bytes its hash covers (up to
// HASHED_BYTES before the place, then on to the end) are still those, and from the start otherwise.
// Each stream holds exactly its window's bytes, again after a rewind; a stream whose log grows
// under it still does, and one whose log is cut short under it says that the log shrank.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzScratch.h"
#include "season/LogCursor.h"

namespace {

constexpr const char* LOG = "game.log";
// A line of the filler a first log may start with, so that short inputs reach past HASHED_BYTES.
constexpr std::string_view FILLER = "Alice was gibbed by Bob's rocket, far back in the log....\n";

// Where a run stops: just after the last line end, 0 without one.
long long last_line_end(std::string_view log) {
  const std::size_t at = log.rfind('\n');
  return at == std::string_view::npos ? 0 : static_cast<long long>(at) + 1;
}

std::string_view bytes_of(std::string_view log, long long from, long long to) {
  return log.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// The bytes a cursor's hash covers: from up to HASHED_BYTES before place on to end.
long long hashed_from(long long place) { return std::max(0LL, place - HASHED_BYTES); }

// fnv1a64 as the cursor keeps it: 16 lower-case hex digits.
std::string hex_hash(std::string_view bytes) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64(bytes)));
  return hex;
}

// The bytes of the stream up to its end or its first error.
std::string read_all(std::FILE* stream) {
  std::string bytes;
  char block[997];  // an odd size, so reads end anywhere
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, stream)) > 0;) bytes.append(block, n);
  return bytes;
}

// The input, read from its front: a number from the next two bytes (0 when there are none).
struct Reader {
  std::string_view rest;
  unsigned next() {
    unsigned value = 0;
    for (int i = 0; i < 2; ++i) {
      value <<= 8;
      if (!rest.empty()) {
        value |= static_cast<unsigned char>(rest.front());
        rest.remove_prefix(1);
      }
    }
    return value;
  }
};

// Opens the log as a run does and checks the window it reads given the cursor the last run left
// over the log before (previous); returns that window, with the log still open in file.
LogWindow read_run(LogFile& file, std::string_view log, const std::optional<Cursor>& last,
                   std::string_view previous) {
  require(file.open(LOG), "the log opens");
  require(file.size() == static_cast<long long>(log.size()), "the log's size is its size");
  const std::optional<LogWindow> window = file.window(last);
  require(window.has_value(), "a regular file that stays as it is gives a window");
  const long long end = last_line_end(log);
  require(window->end == end, "a run reads up to just after the last line end");
  bool same = false;
  if (last) {
    const long long from = hashed_from(last->place);
    same = last->place <= last->end && last->end <= end &&
           bytes_of(log, from, last->end) == bytes_of(previous, from, last->end);
  }
  require(window->restarted == (last && !same), "a changed log is read again, with a message");
  require(window->begin == (same ? last->place : 0), "a run reads on from the place or anew");
  require(window->nothing_new == (same && last->end == end), "nothing new only when nothing is");

  std::FILE* stream = file.stream(window->begin, window->end);
  require(stream != nullptr, "the window's stream opens");
  const std::string_view expected = bytes_of(log, window->begin, window->end);
  require(read_all(stream) == expected, "the stream holds the window's bytes");
  std::rewind(stream);
  require(read_all(stream) == expected, "after a rewind, the same bytes again");
  std::fclose(stream);
  require(!file.shrank(), "a log that stays as it is did not shrink");
  return *window;
}

// The cursor a run leaves that read window and resumes at place.
Cursor cursor_at(LogFile& file, std::string_view log, long long place, long long end) {
  const std::optional<std::string> hash = file.hash_range(place, end);
  require(hash.has_value(), "a range within the log hashes");
  require(*hash == hex_hash(bytes_of(log, hashed_from(place), end)),
          "the hash covers the bytes before the place and on to the end");
  const std::optional<std::string> before = file.hash_before(place);
  require(before.has_value() && *before == hex_hash(bytes_of(log, hashed_from(place), place)),
          "the hash before a place covers the bytes before it");
  return Cursor{place, end, *hash, std::nullopt};
}

// A stream of the window over log, while the log is cut to cut bytes, or grown by what, under it:
// it holds the window's bytes, or, when the log became shorter than the window, those up to the
// cut and an error, and the log says it shrank.
void change_under_stream(std::string_view log, const LogWindow& window, long long cut,
                         std::string_view grown) {
  LogFile file;
  require(file.open(LOG), "the log opens again");
  std::FILE* stream = file.stream(window.begin, window.end);
  require(stream != nullptr, "the window's stream opens again");
  // Unbuffered, so that every byte after the first is read after the change.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  // The first bytes before the change, so that the stream has started.
  char first = 0;
  const bool started = window.end > window.begin && std::fread(&first, 1, 1, stream) == 1;
  require(started == (window.end > window.begin), "a window with bytes gives its first");
  if (cut < static_cast<long long>(log.size())) {
    require(truncate(LOG, static_cast<off_t>(cut)) == 0, "the log is cut short");
  } else {
    std::FILE* append = std::fopen(LOG, "ab");
    require(append != nullptr && std::fwrite(grown.data(), 1, grown.size(), append) == grown.size(),
            "the log grows");
    std::fclose(append);
  }
  const std::string read = (started ? std::string(1, first) : std::string()) + read_all(stream);
  const bool error = std::ferror(stream) != 0;
  std::fclose(stream);
  const std::string_view expected = bytes_of(log, window.begin, window.end);
  // Noticed when a byte after the first is still to be read.
  const bool shrank = window.end - window.begin > 1 && cut < window.end;
  require(file.shrank() == shrank, "a log cut short within the window is noticed");
  if (shrank) {
    require(error, "a stream that met the log's end says so");
    require(read == bytes_of(log, window.begin, std::max(window.begin + 1, cut)),
            "a stream of a shrunk log gave the window's bytes up to the cut");
  } else {
    require(!error && read == expected, "the stream holds the window's bytes, the log grown");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = as_text(data, size);
  if (input.size() < 2) return 0;
  // The change and how many filler lines the first log starts with, four numbers, then the first
  // log's own bytes and the bytes of the change, split at the first NUL.
  const unsigned change = static_cast<unsigned char>(input[0]);
  const unsigned filler = static_cast<unsigned char>(input[1]) % 160;
  Reader numbers{input.substr(2)};
  const unsigned place_pick = numbers.next();
  const unsigned where = numbers.next();
  const unsigned cut_pick = numbers.next();
  const unsigned third_pick = numbers.next();
  const std::string_view rest = numbers.rest;
  const std::size_t split = std::min(rest.find('\0'), rest.size());
  std::string first;
  for (unsigned i = 0; i < filler; ++i) first += FILLER;
  first += rest.substr(0, split);
  const std::string_view bytes = rest.substr(std::min(split + 1, rest.size()));

  put_file(LOG, first);
  LogFile first_file;
  const LogWindow window = read_run(first_file, first, std::nullopt, "");
  // The place: one of the line starts up to the end (0 included), as a run leaves it.
  std::vector<long long> starts{0};
  for (long long at = 0; at < window.end; ++at) {
    if (first[static_cast<std::size_t>(at)] == '\n') starts.push_back(at + 1);
  }
  const long long place = starts[place_pick % starts.size()];
  const Cursor cursor = cursor_at(first_file, first, place, window.end);

  // Rewrites first at offset with the change's bytes, longer where they go past its end.
  const auto rewritten_at = [&](long long offset) {
    std::string log = first;
    const std::size_t at = static_cast<std::size_t>(offset);
    log.replace(at, std::min(bytes.size(), log.size() - at), bytes);
    return log;
  };
  const auto pick = [](unsigned value, long long from, long long to) {  // in [from, to]
    return from + static_cast<long long>(value) % (to - from + 1);
  };
  const long long first_size = static_cast<long long>(first.size());
  std::string second;
  switch (change % 6) {
    case 0:  // grown, as the game writes on
      second = first + std::string(bytes);
      break;
    case 1:  // cut short
      second = first.substr(0, static_cast<std::size_t>(pick(where, 0, first_size)));
      break;
    case 2:  // rewritten before the place, within the bytes the hash covers or before them
      second = rewritten_at(pick(where, 0, place));
      break;
    case 3:  // rewritten between the place and the end
      second = rewritten_at(pick(where, place, window.end));
      break;
    case 4:  // rewritten anywhere, the end included
      second = rewritten_at(pick(where, 0, first_size));
      break;
    default:  // replaced by another log
      second = std::string(bytes);
      break;
  }
  put_file(LOG, second);
  LogFile second_file;
  const LogWindow next = read_run(second_file, second, cursor, first);

  // A cursor of any numbers within the log (as a damaged database may hold) and its true hash:
  // read on from exactly when the place comes before the end; any other hash reads anew.
  const long long second_size = static_cast<long long>(second.size());
  const long long any_place = pick(third_pick, 0, second_size);
  const long long any_end = pick(cut_pick, 0, second_size);
  std::optional<std::string> any_hash = second_file.hash_range(any_place, any_end);
  require(any_hash.has_value() == (any_place <= any_end), "only a range in order hashes");
  const Cursor any{any_place, any_end, any_hash.value_or("not a hash"), std::nullopt};
  const std::optional<LogWindow> any_window = second_file.window(any);
  require(any_window.has_value(), "any cursor gives a window");
  const bool resumes = any_place <= any_end && any_end <= next.end;
  require(any_window->begin == (resumes ? any_place : 0) && any_window->restarted == !resumes,
          "a cursor whose bytes are the log's reads on from its place");
  const std::optional<LogWindow> other = second_file.window(
      Cursor{any_place, any_end, any_hash ? std::string(any_hash->rbegin(), any_hash->rend()) : "",
             std::nullopt});
  require(other.has_value(), "a cursor of another hash gives a window");
  const bool palindrome =
      any_hash && std::string(any_hash->rbegin(), any_hash->rend()) == *any_hash;
  require(other->restarted != (resumes && palindrome), "a cursor of another hash reads anew");

  // The log changes under the stream of the second run's window.
  change_under_stream(second, next, pick(cut_pick, 0, second_size + 1), bytes);
  return 0;
}
