#!/usr/bin/env bash
# Makes the site of the example evening, examples/dm-evening.log, with a built program, in a new
# folder: example-site.sh [--season] VEXTROM DIR [options...]. The pages go to DIR/html with the
# example's console font and background in place; the last line printed is the path of the index
# page. With --season, the two example evenings are recorded as on two nights into the season
# database DIR/season.db: the example evening, then the team evening (examples/team-evening.log)
# with team play and flags, -t -g ctf, its team answers read from examples/team-evening-teams.txt;
# the path of the standings page is printed just before the index page's.
set -euo pipefail
season=false
if [ "${1:-}" = --season ]; then
  season=true
  shift
fi
if [ $# -lt 2 ]; then
  echo "Usage: example-site.sh [--season] VEXTROM DIR [options...]" >&2
  exit 1
fi
bin=$(realpath "$1")
out=$2
shift 2
examples=$(cd "$(dirname "$0")/../examples" && pwd)
if [ -e "$out" ] && [ -n "$(ls -A "$out")" ]; then
  echo "$out is not empty: the example site needs a new folder." >&2
  exit 1
fi
mkdir -p "$out"
cp "$examples/death.dat" "$examples/conchars.gif" "$out/"
if $season; then
  (cd "$out" && "$bin" "$@" --db season.db "$examples/dm-evening.log" </dev/null)
  (cd "$out" && "$bin" "$@" -t -g ctf --db season.db "$examples/team-evening.log" \
    <"$examples/team-evening-teams.txt")
else
  (cd "$out" && "$bin" "$@" "$examples/dm-evening.log" </dev/null)
fi
# The pages look for their background in the image folder, html/images/ unless -w says otherwise.
cp "$examples/back.gif" "$out/html/images/back.gif"
if $season; then echo "$(realpath "$out")/html/standings.htm"; fi
echo "$(realpath "$out")/html/index.htm"
