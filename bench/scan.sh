#!/usr/bin/env bash
# The line scan's automaton against Hyperscan (build/multi_scan, bench/multi_scan.cpp): the texts
# of the shipped death.dat and of the line filter over a generated log of 16 players a map, then
# those of a made-up death.dat of 10 MB (some 320,000 patterns) over a tenth of that log. Prints
# the build time, the scan time (line by line, as the program scans, and for Hyperscan also the
# whole log in one call), the memory each took, and whether both found the same texts in every
# line. Needs Debian's libhyperscan-dev (x86-64; libvectorscan-dev elsewhere).
#
#   bench/scan.sh [MEGABYTES]    the log's size (default 50)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=${1:-50}
if [ ! -f /usr/include/hs/hs.h ]; then
  echo "scan.sh needs Hyperscan's headers: apt-get install libhyperscan-dev" \
    "(libvectorscan-dev off x86-64)" >&2
  exit 1
fi
"$root/scripts/build.sh" build >/dev/null
[ -x "$root/build/multi_scan" ] || {
  echo "scan.sh: build/multi_scan was not built (is libhs found by pkg-config?)" >&2
  exit 1
}
work=$(mktemp -d "${TMPDIR:-/tmp}/vextrom-scan.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$root/build/make_log" --deaths "$root/examples/death.dat" --players 16 --seed 1 \
  --size $((megabytes * 1024 * 1024)) --output "$work/maps.log"
head -c $((megabytes * 1024 * 1024 / 10)) "$work/maps.log" >"$work/tenth.log"
# Patterns of two to four made-up words between two names, 100 to a method.
awk 'BEGIN {
  srand(7); print "made-up definitions"; n = 0
  while (n < 10 * 1024 * 1024) {
    if (count++ % 100 == 0) { h = "DEATHS=W" count; print h; n += length(h) + 1 }
    l = "NAME"; k = 2 + int(rand() * 3)
    for (i = 0; i < k; i++) {
      w = " "; m = 3 + int(rand() * 6)
      for (j = 0; j < m; j++) w = w sprintf("%c", 97 + int(rand() * 26))
      l = l w
    }
    l = l " by NAME"; print l; n += length(l) + 1
  }
}' >"$work/big.dat"
echo "== the shipped death.dat, $megabytes MB log"
"$root/build/multi_scan" "$root/examples/death.dat" "$work/maps.log" 5
echo
echo "== a death.dat of $(($(stat -c %s "$work/big.dat") / 1024)) KB, $((megabytes / 10)) MB log"
/usr/bin/time -f "(whole process: peak %M KB)" "$root/build/multi_scan" "$work/big.dat" \
  "$work/tenth.log" 3
