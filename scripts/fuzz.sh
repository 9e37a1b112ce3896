#!/usr/bin/env bash
# The fuzz targets of tests/fuzz, built natively with clang for x86-64 and i386.
#   scripts/fuzz.sh build  [BUILD]   builds BUILD/fuzz/<name> and BUILD/fuzz/i386/<name>
#   scripts/fuzz.sh replay [BUILD]   runs every target once on each file of its corpus
#   scripts/fuzz.sh run    [BUILD]   fuzzes each target for FUZZ_SECONDS (default 120)
#                                    and prints executions, coverage and faults
# A target replays files as libFuzzer does: BUILD/fuzz/<name> FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
what=${1:-build}
BUILD=${2:-build}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
OUT=$BUILD/fuzz
ARCHES=(x86_64 i386)
out_dir() { if [ "$1" = x86_64 ]; then echo "$OUT"; else echo "$OUT/$1"; fi; }
targets() { for f in "$ROOT"/tests/fuzz/*/target.cmake; do basename "$(dirname "$f")"; done; }
# A target's own libFuzzer flags (tests/fuzz/<name>/options: a malloc limit, say),
# for fuzzing and replay alike.
options() { [ -f "tests/fuzz/$1/options" ] && cat "tests/fuzz/$1/options" || true; }

build() {
  local CC CXX
  CC=$(command -v clang-14 || command -v clang)
  CXX=$(command -v clang++-14 || command -v clang++)
  for arch in "${ARCHES[@]}"; do
    local dir=$BUILD/fuzz-build/$arch
    cmake --no-warn-unused-cli -S tests/fuzz -B "$dir" -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVW_FUZZ_ARCH="$arch" -DVW_FUZZ_OUT="$(out_dir "$arch")" >/dev/null
    cmake --build "$dir" -j"${JOBS:-2}" >/dev/null
  done
}

# Every file of every corpus, each target under both builds; a fault stops with its report.
replay() {
  local failed=0
  for arch in "${ARCHES[@]}"; do
    for t in $(targets); do
      local corpus=tests/fuzz/$t/corpus
      [ -d "$corpus" ] || continue
      mapfile -t files < <(find "$corpus" -type f | sort)
      [ ${#files[@]} -gt 0 ] || continue
      # shellcheck disable=SC2046
      if ! "$(out_dir "$arch")/$t" $(options "$t") -runs=1 "${files[@]}" >"$BUILD/fuzz-build/replay-$arch-$t.log" 2>&1; then
        echo "fuzz replay: $t ($arch) fails on its corpus:" >&2
        tail -40 "$BUILD/fuzz-build/replay-$arch-$t.log" >&2
        failed=1
      fi
    done
  done
  [ $failed = 0 ] && echo "fuzz replay: every corpus of $(targets | wc -l) targets, x86_64 and i386, without a fault"
  return $failed
}

# One target under one build for FUZZ_SECONDS, in a work corpus seeded from the
# repository's; faults land in BUILD/fuzz-build/faults/<arch>/<name>/.
run_one() {
  local arch=$1 t=$2 seconds=$3
  local work=$BUILD/fuzz-build/work/$arch/$t faults=$BUILD/fuzz-build/faults/$arch/$t
  mkdir -p "$work" "$faults"
  local seeds=()
  [ -d "tests/fuzz/$t/corpus" ] && seeds=("tests/fuzz/$t/corpus")
  # shellcheck disable=SC2046
  "$(out_dir "$arch")/$t" $(options "$t") -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$faults/" "$work" "${seeds[@]}" >"$BUILD/fuzz-build/run-$arch-$t.log" 2>&1 || true
}

run() {
  local seconds=${FUZZ_SECONDS:-120}
  local parallel=${FUZZ_JOBS:-$(nproc)}
  rm -rf "$BUILD/fuzz-build/faults"
  local pids=() running=0
  for arch in "${ARCHES[@]}"; do
    for t in $(targets); do
      run_one "$arch" "$t" "$seconds" &
      pids+=($!)
      running=$((running + 1))
      if [ $running -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
      fi
    done
  done
  wait || true
  local total=0
  printf '%-20s %-7s %12s %9s %9s %7s\n' target arch executions coverage features faults
  for arch in "${ARCHES[@]}"; do
    for t in $(targets); do
      local log=$BUILD/fuzz-build/run-$arch-$t.log
      local execs cov ft faults
      execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
      cov=$(grep -o 'cov: [0-9]*' "$log" | awk '{print $2}' | tail -1)
      ft=$(grep -o 'ft: [0-9]*' "$log" | awk '{print $2}' | tail -1)
      faults=$(find "$BUILD/fuzz-build/faults/$arch/$t" -type f 2>/dev/null | wc -l)
      total=$((total + faults))
      printf '%-20s %-7s %12s %9s %9s %7s\n' "$t" "$arch" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$faults"
    done
  done
  if [ $total -gt 0 ]; then
    echo "faults: $total, their inputs in $BUILD/fuzz-build/faults/ (keep each in the target's corpus once fixed)" >&2
    return 1
  fi
}

case $what in
  build) build ;;
  replay) replay ;;
  run) run ;;
  *) echo "usage: $0 build|replay|run [BUILD]" >&2; exit 2 ;;
esac
