// The match timer: a start line throws away what the map counted so far, an end line closes the
// map's statistics, time lines are only traced. Clears the model; never writes a page.
#include "recognition/Timer.h"

#include "base/Console.h"
#include "model/FragList.h"
#include "model/Player.h"
#include "model/TeamList.h"
#include "model/WeapStat.h"
#include "recognition/LineFilter.h"

int timer(std::string_view, std::string_view name, const std::optional<std::string>&,
          const std::optional<std::string>&) {
  if (name == "START") {
    trace("Timer info found - match starting on map " + map + "\n");
    trace("Re-setting all frags\n");
    // Only the counts go: players and teams stay known, with their ids.
    playerlist.clear();
    fraglist.clear();
    weaponstats.clear();
    teamlist.clear();
    Timer_ON = 1;
    return 0;
  }
  if (name == "END") {
    // The run loop writes and clears the map as at any map boundary.
    trace("Timer info found - match over!\n");
    return 1;
  }
  if (name == "MINUTES" || name == "SECONDS") {
    trace("Timer info found - " + std::string(name) + "\n");
    if (Timer_ON != 1) {
      trace("Timer not started yet!\n");
      Timer_ON = 1;
    }
  }
  return 0;
}
