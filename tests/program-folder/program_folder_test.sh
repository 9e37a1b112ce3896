#!/bin/sh
# program_folder_test.sh <python3> <x86 folder> <x64 folder> <x86 wizard importing KSACPI.DLL by name>
# Both folders pass the check; copies of the x86 folder with a wizard that imports
# KSACPI.DLL by name, a Windows 8 function or a function off the allow-list do not.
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

echo "== the x64 exception handler imported from kernel32.dll, which Windows XP x64 lacks"
out=$("$PY" - "$(dirname "$CHECK")" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from check_folder import check_functions, read_allow_list
faults = []
check_functions("XP-SP2", "KERNEL32.dll", ["__C_specific_handler"], read_allow_list(), faults.append)
check_functions("XP-SP2", "msvcrt.dll", ["__C_specific_handler"], read_allow_list(), faults.append)
print("\n".join(faults))
PY
)
[ "$out" = "imports KERNEL32.dll!__C_specific_handler, which is not on the allow-list; Windows XP-SP2 has it in msvcrt.dll" ] ||
  fail "not the one fault for the handler from kernel32.dll: $out"

echo "== the x86 folder with KSACPI.DLL imported by name"
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
cp -p "$X86"/* "$tmp"/ && cp "$BY_NAME" "$tmp/VanticWizard.exe" || fail "cannot make the copy"
out=$("$PY" "$CHECK" --arch x86 "$tmp") && fail "the folder passes"
echo "$out"
echo "$out" | grep -q "^VanticWizard.exe: imports KSACPI.DLL by name" || fail "no fault for the import by name"
[ "$(echo "$out" | grep -c "^VanticWizard.exe:")" = 1 ] || fail "faults other than the import by name"

echo "== the x86 folder with a Windows 8 import, one not on the allow-list, a DLL for Vista"
# The scratch copy's wizard imports CreateFile2 (Windows 8) in place of CreateFileW,
# and its task tool LocalFrea, which no Windows has: the names are rewritten in
# their import tables. Its KSACPI.DLL says it is made for Windows Vista.
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp" "$scratch"' EXIT
cp -p "$X86"/* "$scratch"/ || fail "cannot make the scratch copy"
"$PY" - "$(dirname "$CHECK")" "$scratch/VanticWizard.exe" CreateFileW CreateFile2 "$scratch/RegSchdTask.exe" LocalFree LocalFrea <<'PY' || fail "cannot rewrite the imports"
import struct, sys
sys.path.insert(0, sys.argv[1])
from check_folder import Pe
args = sys.argv[2:]
for path, old, new in zip(args[0::3], args[1::3], args[2::3]):
    pe = Pe(path)
    data = bytearray(pe.data)
    spots = [o for o in range(len(data)) if data.startswith(old.encode() + b"\0", o)]
    names = [pe.offset(rva + 2) for rva in pe.import_name_rvas()]
    at = next(o for o in spots if o in names)
    data[at:at + len(new)] = new.encode()
    open(path, "wb").write(data)
# KSACPI.DLL made for Windows Vista (subsystem version 6.0).
path = sys.argv[2].rsplit("/", 1)[0] + "/KSACPI.DLL"
pe = Pe(path)
data = bytearray(pe.data)
struct.pack_into("<HH", data, pe.subsystem_version_at, 6, 0)
open(path, "wb").write(data)
PY
out=$("$PY" "$CHECK" --arch x86 "$scratch") && fail "the folder passes"
echo "$out"
echo "$out" | grep -q "^VanticWizard.exe: imports KERNEL32.dll!CreateFile2, which needs Windows 8; it must load on Windows XP-SP3$" ||
  fail "no fault for the Windows 8 import"
echo "$out" | grep -q "^RegSchdTask.exe: imports KERNEL32.dll!LocalFrea, which is not on the allow-list$" ||
  fail "no fault for the import that is not on the allow-list"
echo "$out" | grep -q "^KSACPI.DLL: made for Windows 6.0 (subsystem version); it must load on Windows XP-SP3$" ||
  fail "no fault for the DLL made for Windows Vista"
[ "$(echo "$out" | grep -c "^[A-Za-z]*\.[a-zA-Z]*: ")" = 3 ] || fail "other faults than those three"

echo "== the x64 folder without high-entropy ASLR and DEP, and with a task tool that asks for more rights"
# The scratch copy's wizard has those bits of its DllCharacteristics cleared; its task
# tool's manifest asks for another level ("highestAv", of the same length) and names
# no Windows 10.
hard=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp" "$scratch" "$hard"' EXIT
cp -p "$X64"/* "$hard"/ || fail "cannot make the hardening copy"
"$PY" - "$hard" <<'PY' || fail "cannot change the copy"
import struct, sys
folder = sys.argv[1]
path = folder + "/VanticWizard.exe"
data = bytearray(open(path, "rb").read())
at = struct.unpack_from("<I", data, 0x3C)[0] + 24 + 70
struct.pack_into("<H", data, at, struct.unpack_from("<H", data, at)[0] & ~0x0120)
open(path, "wb").write(data)
path = folder + "/RegSchdTask.exe"
data = open(path, "rb").read()
data = data.replace(b'level="asInvoker"', b'level="highestAv"')  # the same length
data = data.replace(b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", b"{00000000-bfb3-4fe8-b9a5-48fd50a15a9a}")
open(path, "wb").write(data)
PY
out=$("$PY" "$CHECK" --arch x64 "$hard") && fail "the folder passes"
echo "$out"
echo "$out" | grep -q "^VanticWizard.exe: high-entropy ASLR off$" || fail "no fault for high-entropy ASLR"
echo "$out" | grep -q "^VanticWizard.exe: DEP off (not NX compatible)$" || fail "no fault for DEP"
echo "$out" | grep -q "^RegSchdTask.exe: manifest asks for highestAv, not asInvoker$" || fail "no fault for the level"
echo "$out" | grep -q "^RegSchdTask.exe: manifest does not name Windows 10 as supported$" || fail "no fault for supportedOS"
[ "$(echo "$out" | grep -c "^[A-Za-z]*\.[a-zA-Z]*: ")" = 4 ] || fail "other faults than those four"

exit $failed
