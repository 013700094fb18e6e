#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang, libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer) in build-fuzz/ and runs each for SECONDS (default 60):
#   fuzz.sh [-j JOBS] [SECONDS [TARGET...]]   run the targets (all of them by default)
#   fuzz.sh --minimise [TARGET...]            shrink each corpus to the inputs that reach new edges
# Each run starts from the corpus tests/fuzz/corpus/TARGET/; inputs that reach new code are merged
# into it at the end. A crash, a hang, a leak or a broken property fails the script and leaves the
# input in build-fuzz/found/TARGET/ (replay it with build-fuzz/fuzz_TARGET FILE). Files of a corpus
# named found-* (the inputs of earlier findings) and seed-* (real files to start from) are always
# kept by minimising.
set -euo pipefail
cd "$(dirname "$0")/.."
# One target for every two cores by default; the rest of the machine is left free.
at_once=$(($(nproc) / 2))
minimise=no
while (($# > 0)); do
  case $1 in
    -j) at_once=$2; shift 2 ;;
    --minimise) minimise=yes; shift ;;
    *) break ;;
  esac
done
seconds=60
if [ "$minimise" = no ] && (($# > 0)); then
  seconds=$1
  shift
fi
targets=("$@")
((at_once < 1)) && at_once=1

scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DVEXTROM_FUZZ=ON -DVEXTROM_TESTS=OFF
# All of them by default, as tests/fuzz/CMakeLists.txt lists them.
if ((${#targets[@]} == 0)); then
  IFS=';' read -r -a targets < <(sed -n 's/^VEXTROM_FUZZ_TARGETS:INTERNAL=//p' build-fuzz/CMakeCache.txt)
fi

# By their absolute paths: a target works in a scratch folder of its own and runs itself to merge.
fuzz_one() {
  local target=$1 work=$PWD/build-fuzz/fuzzing/$1 corpus=$PWD/tests/fuzz/corpus/$1
  local found=$PWD/build-fuzz/found/$1
  rm -rf "$found" "$work"
  mkdir -p "$work/new" "$found"
  local start=$SECONDS
  if ! "$PWD/build-fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$found/" \
    "$work/new" "$corpus" >"$work/log.txt" 2>&1; then
    echo "fuzz_$target: FAILED after $((SECONDS - start)) s, see $work/log.txt and $found/"
    return 1
  fi
  "$PWD/build-fuzz/fuzz_$target" -merge=1 -close_fd_mask=2 "$corpus" "$work/new" \
    >"$work/merge.txt" 2>&1
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log.txt" | grep -o '[0-9]*$')
  echo "fuzz_$target: $runs runs in $((SECONDS - start)) s, nothing found"
}

# The corpus again from nothing: the inputs that together reach every edge of the code the old one
# reached (hit counts left out, or the corpus would be megabytes).
minimise_one() {
  local target=$1 work=$PWD/build-fuzz/fuzzing/$1 corpus=$PWD/tests/fuzz/corpus/$1
  rm -rf "$work"
  mkdir -p "$work/old"
  mv "$corpus"/* "$work/old/"
  for kept in "$work/old"/found-* "$work/old"/seed-*; do
    if [ -e "$kept" ]; then mv "$kept" "$corpus/"; fi
  done
  if ! "$PWD/build-fuzz/fuzz_$target" -merge=1 -use_counters=0 -close_fd_mask=2 "$corpus" "$work/old" \
    >"$work/merge.txt" 2>&1; then
    mv -n "$work/old"/* "$corpus/"
    echo "fuzz_$target: FAILED to minimise, see $work/merge.txt"
    return 1
  fi
  echo "fuzz_$target: corpus of $(find "$corpus" -type f | wc -l) files," \
    "$(cat "$corpus"/* | wc -c) bytes"
}

failed=build-fuzz/fuzzing/failed-$$
mkdir -p build-fuzz/fuzzing
rm -f "$failed"
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= at_once)); do wait -n || true; done
  if [ "$minimise" = yes ]; then
    (minimise_one "$target" || touch "$failed") &
  else
    (fuzz_one "$target" || touch "$failed") &
  fi
done
wait
if [ -e "$failed" ]; then
  rm -f "$failed"
  exit 1
fi
