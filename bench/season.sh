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
#  5. What recording into PostgreSQL costs: the -x -p run of figure 1 without --db, with an
#     SQLite --db and with a new database of a throwaway local server (scripts/pg-test-server.sh),
#     the fastest of eleven each, against the 25 % budget.
#  6. A league: sixteen sites recording a night of 50 maps each into one database at the same
#     time (the league made by an earlier run). Every run must commit; a run may wait for
#     another's commit only, no longer than the statement it waits for (the server logs every lock
#     wait over a millisecond with the session holding the lock, and every statement's duration);
#     every site's maps are recorded once, as
#     many as the same night recorded into an SQLite file of its own; the league's person_totals
#     equal the sums of the sites' own; and after one more run of each (nothing new) every
#     site's league.htm shows the same table.
#  Figures 5 and 6 need the postgresql package (installed when missing); SEASON_PG=no skips them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
size_mb=${1:-20}
scripts/build.sh build-bench -DVEXTROM_TESTS=OFF >/dev/null
bin="$PWD/build-bench/vextrom"
gen="$PWD/build-bench/make_log"
deaths="$PWD/examples/death.dat"
work=$(mktemp -d)
pg_dir=""
trap '[ -z "$pg_dir" ] || "$root/scripts/pg-test-server.sh" stop "$pg_dir" >/dev/null 2>&1 || true
      rm -rf "$work"' EXIT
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
  # The season's pages: the standings page and its picture, and the persons' career pages and
  # theirs, with the reading of the season they need and the ratings; a cost of each run that
  # figures 2 and 4 measure on their own, the same with either storage.
  standings_part=$(instructions '--toggle-collect=Season::write_standings*' -x -p --db season.db \
    five.log)
  echo "   instructions over 5 MB: -x -p: ${counted}; with --db: ${counted_db}: $(increase \
    "$counted" "$counted_db") more, of which the season's pages (standings, career pages, their" \
    "pictures, the ratings) ${standings_part}: recording the maps adds" \
    "$(increase "$counted" "$((counted_db - standings_part))")"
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

[ "${SEASON_PG:-yes}" = no ] && exit 0

echo "5. recording into PostgreSQL"
# The server runs as an unprivileged user under root: it must reach its folder.
chmod 711 "$work"
pg_dir="$work/pg"
eval "$("$root/scripts/pg-test-server.sh" start "$pg_dir")"
psql_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)/psql
sql() { "$psql_bin" -X -q -At -F $'\t' -v ON_ERROR_STOP=1 "$@"; }
# The URI of database NAME on that server.
pg_uri() { echo "postgresql:///$1?host=$PGHOST&port=$PGPORT&user=$PGUSER"; }
without="" with="" sqlite=""
for ((i = 1; i <= 11; ++i)); do
  sql -d postgres -c "CREATE DATABASE record_$i"
  # Each first in turn, so that a machine busy for a while slows all three.
  for ((k = 0; k < 3; ++k)); do
    case $(((i + k) % 3)) in
      0) without=$(least "$without" "$(seconds "$work/record" -x -p big.log)") ;;
      1) sqlite=$(least "$sqlite" "$(seconds "$work/record" -x -p --db season.db big.log)") ;;
      2) with=$(least "$with" "$(seconds "$work/record" -x -p --db "$(pg_uri "record_$i")" \
        --site bench big.log)") ;;
    esac
  done
done
maps=$(sql -d record_1 -c "SELECT count(*) FROM vextrom.map")
added=$(awk -v a="$(clock "$without")" -v b="$(clock "$with")" 'BEGIN { printf "%.1f", (b - a) / a * 100 }')
echo "   -x -p: $(clock "$without") s ($(processor "$without") s of processor time); with an" \
  "SQLite --db: $(clock "$sqlite") s ($(processor "$sqlite") s); with a PostgreSQL --db" \
  "(${maps} maps): $(clock "$with") s ($(processor "$with") s of the program's own)"
echo "     PostgreSQL against SQLite: $(increase "$(clock "$sqlite")" "$(clock "$with")") on the clock"
echo "     recording into PostgreSQL, the season's pages included (figure 1 tells their share)," \
  "adds ${added} % on the clock (at most 25 %):" \
  "$(awk -v a="$added" 'BEGIN { print (a <= 25 ? "met" : "NOT MET") }')"

echo "6. sixteen sites recording into one league at the same time"
sites=16
sql -d postgres -c "CREATE DATABASE league"
# Every lock wait over a millisecond is logged, and so is every statement's duration, each line
# with the session's application name: from these each run's waits and its commit are read.
sql -d postgres -c "ALTER SYSTEM SET log_lock_waits = on" \
  -c "ALTER SYSTEM SET deadlock_timeout = '1ms'" \
  -c "ALTER SYSTEM SET log_min_duration_statement = 0" \
  -c "ALTER SYSTEM SET log_line_prefix = '%m [%p] %a: '" -c "SELECT pg_reload_conf()" >/dev/null
sleep 1
league=$(pg_uri league)
for ((n = 1; n <= sites; ++n)); do
  site=$(printf 'site%02d' "$n")
  for dir in "$site" "$site-own"; do
    mkdir -p "$work/league/$dir"
    cp "$root/examples/death.dat" "$root/examples/conchars.gif" "$work/league/$dir/"
  done
  make_log $((100 + n)) "$work/league/$site/night.log" --maps 50 --players 8 --distinct 200
  cp "$work/league/$site/night.log" "$work/league/$site-own/"
  # The same night in an SQLite file of the site's own, for the sums.
  (cd "$work/league/$site-own" && "$bin" -x -p --db own.db night.log </dev/null >/dev/null 2>&1)
done
# The league is there before its night, as any night but its first: one run over an empty log
# makes its schema (the sixteen first runs into a new database would wait in turn for the one
# that makes it, once).
mkdir -p "$work/league/first"
cp "$root/examples/death.dat" "$work/league/first/" && : >"$work/league/first/empty.log"
(cd "$work/league/first" && "$bin" -x -p --db "$league" --site site01 empty.log </dev/null >/dev/null 2>&1)
log_from=$(($(stat -c %s "$pg_dir/server.log") + 1))
start=$(date +%s.%N)
for ((n = 1; n <= sites; ++n)); do
  site=$(printf 'site%02d' "$n")
  (cd "$work/league/$site" &&
    { time "$bin" -x -p --db "$league" --site "$site" night.log </dev/null >/dev/null 2>err.txt; } \
      2>time.txt; echo $? >status.txt) &
done
wait
elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
failed=0 slowest=0
for ((n = 1; n <= sites; ++n)); do
  site=$(printf 'site%02d' "$n")
  if [ "$(cat "$work/league/$site/status.txt")" != 0 ]; then
    failed=$((failed + 1))
    echo "   $site did not commit: $(tr '\r' '\n' <"$work/league/$site/err.txt" | tail -n 1)"
  fi
  slowest=$(awk -v a="$slowest" -v b="$(awk '{ print $1; exit }' "$work/league/$site/time.txt")" \
    'BEGIN { print (b > a ? b : a) }')
done
alone=$(seconds "$work/league/site01-own" -x -p --db "$(pg_uri record_1)" --site alone night.log)
echo "   all ${sites} runs: ${elapsed} s on the clock, the slowest ${slowest} s; one such night" \
  "alone: $(clock "$alone") s; runs that did not commit: ${failed}"
# The waits: "process P still waiting" is followed by a DETAIL naming the holder H; "process P
# acquired ... after W ms" ends the wait. Every statement's duration is logged, each line with
# the session's process and its site ("vextrom site03"). A run may wait for another's commit
# only: for a name that another site's session adds in a statement of its own (which commits it)
# or for another run's COMMIT. So no wait may last longer than the longest statement of its
# holder; a lock held through a run's transaction would make the wait last far longer.
tail -c +"$log_from" "$pg_dir/server.log" | awk -v sites="$sites" '
  { pid = ""; if (match($0, /\[[0-9]+\]/)) pid = substr($0, RSTART + 1, RLENGTH - 2)
    site = ""; if (match($0, /\] vextrom [^:]*:/)) site = substr($0, RSTART + 10, RLENGTH - 11) }
  / still waiting for / { waiter = pid; next }
  /Process holding the lock:/ && waiter != "" {
    match($0, /Process holding the lock: [0-9]+/); holder[waiter] = substr($0, RSTART + 26, RLENGTH - 26)
    waiter = ""; next }
  / acquired .* after [0-9.]+ ms/ {
    match($0, /after [0-9.]+ ms/); w = substr($0, RSTART + 6, RLENGTH - 9) + 0
    waits[++n] = w " " holder[pid]; waited[site] += w; if (w > most) most = w; next }
  /duration: [0-9.]+ ms/ {
    match($0, /duration: [0-9.]+ ms/); d = substr($0, RSTART + 10, RLENGTH - 13) + 0
    if (d > longest[pid]) longest[pid] = d
    if (/COMMIT/ && !(site in commit)) { commit[site] = 1; ++runs } }
  END {
    bad = 0
    for (i = 1; i <= n; ++i) {
      split(waits[i], f, " ")
      if (f[1] > longest[f[2]] + 1) {
        ++bad; printf "   a wait of %.1f ms on process %s, whose longest statement took %.1f ms\n",
          f[1], f[2], longest[f[2]] } }
    all = 0; for (s in waited) if (waited[s] > all) { all = waited[s]; who = s }
    printf "   runs whose commit the server logged: %d; lock waits over 1 ms: %d, the longest %.1f" \
      " ms, the most a run waited in all %.1f ms%s; waits longer than the statement (its" \
      " commit) they waited for: %d: %s\n", runs, n, most, all, (who == "" ? "" : " (" who ")"),
      bad, (bad || runs < sites ? "NOT MET" : "met") }'
# Every map once: each site as many as in its own SQLite file.
differ=0
for ((n = 1; n <= sites; ++n)); do
  site=$(printf 'site%02d' "$n")
  own=$(sqlite3 "$work/league/$site-own/own.db" "SELECT count(*), count(DISTINCT page) FROM map")
  in_league=$(sql -d league -c "SELECT count(*), count(DISTINCT m.page) FROM vextrom.map m
    JOIN vextrom.site s ON s.id = m.site WHERE s.name = '$site'" | tr '\t' '|')
  [ "$own" = "$in_league" ] || { differ=$((differ + 1)); echo "   $site: ${in_league} maps, its own file ${own}"; }
done
echo "   sites whose maps differ from their own file's: ${differ}:" \
  "$( ((differ == 0 && failed == 0)) && echo met || echo NOT MET)"
# The league's person_totals against the sums of the sites' own.
for ((n = 1; n <= sites; ++n)); do
  sqlite3 -separator $'\t' "$work/league/$(printf 'site%02d' "$n")-own/own.db" \
    "SELECT person, maps, kills, deaths, accidents, team_kills FROM person_totals"
done | awk -F '\t' '{ for (i = 2; i <= 6; ++i) sum[$1, i] += $i; seen[$1] = 1 }
  END { for (p in seen) print p "\t" sum[p, 2] "\t" sum[p, 3] "\t" sum[p, 4] "\t" sum[p, 5] "\t" sum[p, 6] }' |
  LC_ALL=C sort >"$work/league/sums.txt"
sql -d league -c "SELECT person, maps, kills, deaths, accidents, team_kills FROM vextrom.person_totals" |
  LC_ALL=C sort >"$work/league/totals.txt"
echo "   persons: $(wc -l <"$work/league/totals.txt") in the league, $(wc -l <"$work/league/sums.txt")" \
  "over the sites; person_totals equal to the sums of the sites' own:" \
  "$(cmp -s "$work/league/sums.txt" "$work/league/totals.txt" && echo met || echo NOT MET)"
# One more run of each, nothing new: every league.htm the same table, links aside (each links
# only to its own site's pages).
for ((n = 1; n <= sites; ++n)); do
  site=$(printf 'site%02d' "$n")
  (cd "$work/league/$site" &&
    "$bin" -x -p --db "$league" --site "$site" night.log </dev/null >/dev/null 2>&1) &
done
wait
tables=$(for ((n = 1; n <= sites; ++n)); do
  sed -n '/<TABLE/,/<\/TABLE>/p' "$work/league/$(printf 'site%02d' "$n")/html/league.htm" |
    sed 's/<[^>]*>//g' | md5sum
done | sort -u | wc -l)
echo "   different league tables over the ${sites} sites after one more run each: ${tables}:" \
  "$( ((tables == 1)) && echo met || echo NOT MET)"
