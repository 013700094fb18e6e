// Helpers of the fuzz targets: scratch folders, input files, the run's state reset, checks.
#include "FuzzScratch.h"

#include <sanitizer/common_interface_defs.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "run/Globals.h"
#include "run/main.h"

namespace fs = std::filesystem;

namespace {

fs::path scratch_dir;

void remove_scratch() {
  std::error_code ignored;
  fs::remove_all(scratch_dir, ignored);
}

// Said through the sanitizers' report, which the fuzzer keeps when it closes standard error.
[[noreturn]] void give_up(const std::string& why) {
  __sanitizer_report_error_summary(("fuzz target: " + why).c_str());
  std::abort();
}

// The options of libFuzzer whose value is a path or the beginning of one.
constexpr std::string_view PATH_OPTIONS[] = {
    "-artifact_prefix=",    "-exact_artifact_path=", "-dict=",
    "-merge_control_file=", "-features_dir=",
};

std::vector<std::string> arguments;
std::vector<char*> argument_pointers;

std::string absolute(const fs::path& cwd, std::string_view path) {
  if (path.empty() || path.front() == '/') return std::string(path);
  return (cwd / "").string() + std::string(path);
}

void make_paths_absolute(int* argc, char*** argv) {
  const fs::path cwd = fs::current_path();
  // The fuzzer runs itself again by the same name to merge or to fork, from the scratch folder.
  const std::string_view self = (*argv)[0];
  const bool relative = self.find('/') != std::string_view::npos && !self.starts_with('/');
  for (int i = 1; relative && i < *argc; ++i) {
    const std::string_view arg = (*argv)[i];
    if (arg.starts_with("-merge=") || arg.starts_with("-set_cover_merge=") ||
        arg.starts_with("-fork=") || arg.starts_with("-jobs=")) {
      std::fprintf(stderr, "%s: run it by its absolute path to merge, fork or run jobs\n",
                   std::string(self).c_str());
      std::exit(1);
    }
  }
  for (int i = 0; i < *argc; ++i) {
    std::string_view arg = (*argv)[i];
    if (i == 0) {
      arguments.emplace_back(arg);  // the fuzzer wants it as it was
    } else if (!arg.starts_with('-')) {
      arguments.push_back(absolute(cwd, arg));
    } else {
      std::string made(arg);
      for (std::string_view option : PATH_OPTIONS) {
        if (arg.starts_with(option))
          made = std::string(option) + absolute(cwd, arg.substr(option.size()));
      }
      arguments.push_back(made);
    }
  }
  for (std::string& arg : arguments) argument_pointers.push_back(arg.data());
  argument_pointers.push_back(nullptr);
  *argv = argument_pointers.data();
}

}  // namespace

void enter_scratch(int* argc, char*** argv) {
  make_paths_absolute(argc, argv);
  // Every input writes files: in memory where the system offers it.
  std::error_code no_shm;
  const fs::path parent =
      fs::is_directory("/dev/shm", no_shm) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string templ = (parent / "vextrom-fuzz-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) give_up("cannot make a scratch folder");
  scratch_dir = templ;
  std::atexit(remove_scratch);
  if (chdir(scratch_dir.c_str()) != 0) give_up("cannot work in " + templ);
  dir_path.set_html_path("html");
  dir_path.set_gif_path("images");
  fs::create_directories(dir_path.get_gif_path("full"));
  put_file(dir_path.get_gif_path("full") + "files.dat", "");
  fs::copy_file(EXAMPLES_DIR "/conchars.gif", "conchars.gif");
}

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

void put_file(const std::string& path, std::string_view content) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) give_up("cannot write " + path);
  const bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
  if (std::fclose(out) != 0 || !written) give_up("cannot write " + path);
}

std::string file_text(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) give_up("cannot read " + path);
  std::string text;
  for (int c = std::getc(in); c != EOF; c = std::getc(in)) text.push_back(static_cast<char>(c));
  std::fclose(in);
  return text;
}

void reset_run() {
  clear_stats();
  // Players are kept for the whole of a run; a new input is a new run.
  std::destroy_at(&playerlist);
  std::construct_at(&playerlist);
  filelist = std::make_unique<FileList>(dir_path.get_gif_path("full"));
  map = std::string(1, MAP_PLACEHOLDER);
  buf.clear();
  NumLines = 0;
  CurLine = 0;
  num_stats = 0;
  Timer_ON = 0;
  font_warned = false;
}

void require(bool holds, const char* property) {
  if (!holds) give_up(std::string("broken: ") + property);
}
