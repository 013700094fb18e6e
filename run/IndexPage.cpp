// The index page: its head, how many maps an existing one lists, and the lines an update keeps of
// it. The head is exactly ten lines and each map one line after it: an update counts the maps by
// that layout.
#include "run/IndexPage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "report/Gif.h"
#include "run/Globals.h"

namespace {

constexpr std::size_t HEAD_LINES = 10;
constexpr std::string_view END_OF_PAGE = "</HTML>";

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

KeptIndexPart find_kept_index_part(TextFile& page) {
  KeptIndexPart kept;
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
      line_start = read + lf + 1;
      carry.clear();
      from = lf + 1;
    }
    read += n;
  }
  kept.bytes = ended ? line_start : read;
  if (!ended && read > line_start) ++kept.lines;  // a last line without its line feed
  return kept;
}

void copy_kept_index_part(TextFile& page, const KeptIndexPart& kept, TextFile& out) {
  rewind_or_end(page);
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
    console("Hmm, couldn't open index.html??\n");
    return;
  }
  // The maps are counted from the lines the update will keep, or the next map page would take the
  // number of one that is listed. A page that ends within its head keeps no map. A page that is
  // there but cannot be read (a folder of that name) would be written over: it ends the run.
  const std::size_t kept = find_kept_index_part(page).lines;
  if (kept > HEAD_LINES) num_stats += static_cast<int>(kept - HEAD_LINES);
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
