#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang, libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer) in build-fuzz/ and runs each for SECONDS (default 60): fuzz.sh [SECONDS].
# Each starts from its corpus tests/fuzz/corpus/TARGET/; inputs that reach new code are added to
# it at the end. A crash, a hang or a broken property fails the script and leaves the input in
# build-fuzz/found/TARGET/ (replay it with build-fuzz/fuzz_TARGET FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(line_filter death_dat file_list index_page console_font)
# One target for every two cores, five at most; the rest of the machine is left free.
at_once=$(($(nproc) / 2))
((at_once < 1)) && at_once=1
((at_once > ${#targets[@]})) && at_once=${#targets[@]}

scripts/install-deps.sh fuzz
scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DVEXTROM_FUZZ=ON -DVEXTROM_TESTS=OFF

fuzz_one() {
  local target=$1 work=build-fuzz/fuzzing/$1
  rm -rf "build-fuzz/found/$target"
  mkdir -p "$work/new" "build-fuzz/found/$target"
  # By its absolute path: a target works in a scratch folder of its own and runs itself to merge.
  if ! "$PWD/build-fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="build-fuzz/found/$target/" \
    "$work/new" "tests/fuzz/corpus/$target" >"$work/log.txt" 2>&1; then
    echo "fuzz_$target: FAILED, see $work/log.txt and build-fuzz/found/$target/"
    return 1
  fi
  "$PWD/build-fuzz/fuzz_$target" -merge=1 -close_fd_mask=2 "tests/fuzz/corpus/$target" "$work/new" \
    >"$work/merge.txt" 2>&1
  echo "fuzz_$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/log.txt" |
    grep -o '[0-9]*$') runs in ${seconds} s, nothing found"
}

rm -rf build-fuzz/fuzzing
mkdir -p build-fuzz/fuzzing
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= at_once)); do wait -n || true; done
  (fuzz_one "$target" || touch build-fuzz/fuzzing/FAILED) &
done
wait
[ ! -e build-fuzz/fuzzing/FAILED ]
