#!/usr/bin/env bash
# The DLLs the wizard (or the task tool it starts) loads on a whole walk (the
# typical run, restarts included) on the simulated PC, from Wine's loader trace, in
# the order they came:
#
#   scripts/trace-dll-loads.sh <build-dir> [VanticWizard.exe|RegSchdTask.exe]
#
# Each line: the module; "start" when it came in with the program's imports (and
# the imports of Wine's own libraries, which are not Windows'), "later" when it was
# loaded by name once the program ran (from the display driver's load on, which the
# first window brings); and where it came from: "program folder", "KnownDLL" (on
# Windows 7 always taken from the system folder), "Wine" (Wine's own) or "system
# folder". The later ones from the system folder are the DLLs to load by full path
# where Windows cannot limit the DLL search.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
PROGRAM=${2:-VanticWizard.exe}
( unset DISPLAY; SIM_WINEDEBUG="-all,trace+process,+pid,+loaddll" "$ROOT/scripts/run-wizard.sh" "$BUILD" default ) >&2
python3 - "$BUILD/demo" "$PROGRAM" <<'PY'
import glob, re, sys
KNOWN = {"advapi32", "clbcatq", "comdlg32", "difxapi", "gdi32", "iertutil", "imagehlp", "imm32", "kernel32",
         "lpk", "msctf", "msvcrt", "normaliz", "nsi", "ole32", "oleaut32", "psapi", "rpcrt4", "sechost",
         "setupapi", "shell32", "shlwapi", "urlmon", "user32", "usp10", "wininet", "wldap32", "ws2_32",
         "ntdll", "kernelbase"}
WINE = re.compile(r"^(wine.*|.*\.drv|zlib1\.dll|win32u\.dll|ucrtbase\.dll)$", re.I)
line_re = re.compile(r'^([0-9a-f]+):[0-9a-f]+:trace:loaddll:\w+ Loaded L"([^"]*)"')
seen = []
later = False
program = "\\" + sys.argv[2].lower()
for log in sorted(glob.glob(sys.argv[1] + "/wizard-*.log")):
    wizard = None
    for line in open(log, errors="replace"):
        m = line_re.match(line)
        if not m:
            continue
        pid, path = m.group(1), m.group(2).replace("\\\\", "\\")
        if path.lower().endswith(program):
            wizard = pid
        if pid != wizard:
            continue
        if path.lower().endswith(program):
            later = False
        if path.lower().endswith(".drv"):
            later = True
        name = path.rsplit("\\", 1)[-1].lower()
        if name in seen:
            continue
        seen.append(name)
        if "\\windows\\system32\\" not in path.lower():
            where = "program folder"
        elif name.rsplit(".", 1)[0] in KNOWN:
            where = "KnownDLL"
        elif WINE.match(name):
            where = "Wine"
        else:
            where = "system folder"
        print("%-20s %-6s %s" % (name, "later" if later else "start", where))
PY
