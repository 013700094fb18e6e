#!/usr/bin/env bash
# Builds the program (and its tests) into a build folder: build.sh [DIR [cmake options...]].
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
# Without tests, the test suite's browser is not needed; the fuzz targets need clang.
deps=()
for option in "$@"; do
  [ "$option" = -DVEXTROM_TESTS=OFF ] && deps+=(--no-browser)
  [ "$option" = -DVEXTROM_FUZZ=ON ] && deps+=(--fuzz)
done
scripts/install-deps.sh "${deps[@]}"
cmake -S . -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
