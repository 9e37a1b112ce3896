#!/usr/bin/env bash
# make bench: both benchmarks, start-up to first paint and the adapter inventory.
set -euo pipefail
BUILD=${1:-build}
"$(dirname "$0")/bench-startup.sh" "$BUILD"
"$(dirname "$0")/bench-inventory.sh" "$BUILD"
