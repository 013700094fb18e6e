#!/usr/bin/env bash
# Checks that the source folders are layers (scripts/check-layers.sh), then builds and runs every
# test twice: a normal build, then one under AddressSanitizer and UndefinedBehaviorSanitizer. Then a
# few seconds of each fuzz target, over its corpus. Both test runs start a throwaway PostgreSQL
# server of their own, so none of its tests skip.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/check-layers.sh

scripts/build.sh build -DVEXTROM_TESTS=ON -DVEXTROM_TEST_PG_SERVER=ON
(cd build && ctest --output-on-failure --no-tests=error -j "$jobs")

scripts/build.sh build-sanitize -DVEXTROM_TESTS=ON -DVEXTROM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DVEXTROM_TEST_PG_SERVER=ON
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --no-tests=error -j "$jobs")

scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DVEXTROM_FUZZ=ON -DVEXTROM_TESTS=OFF
(cd build-fuzz && ctest --output-on-failure --no-tests=error -j "$jobs")
