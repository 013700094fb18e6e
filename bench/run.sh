#!/usr/bin/env bash
# The benchmark: generated logs read by the program and, in the same run and interleaved, by
# `grep -F -c -f PATTERNS` (every fixed text of the message definitions and of the line filter)
# and by `wc -l`. Prints lines, bytes, the median wall time, the peak memory and the ratios, and
# whether each target is met.
#
#   bench/run.sh [--quick]    --quick: logs of a tenth of the size, for a try
#
# Environment: RUNS (timed runs of each command, default 5); DEATH_DAT (default
# examples/death.dat). Not part of the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
size_mb=50
[ "${1:-}" = --quick ] && size_mb=5
death_dat=$(realpath "${DEATH_DAT:-$root/examples/death.dat}")
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

work=$(mktemp -d "${TMPDIR:-/tmp}/vextrom-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "building ..." >&2
cmake -S "$root" -B "$work/build" -DVEXTROM_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >"$work/build.log" 2>&1 && cmake --build "$work/build" -j "$jobs" >>"$work/build.log" 2>&1 ||
  {
    cat "$work/build.log" >&2
    exit 1
  }
bin=$work/build/vextrom

# The logs: 16 players a map out of a few dozen names; the same shape at a tenth of the size;
# 5,000 players in a merged run (-m puts them on one map page).
echo "generating logs ..." >&2
bytes=$((size_mb * 1024 * 1024))
gen() { python3 "$root/bench/make_log.py" --death-dat "$death_dat" "$@"; }
gen --shape maps --bytes "$bytes" --seed 1 "$work/maps.log"
gen --shape maps --bytes $((bytes / 10)) --seed 2 "$work/tenth.log"
gen --shape merged --pool 5000 --no-timer --bytes "$bytes" --seed 3 "$work/merged.log"
python3 "$root/bench/grep_patterns.py" "$death_dat" >"$work/PATTERNS"

mkdir -p "$work/run"
cp "$death_dat" "$work/run/death.dat"
cp "$root/examples/conchars.gif" "$work/run/"

# time_one NAME COMMAND...: one timed run, appended to NAME's list as "seconds kilobytes".
time_one() {
  local name=$1
  shift
  rm -rf "$work/run/html" "$work/run/comm.txt" "$work/run/unknown.txt"
  # Output to a file, not /dev/null: grep stops at the first match when it sees /dev/null.
  (cd "$work/run" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" </dev/null \
    >"$work/out.txt" 2>"$work/err.txt")
  cat "$work/time.txt" >>"$work/$name.times"
}

# Commands by name: log, then the command line.
declare -A log_of cmd_of
add() {
  log_of[$1]=$2
  cmd_of[$1]=$3
}
names=()
for log in maps tenth merged; do
  add "$log.wc" "$log" "wc -l $work/$log.log"
  add "$log.grep" "$log" "grep -F -c -f $work/PATTERNS $work/$log.log"
  names+=("$log.wc" "$log.grep")
done
add maps.text maps "$bin -x -p $work/maps.log"
add maps.pages maps "$bin $work/maps.log"
add tenth.text tenth "$bin -x -p $work/tenth.log"
add tenth.pages tenth "$bin $work/tenth.log"
add merged.pages merged "$bin -m $work/merged.log"
names+=(maps.text maps.pages tenth.text tenth.pages merged.pages)

echo "timing, $runs runs of each ..." >&2
for ((r = 1; r <= runs; r++)); do
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086 # the command is words
    time_one "$name" ${cmd_of[$name]}
  done
done

median() { sort -n "$work/$1.times" | awk '{ s[NR] = $1 } END { print s[int((NR + 1) / 2)] }'; }
peak() { sort -n -k2 "$work/$1.times" | tail -1 | awk '{ printf "%.1f", $2 / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

printf '%-14s %10s %11s %9s %9s %9s\n' command lines bytes "median s" "peak MB" "x grep"
for name in "${names[@]}"; do
  log=${log_of[$name]}
  grep_s=$(median "$log.grep")
  printf '%-14s %10s %11s %9s %9s %9s\n' "$name" "$(wc -l <"$work/$log.log")" \
    "$(stat -c %s "$work/$log.log")" "$(median "$name")" "$(peak "$name")" \
    "$(ratio "$(median "$name")" "$grep_s")"
done

check() {  # check TEXT VALUE LIMIT
  local verdict=met
  awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }' || verdict="NOT MET"
  printf '%-58s %8s (at most %s): %s\n' "$1" "$2" "$3" "$verdict"
}
echo
check "-x -p on the large log, times grep" "$(ratio "$(median maps.text)" "$(median maps.grep)")" 3
check "images and player pages on the large log, times grep" \
  "$(ratio "$(median maps.pages)" "$(median maps.grep)")" 5
check "ten times the lines (-x -p), times the time" \
  "$(ratio "$(median maps.text)" "$(median tenth.text)")" 11
check "merged 5,000 players with pages, times the 16-player log" \
  "$(ratio "$(median merged.pages)" "$(median maps.pages)")" 10
check "peak memory on the large log (-x -p and pages), MB" \
  "$(awk -v a="$(peak maps.text)" -v b="$(peak maps.pages)" 'BEGIN { print (a > b ? a : b) }')" 64
