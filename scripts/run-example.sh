#!/usr/bin/env bash
# Builds vextrom and makes the site of the example evening (examples/dm-evening.log) in
# examples/out/, every name drawn and the background in place; prints the path of the index page
# to open.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build -DVEXTROM_TESTS=OFF
rm -rf examples/out
index=$(scripts/example-site.sh build/vextrom examples/out)
echo
echo "Done: open $index in a browser."
