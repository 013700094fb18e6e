// Fuzz target: "files.dat" of arbitrary bytes loaded into the image registry. A damaged registry is
// refused at the line that is damaged, keeping only the entries before it; a sound one is saved and
// loaded again, and the saved registry must be the one that was loaded. Loading puts each entry in
// front of those read before it, so every save lists the entries in the reverse order of the load.
// Then a text of the input's bytes is given an image, and the next run must find it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzScratch.h"
#include "report/FileList.h"
#include "report/Gif.h"
#include "run/Globals.h"

namespace {

using Entry = std::pair<std::string, std::string>;

// The longest text given an image: a name image is eight pixels a byte.
constexpr std::size_t MAX_TEXT = 64;

constexpr std::string_view DAMAGED_MESSAGE =
    " is not a line of the name image registry. Nothing was written: mend the file or move it "
    "away.\n";

// The lines of text, split at line feeds; a last line without one counts too.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// The entries of a saved registry, in file order.
std::vector<Entry> entries_of(std::string_view text) {
  require(text.empty() || text.back() == '\n', "a saved registry ends each line");
  const std::vector<std::string_view> lines = lines_of(text);
  require(lines.size() % 2 == 0, "a saved registry holds whole entries");
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < lines.size(); i += 2) entries.emplace_back(lines[i], lines[i + 1]);
  return entries;
}

// An image file name as the registry hands them out: digits, then ".gif".
bool is_image_name(std::string_view file) {
  if (!file.ends_with(".gif") || file.size() == 4) return false;
  return file.substr(0, file.size() - 4).find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether an image file name's number is above the largest a registry may hold.
bool too_large(std::string_view file) {
  std::string_view digits = file.substr(0, file.size() - 4);
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  const std::string largest = std::to_string(FileList::LARGEST_NUMBER);
  return digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest);
}

// The line number a refusal names, or 0 when the message is not a refusal of a damaged line.
std::size_t refused_line(const std::string& problem, const std::string& data_file) {
  const std::string start = data_file + " line ";
  if (!problem.starts_with(start) || !problem.ends_with(DAMAGED_MESSAGE)) return 0;
  const std::string number =
      problem.substr(start.size(), problem.size() - start.size() - DAMAGED_MESSAGE.size());
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  return std::stoul(number);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = dir_path.get_gif_path("full");
  const std::string data_file = dir + "files.dat";
  const std::string_view input = as_text(data, size);
  put_file(data_file, input);

  std::string problem;
  FileList loaded(dir, problem);
  if (!problem.empty()) {
    // Line n of the file (from 1) is the first damaged one: a NUL byte, or a file line that names
    // no image once a carriage return and what follows it are cut off.
    const std::size_t n = refused_line(problem, data_file);
    require(n != 0, "a damaged registry is refused with the message of a damaged line");
    const std::vector<std::string_view> lines = lines_of(input);
    require(n <= lines.size(), "the refused line is in the file");
    const std::string_view line = lines[n - 1];
    const bool file_line = n % 2 == 0;
    const std::string_view file = line.substr(0, line.find('\r'));
    const auto listed_before = [&] {
      for (std::size_t i = 1; i + 1 < n; i += 2) {
        if (lines[i].substr(0, lines[i].find('\r')) == file) return true;
      }
      return false;
    };
    require(line.find('\0') != std::string_view::npos ||
                (file_line && (!is_image_name(file) || too_large(file) || listed_before())),
            "the refused line is damaged");
    require(static_cast<std::size_t>(loaded.get_num_files()) == (n - 1) / 2,
            "the entries before the refused line are kept, no others");
    require(file_text(data_file) == input, "a refused registry is left as it was");
    return 0;
  }
  loaded.update();
  const std::string saved = file_text(data_file);

  // Newest entry first: the first entry of a name is the one looked up.
  const std::vector<Entry> entries = entries_of(saved);
  require(static_cast<int>(entries.size()) == loaded.get_num_files(), "every entry is saved");
  std::map<std::string, std::string> newest;
  for (const auto& [name, file] : entries) {
    require(is_image_name(file), "a loaded registry names only image files");
    newest.try_emplace(name, file);
  }
  for (const auto& [name, file] : newest) {
    const std::string* found = loaded.get_file(name);
    require(found != nullptr && *found == file, "a saved name finds its newest file");
  }

  FileList reloaded(dir, problem);
  require(problem.empty(), "a saved registry loads again");
  require(reloaded.get_num_files() == loaded.get_num_files(), "reloading keeps every entry");
  reloaded.update();
  const std::vector<Entry> again = entries_of(file_text(data_file));
  require(std::equal(again.begin(), again.end(), entries.rbegin(), entries.rend()),
          "a saved registry is saved again with the same entries");

  // A text of any bytes (here the start of the input) gets an image from the run's registry, and
  // the next run, given the same text, finds an image of it and makes no other. (Which one, when a
  // registry holds a name twice, changes from run to run: each save reverses the order.)
  filelist = std::make_unique<FileList>(dir, problem);
  const std::string text(input.substr(0, MAX_TEXT));
  name_to_gif(text);
  filelist->update();
  filelist = std::make_unique<FileList>(dir, problem);
  require(problem.empty(), "a registry saved with a new text loads again");
  const int known = filelist->get_num_files();
  name_to_gif(text);
  require(filelist->get_num_files() == known, "the next run finds the text's image");
  filelist.reset();
  return 0;
}
