// Bad input over an existing site: each case gives its message and exit status, and loses nothing
// that the earlier run put on disk.
#include <gd.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include "support/Run.h"
#include "support/Scratch.h"
#include "support/Site.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const std::string COPY_BACK =
    "\nCopy back.gif or your prefered background image into\nhtml/images/\n";
// What a run that found no level start at all says after the closing lines.
const std::string NO_MAP_HINT =
    "No level start was found in the log, so no map page was made; with -m the whole log is "
    "read as one map.\n";
const std::string DAMAGED_REGISTRY =
    " is not a line of the name image registry. Nothing was written: mend the file or move it "
    "away.\n";
const std::string BUILT_IN_FONT = " Names are drawn in the built-in console font.\n";
const std::string NOT_A_FILE =
    " is not a regular file: it is read twice, so write it to a file first (zcat old.log.gz > "
    "old.log) and give that file.\n";
const std::string NO_MESSAGES =
    "death.dat defines no messages: nothing in the log will be counted. Each section header "
    "(DEATHS=RL) needs its messages below it (NAME rides NAME's rocket).\n";

// The games of the next night: a new map and two new players, so that new pages and images are
// made.
const std::string NEXT_GAMES =
    game("Castle", {"Zed rides Yan's rocket", "Yan visits the Volcano God"});

// Bytes of no meaning, the same on every run, none of them one of avoid.
std::string junk(std::size_t size, const std::string& avoid = "") {
  std::string bytes;
  unsigned state = 12345;
  while (bytes.size() < size) {
    state = state * 1103515245u + 12345u;
    const char c = static_cast<char>(state >> 16);
    if (avoid.find(c) == std::string::npos) bytes.push_back(c);
  }
  return bytes;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What a continued index page keeps of the old one: its lines before the first that holds
// "</HTML>", each ended by a line feed, carriage returns before line feeds dropped.
std::string kept_lines(const std::string& old_page) {
  std::string kept;
  for (std::size_t at = 0; at < old_page.size();) {
    std::size_t end = old_page.find('\n', at);
    std::string line = old_page.substr(at, end == std::string::npos ? end : end - at);
    if (end != std::string::npos && line.ends_with('\r')) line.pop_back();
    if (line.find("</HTML>") != std::string::npos) break;
    kept += line + "\n";
    at = end == std::string::npos ? old_page.size() : end + 1;
  }
  return kept;
}

// Takes the right to write away from a folder for as long as it lives: as root, whom permissions
// do not stop, by mounting the folder over itself read-only; otherwise by its permission bits.
class Unwritable {
 public:
  explicit Unwritable(fs::path folder) : folder_(std::move(folder)) {
    if (geteuid() != 0) {
      fs::permissions(folder_,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      cause_ = std::strerror(EACCES);
      return;
    }
    if (mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    mounted_ = true;
    if (mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
      cause_ = std::strerror(EROFS);
    }
  }
  ~Unwritable() {
    if (mounted_) {
      umount2(folder_.c_str(), MNT_DETACH);
    } else {
      fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
    }
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;
  // Why the program cannot write there; empty when the folder could not be made unwritable.
  const std::string& cause() const { return cause_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string cause_;
};

// What must be on disk after the run, beside whatever new pages and images it made.
enum class Kept {
  All,        // every file of the site as it was, byte for byte
  Continued,  // an update: the old pages, images, registry entries, and the old index page in
              // the new one's first lines and, whole, in "index.bak"
  Fresh,      // a new index page (the old one listed no map): the images and registry entries,
              // and "index.bak" as it was
};

using Files = std::map<std::string, std::string>;

struct Case {
  const char* what;
  std::function<void(const Workdir&)> prepare;
  std::vector<std::string> args;  // after "-p"
  int status;
  std::string message;  // said exactly so; {cause} and {next} are filled in
  Kept kept;
  std::size_t new_maps = 0;  // map lines the run adds to the index page
  const char* unwritable = nullptr;
  bool no_stdin = false;
  bool no_level_start = false;           // the run ends with the hint to use -m
  std::string input = {};                // standard input
  std::optional<std::string> comm = {};  // what "comm.txt" holds after the run
  std::function<void(const Workdir&, const Files& before)> also = {};
};

// "%05d.gif".
std::string image_name(std::size_t number) {
  const std::string digits = std::to_string(number);
  return std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits + ".gif";
}

void expect_kept(Kept kept, const Files& before, const Files& after, std::size_t new_maps) {
  const auto unchanged = [&](const std::string& path) {
    const auto it = after.find(path);
    EXPECT_TRUE(it != after.end() && it->second == before.at(path)) << path << " was changed";
  };
  switch (kept) {
    case Kept::All:
      for (const auto& [path, bytes] : before) unchanged(path);
      return;
    case Kept::Continued: {
      for (const auto& [path, bytes] : before) {
        if (path != "index.htm" && path != "index.bak" && path != "images/files.dat") {
          unchanged(path);
        }
      }
      const std::string& old_index = before.at("index.htm");
      const std::string& index = after.at("index.htm");
      EXPECT_TRUE(index.starts_with(kept_lines(old_index)));
      EXPECT_TRUE(index.ends_with("</BODY></HTML>\n"));
      EXPECT_EQ(after.at("index.bak"), old_index);
      EXPECT_EQ(map_links(index).size(), map_links(old_index).size() + new_maps);
      break;
    }
    case Kept::Fresh:
      for (const auto& [path, bytes] : before) {
        if ((path.starts_with("images/") && path != "images/files.dat") || path == "index.bak") {
          unchanged(path);
        }
      }
      EXPECT_EQ(map_links(after.at("index.htm")).size(), new_maps);
      break;
  }
  // The registry keeps every entry it had, and each of its entries names an image in place.
  const auto old_entries = registry_entries(before.at("images/files.dat"));
  const auto entries = registry_entries(after.at("images/files.dat"));
  const std::set<std::pair<std::string, std::string>> now(entries.begin(), entries.end());
  for (const auto& entry : old_entries) EXPECT_EQ(now.count(entry), 1u) << entry.first;
  for (const auto& [name, file] : entries) {
    if (!name.empty()) {
      EXPECT_EQ(after.count("images/" + file), 1u) << file;
    }
  }
}

class BadInput : public testing::TestWithParam<Case> {};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

TEST_P(BadInput, GivesItsMessageAndStatusAndLosesNothing) {
  const Case& c = GetParam();
  Workdir dir;
  make_site(dir);
  dir.write("new.log", NEXT_GAMES);
  const std::size_t images = registry_entries(dir.read("html/images/files.dat")).size();
  std::string message = replace_all(c.message, "{next}", image_name(images));
  c.prepare(dir);
  const Files before = snapshot(dir / "html");
  std::optional<Unwritable> unwritable;
  if (c.unwritable != nullptr) {
    unwritable.emplace(dir / c.unwritable);
    if (unwritable->cause().empty()) {
      GTEST_SKIP() << "the folder could not be made unwritable here";
    }
    message = replace_all(message, "{cause}", unwritable->cause());
  }

  std::vector<std::string> args = {"-p"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Workdir::Options options;
  options.no_stdin = c.no_stdin;
  options.input = c.input;
  // A run that waits for ever (on a pipe, say) fails the case instead of holding up the suite.
  options.signal_at = std::chrono::seconds(20);
  options.signal = SIGKILL;
  const RunResult r = dir.run(args, options);
  unwritable.reset();

  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  const std::string ending = c.no_level_start ? COPY_BACK + NO_MAP_HINT : COPY_BACK;
  EXPECT_TRUE(r.err.ends_with(c.status == 0 ? ending : message)) << r.err;
  EXPECT_EQ(count_of(r.err, "Couldn't"), count_of(message, "Couldn't")) << r.err;
  if (c.comm) {
    EXPECT_EQ(dir.read("comm.txt"), *c.comm);
  }
  const Files after = snapshot(dir / "html");
  for (const auto& [path, bytes] : after) EXPECT_FALSE(path.ends_with(".tmp")) << path;
  expect_kept(c.kept, before, after, c.new_maps);
  if (c.also) c.also(dir, before);
}

void write_gif(const fs::path& path, int width, int height) {
  gdImagePtr image = gdImageCreate(width, height);
  gdImageColorAllocate(image, 0, 0, 0);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  gdImageGif(image, out);
  std::fclose(out);
  gdImageDestroy(image);
}

// The names new to the registry are drawn as a run without any console font draws them.
void expect_built_in_font(const Workdir& d, const Files& before) {
  Workdir plain;
  plain.write("death.dat", d.read("death.dat"));
  plain.write("new.log", NEXT_GAMES);
  ASSERT_EQ(plain.run({"-p", "new.log"}).status, 0);
  std::map<std::string, std::string> drawn;
  for (const auto& [name, file] : registry_entries(plain.read("html/images/files.dat"))) {
    drawn[name] = plain.read("html/images/" + file);
  }
  const auto old_entries = registry_entries(before.at("images/files.dat"));
  const std::set<std::pair<std::string, std::string>> old(old_entries.begin(), old_entries.end());
  std::size_t compared = 0;
  for (const auto& entry : registry_entries(d.read("html/images/files.dat"))) {
    if (old.count(entry) != 0 || drawn.count(entry.first) == 0) continue;
    EXPECT_EQ(d.read("html/images/" + entry.second), drawn[entry.first]) << entry.first;
    ++compared;
  }
  EXPECT_EQ(compared, 3u);  // the new map and its two new players
}

std::string first_lines(const std::string& text, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = text.find('\n', at) + 1;
  return text.substr(0, at);
}

const Case CASES[] = {
    // The log.
    // A log that is no regular file: one message, before anything is made.
    {.what = "log_is_a_folder",
     .prepare = [](const Workdir& d) { fs::create_directory(d / "logdir"); },
     .args = {"logdir"},
     .status = 1,
     .message = "The log logdir" + NOT_A_FILE,
     .kept = Kept::All},
    {.what = "log_that_cannot_be_read_twice",
     .prepare = [](const Workdir&) {},
     .args = {"/dev/stdin"},
     .status = 1,
     .message = "The log /dev/stdin" + NOT_A_FILE,
     .kept = Kept::All,
     .input = NEXT_GAMES},
    {.what = "log_is_an_endless_device",
     .prepare = [](const Workdir&) {},
     .args = {"/dev/zero"},
     .status = 1,
     .message = "The log /dev/zero" + NOT_A_FILE,
     .kept = Kept::All},
    {.what = "log_is_a_fifo_nobody_writes",
     .prepare = [](const Workdir& d) { ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0); },
     .args = {"fifo"},
     .status = 1,
     .message = "The log fifo" + NOT_A_FILE,
     .kept = Kept::All},
    {.what = "empty_log",
     .prepare = [](const Workdir& d) { d.write("new.log", ""); },
     .args = {"new.log"},
     .status = 0,
     .message = "Updating existing files....\nnum stats = 4\n",
     .kept = Kept::Continued,
     .no_level_start = true},
    {.what = "readable_level_separator_and_nothing_else",
     .prepare = [](const Workdir& d) { d.write("new.log", std::string(37, '_') + "\n"); },
     .args = {"new.log"},
     .status = 0,
     .message = "Updating existing files....\nnum stats = 4\n",
     .kept = Kept::Continued},
    {.what = "binary_log",
     .prepare = [](const Workdir& d) { d.write("new.log", junk(1 << 16)); },
     .args = {"new.log"},
     .status = 0,
     .message = "num stats = 4\n",
     .kept = Kept::Continued,
     .no_level_start = true},
    {.what = "nul_bytes_inside_lines",
     .prepare =
         [](const Workdir& d) {
           d.write("new.log",
                   game("Castle", {"Zed rides Yan's rocket", "Yan visits\0 the Volcano God"s,
                                   "\0Bob rides Alice's rocket"s}));
         },
     .args = {"new.log"},
     .status = 0,
     .message = "Doing tables for map Castle 2 players\r",
     .kept = Kept::Continued,
     .new_maps = 1,
     .comm = "Yan visits\n"},
    {.what = "lines_of_2047_2048_and_100000_characters",
     .prepare =
         [](const Workdir& d) {
           d.write("new.log", game("Castle", {"Zed rides Yan's rocket", std::string(2047, 'a'),
                                              std::string(2048, 'b'), std::string(100000, 'c')}));
         },
     .args = {"new.log"},
     .status = 0,
     .message = "Doing tables for map Castle 2 players\r",
     .kept = Kept::Continued,
     .new_maps = 1,
     .comm = std::string(2047, 'a') + "\n" + std::string(2047, 'b') + "\n" +
             std::string(2047, 'c') + "\n"},
    {.what = "log_ending_without_a_line_end",
     .prepare =
         [](const Workdir& d) {
           d.write("new.log",
                   game("Castle", {"Yan visits the Volcano God", "Zed rides Yan's rocket"}, false));
         },
     .args = {"new.log"},
     .status = 0,
     .message = "Doing tables for map Castle 2 players\r",
     .kept = Kept::Continued,
     .new_maps = 1,
     .comm = ""},
    // The message definitions: nothing is recognised, so no map has players.
    {.what = "empty_death_dat",
     .prepare = [](const Workdir& d) { d.write("death.dat", ""); },
     .args = {"new.log"},
     .status = 0,
     .message = NO_MESSAGES + "num stats = 4\n",
     .kept = Kept::Continued,
     .comm = "Zed rides Yan's rocket\nYan visits the Volcano God\n"},
    {.what = "binary_death_dat",
     .prepare =
         [](const Workdir& d) {
           d.write("death.dat",
                   "\x7f\x80\x81\n\0\x01"
                   "DEATHS=x\n\xfe\xff NAME \xfe\n"s);
         },
     .args = {"new.log"},
     .status = 0,
     .message = "Argh. Shouldn't get here!\n",
     .kept = Kept::Continued},
    {.what = "death_dat_is_a_folder",
     .prepare =
         [](const Workdir& d) {
           fs::remove(d / "death.dat");
           fs::create_directory(d / "death.dat");
         },
     .args = {"new.log"},
     .status = 1,
     .message = "Updating existing files....\nCouldn't read file death.dat: Is a directory\n",
     .kept = Kept::All},
    {.what = "death_dat_of_headers_only",
     .prepare =
         [](const Workdir& d) { d.write("death.dat", "defs\nDEATHS=Rocket\nACCIDENT=Lava\n"); },
     .args = {"new.log"},
     .status = 0,
     .message = NO_MESSAGES + "num stats = 4\n",
     .kept = Kept::Continued},
    {.what = "death_dat_without_a_header",
     .prepare = [](const Workdir& d) { d.write("death.dat", "defs\nNAME rides NAME's rocket\n"); },
     .args = {"new.log"},
     .status = 0,
     .message = "Argh. Shouldn't get here!\n" + NO_MESSAGES + "num stats = 4\n",
     .kept = Kept::Continued,
     .comm = "Zed rides Yan's rocket\nYan visits the Volcano God\n"},
    // The console font: the new names are drawn all the same.
    {.what = "truncated_conchars_gif",
     .prepare =
         [](const Workdir& d) { d.write("conchars.gif", d.read("conchars.gif").substr(0, 20)); },
     .args = {"new.log"},
     .status = 0,
     .message = "Couldn't decode the console font conchars.gif as a GIF image." + BUILT_IN_FONT,
     .kept = Kept::Continued,
     .new_maps = 1},
    {.what = "conchars_gif_cut_short",
     .prepare =
         [](const Workdir& d) { d.write("conchars.gif", d.read("conchars.gif").substr(0, 500)); },
     .args = {"new.log"},
     .status = 0,
     .message = "Couldn't decode the console font conchars.gif as a GIF image." + BUILT_IN_FONT,
     .kept = Kept::Continued,
     .new_maps = 1,
     .also = expect_built_in_font},
    {.what = "conchars_gif_without_its_last_data_block",
     .prepare =
         [](const Workdir& d) {
           const std::string font = d.read("conchars.gif");
           // The image data's terminator and the trailer are gone.
           d.write("conchars.gif", font.substr(0, font.size() - 2));
         },
     .args = {"new.log"},
     .status = 0,
     .message = "Couldn't decode the console font conchars.gif as a GIF image." + BUILT_IN_FONT,
     .kept = Kept::Continued,
     .new_maps = 1,
     .also = expect_built_in_font},
    {.what = "conchars_gif_that_is_no_gif",
     .prepare = [](const Workdir& d) { d.write("conchars.gif", "This is not an image.\n"); },
     .args = {"new.log"},
     .status = 0,
     .message = "Couldn't decode the console font conchars.gif as a GIF image." + BUILT_IN_FONT,
     .kept = Kept::Continued,
     .new_maps = 1},
    {.what = "conchars_gif_of_the_wrong_size",
     .prepare = [](const Workdir& d) { write_gif(d / "conchars.gif", 64, 64); },
     .args = {"new.log"},
     .status = 0,
     .message = "The console font conchars.gif is 64 x 64 pixels, not 128 x 128: glyphs beyond "
                "its edges are left blank.\n",
     .kept = Kept::Continued,
     .new_maps = 1},
    // The image registry.
    {.what = "files_dat_of_an_odd_number_of_lines",
     .prepare =
         [](const Workdir& d) {
           d.write("html/images/files.dat", d.read("html/images/files.dat") + "orphan\n");
         },
     .args = {"new.log"},
     .status = 0,
     .message = "num stats = 4\n",
     .kept = Kept::Continued,
     .new_maps = 1,
     .also =
         [](const Workdir& d, const Files&) {
           EXPECT_EQ(d.read("html/images/files.dat").find("orphan"), std::string::npos);
         }},
    {.what = "files_dat_with_cr_lf",
     .prepare =
         [](const Workdir& d) {
           d.write("html/images/files.dat",
                   replace_all(d.read("html/images/files.dat"), "\n", "\r\n"));
         },
     .args = {"new.log"},
     .status = 0,
     .message = "num stats = 4\n",
     .kept = Kept::Continued,
     .new_maps = 1,
     .also =
         [](const Workdir& d, const Files& before) {
           // Known texts keep their images: only the new map and players get one.
           EXPECT_EQ(registry_entries(d.read("html/images/files.dat")).size(),
                     registry_entries(before.at("images/files.dat")).size() + 3);
         }},
    // Found by trying: numbered on from the count of entries, a registry with a gap (an entry
    // taken out by hand) had a new text drawn over the image of another.
    {.what = "files_dat_with_a_gap",
     .prepare =
         [](const Workdir& d) {
           std::string registry;
           for (const auto& [name, file] : registry_entries(d.read("html/images/files.dat"))) {
             if (file != "00000.gif") registry += name + "\n" + file + "\n";
           }
           d.write("html/images/files.dat", registry);
         },
     .args = {"new.log"},
     .status = 0,
     .message = "num stats = 4\n",
     .kept = Kept::Continued,
     .new_maps = 1,
     .also =
         [](const Workdir& d, const Files& before) {
           const auto old_entries = registry_entries(before.at("images/files.dat"));
           const auto entries = registry_entries(d.read("html/images/files.dat"));
           // The new entries come first, numbered on after the largest number in use, which is the
           // count of the old ones (00000.gif is the one missing).
           ASSERT_GT(entries.size(), old_entries.size());
           const std::size_t added = entries.size() - old_entries.size();
           for (std::size_t i = 0; i < added; ++i) {
             EXPECT_EQ(entries[i].second, image_name(old_entries.size() + added - i)) << i;
           }
         }},
    {.what = "files_dat_with_a_file_name_listed_twice",
     .prepare =
         [](const Workdir& d) {
           const std::string registry = d.read("html/images/files.dat");
           const auto entries = registry_entries(registry);
           d.write("html/images/files.dat",
                   entries[0].first + "\n" + entries[0].second + "\nIntruder\n" +
                       entries[0].second + "\n" +
                       registry.substr(entries[0].first.size() + entries[0].second.size() + 2));
         },
     .args = {"new.log"},
     .status = 1,
     .message = "html/images/files.dat line 4" + DAMAGED_REGISTRY,
     .kept = Kept::All},
    {.what = "binary_files_dat",
     .prepare =
         [](const Workdir& d) {
           d.write("html/images/files.dat", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\n"s);
         },
     .args = {"new.log"},
     .status = 1,
     .message = "html/images/files.dat line 2" + DAMAGED_REGISTRY,
     .kept = Kept::All},
    // The index page.
    {.what = "index_shorter_than_its_head",
     .prepare =
         [](const Workdir& d) {
           d.write("html/index.htm", first_lines(d.read("html/index.htm"), 5));
         },
     .args = {"new.log"},
     .status = 0,
     .message = "Updating existing files....\nnum stats = 0\n",
     .kept = Kept::Fresh,
     .new_maps = 1},
    {.what = "index_without_its_end",
     .prepare =
         [](const Workdir& d) {
           const std::string index = d.read("html/index.htm");
           d.write("html/index.htm", index.substr(0, index.rfind("</BODY></HTML>")));
         },
     .args = {"new.log"},
     .status = 0,
     .message = "Updating existing files....\nnum stats = 4\n",
     .kept = Kept::Continued,
     .new_maps = 1},
    {.what = "binary_index",
     .prepare =
         [](const Workdir& d) {
           // Twenty lines, counted as ten maps after a head of ten: the next page is map_0010.htm.
           std::string index;
           for (int i = 0; i < 20; ++i) index += junk(40, "\n\r<") + "\n";
           d.write("html/index.htm", index);
         },
     .args = {"new.log"},
     .status = 0,
     .message = "Updating existing files....\nnum stats = 10\n",
     .kept = Kept::Continued,
     .new_maps = 1,
     .also =
         [](const Workdir& d, const Files&) {
           EXPECT_EQ(map_links(d.read("html/index.htm")), std::vector<std::string>{"map_0010.htm"});
         }},
    // The folders of the site.
    {.what = "html_folder_that_cannot_be_written",
     .prepare = [](const Workdir&) {},
     .args = {"new.log"},
     .status = 1,
     .message = "Couldn't open file html/index.htm.tmp: {cause}\n",
     .kept = Kept::All,
     .unwritable = "html"},
    {.what = "image_folder_that_cannot_be_written",
     .prepare = [](const Workdir&) {},
     .args = {"new.log"},
     .status = 1,
     .message = "Couldn't open or create html/images/{next}: {cause}\n",
     .kept = Kept::All,
     .unwritable = "html/images"},
    // Standard input ended while a question waits.
    {.what = "update_question_without_an_answer",
     .prepare = [](const Workdir&) {},
     .args = {"-i", "new.log"},
     .status = 0,
     .message =
         "Update or overwrite existing files? (U/O)Updating existing files.\nnum stats = 4\n",
     .kept = Kept::Continued,
     .new_maps = 1,
     .no_stdin = true},
    {.what = "team_play_without_answers",
     .prepare = [](const Workdir&) {},
     .args = {"-t", "new.log"},
     .status = 0,
     .message = " on? 'observer' removes player\n"
                "Standard input has ended: the remaining players have no team.\n",
     .kept = Kept::Continued,
     .new_maps = 1,
     .no_stdin = true},
    {.what = "directories_without_answers",
     .prepare = [](const Workdir&) {},
     .args = {"-w", "new.log"},
     .status = 1,
     .message = "Enter path to html files :\nNo html directory given: standard input has ended.\n",
     .kept = Kept::All,
     .no_stdin = true},
};

INSTANTIATE_TEST_SUITE_P(Table, BadInput, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.what; });

}  // namespace
