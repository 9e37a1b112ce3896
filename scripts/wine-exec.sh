#!/usr/bin/env bash
# Runs a Windows program under Wine in the prepared prefix (ctest's emulator).
set -e
source "$(dirname "$0")/wine-env.sh"
exec wine "$@"
