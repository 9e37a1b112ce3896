#!/usr/bin/env bash
# Benchmark of the adapter inventory against a bare SetupAPI walk on simulated PCs.
#   scripts/bench-inventory.sh [build-dir]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
cmake --build "$BUILD" -j2 --target inventory_bench simpc_setupapi >/dev/null
PREFIX=$BUILD/bench-simpc
BUILD=$BUILD SIMPC_APPS=inventory_bench.exe "$ROOT/scripts/make-simpc.sh" "$PREFIX" default
export WINEPREFIX=$PREFIX WINEARCH=win64 WINEDEBUG=-all
# The session ends with this run (its server would otherwise hold our output open).
trap 'wineserver -k >/dev/null 2>&1' EXIT
wine "$BUILD/simpc/inventory_bench.exe"
