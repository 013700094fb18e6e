#!/usr/bin/env bash
# Builds the program (and its tests) into a build folder: build.sh [DIR [cmake options...]].
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
scripts/install-deps.sh
cmake -S . -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
