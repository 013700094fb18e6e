#!/usr/bin/env bash
# Makes the site of the example evening, examples/dm-evening.log, with a built program, in a new
# folder: example-site.sh VEXTROM DIR [options...]. The pages go to DIR/html with the example's
# console font and background in place; the last line printed is the path of the index page.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "Usage: example-site.sh VEXTROM DIR [options...]" >&2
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
(cd "$out" && "$bin" "$@" "$examples/dm-evening.log" </dev/null)
# The pages look for their background in the image folder, html/images/ unless -w says otherwise.
cp "$examples/back.gif" "$out/html/images/back.gif"
echo "$(realpath "$out")/html/index.htm"
