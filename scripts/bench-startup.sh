#!/usr/bin/env bash
# Start-up benchmark: start to first paint of the wizard (no -d) against the
# installer a vendor would otherwise build (an NSIS Modern UI 2 welcome page,
# built here with Debian's makensis) and a minimal program that shows one empty
# window of the wizard's size, all started the same way under Wine in the same
# run; prints the medians, the ratios against each, the size of the program
# folder and the peak working sets.
#   scripts/bench-startup.sh [build-dir]     (RUNS=n to change the 9 runs each)
set -euo pipefail
BUILD=${1:-build}
RUNS=${RUNS:-9}
cmake --build "$BUILD" -j2 --target VanticWizard empty_window bench_launcher >/dev/null
BUILD=$(cd "$BUILD" && pwd)
if ! command -v makensis >/dev/null 2>&1; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  echo "Installing: nsis"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nsis >/dev/null
fi
PEER=$BUILD/bench-startup/nsis_welcome.exe
makensis -V1 -DOUTFILE="$PEER" "$(dirname "$0")/../tests/bench-startup/peer.nsi" >/dev/null
export WINEPREFIX=$BUILD/wineprefix
export VW_XVFB=1
source "$(dirname "$0")/wine-env.sh"
# The session ends with this run (its server would otherwise hold our output open).
trap 'wineserver -k >/dev/null 2>&1' EXIT

echo "program folder $BUILD/bin: $(du -sb "$BUILD/bin" | cut -f1) bytes"
(cd "$BUILD/bin" && ls -l | awk 'NR > 1 { printf "  %9d  %s\n", $5, $9 }')
wine "$BUILD/bench-startup/bench_launcher.exe" "$RUNS" \
  "$(winepath -w "$BUILD/bin/VanticWizard.exe")|636x457" "$(winepath -w "$PEER")" \
  "$(winepath -w "$BUILD/bench-startup/empty_window.exe")|636x457"
