#!/usr/bin/env bash
# Writes the C++ header of the simulated PC's facts: pc-header.sh <pc.sh> <header>
# Each NAME='text' of pc.sh becomes  inline constexpr wchar_t kName[] = L"text";
# in namespace simpc. The file is sourced, as the scenarios source it, so both read
# the same texts; a line of any other form stops the build.
set -euo pipefail
FACTS=$1
OUT=$2
while IFS= read -r line; do
  case $line in '' | '#'*) continue ;; esac
  [[ $line =~ ^[A-Z][A-Z0-9_]*=\'[^\']*\'$ ]] || { echo "$FACTS: not NAME='text': $line" >&2; exit 1; }
done <"$FACTS"
# shellcheck source=/dev/null
source "$FACTS"
{
  echo "// Made by tests/simpc/pc-header.sh from tests/simpc/pc.sh: change that file."
  echo "#pragma once"
  echo
  echo "namespace simpc {"
  echo
  for name in $(sed -n "s/^\([A-Z][A-Z0-9_]*\)=.*/\1/p" "$FACTS"); do
    text=${!name}
    text=${text//\\/\\\\}
    text=${text//\"/\\\"}
    camel=""
    IFS=_ read -ra words <<<"$name"
    for word in "${words[@]}"; do
      lower=${word,,}
      camel+=${lower^}
    done
    echo "inline constexpr wchar_t k$camel[] = L\"$text\";"
  done
  echo
  echo "}  // namespace simpc"
} >"$OUT.tmp"
# Left as it is when nothing changed, so that a new configuration rebuilds nothing.
if cmp -s "$OUT.tmp" "$OUT"; then rm -f "$OUT.tmp"; else mv "$OUT.tmp" "$OUT"; fi
