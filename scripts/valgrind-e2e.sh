#!/usr/bin/env bash
# Runs the test suite with every run of the program under valgrind's memcheck (the end-to-end
# tests run it; the unit tests run as they are): valgrind-e2e.sh [more ctest options].
# A memory error or a definite leak makes the program's run end with status 99, so its test fails.
# Left out: the killed-update test, slow under valgrind and proving nothing more; and the test that
# sends the program a segmentation violation, which valgrind may keep from it when it comes from
# another process.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v valgrind >/dev/null; then
  echo "valgrind is missing. Run as root: apt-get install -y valgrind" >&2
  exit 1
fi
scripts/build.sh build -DVEXTROM_TESTS=ON
export VEXTROM_WRAPPER="valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite"
cd build
ctest --output-on-failure --no-tests=error -j "$(nproc)" -E '^(KilledUpdate\.|RunLoop\.SegmentationViolation)' "$@"
