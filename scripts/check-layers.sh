#!/usr/bin/env bash
# Checks that the source folders are layers: a file may include only from its own folder and the
# folders below it. Lists every include that points up, and exits 1 when there is any.
#
#   scripts/check-layers.sh [-v]    -v also lists every include that is in order
set -euo pipefail
cd "$(dirname "$0")/.."

# Bottom up.
layers=(base model recognition season report run)
verbose=${1:-}

rank() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

bad=0
checked=0
for layer in "${layers[@]}"; do
  [ -d "$layer" ] || continue
  own=$(rank "$layer")
  while IFS= read -r file; do
    while IFS= read -r line; do
      number=${line%%:*}
      target=${line#*:}
      target=${target#*\"}
      target=${target%%\"*}
      folder=${target%%/*}
      [ "$folder" != "$target" ] || folder=$layer
      theirs=$(rank "$folder")
      checked=$((checked + 1))
      if [ "$theirs" -lt 0 ]; then
        echo "$file:$number: includes \"$target\", which is in no layer"
        bad=$((bad + 1))
      elif [ "$theirs" -gt "$own" ]; then
        echo "$file:$number: includes \"$target\": $layer/ may not include from $folder/, which lies above it"
        bad=$((bad + 1))
      elif [ "$verbose" = -v ]; then
        echo "$file:$number: $layer/ <- $folder/ ($target)"
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$layer" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
done

echo "layers, bottom up: ${layers[*]}; $checked includes checked, $bad against the order"
[ "$bad" -eq 0 ]
