#!/usr/bin/env bash
# The layout of src/ and tests/ as .clang-format describes it (maker/ keeps its own).
#   scripts/format.sh           applies it to every tracked source file (after a merge, say)
#   scripts/format.sh --check   lists the files that differ from it and fails if any does
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$FORMAT" ]; then
  echo "clang-format is missing: run scripts/deps.sh" >&2
  exit 2
fi
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h')
if [ "${1:-}" = "--check" ]; then
  bad=()
  for f in "${files[@]}"; do
    "$FORMAT" --style=file "$f" | cmp -s - "$f" || bad+=("$f")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    echo "Not in the layout of .clang-format (scripts/format.sh applies it):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  exit 0
fi
"$FORMAT" --style=file -i "${files[@]}"
