// Fuzz target: the line filter and the matcher over a log of arbitrary bytes, read as the run reads
// it, with the example "death.dat" loaded. The pages are left out: a map's end clears the model.
// Every player keeps the image the registry holds for him; the registry the run saves loads again.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "FuzzScratch.h"
#include "recognition/LineFilter.h"
#include "report/FileList.h"
#include "run/Globals.h"
#include "run/main.h"

namespace {

// Every player has a name of his own and the image the registry holds for it.
void check_players() {
  std::set<std::string> names;
  for (const pllist& p : playerlist.records()) {
    require(!p.name.empty(), "a player has a name");
    require(names.insert(p.name).second, "no two players share a name");
    const std::string* file = filelist->get_file(p.name);
    require(file != nullptr && *file == p.gif_name, "a player's image is the registered one");
  }
  require(static_cast<int>(names.size()) == playerlist.tot_num(), "every player is listed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch(argc, argv);
  stringlist.init_from(EXAMPLES_DIR "/death.dat");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reset_run();
  put_file("game.log", as_text(data, size));
  require(qlog.open("game.log", "r") && comm.open("comm.txt", "w"), "the scratch files open");

  // The run loop: the first line goes to find_map, every other non-empty one to checkline.
  qlog.read_line(buf);
  find_map();
  while (!qlog.failed()) {
    qlog.read_cut_line(buf);
    if (buf.empty()) continue;
    if (checkline(buf) == 1) {
      check_players();
      clear_stats();
      find_map();
    }
  }
  check_players();
  comm.close();
  qlog.close();

  // The registry the run saves is loaded whole by the next run. Then it is emptied for the next
  // input.
  const std::string dir = dir_path.get_gif_path("full");
  filelist->update();
  std::string problem;
  const FileList saved(dir, problem);
  require(problem.empty() && saved.get_num_files() == filelist->get_num_files(),
          "the registry a run saves loads again");
  put_file(dir + "files.dat", "");
  return 0;
}
