#!/usr/bin/env bash
# Writes a made-up console log for examples/death.dat to standard output: make-log.sh MAPS
# [PLAYERS [SEED]]. Each map has a level banner, a title, and kills, accidents, team kills and
# chat among a dozen of the players, some lines ending in a carriage return.
set -euo pipefail
maps=${1:?usage: make-log.sh MAPS [PLAYERS [SEED]]}
players=${2:-40}
seed=${3:-1}
awk -v maps="$maps" -v players="$players" -v seed="$seed" 'BEGIN {
  srand(seed)
  sep = sprintf("%c", 29); for (i = 0; i < 35; i++) sep = sep sprintf("%c", 30); sep = sep sprintf("%c", 31)
  nkill = split("%s was ax-murdered by %s|%s chewed on %s'"'"'s boomstick|%s was nailed by %s|" \
                "%s rides %s'"'"'s rocket|%s eats %s'"'"'s pineapple|%s accepts %s'"'"'s shaft|" \
                "%s was telefragged by %s|%s was punctured by %s", kill, "|")
  nself = split("%s visits the Volcano God|%s fell to his death|%s discovers blast radius|" \
                "%s sleeps with the fishes", self, "|")
  nteam = split("%s checks his glasses|%s mows down a teammate", team, "|")
  ntitle = split("The Slipgate Complex|Castle of the Damned|The Necropolis|The Grisly Grotto|" \
                 "Ziggurat Vertigo|The Abandoned Base|Stone Keep|The Dark Zone", title, "|")
  for (m = 0; m < maps; m++) {
    printf "%s\n\n%c%s %d\n", sep, 2, title[1 + m % ntitle], m
    first = int(rand() * players)
    for (line = 0; line < 60; line++) {
      a = "Player" (first + int(rand() * 12)) % players
      b = "Player" (first + int(rand() * 12)) % players
      end = rand() < 0.1 ? "\r" : ""
      r = rand()
      if (r < 0.8) printf kill[1 + int(rand() * nkill)] "%s\n", a, b, end
      else if (r < 0.9) printf self[1 + int(rand() * nself)] "%s\n", a, end
      else if (r < 0.95) printf team[1 + int(rand() * nteam)] "%s\n", a, end
      else printf "%s: gg %d%s\n", a, line, end
    }
  }
}'
