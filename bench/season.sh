#!/usr/bin/env bash
# The season database's two benchmark figures: season.sh [MEGABYTES].
#  1. What recording costs: a -x -p run over a made-up log of MEGABYTES (default 20) without and
#     with --db (a new database), the fastest of five each.
#  2. What the standings cost: a run with --db over one new map, whose database holds 10,000
#     maps and 5,000 players, against a -x -p run over a 5 MB log.
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${1:-20}
scripts/build.sh build-bench -DVEXTROM_TESTS=OFF >/dev/null
bin="$PWD/build-bench/vextrom"
gen="$PWD/build-bench/make_log"
deaths="$PWD/examples/death.dat"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A made-up evening of the log generator: make_log SEED FILE ARGS...
make_log() {
  local seed=$1 file=$2
  shift 2
  "$gen" --deaths "$deaths" --seed "$seed" --output "$file" "$@"
}

# Seconds of one run of the program in a fresh folder: seconds DIR ARGS...
seconds() {
  local dir=$1 start end
  shift
  rm -rf "$dir/html" "$dir/season.db"
  start=$(date +%s.%N)
  (cd "$dir" && "$bin" "$@" </dev/null >/dev/null 2>err.txt)
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

mkdir -p "$work/record" "$work/plain5" "$work/standings"
for dir in record plain5 standings; do cp examples/death.dat examples/conchars.gif "$work/$dir/"; done

echo "1. recording"
make_log 1 "$work/record/big.log" --size $((size_mb * 1024 * 1024)) --players 8 --distinct 200
echo "   log: $(($(stat -c %s "$work/record/big.log") / 1024 / 1024)) MB, $(grep -c $'\x1f' "$work/record/big.log") maps"
# The fastest of five runs each, taken in turn, so that a machine busy for a while slows both.
without="" with=""
for _ in 1 2 3 4 5; do
  without=$(least "$without" "$(seconds "$work/record" -x -p big.log)")
  with=$(least "$with" "$(seconds "$work/record" -x -p --db season.db big.log)")
done
echo "   -x -p: ${without} s; with --db: ${with} s"
awk -v a="$without" -v b="$with" 'BEGIN { printf "   recording adds %.1f %%\n", (b - a) / a * 100 }'

echo "2. standings of 10,000 maps and 5,000 players"
make_log 2 "$work/plain5/five.log" --size $((5 * 1024 * 1024)) --players 8 --distinct 200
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
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
INSERT INTO map (id, run, number, page, name_raw, name, kills, frags)
  SELECT 1000 + i, 1, i, printf('map_%04d.htm', i), CAST('Arena' AS BLOB), 'Arena', '{}', '[]'
  FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000),
     k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 7)
INSERT INTO result (map, player, kills, deaths, accidents, team_kills, team)
  SELECT 1000 + i, 1001 + (i * 37 + j * 613) % 5000, abs(random()) % 20, abs(random()) % 20,
         abs(random()) % 3, abs(random()) % 2, NULL
  FROM n, k;
COMMIT;
SQL
# The index lists every map, or the run would take them for a stopped run's and remove them.
{
  head -n 10 html/index.htm
  for ((i = 0; i <= 10000; i++)); do printf '<A HREF="map_%04d.htm">x</A><BR><BR>\n' "$i"; done
  echo "</BODY></HTML>"
} >index.new && mv index.new html/index.htm
cp season.db season.bench
make_log 4 more.log --maps 1 && cat more.log >>night.log
start=$(date +%s.%N)
"$bin" -x -p --db season.db night.log </dev/null >/dev/null 2>err.txt
end=$(date +%s.%N)
grep -q "Doing tables" err.txt
standings=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
rows=$(grep -c '^<TR><TH>' "$bench_dir/html/standings.htm")
echo "   -x -p over 5 MB: ${plain} s; the night's run with the standings (${rows} rows): ${standings} s"
