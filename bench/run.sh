#!/usr/bin/env bash
# The benchmark. Generates logs with build/make_log from the shipped death.dat: a large log of 16
# players a map, the same shape at a tenth of its size, and a log of 5,000 different players
# without match start and end lines, which -m reads as one map. Then times, interleaved round by
# round on one CPU, the program (-x -p, and the default image mode with player pages) against its
# floors: `grep -F -c -f PATTERNS LOG` (PATTERNS: every fixed text of death.dat's messages and of
# the line filter, from build/grep_patterns) and `wc -l LOG` for the reading, and `tar -x` of the
# very site image mode writes for the writing. The commands that write run twice a round, in the
# scratch folder and on tmpfs (/dev/shm). Prints the lines, bytes, median wall time, peak memory
# and ratios of every command, and whether each target is met. Then measures the start-up with
# `hyperfine -N`: a run over an empty log, and one over a real one-match log
# (tests/e2e/fixtures/real-logs/ktlogparser_a.log, -m -x -p), on both file systems.
#
#   bench/run.sh [--quick]    --quick: logs of a tenth of the size, for a first look
#
# Environment: RUNS, timed runs of each command (default 5); BENCH_CPU, the CPU every timed
# command runs on (default the first one this script may use); TMPDIR, where the scratch folder
# goes (its file system is printed: the program writes its site there); BENCH_TMPFS, the tmpfs
# folder for the second file system (default /dev/shm; none: BENCH_TMPFS=). Not part of the tests.
set -euo pipefail
export LC_ALL=C # grep, wc and the program all read bytes; the figures print with a dot
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
large=$((50 * 1024 * 1024))
[ "${1:-}" = --quick ] && large=$((large / 10))
cpu=${BENCH_CPU:-$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')}
death_dat=$root/examples/death.dat

# The project's own build, as scripts/build.sh makes it; a new one without the tests.
echo "building ..." >&2
build_log=$(mktemp)
build_options=()
[ -f "$root/build/CMakeCache.txt" ] || build_options=(-DVEXTROM_TESTS=OFF)
if ! "$root/scripts/build.sh" build "${build_options[@]}" >"$build_log" 2>&1 ||
  ! "$root/scripts/install-deps.sh" --bench --no-browser >>"$build_log" 2>&1; then
  cat "$build_log" >&2
  exit 1
fi
rm -f "$build_log"
bin=$root/build/vextrom
if ! command -v hyperfine >/dev/null; then
  echo "bench/run.sh measures the start-up with hyperfine: scripts/install-deps.sh --bench" \
    "installs it (Debian package hyperfine)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vextrom-bench.XXXXXX")
shm=
tmpfs_dir=${BENCH_TMPFS-/dev/shm}
if [ -n "$tmpfs_dir" ] && [ "$(df --output=fstype "$tmpfs_dir" 2>/dev/null | tail -1)" = tmpfs ] &&
  [ "$(df --output=fstype "$work" | tail -1)" != tmpfs ]; then
  shm=$(mktemp -d "$tmpfs_dir/vextrom-bench.XXXXXX")
fi
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
fs_of() { df --output=fstype "$1" | tail -1; }

echo "generating logs ..." >&2
gen() { "$root/build/make_log" --deaths "$death_dat" --players 16 "$@"; }
gen --seed 1 --size "$large" --output "$work/maps.log"
gen --seed 2 --size $((large / 10)) --output "$work/tenth.log"
gen --seed 3 --size "$large" --distinct 5000 --no-timer --output "$work/merged.log"
"$root/build/grep_patterns" "$death_dat" >"$work/PATTERNS"
one_match=$root/tests/e2e/fixtures/real-logs/ktlogparser_a.log
for place in "$work" ${shm:+"$shm"}; do
  mkdir -p "$place/run" "$place/untar" "$place/startup"
  cp "$death_dat" "$root/examples/conchars.gif" "$place/run/"
  cp "$death_dat" "$root/examples/conchars.gif" "$place/startup/"
  cp "$one_match" "$place/startup/one.log"
  : >"$place/startup/empty.log"
done

# Commands by name: the log each reads, the command line and the folder it runs in (whose run/
# and untar/ it writes); the order of a round.
declare -A log_of cmd_of dir_of
names=()
add() {
  names+=("$1")
  log_of[$1]=$2
  cmd_of[$1]=$3
  dir_of[$1]=${4:-$work}
}
# The floor of the writing: tar creates the same files and writes the same bytes, with nothing to
# compute; it is told not to set owners, modes and times, which the program does not do either.
untar="tar --no-same-owner --no-same-permissions -m -xf $work/site.tar -C"
for log in maps tenth merged; do
  add "$log.wc" "$log" "wc -l $work/$log.log"
  add "$log.grep" "$log" "grep -F -c -f $work/PATTERNS $work/$log.log"
done
add maps.grep-utf8 maps "env LC_ALL=C.UTF-8 grep -F -c -f $work/PATTERNS $work/maps.log"
add maps.text maps "$bin -x -p $work/maps.log"
add maps.pages maps "$bin $work/maps.log"
add maps.untar maps "$untar $work/untar"
if [ -n "$shm" ]; then
  add maps.text.tmpfs maps "$bin -x -p $work/maps.log" "$shm"
  add maps.pages.tmpfs maps "$bin $work/maps.log" "$shm"
  add maps.untar.tmpfs maps "$untar $shm/untar" "$shm"
fi
add tenth.text tenth "$bin -x -p $work/tenth.log"
add tenth.pages tenth "$bin $work/tenth.log"
add merged.pages merged "$bin -m $work/merged.log"

# time_one NAME: one run, its wall time (seconds) and peak memory (kilobytes) added to NAME's
# list. The output goes to a file: grep stops at its first match when it writes to /dev/null.
time_one() {
  local name=$1 start end status=0 dir=${dir_of[$1]}
  rm -rf "$dir/run/html" "$dir/run/comm.txt" "$dir/run/unknown.txt" "$dir/untar/html"
  cd "$dir/run"
  start=$EPOCHREALTIME
  # shellcheck disable=SC2086 # the command is words
  taskset -c "$cpu" /usr/bin/time -f %M -o "$work/memory.txt" ${cmd_of[$name]} </dev/null \
    >"$work/out.txt" 2>"$work/err.txt" || status=$?
  end=$EPOCHREALTIME
  cd "$root"
  if [ "$status" -ne 0 ]; then
    echo "$name failed (status $status): ${cmd_of[$name]}" >&2
    tail -5 "$work/err.txt" >&2
    exit 1
  fi
  echo "$start $end $(tail -1 "$work/memory.txt")" |
    awk '{ printf "%.6f %d\n", $2 - $1, $3 }' >>"$work/$name.times"
}

# The writing of the site alone: the same files, unpacked by tar from the site of the large log.
(cd "$work/run" && "$bin" "$work/maps.log" </dev/null >/dev/null 2>&1 && tar -cf "$work/site.tar" html)
site_files=$(find "$work/run/html" -type f | wc -l)
site_mb=$(du -sm "$work/run/html" | cut -f1)

echo "timing: $runs rounds of ${#names[@]} commands on CPU $cpu ..." >&2
for ((round = 1; round <= runs; round++)); do
  for name in "${names[@]}"; do time_one "$name"; done
done

median() {
  sort -n "$work/$1.times" | awk '{ s[NR] = $1 }
    END { printf "%.3f", NR % 2 ? s[(NR + 1) / 2] : (s[NR / 2] + s[NR / 2 + 1]) / 2 }'
}
peak() { sort -n -k2 "$work/$1.times" | tail -1 | awk '{ printf "%.1f", $2 / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
lines() { wc -l <"$work/$1.log"; }

echo "Vextrom benchmark, $(git -C "$root" describe --always --dirty 2>/dev/null || echo "?")," \
  "$(date -u +%Y-%m-%d)"
echo "CPU $cpu of $(nproc --all): $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1);" \
  "scratch on $(fs_of "$work")${shm:+ and $(fs_of "$shm")}; median of $runs interleaved runs;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf '%-7s %10s %11s  %s\n' log lines bytes shape
printf '%-7s %10s %11s  %s\n' maps "$(lines maps)" "$(stat -c %s "$work/maps.log")" \
  "16 players a map, $(grep -c -F 'entered the game' "$work/maps.log") entries"
printf '%-7s %10s %11s  %s\n' tenth "$(lines tenth)" "$(stat -c %s "$work/tenth.log")" \
  "the same shape at a tenth"
printf '%-7s %10s %11s  %s\n' merged "$(lines merged)" "$(stat -c %s "$work/merged.log")" \
  "5000 different players, no match start or end: -m makes it one map"
echo "PATTERNS: $(wc -l <"$work/PATTERNS") fixed texts"
echo

describe() {
  case $1 in
    *.wc) echo "wc -l" ;;
    *.grep) echo "grep -F -c -f PATTERNS" ;;
    *.grep-utf8) echo "the same grep in C.UTF-8 (reference)" ;;
    *.text*) echo "vextrom -x -p" ;;
    maps.pages* | tenth.pages) echo "vextrom (images, player pages)" ;;
    merged.pages) echo "vextrom -m (images, player pages)" ;;
    *.untar*) echo "tar -x of that site (the writing's floor)" ;;
  esac
}
printf '%-7s %-42s %-6s %9s %8s %7s\n' log command fs "median s" "peak MB" "x grep"
for name in "${names[@]}"; do
  log=${log_of[$name]}
  printf '%-7s %-42s %-6s %9s %8s %7s\n' "$log" "$(describe "$name")" \
    "$(fs_of "${dir_of[$name]}")" "$(median "$name")" "$(peak "$name")" \
    "$(ratio "$(median "$name")" "$(median "$log.grep")")"
done
echo "(tar -x writes the $site_files files, $site_mb MB on disk, that the large log's site holds)"
echo
# Image mode against its two floors: the computing (its own -x -p run) and the writing (tar -x).
floors() { awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN { printf "%.3f", a + b }'; }
for suffix in "" ${shm:+.tmpfs}; do
  echo "images and player pages on $(fs_of "${dir_of[maps.pages$suffix]}"):" \
    "$(median "maps.pages$suffix") s; its floors: -x -p $(median "maps.text$suffix") s + tar -x" \
    "$(median "maps.untar$suffix") s = $(floors "maps.text$suffix" "maps.untar$suffix") s"
done
echo

# Start-up: hyperfine's median of many runs, each in a folder without a site (as the first run of
# a league's upload); the one-match log is a real match of 57 KB.
startup() { # startup DIR NAME COMMAND...: the median in milliseconds
  local dir=$1 name=$2
  shift 2
  (cd "$dir/startup" && taskset -c "$cpu" hyperfine -N --style none --warmup 5 --runs 50 \
    --prepare "rm -rf html comm.txt unknown.txt" --export-csv "$work/$name.csv" "$*" \
    </dev/null >/dev/null 2>&1)
  awk -F, 'NR == 2 { printf "%.1f", $4 * 1000 }' "$work/$name.csv"
}
echo "start-up (hyperfine -N, median of 50 runs, ms):"
declare -A startup_ms
for place in "$work" ${shm:+"$shm"}; do
  fs=$(fs_of "$place")
  startup_ms[empty.$fs]=$(startup "$place" "empty.$fs" "$bin" empty.log)
  startup_ms[one.$fs]=$(startup "$place" "one.$fs" "$bin" -m -x -p one.log)
  echo "  $fs: empty log ${startup_ms[empty.$fs]}; one-match log (-m -x -p)" \
    "${startup_ms[one.$fs]}"
done
echo

verdicts=0
check() { # check TEXT VALUE LIMIT
  local verdict=met
  awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }' || {
    verdict="NOT MET"
    verdicts=1
  }
  printf '%-66s %7s  (at most %s)  %s\n' "$1" "$2" "$3" "$verdict"
}
maps_lines=$(lines maps)
tenth_lines=$(lines tenth)
echo "targets (ten times the lines: $(ratio "$maps_lines" "$tenth_lines") times as many here)"
for suffix in "" ${shm:+.tmpfs}; do
  check "large log, -x -p on $(fs_of "${dir_of[maps.text$suffix]}"): times grep" \
    "$(ratio "$(median "maps.text$suffix")" "$(median maps.grep)")" 3
done
for suffix in "" ${shm:+.tmpfs}; do
  fs=$(fs_of "${dir_of[maps.pages$suffix]}")
  check "large log, images and player pages on $fs: times -x -p + tar -x" \
    "$(ratio "$(median "maps.pages$suffix")" "$(floors "maps.text$suffix" "maps.untar$suffix")")" \
    1.05
done
check "ten times the lines, -x -p: times the time" \
  "$(ratio "$(median maps.text)" "$(median tenth.text)")" 11
check "ten times the lines, images and player pages: times the time" \
  "$(ratio "$(median maps.pages)" "$(median tenth.pages)")" 11
check "5000 players merged, pages: times the 16-player log's time" \
  "$(ratio "$(median merged.pages)" "$(median maps.pages)")" 10
peak_large=$(for n in maps.text maps.pages merged.pages; do peak "$n"; echo; done | sort -n | tail -1)
check "peak memory of the large logs, MB" "$peak_large" 64
# Flat: the large log needs at most a quarter more than the tenth.
check "peak memory, -x -p: large log over its tenth" \
  "$(ratio "$(peak maps.text)" "$(peak tenth.text)")" 1.25
check "peak memory, images and player pages: large log over its tenth" \
  "$(ratio "$(peak maps.pages)" "$(peak tenth.pages)")" 1.25
for place in "$work" ${shm:+"$shm"}; do
  fs=$(fs_of "$place")
  check "start-up on $fs: empty log, ms" "${startup_ms[empty.$fs]}" 5
  check "start-up on $fs: one-match log, -m -x -p, ms" "${startup_ms[one.$fs]}" 8
done
exit "$verdicts"
