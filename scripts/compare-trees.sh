#!/usr/bin/env bash
# Runs this checkout's program and another revision's side by side, without --db, over the same
# logs and options, and compares every byte they leave: the HTML tree, the side files and the
# console output. compare-trees.sh [REVISION [LOG...]] (default: where this branch left main; the
# bundled logs and ones the log generator makes, then the logs given). Prints one line per case;
# fails when any case differs.
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:-$(git merge-base HEAD main)}
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/base" "$work/logs"
git archive "$rev" | tar -x -C "$work/base"
scripts/install-deps.sh
for tree in "$work/base" .; do
  cmake -S "$tree" -B "$tree/build-compare" -DVEXTROM_TESTS=OFF >/dev/null
  cmake --build "$tree/build-compare" -j "$(nproc)" >/dev/null
done
old="$work/base/build-compare/vextrom"
new="$PWD/build-compare/vextrom"

gen() { build-compare/make_log --deaths examples/death.dat "$@"; }
cp examples/game.log examples/dm-evening.log examples/team-evening.log "$work/logs/"
gen --seed 5 --maps 40 --distinct 30 --output "$work/logs/made-up.log"
gen --seed 6 --maps 12 --mode teamctf --output "$work/logs/teamctf.log"
cat examples/game.log "$work/logs/made-up.log" >"$work/logs/both.log"
for log in "$@"; do cp "$log" "$work/logs/"; done

cases=("" "-x" "-p -o frags" "-m -d" "-x -u 3 -n 4" "-j only" "-x -t" "-i -o rank -n 2" "-h")
failed=0
for log in "$work"/logs/*; do
  for options in "${cases[@]}"; do
    for side in old new; do
      dir="$work/run-$side"
      rm -rf "$dir" && mkdir -p "$dir"
      cp examples/death.dat examples/conchars.gif "$log" "$dir/"
      bin=$old && [ $side = new ] && bin=$new
      # Twice, so the second run updates the index the first made.
      for pass in 1 2; do
        # shellcheck disable=SC2086
        (cd "$dir" && "$bin" $options "$(basename "$log")" </dev/null >"out$pass.txt" 2>"err$pass.txt" &&
          echo "status 0" >>"out$pass.txt" || echo "status $?" >>"out$pass.txt")
      done
    done
    if diff -rq "$work/run-old" "$work/run-new" >"$work/diff.txt"; then
      echo "same: $(basename "$log") ${options:-(no options)}"
    else
      echo "DIFFERENT: $(basename "$log") ${options:-(no options)}"
      head -5 "$work/diff.txt"
      failed=1
    fi
  done
done
exit $failed
