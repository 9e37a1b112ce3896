#!/usr/bin/env bash
# Benchmark: how soon the wizard window answers and repaints while the setups of
# steps 3 and 4 run (launcher setups, the Windows Installer busy afterwards).
#   scripts/bench-install.sh [build-dir]
set -euo pipefail
BUILD=${1:-build}
cmake --build "$BUILD" -j2 --target install_bench >/dev/null
BUILD=$(cd "$BUILD" && pwd)
export WINEPREFIX=$BUILD/wineprefix
export VW_XVFB=1
source "$(dirname "$0")/wine-env.sh"
trap 'wineserver -k >/dev/null 2>&1' EXIT
wine "$BUILD/bench-install/install_bench.exe"
