#!/usr/bin/env bash
# Runs the whole test suite under Wine on a private Xvfb display.
set -euo pipefail
BUILD=${1:-build}
BUILD=$(cd "$BUILD" && pwd)
export WINEPREFIX=$BUILD/wineprefix
export VW_XVFB=1
source "$(dirname "$0")/wine-env.sh"
cd "$BUILD"
ctest --output-on-failure --timeout 600 ${CTEST_ARGS:-}
