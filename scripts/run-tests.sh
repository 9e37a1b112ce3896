#!/usr/bin/env bash
# Runs the whole test suite under Wine on a private Xvfb display.
set -euo pipefail
BUILD=${1:-build}
BUILD=$(cd "$BUILD" && pwd)
export WINEPREFIX=$BUILD/wineprefix
export VW_XVFB=1
source "$(dirname "$0")/wine-env.sh" || exit 1
# The display ends with this run: so does the prefix's Wine session.
trap 'wineserver -k >/dev/null 2>&1' EXIT
# Start the prefix's Wine session (services, plug and play) before ctest runs, so
# that those long-lived processes do not hold on to ctest's output pipe.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
cd "$BUILD"
ctest --output-on-failure --timeout 600 ${CTEST_ARGS:-}
