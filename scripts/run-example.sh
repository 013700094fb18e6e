#!/usr/bin/env bash
# Builds vextrom and runs it on the bundled example game, in examples/out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build -DVEXTROM_TESTS=OFF
rm -rf examples/out
mkdir -p examples/out
cp examples/death.dat examples/conchars.gif examples/out/ 2>/dev/null || cp examples/death.dat examples/out/
cd examples/out
../../build/vextrom ../game.log </dev/null
echo
echo "Done: open examples/out/html/index.htm in a browser."
