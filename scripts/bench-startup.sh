#!/usr/bin/env bash
# Start-up benchmark: start to first paint of the wizard (no -d) against a
# minimal program that shows one empty window of the same size, both started
# the same way under Wine in the same run; prints the medians and their ratio,
# the size of the program folder and the wizard's peak working set.
#   scripts/bench-startup.sh [build-dir]     (RUNS=n to change the 9 runs each)
set -euo pipefail
BUILD=${1:-build}
RUNS=${RUNS:-9}
cmake --build "$BUILD" -j2 --target VanticWizard empty_window bench_launcher >/dev/null
BUILD=$(cd "$BUILD" && pwd)
export WINEPREFIX=$BUILD/wineprefix
export VW_XVFB=1
source "$(dirname "$0")/wine-env.sh"

echo "program folder $BUILD/bin: $(du -sb "$BUILD/bin" | cut -f1) bytes"
(cd "$BUILD/bin" && ls -l | awk 'NR > 1 { printf "  %9d  %s\n", $5, $9 }')
wine "$BUILD/bench-startup/bench_launcher.exe" "$RUNS" \
  "$(winepath -w "$BUILD/bin/VanticWizard.exe")" "$(winepath -w "$BUILD/bench-startup/empty_window.exe")"
