#!/bin/sh
# program_folder_test.sh <python3> <x86 folder> <x64 folder> <x86 wizard importing KSACPI.DLL by name>
set -u
PY=$1 X86=$2 X64=$3 BY_NAME=$4
CHECK="$(dirname "$0")/check_folder.py"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

echo "== the x86 folder"
"$PY" "$CHECK" --arch x86 "$X86" || fail "the x86 folder does not pass"

echo "== the x64 folder"
"$PY" "$CHECK" --arch x64 "$X64" || fail "the x64 folder does not pass"

echo "== the x64 folder taken for x86"
out=$("$PY" "$CHECK" --arch x86 "$X64") && fail "an x64 folder passes as x86"
echo "$out" | grep -q "^VanticWizard.exe: machine 0x8664" || fail "no machine fault for the x64 wizard: $out"
echo "$out" | grep -q "^VanticWizard.exe: manifest for amd64, not x86" || fail "no manifest fault: $out"

echo "== the x86 folder with KSACPI.DLL imported by name"
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
cp -p "$X86"/* "$tmp"/ && cp "$BY_NAME" "$tmp/VanticWizard.exe" || fail "cannot make the copy"
out=$("$PY" "$CHECK" --arch x86 "$tmp") && fail "the folder passes"
echo "$out"
echo "$out" | grep -q "^VanticWizard.exe: imports KSACPI.DLL by name" || fail "no fault for the import by name"
[ "$(echo "$out" | grep -c "^VanticWizard.exe:")" = 1 ] || fail "faults other than the import by name"

exit $failed
