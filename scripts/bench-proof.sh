#!/usr/bin/env bash
# Benchmark: what proving the support disc's setup (signature, chain, publisher)
# adds to step 3's click, the first proof of a process and later ones.
#   scripts/bench-proof.sh [build-dir]
set -euo pipefail
BUILD=${1:-build}
cmake --build "$BUILD" -j2 --target proof_bench >/dev/null
BUILD=$(cd "$BUILD" && pwd)
export WINEPREFIX=$BUILD/wineprefix
export VW_XVFB=1
source "$(dirname "$0")/wine-env.sh"
trap 'wineserver -k >/dev/null 2>&1' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
cd "$BUILD/bench-proof"
for run in 1 2 3; do
  echo "run $run"
  wine ./proof_bench.exe click
  wine ./proof_bench.exe parts
done
