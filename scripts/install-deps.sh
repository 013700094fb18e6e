#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when it is missing:
# install-deps.sh [--no-browser] [--bench] [--fuzz] [--pg-server]. The browser packages and the
# PostgreSQL server serve only the test suite (its browser check, its throwaway server);
# --no-browser leaves them out for a build without tests. --bench adds what the benchmark
# (bench/run.sh) times with (time, hyperfine); --fuzz adds clang and its libFuzzer runtime, for
# the fuzz targets; --pg-server adds the server alone, for scripts/pg-test-server.sh.
set -euo pipefail

packages=(cmake g++ make pkg-config libgd-dev libsqlite3-dev sqlite3 libpq-dev libgtest-dev
  libgmock-dev)
browser=yes
for option in "$@"; do
  case $option in
    --no-browser) browser=no ;;
    --bench) packages+=(time hyperfine) ;;
    --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
    --pg-server) packages+=(postgresql) ;;
    *)
      echo "install-deps.sh: unknown option $option" >&2
      exit 2
      ;;
  esac
done
if [ "$browser" = yes ]; then
  packages+=(chromium chromium-driver python3-selenium postgresql)
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}. Run this as root, then try again:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]} ..." >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq </dev/null
apt-get install -y -qq "${missing[@]}" </dev/null
