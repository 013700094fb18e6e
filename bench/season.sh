#!/usr/bin/env bash
# The season database's two benchmark figures: season.sh [MEGABYTES].
#  1. What recording costs: a -x -p run over a made-up log of MEGABYTES (default 20) without and
#     with --db (a new database), the fastest of eleven each, and the same for the default run
#     with player pages (-p), the fastest of five, on the clock and in processor time (user and
#     system); and, when valgrind is at hand, the instructions the -x -p run executes over a
#     5 MB log, which no other load on the machine changes, with the share of the standings page
#     and its picture (which the second figure measures) told apart from the maps' recording.
#  2. What the standings cost: a run with --db over one new map, whose database holds 10,000
#     maps and 5,000 players, against a -x -p run over a 5 MB log, the fastest of three each.
#  2 also counts, by their files, the career pages that the night's run wrote again: those of
#     the night's players only.
#  3. What a nightly run costs: a -x -p --db run over a 50 MB log that has grown by one map since
#     the last run, against a run over that map alone and the first night's run over the whole
#     log, the fastest of three each (the first night's once).
#  4. What the persons cost: a text-mode run with --db over one new map of that season, 1,000
#     lines in its alias file, writing the standings and every one of the 5,000 career pages
#     anew, against a -x -p run without --db over the 50 MB log of figure 3, the fastest of
#     three each.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
size_mb=${1:-20}
scripts/build.sh build-bench -DVEXTROM_TESTS=OFF >/dev/null
bin="$PWD/build-bench/vextrom"
gen="$PWD/build-bench/make_log"
deaths="$PWD/examples/death.dat"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What bash's time prints: seconds on the clock, then user and system seconds.
TIMEFORMAT='%R %U %S'

# A made-up evening of the log generator: make_log SEED FILE ARGS...
make_log() {
  local seed=$1 file=$2
  shift 2
  "$gen" --deaths "$deaths" --seed "$seed" --output "$file" "$@"
}

# One run of the program in a fresh folder beside DIR's files: "SECONDS PROCESSOR-SECONDS".
# seconds DIR ARGS... Nothing is removed until the end: a file system that has just deleted a
# site's files takes longer to make the next one's, which would be counted against either run.
seconds() {
  local dir=$1 run spent
  shift
  run=$(mktemp -d "$dir/run.XXXXXX")
  ln "$dir"/*.log "$dir/death.dat" "$dir/conchars.gif" "$run/"
  spent=$({ time (cd "$run" && "$bin" "$@" </dev/null >/dev/null 2>err.txt); } 2>&1)
  awk -v t="$spent" 'BEGIN { split(t, f, " "); printf "%.3f %.3f", f[1], f[2] + f[3] }'
}
# The smaller of two such figures, each on its own: least "A B" "C D".
least() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a == "") { print b; exit }
    split(a, x, " "); split(b, y, " ")
    printf "%.3f %.3f", (y[1] < x[1] ? y[1] : x[1]), (y[2] < x[2] ? y[2] : x[2])
  }'
}
clock() { echo "${1% *}"; }
processor() { echo "${1#* }"; }
increase() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f %%", (b - a) / a * 100 }'; }

mkdir -p "$work/record" "$work/plain5" "$work/standings"
for dir in record plain5 standings; do cp examples/death.dat examples/conchars.gif "$work/$dir/"; done

echo "1. recording"
make_log 1 "$work/record/big.log" --size $((size_mb * 1024 * 1024)) --players 8 --distinct 200
echo "   log: $(($(stat -c %s "$work/record/big.log") / 1024 / 1024)) MB, $(grep -c $'\x1f' "$work/record/big.log") maps"
# The fastest of seven runs each, taken in turn and each first every other time, so that a
# machine busy for a while slows both.
# What recording adds to a run with OPTIONS, the fastest of RUNS each, taken in turn and each
# first every other time, so that a machine busy for a while slows both: recording RUNS OPTIONS...
recording() {
  local runs=$1 i without="" with=""
  shift
  for ((i = 1; i <= runs; ++i)); do
    if ((i % 2)); then
      without=$(least "$without" "$(seconds "$work/record" "$@" big.log)")
      with=$(least "$with" "$(seconds "$work/record" "$@" --db season.db big.log)")
    else
      with=$(least "$with" "$(seconds "$work/record" "$@" --db season.db big.log)")
      without=$(least "$without" "$(seconds "$work/record" "$@" big.log)")
    fi
  done
  echo "   ${*:-(no options)}: $(clock "$without") s ($(processor "$without") s of processor" \
    "time); with --db: $(clock "$with") s ($(processor "$with") s)"
  echo "     recording adds $(increase "$(clock "$without")" "$(clock "$with")") on the clock," \
    "$(increase "$(processor "$without")" "$(processor "$with")") of processor time"
}
# The text pages, where recording weighs most, and the default run: name images, player pages.
recording 11 -x -p
recording 5 -p
make_log 2 "$work/plain5/five.log" --size $((5 * 1024 * 1024)) --players 8 --distinct 200
if command -v valgrind >/dev/null; then
  # Instructions of one run in a fresh folder, as callgrind counts them, all of them or those of
  # one function and what it calls: instructions [--toggle-collect=FUNCTION] ARGS...
  instructions() {
    local only=()
    [[ $1 == --toggle-collect=* ]] && only=("$1") && shift
    rm -rf "$work/plain5/html" "$work/plain5/season.db"
    (cd "$work/plain5" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "${only[@]}" \
      "$bin" "$@" </dev/null >/dev/null 2>err.txt)
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/plain5/err.txt"
  }
  counted=$(instructions -x -p five.log)
  counted_db=$(instructions -x -p --db season.db five.log)
  # The standings page and its picture, a cost of each run that figure 2 measures on its own.
  standings_part=$(instructions '--toggle-collect=standings_page*' -x -p --db season.db five.log)
  echo "   instructions over 5 MB: -x -p: ${counted}; with --db: ${counted_db}: $(increase \
    "$counted" "$counted_db") more, of which the standings page and its picture ${standings_part}:" \
    "recording the maps adds $(increase "$counted" "$((counted_db - standings_part))")"
fi

echo "2. standings of 10,000 maps and 5,000 players"
plain=""
for _ in 1 2 3; do plain=$(least "$plain" "$(seconds "$work/plain5" -x -p five.log)"); done
cd "$work/standings"
bench_dir=$PWD
make_log 3 night.log --maps 1
"$bin" -x -p --db season.db night.log </dev/null >/dev/null 2>&1
sqlite3 season.db <<'SQL'
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
INSERT INTO player (id, name_raw, name)
  SELECT 1000 + i, CAST('Bench' || i AS BLOB), 'Bench' || i FROM n;
-- Eight lines a map, as the program writes them: [player, kills, deaths, accidents, team kills].
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000),
     k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 7)
-- Each of them killed each other one to three times, with the first method.
INSERT INTO map (id, run, number, page, name_raw, name, kills, frags, lines)
  SELECT i, 1, i, printf('map_%04d.htm', i), CAST('Arena' AS BLOB), 'Arena', '{}',
         (SELECT json_group_array(json_array(1001 + (i * 37 + a.j * 613) % 5000,
                   1001 + (i * 37 + b.j * 613) % 5000, (SELECT min(id) FROM method),
                   1 + abs(random()) % 3))
          FROM k a JOIN k b ON a.j <> b.j),
         (SELECT json_group_array(json_array(1001 + (i * 37 + j * 613) % 5000,
                   abs(random()) % 20, abs(random()) % 20, abs(random()) % 3, abs(random()) % 2))
          FROM k)
  FROM n;
COMMIT;
SQL
# The index lists every map, or the run would take them for a stopped run's and remove them.
{
  head -n 10 html/index.htm
  for ((i = 0; i <= 10000; i++)); do printf '<A HREF="map_%04d.htm">x</A><BR><BR>\n' "$i"; done
  echo "</BODY></HTML>"
} >index.new && mv index.new html/index.htm
# The career pages of the season as it stands before the night: an alias of a name nobody has
# changes the aliases and so has them all written, with no map read.
echo "Bench0 = Nobody" >aliases.txt
"$bin" -x -p --db season.db night.log </dev/null >/dev/null 2>&1
make_log 4 more.log --maps 1 && cat more.log >>night.log
# Each try starts from the same database and site, kept aside.
cp season.db season.bench && cp -a html html.bench && cp html/index.htm index.bench
standings=""
for _ in 1 2 3; do
  cp season.bench season.db && rm -rf html && cp -a html.bench html
  spent=$({ time ("$bin" -x -p --db season.db night.log </dev/null >/dev/null 2>err.txt); } 2>&1)
  grep -q "Doing tables" err.txt
  standings=$(least "$standings" "$(awk -v t="$spent" 'BEGIN {
    split(t, f, " "); printf "%.3f %.3f", f[1], f[2] + f[3] }')")
done
rows=$(grep -c '^<TR><TH>' "$bench_dir/html/standings.htm")
echo "   -x -p over 5 MB: $(clock "$plain") s ($(processor "$plain") s of processor time);" \
  "the night's run with the standings (${rows} rows): $(clock "$standings") s" \
  "($(processor "$standings") s)"
# The career pages the night rewrites: a page written again is a new file.
cp season.bench season.db && rm -rf html && cp -a html.bench html
ls -i html/person_*.htm | sort -k2 >inodes.before
"$bin" -x -p --db season.db night.log </dev/null >/dev/null 2>&1
ls -i html/person_*.htm | sort -k2 >inodes.after
echo "   career pages: $(wc -l <inodes.after); written again by the night's run:" \
  "$(join -1 2 -2 2 inodes.before inodes.after | awk '$2 != $3' | wc -l)"

echo "3. a nightly run over a 50 MB log grown by one map"
mkdir -p "$work/nightly" "$work/alone"
for dir in nightly alone; do cp "$root/examples/death.dat" "$root/examples/conchars.gif" "$work/$dir/"; done
cd "$work/nightly"
make_log 5 game.log --size $((50 * 1024 * 1024)) --players 8 --distinct 200
spent=$({ time ("$bin" -x -p --db season.db game.log </dev/null >/dev/null 2>err.txt); } 2>&1)
first=$(awk -v t="$spent" 'BEGIN { split(t, f, " "); printf "%.3f %.3f", f[1], f[2] + f[3] }')
maps=$(sqlite3 season.db "SELECT count(*) FROM map")
make_log 6 "$work/alone/game.log" --maps 1
cat "$work/alone/game.log" >>game.log
cp season.db season.bench && cp html/index.htm index.bench
nightly=""
for _ in 1 2 3; do
  cp season.bench season.db && cp index.bench html/index.htm
  spent=$({ time ("$bin" -x -p --db season.db game.log </dev/null >/dev/null 2>err.txt); } 2>&1)
  grep -q "on from byte" err.txt
  nightly=$(least "$nightly" "$(awk -v t="$spent" 'BEGIN {
    split(t, f, " "); printf "%.3f %.3f", f[1], f[2] + f[3] }')")
done
read_from=$(sed -n 's/.*on from byte \([0-9]*\).*/\1/p' err.txt)
size=$(stat -c %s game.log)
alone=""
for _ in 1 2 3; do
  alone=$(least "$alone" "$(seconds "$work/alone" -x -p --db season.db game.log)")
done
echo "   log: $((size / 1024 / 1024)) MB, ${maps} maps; the night reads $((size - read_from)) bytes" \
  "from byte ${read_from}"
echo "   the first night over the whole log: $(clock "$first") s ($(processor "$first") s of" \
  "processor time); the night after, grown by one map: $(clock "$nightly") s" \
  "($(processor "$nightly") s); the map alone, in a new season: $(clock "$alone") s" \
  "($(processor "$alone") s)"

echo "4. the persons: aliases, ratings, the standings and 5,000 career pages"
cd "$work/standings"
for ((i = 1; i <= 1000; i++)); do echo "Bench$i = Other$i"; done >aliases.txt
rm -rf html && cp -a html.bench html
persons=""
for _ in 1 2 3; do
  cp season.bench season.db && cp index.bench html/index.htm
  rm -f html/person_*.htm html/images/person_*.gif
  spent=$({ time ("$bin" -x -p --db season.db night.log </dev/null >/dev/null 2>err.txt); } 2>&1)
  persons=$(least "$persons" "$(awk -v t="$spent" 'BEGIN {
    split(t, f, " "); printf "%.3f %.3f", f[1], f[2] + f[3] }')")
done
pages=$(find html -maxdepth 1 -name 'person_*.htm' | wc -l)
rm aliases.txt
big=""
for _ in 1 2 3; do big=$(least "$big" "$(seconds "$work/nightly" -x -p game.log)"); done
echo "   -x -p over the 50 MB log: $(clock "$big") s ($(processor "$big") s of processor time);" \
  "the persons' run (${pages} career pages): $(clock "$persons") s ($(processor "$persons") s):" \
  "$(awk -v a="$(clock "$persons")" -v b="$(clock "$big")" 'BEGIN { printf "%.2f", a / b }')" \
  "times as long"
