#!/usr/bin/env bash
# Start-up benchmark: start to first paint of the wizard (no -d) on the default
# simulated PC, against the installer a vendor would otherwise build (an NSIS Modern
# UI 2 welcome page, built here with Debian's makensis) and a minimal program that
# shows one empty window of the wizard's size, all started in turn, the same way,
# under Wine in one run. With them, in the same turns, the wizard's benchmark build
# (the same sources with VW_PHASE_TIMES), whose start-up budget by phase is printed
# after the medians, the ratios, the size of the program folder and the peak
# working sets.
#   scripts/bench-startup.sh [build-dir]     (RUNS=n to change the 9 runs each)
# BENCH_ALSO="<exe>[|phases][|as=<name>] ..." adds further wizard builds to the turns
# (to compare builds; "phases" for a benchmark build, whose budget is printed too).
# Entries are separated by blanks, so neither a path nor a name may hold one.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
RUNS=${RUNS:-9}
cmake --build "$BUILD" -j2 --target VanticWizard VanticWizard_phases empty_window bench_launcher simpc_setupapi >/dev/null
BUILD=$(cd "$BUILD" && pwd)
if ! command -v makensis >/dev/null 2>&1; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  echo "Installing: nsis"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nsis >/dev/null
fi
OUT=$BUILD/bench-startup
PEER=$OUT/nsis_welcome.exe
makensis -V1 -DOUTFILE="$PEER" "$ROOT/tests/bench-startup/peer.nsi" >/dev/null
export VW_XVFB=1 VW_NO_PREFIX=1
source "$ROOT/scripts/wine-env.sh"
# The default simulated PC: an add-in card with its driver, the integrated graphics
# off, so the show event enumerates the adapters, reads their drivers and the
# firmware switch, and offers step 2.
BUILD=$BUILD SIMPC_TEMPLATE=$BUILD/simpc-template SIMPC_APPS=VanticWizard.exe \
  "$ROOT/scripts/make-simpc.sh" "$OUT/simpc" default 2>/dev/null
export WINEPREFIX=$OUT/simpc
# The session ends with this run (its server would otherwise hold our output open).
trap 'wineserver -k >/dev/null 2>&1' EXIT

echo "program folder $BUILD/bin: $(du -sb "$BUILD/bin" | cut -f1) bytes"
(cd "$BUILD/bin" && ls -l | awk 'NR > 1 { printf "  %9d  %s\n", $5, $9 }')
also=()
for entry in ${BENCH_ALSO:-}; do
  exe=${entry%%|*}; options=${entry#"$exe"}
  also+=("$(winepath -w "$exe")|636x457|as=$exe$options")
done
echo "load before: $(uptime)"
wine "$OUT/bench_launcher.exe" "$RUNS" \
  "$(winepath -w "$BUILD/bin/VanticWizard.exe")|636x457" "$(winepath -w "$PEER")" \
  "$(winepath -w "$OUT/empty_window.exe")|636x457" \
  "$(winepath -w "$OUT/phases/VanticWizard.exe")|636x457|phases|as=VanticWizard.exe (benchmark build)" \
  "${also[@]}"
echo "load after:  $(uptime)"
