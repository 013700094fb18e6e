#!/usr/bin/env bash
# Shows that a change left every output byte as it was: builds a git revision and the working
# tree into folders of their own, runs both over generated logs of several shapes with several
# option sets, and compares the whole output trees byte for byte (pages, images, "files.dat",
# the side files, the console error output and the exit status).
#
#   bench/compare-trees.sh [REV]    REV defaults to where the working tree's branch left main
#
# Environment: COMPARE_MB sets the size of the larger logs in megabytes (default 4); DEATH_DAT
# the message definitions the logs are made from and read with (default examples/death.dat);
# KEEP=1 keeps the scratch folder. Exits 1 when any tree differs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-$(git -C "$root" merge-base HEAD main)}
commit=$(git -C "$root" rev-parse --verify "$rev^{commit}")
size_mb=${COMPARE_MB:-4}
death_dat=$(realpath "${DEATH_DAT:-$root/examples/death.dat}")
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

work=$(mktemp -d "${TMPDIR:-/tmp}/vextrom-compare.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
  echo "scratch folder: $work"
else
  trap 'rm -rf "$work"' EXIT
fi

build() {
  cmake -S "$1" -B "$2" -DVEXTROM_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$2.log" 2>&1 &&
    cmake --build "$2" -j "$jobs" >>"$2.log" 2>&1 || {
    cat "$2.log" >&2
    echo "build of $1 failed" >&2
    exit 1
  }
}

echo "building $rev ($commit) and the working tree ..."
mkdir -p "$work/src-old"
git -C "$root" archive "$commit" | tar -x -C "$work/src-old"
build "$work/src-old" "$work/build-old"
build "$root" "$work/build-new"
old_bin=$work/build-old/vextrom
new_bin=$work/build-new/vextrom

# Logs of different shapes: many maps of 16 players out of a few dozen, one long map, thousands
# of players over many maps (with match start and end lines, and without: -m then puts them all
# on one page), and mostly chat and noise.
bytes=$((size_mb * 1024 * 1024))
logs=$work/logs
mkdir -p "$logs"
make_log() {
  python3 "$root/bench/make_log.py" --death-dat "$death_dat" "$@"
}
make_log --shape maps --bytes "$bytes" --seed 1 "$logs/maps.log"
make_log --shape maps --bytes $((bytes / 4)) --seed 2 "$logs/maps2.log"
make_log --shape onemap --bytes $((bytes / 2)) --seed 3 "$logs/onemap.log"
make_log --shape merged --bytes "$bytes" --seed 4 --pool 3000 --map-lines 1500 "$logs/merged.log"
make_log --shape merged --bytes "$bytes" --seed 6 --pool 2000 --no-timer "$logs/oneplace.log"
make_log --shape chat --bytes $((bytes / 2)) --seed 5 "$logs/chat.log"
cp "$root/examples/game.log" "$logs/example.log"

failures=0
cases=0
old_seconds=0
new_seconds=0

# run_case NAME "OPTIONS" LOG...: each log in turn into the same working directory, so the later
# ones update the site the earlier ones made.
run_case() {
  local name=$1 options=$2
  shift 2
  local side bin dir log start end
  for side in old new; do
    bin=$old_bin
    [ "$side" = new ] && bin=$new_bin
    dir=$work/runs/$name/$side
    mkdir -p "$dir"
    cp "$death_dat" "$dir/death.dat"
    cp "$root/examples/conchars.gif" "$dir/"
    for log in "$@"; do
      start=$(date +%s.%N)
      # shellcheck disable=SC2086 # the options are words
      (cd "$dir" && "$bin" $options "$logs/$log" </dev/null >>stdout.txt 2>>stderr.txt &&
        echo "status 0" >>status.txt || echo "status $?" >>status.txt)
      end=$(date +%s.%N)
      if [ "$side" = old ]; then
        old_seconds=$(echo "$old_seconds + $end - $start" | bc)
      else
        new_seconds=$(echo "$new_seconds + $end - $start" | bc)
      fi
    done
  done
  cases=$((cases + 1))
  local files
  files=$(find "$work/runs/$name/old" -type f | wc -l)
  if diff -r "$work/runs/$name/old" "$work/runs/$name/new" >"$work/runs/$name.diff" 2>&1; then
    printf 'same       %-28s %-16s %5d files\n' "$name" "${options:-(none)}" "$files"
  else
    printf 'DIFFERENT  %-28s %-16s\n' "$name" "${options:-(none)}"
    head -20 "$work/runs/$name.diff"
    failures=$((failures + 1))
  fi
}

for log in maps onemap merged chat example; do
  run_case "$log-text" "-x -p" "$log.log"
  run_case "$log-images" "" "$log.log"
done
run_case maps-frags "-o frags -x" maps.log
run_case maps-rank-images "-o rank" maps2.log
run_case maps-merged "-m -x" maps.log
run_case merged-merged "-m -x" merged.log
run_case merged-merged-images "-m" merged.log
run_case oneplace-merged "-m -x" oneplace.log
run_case oneplace-merged-images "-m" oneplace.log
run_case maps-few "-n 3 -u 12 -x" maps.log
run_case chat-few "-n 3 -x -p" chat.log
run_case maps-debug "-d -x -p" maps2.log
run_case merged-debug "-d -m -x -p" merged.log
run_case chat-debug "-d" chat.log
run_case chat-interactive "-i -x -p" chat.log
run_case maps-teams "-t -x -p" maps2.log
run_case update-text "-x" maps2.log chat.log onemap.log
run_case update-images "" maps2.log example.log merged.log

echo "$cases cases, $failures differing; run time ${old_seconds} s before, ${new_seconds} s after"
[ "$failures" -eq 0 ]
