#!/usr/bin/env bash
# Times a run over a large log made of the example game repeated: bench.sh [MEGABYTES [options]].
# Prints the log size, the wall time, the peak memory and the rate.
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${1:-100}
shift || true
scripts/build.sh build >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/death.dat examples/conchars.gif "$work/"
target=$((size_mb * 1024 * 1024))
: >"$work/big.log"
while [ "$(stat -c %s "$work/big.log")" -lt "$target" ]; do
  cat examples/game.log examples/game.log examples/game.log examples/game.log >>"$work/big.log"
done
bytes=$(stat -c %s "$work/big.log")
cd "$work"
bin="$OLDPWD/build/vextrom"
echo "log: $((bytes / 1024 / 1024)) MB, options: ${*:-none}"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f "%e %M" -o time.txt "$bin" "$@" big.log </dev/null >/dev/null 2>err.txt
  read -r seconds kbytes <time.txt
  echo "time: ${seconds} s, peak memory: $((kbytes / 1024)) MB"
else
  start=$(date +%s.%N)
  "$bin" "$@" big.log </dev/null >/dev/null 2>err.txt
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  echo "time: ${seconds} s"
fi
awk -v b="$bytes" -v s="$seconds" 'BEGIN { if (s > 0) printf "rate: %.1f MB/s\n", b / 1048576 / s }'
