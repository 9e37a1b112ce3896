#!/usr/bin/env bash
# make bench: start-up to first paint, the adapter inventory, the window while setups run, and
# what proving a setup adds to the click that starts it.
set -euo pipefail
BUILD=${1:-build}
"$(dirname "$0")/bench-startup.sh" "$BUILD"
"$(dirname "$0")/bench-inventory.sh" "$BUILD"
"$(dirname "$0")/bench-install.sh" "$BUILD"
"$(dirname "$0")/bench-proof.sh" "$BUILD"
