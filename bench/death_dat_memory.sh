#!/usr/bin/env bash
# Peak memory of the program for large death.dat files of every shape of
# bench/death_dat_shapes.py, over a small log: one line per shape with the file's size, the peak
# (kilobytes, /usr/bin/time) and the peak per byte of death.dat.
#
#   bench/death_dat_memory.sh [BINARY [SIZE]]   defaults: build/vextrom, 10 MB
#
# Not part of the tests.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build/vextrom}")
size=${2:-$((10 * 1000 * 1000))}
work=$(mktemp -d "${TMPDIR:-/tmp}/vextrom-deathdat.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$root/examples/game.log" "$work/game.log"
printf '%-10s %12s %12s %8s\n' shape bytes peak_kB per_byte
for shape in $("$root/bench/death_dat_shapes.py" --list); do
  "$root/bench/death_dat_shapes.py" "$shape" "$size" "$work/death.dat"
  rm -rf "$work/html"
  (cd "$work" && /usr/bin/time -f %M -o "$work/peak" "$bin" -x -p game.log </dev/null >/dev/null 2>&1) ||
    echo "($shape: status $?)" >&2
  bytes=$(stat -c %s "$work/death.dat")
  peak=$(tail -n 1 "$work/peak")
  printf '%-10s %12d %12d %8.1f\n' "$shape" "$bytes" "$peak" "$(echo "$peak * 1024 / $bytes" | bc -l)"
done
