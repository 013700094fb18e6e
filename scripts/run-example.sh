#!/usr/bin/env bash
# Builds vextrom and makes the site of the example evening (examples/dm-evening.log) in
# examples/out/, every name drawn and the background in place, and records it, with the team
# evening of the next night (examples/team-evening.log), into the season database
# examples/out/season.db; prints the paths of the index page and of the standings page to open.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build -DVEXTROM_TESTS=OFF
rm -rf examples/out
pages=$(scripts/example-site.sh --season build/vextrom examples/out)
standings=$(echo "$pages" | head -n 1)
index=$(echo "$pages" | tail -n 1)
echo
echo "Done: open $index in a browser."
echo "The season of both evenings (examples/out/season.db): open $standings."
