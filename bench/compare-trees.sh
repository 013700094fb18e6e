#!/usr/bin/env bash
# Shows that a change left every output byte as it was: builds a git revision and the working
# tree into folders of their own, runs both over logs of several shapes made by the working tree's
# make_log, with several option sets, and compares the whole output trees byte for byte (pages,
# images, "files.dat", the side files, the season database's rows, the console output and the exit
# status).
#
#   bench/compare-trees.sh [REV]    REV defaults to where the working tree's branch left main
#
# Environment: COMPARE_MB, the size of the larger logs in megabytes (default 4); KEEP=1 keeps the
# scratch folder. Exits 1 when any tree differs. Not part of the tests.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-$(git -C "$root" merge-base HEAD main)}
commit=$(git -C "$root" rev-parse --verify "$rev^{commit}")
size=$((${COMPARE_MB:-4} * 1024 * 1024))
death_dat=$root/examples/death.dat
jobs=$(nproc)

work=$(mktemp -d "${TMPDIR:-/tmp}/vextrom-compare.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
  echo "scratch folder: $work"
else
  trap 'rm -rf "$work"' EXIT
fi

build() {
  cmake -S "$1" -B "$2" -DVEXTROM_TESTS=OFF >"$2.log" 2>&1 &&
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

# The logs: many maps of 16 players out of a few dozen names, in the game's coloured bytes and
# readable; team games; flag games; team and flag games in turn; one long map of 24 players; a
# crowd of 3000 different players with and without match start and end lines (-m then puts them
# all on one page); and the bundled example logs.
logs=$work/logs
mkdir -p "$logs"
gen() {
  local name=$1
  shift
  "$work/build-new/make_log" --deaths "$death_dat" "$@" --output "$logs/$name.log"
}
gen dm --seed 1 --players 16 --size "$size"
gen readable --seed 2 --players 16 --readable --size $((size / 2))
gen team --seed 3 --mode team --size $((size / 2))
gen ctf --seed 4 --mode ctf --players 12 --size $((size / 2))
gen teamctf --seed 5 --mode teamctf --size $((size / 4))
gen long --seed 6 --players 24 --distinct 30 --maps 1 --minutes 400
gen crowd --seed 7 --players 16 --distinct 3000 --size "$size"
gen oneplace --seed 8 --players 16 --distinct 3000 --no-timer --size "$size"
gen small --seed 9 --maps 3 --players 6
for example in game dm-evening team-evening; do cp "$root/examples/$example.log" "$logs/"; done

# Answers on standard input: teams for the question of -t (an observer now and then, and too few
# answers for a long run, so that some players get none), folders for -w.
awk 'BEGIN { for (i = 0; i < 6000; ++i) print (i % 17 == 16 ? "observer" : i % 3 ? "red" : "blue") }' \
  >"$work/teams.txt"
printf 'web\npics\n' >"$work/folders.txt"
printf 'o\ny\nn\ny\ny\nn\n' >"$work/interactive.txt"

failures=0
cases=0
declare -A seconds=([old]=0 [new]=0)
summary=$work/summary.txt
: >"$summary"

# The rows of a season database after a run, but for the time of each run, with the run's own
# folder in its paths made the same on both sides: dump_season DIR.
dump_season() {
  sqlite3 "$1/season.db" "PRAGMA user_version;" \
    "SELECT id, log, site, start_offset, end_offset, end_hash, first_page, last_page FROM run;" \
    "SELECT * FROM map ORDER BY id;" "SELECT * FROM player ORDER BY id;" \
    "SELECT * FROM method ORDER BY id;" | sed "s|$1|DIR|g" >>"$1/season-rows.txt"
}

# run_case NAME STDIN "OPTIONS" LOG...: each log in turn into the same working directory, so the
# later ones update the site the earlier ones made.
run_case() {
  local name=$1 input=$2 options=$3
  shift 3
  local side bin dir log start
  for side in old new; do
    bin=$old_bin
    [ "$side" = new ] && bin=$new_bin
    dir=$work/runs/$name/$side
    mkdir -p "$dir"
    cp "$death_dat" "$root/examples/conchars.gif" "$dir/"
    for log in "$@"; do
      start=$EPOCHREALTIME
      # shellcheck disable=SC2086 # the options are words
      (cd "$dir" && "$bin" $options "$logs/$log" <"$input" >>stdout.txt 2>>stderr.txt &&
        echo "status 0" >>status.txt || echo "status $?" >>status.txt)
      [ -f "$dir/season.db" ] && dump_season "$dir"
      seconds[$side]=$(awk -v t="${seconds[$side]}" -v a="$start" -v b="$EPOCHREALTIME" \
        'BEGIN { printf "%.3f", t + b - a }')
    done
    rm -f "$dir/season.db"  # its bytes hold the time of each run: its dumps are compared
  done
  cases=$((cases + 1))
  local files bytes
  files=$(find "$work/runs/$name/old" -type f | wc -l)
  bytes=$(du -sb "$work/runs/$name/old" | cut -f1)
  if diff -r "$work/runs/$name/old" "$work/runs/$name/new" >"$work/runs/$name.diff" 2>&1; then
    printf 'same       %-22s %-14s %-30s %6d files %11d bytes\n' "$name" "${options:-(none)}" \
      "$*" "$files" "$bytes" | tee -a "$summary"
  else
    printf 'DIFFERENT  %-22s %-14s %s\n' "$name" "${options:-(none)}" "$*" | tee -a "$summary"
    head -20 "$work/runs/$name.diff"
    failures=$((failures + 1))
  fi
  rm -rf "$work/runs/$name"
}

none=/dev/null
for log in dm readable ctf long crowd small game dm-evening team-evening; do
  run_case "$log-text" $none "-x -p" "$log.log"
  run_case "$log-pages" $none "" "$log.log"
done
run_case dm-rank-text $none "-x" dm.log
run_case dm-frags $none "-o frags -x" dm.log
run_case dm-few $none "-n 3 -u 12" dm.log
run_case dm-merged $none "-m -x" dm.log
run_case dm-debug $none "-d -x -p" readable.log
run_case dm-only $none "-j only" small.log
run_case help $none "-h" small.log
run_case team-text "$work/teams.txt" "-t -x" team.log
run_case team-pages "$work/teams.txt" "-t" team.log
run_case team-nostdin $none "-t -x -p" team.log
run_case ctf-flags $none "-g ctf -x" ctf.log
run_case teamctf-pages "$work/teams.txt" "-t -g ctf" teamctf.log
run_case team-evening-teams "$work/teams.txt" "-t -g ctf" team-evening.log
run_case crowd-merged $none "-m" crowd.log
run_case oneplace-merged $none "-m" oneplace.log
run_case oneplace-merged-text $none "-m -x" oneplace.log
run_case oneplace-merged-few $none "-m -n 5 -x" oneplace.log
run_case oneplace-debug $none "-d -m -x -p" oneplace.log
run_case interactive "$work/interactive.txt" "-i -x -p" readable.log small.log
run_case folders "$work/folders.txt" "-w -x" small.log
run_case update-text $none "-x" readable.log ctf.log long.log
run_case update-pages $none "" small.log dm-evening.log crowd.log
run_case update-merged $none "-m" oneplace.log small.log
run_case season-text $none "-x -p --db season.db" dm.log
run_case season-pages $none "--db season.db" small.log dm-evening.log crowd.log
run_case season-teams "$work/teams.txt" "-t -g ctf --db season.db" teamctf.log team-evening.log
run_case season-merged $none "-m --db season.db" oneplace.log small.log

echo "$cases cases, $failures differing; run time ${seconds[old]} s before, ${seconds[new]} s after"
[ "$failures" -eq 0 ]
