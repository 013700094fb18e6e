// The index page: its head, how many maps an existing one lists, and the lines an update keeps of
// it. The head is exactly ten lines and each map one line after it: an update counts the maps by
// that layout.
#include "report/IndexPage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "base/Console.h"
#include "base/Settings.h"
#include "base/TextFile.h"
#include "report/Gif.h"
#include "report/HtmlFile.h"

namespace {

constexpr std::size_t HEAD_LINES = 10;
constexpr std::string_view END_OF_PAGE = "</HTML>";

constexpr std::string_view MAP_LINK = "<A HREF=\"map_";
// A line's first bytes that tell which map page it links to: the link, at most ten digits and
// ".htm\"".
constexpr std::size_t LINE_HEAD = 64;

// Writes a continued page's kept lines to out, each ending in a line feed as it is handed over,
// leaving out the lines of the maps in dropped; what it holds of a line is its first bytes.
class LineSink {
 public:
  LineSink(TextFile& out, const std::vector<int>& dropped) : out_(out), dropped_(dropped) {}
  void write(std::string_view text) {
    if (dropped_.empty()) return out_.write(text);
    while (!text.empty()) {
      const std::size_t lf = text.find('\n');
      const std::string_view piece =
          text.substr(0, lf == std::string_view::npos ? text.size() : lf + 1);
      text.remove_prefix(piece.size());
      if (decided_) {
        if (!drop_) out_.write(piece);
      } else {
        head_.append(piece);
        if (head_.size() >= LINE_HEAD || head_.ends_with('\n')) {
          decided_ = true;
          drop_ = std::find(dropped_.begin(), dropped_.end(), listed_map(head_)) != dropped_.end();
          if (!drop_) out_.write(head_);
          head_.clear();
        }
      }
      if (piece.ends_with('\n')) decided_ = false;
    }
  }

 private:
  TextFile& out_;
  const std::vector<int>& dropped_;
  std::string head_;
  bool decided_ = false;
  bool drop_ = false;
};

// The page is read in blocks of this size: however long the page, or a line of it, the reading
// holds no more.
constexpr std::size_t BLOCK = std::size_t{1} << 16;

// Reads the next block of file into block; its size, 0 at the end. A read that fails ends the run.
std::size_t read_block(TextFile& file, std::string& block) {
  block.resize(BLOCK);
  const std::size_t n = std::fread(block.data(), 1, block.size(), file.get());
  if (std::ferror(file.get()) != 0) fatal_io("read file", file.path(), errno != 0 ? errno : EIO);
  block.resize(n);
  return n;
}

void rewind_or_end(TextFile& file) {
  if (!file.rewind()) fatal_io("read file", file.path(), errno != 0 ? errno : EIO);
}

}  // namespace

std::vector<int> listed_maps;
std::vector<int> dropped_maps;

int listed_map(std::string_view line) {
  if (!line.starts_with(MAP_LINK)) return -1;
  line.remove_prefix(MAP_LINK.size());
  long long number = 0;
  std::size_t digits = 0;
  for (; digits < line.size() && line[digits] >= '0' && line[digits] <= '9'; ++digits) {
    number = number * 10 + (line[digits] - '0');
    if (number > INT_MAX / 2) return -1;
  }
  if (digits < 4 || !line.substr(digits).starts_with(".htm\"")) return -1;
  return static_cast<int>(number);
}

KeptIndexPart find_kept_index_part(TextFile& page,
                                   const std::function<void(std::string_view)>& each_line) {
  KeptIndexPart kept;
  // The first bytes of the line being read, for each_line: all that tells which map it lists.
  std::string head;
  std::string block;
  std::uint64_t read = 0;        // the bytes before block
  std::uint64_t line_start = 0;  // where the line being read begins
  // The last bytes of the line so far, too few to hold the end of the page: it may straddle two
  // blocks, but holds no line feed.
  std::string carry;
  const std::size_t keep = END_OF_PAGE.size() - 1;
  bool ended = false;  // the line being read holds the end of the page
  while (const std::size_t n = read_block(page, block)) {
    for (std::size_t from = 0; from < n;) {
      const std::size_t lf = block.find('\n', from);
      const std::string_view piece =
          std::string_view(block).substr(from, (lf == std::string::npos ? n : lf) - from);
      if (each_line && head.size() < LINE_HEAD) {
        head.append(piece.substr(0, LINE_HEAD - head.size()));
      }
      if (!ended) {
        carry.append(piece.substr(0, keep));
        ended = carry.find(END_OF_PAGE) != std::string::npos ||
                piece.find(END_OF_PAGE) != std::string_view::npos;
        if (piece.size() >= keep) carry.assign(piece.substr(piece.size() - keep));
        if (carry.size() > keep) carry.erase(0, carry.size() - keep);
      }
      if (lf == std::string::npos) break;
      if (ended) {
        kept.bytes = line_start;
        return kept;
      }
      ++kept.lines;
      if (each_line) each_line(head);
      head.clear();
      line_start = read + lf + 1;
      carry.clear();
      from = lf + 1;
    }
    read += n;
  }
  kept.bytes = ended ? line_start : read;
  if (!ended && read > line_start) {  // a last line without its line feed
    ++kept.lines;
    if (each_line) each_line(head);
  }
  return kept;
}

void copy_kept_index_part(TextFile& page, const KeptIndexPart& kept, TextFile& file,
                          const std::vector<int>& dropped) {
  rewind_or_end(page);
  LineSink out(file, dropped);
  std::string block;
  std::uint64_t left = kept.bytes;
  bool cr_held = false;  // the last byte so far, held back: a carriage return
  char last = '\n';      // the last byte so far
  while (left > 0) {
    const std::size_t n = read_block(page, block);
    if (n == 0) break;  // the page became shorter: what is left of it
    std::string_view piece = std::string_view(block).substr(0, std::min<std::uint64_t>(n, left));
    left -= piece.size();
    last = piece.back();
    if (cr_held && piece.front() != '\n') out.write("\r");
    cr_held = false;
    // A carriage return before a line feed goes; one at the end waits for the next block.
    for (std::size_t cr; (cr = piece.find("\r\n")) != std::string_view::npos;) {
      out.write(piece.substr(0, cr));
      piece.remove_prefix(cr + 1);
    }
    if (piece.ends_with('\r')) {
      piece.remove_suffix(1);
      cr_held = true;
    }
    out.write(piece);
  }
  // A last line without its line feed keeps its carriage return, and gets a line feed.
  if (cr_held) out.write("\r");
  if (last != '\n') out.write("\n");
}

void copy_whole_file(TextFile& file, TextFile& out) {
  rewind_or_end(file);
  std::string block;
  while (read_block(file, block) != 0) out.write(block);
}

void find_num_stats() {
  TextFile page;
  if (!page.open(dir_path.get_html_path() + "index.htm", "r")) {
    const std::string cause = cause_line(errno);
    console("Hmm, couldn't open index.html??\n" + cause, Say::warning);
    return;
  }
  // The maps are counted from the lines the update will keep, or the next map page would take the
  // number of one that is listed. A page that ends within its head keeps no map. A page that is
  // there but cannot be read (a folder of that name) would be written over: it ends the run.
  std::size_t line = 0;
  // A new map is numbered after the largest number listed as well: an index with a line taken
  // out would otherwise hand out the number of a map it still lists.
  int after_largest = 0;
  const std::size_t kept = find_kept_index_part(page, [&](std::string_view head) {
                             if (line++ < HEAD_LINES) return;
                             if (const int number = listed_map(head); number >= 0) {
                               listed_maps.push_back(number);
                               after_largest = std::max(after_largest, number + 1);
                             }
                           }).lines;
  if (kept <= HEAD_LINES) return;
  num_stats += std::max(static_cast<int>(kept - HEAD_LINES), after_largest);
}

void index_header() {
  const std::string rel = dir_path.get_gif_path("rel");
  mainhtml->print_title("Quake Deathmatch Stats");
  mainhtml->print_body();
  mainhtml->center(1);
  mainhtml->image(rel + name_to_gif("QUAKE DEATHMATCH STATS"), 20);
  mainhtml->br(3);
  mainhtml->image(rel + name_to_gif("CLICK ON THE MAP NAME TO VIEW THE STATS"), 10);
  mainhtml->br(4);
}
