#!/usr/bin/env bash
# Replaces the web browser of a Wine prefix by UrlRecorder.exe, so that opening a
# web address (ShellExecute "open" on an http/https address) starts no browser
# and leaves a line in a log instead.
#
#   tests/simpc/install-url-recorder.sh <prefix-dir> [log, Windows path]
#
# The log defaults to C:\VanticSim\url-opens.log; the recorder is copied to
# C:\VanticSim\UrlRecorder.exe (from $BUILD/simpc/disc, BUILD defaults to build).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
source "$ROOT/tests/simpc/pc.sh"
[ $# -ge 1 ] || { echo "usage: $0 <prefix-dir> [log]" >&2; exit 2; }
PREFIX=$(cd "$1" && pwd)
LOG=${2:-"$RECORDS_FOLDER\\url-opens.log"}
SRC=$BUILD/simpc/disc/UrlRecorder.exe
[ -f "$SRC" ] || { echo "missing $SRC (build the target simpc_disc first)" >&2; exit 2; }
RECORDS=${RECORDS_FOLDER#C:\\}; RECORDS=${RECORDS//\\//}
mkdir -p "$PREFIX/drive_c/$RECORDS"
cp "$SRC" "$PREFIX/drive_c/$RECORDS/UrlRecorder.exe"
export WINEPREFIX=$PREFIX WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
wineserver -p >/dev/null 2>&1 || true
for scheme in https http; do
  wine reg add "HKLM\\Software\\Classes\\$scheme\\shell\\open\\command" /ve \
    /d "\"$RECORDS_FOLDER\\UrlRecorder.exe\" \"$LOG\" \"%1\"" /f /reg:64 </dev/null >/dev/null 2>&1
done
echo "Web addresses opened in $PREFIX are logged to $LOG" >&2
