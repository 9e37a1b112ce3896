#!/usr/bin/env bash
# Builds (or resets) a Wine prefix that is a simulated Kestova PC.
#
#   scripts/make-simpc.sh <prefix-dir> <profile-name-or-path.reg>
#
# A profile is a .reg file under tests/simpc/profiles (name without .reg) or any path.
# The prefix is a copy of a template prefix (made once with wineboot, next to the
# prefix as simpc-template/, or $SIMPC_TEMPLATE) with the profile imported and the
# simulated device-setup interface installed:
#   - the stand-in setupapi.dll ($SIMPC_DLL, default $BUILD/simpc/setupapi.dll with
#     BUILD=build) replaces Wine's placeholder in the prefix's system32;
#   - the test certificate authority of the build ($VW_TEST_CA, default
#     $BUILD/test-ca; scripts/test-ca.sh) is trusted in the machine Root store;
#   - the programs named in $SIMPC_APPS (default: VanticWizard.exe inventory_bench.exe)
#     get the per-program DLL override setupapi=native,builtin in the prefix's registry,
#     so they load it without any environment variable; every other program of the
#     prefix (services.exe, plugplay, ...) keeps Wine's own SetupAPI.
# An existing prefix is stopped (its own wineserver only) and replaced.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 2 ] || { echo "usage: $0 <prefix-dir> <profile-name-or-path>" >&2; exit 2; }
PREFIX=$(mkdir -p "$1" && cd "$1" && pwd)
PROFILE=$2
[ -f "$PROFILE" ] || PROFILE=$ROOT/tests/simpc/profiles/$PROFILE.reg
[ -f "$PROFILE" ] || { echo "no such profile: $2" >&2; exit 2; }
PROFILE=$(cd "$(dirname "$PROFILE")" && pwd)/$(basename "$PROFILE")
BUILD=${BUILD:-build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
DLL=${SIMPC_DLL:-$BUILD/simpc/setupapi.dll}
[ -f "$DLL" ] || { echo "missing $DLL (build the target simpc_setupapi first)" >&2; exit 2; }
TEMPLATE=${SIMPC_TEMPLATE:-$(dirname "$PREFIX")/simpc-template}
APPS=${SIMPC_APPS:-VanticWizard.exe inventory_bench.exe}
source "$ROOT/scripts/boot-prefix.sh"
source "$ROOT/tests/simpc/pc.sh"
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}

# The template: a freshly booted prefix with the settings every prefix of ours has.
(
  flock 9
  if [ ! -f "$TEMPLATE/.simpc-template-3" ]; then
    rm -rf "$TEMPLATE"
    echo "Creating the simulated-PC template prefix $TEMPLATE ..." >&2
    export WINEPREFIX=$TEMPLATE
    vw_boot_prefix || exit 1
    touch "$TEMPLATE/.simpc-template-3"
  fi
) 9>"$TEMPLATE.lock" || { echo "no simulated-PC template: the simulated PC cannot be made" >&2; exit 1; }

# Reset the prefix from the template.
WINEPREFIX=$PREFIX wineserver -k >/dev/null 2>&1 || true
WINEPREFIX=$PREFIX wineserver -w >/dev/null 2>&1 || true
rm -rf "$PREFIX"
cp -a "$TEMPLATE" "$PREFIX"
rm -f "$PREFIX/.simpc-template-3"

export WINEPREFIX=$PREFIX
wineserver -p >/dev/null 2>&1 || true
# Right after the copy, Wine may still be bringing the prefix up to date, and
# a program started then can fail to start: try again, and check the result.
imported=0
for _ in 1 2 3 4 5; do
  out=$(wine regedit /S "$(winepath -w "$PROFILE")" 2>&1) &&
    wine reg query "HKLM\\$SIM_KEY" >/dev/null 2>&1 && { imported=1; break; }
  sleep 1
done
[ $imported = 1 ] ||
  { echo "the profile $PROFILE could not be imported into $PREFIX. Wine said:" >&2; echo "$out" >&2; exit 1; }
cp "$DLL" "$PREFIX/drive_c/windows/system32/setupapi.dll"
# The PC trusts the test certificate authority that signs the disc's setups.
"$ROOT/scripts/test-ca.sh" "${VW_TEST_CA:-$BUILD/test-ca}" trust
for app in $APPS; do
  wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$app\\DllOverrides" /v setupapi /d native,builtin /f >/dev/null 2>&1
done
echo "$PROFILE" > "$PREFIX/.simpc-profile"
echo "Simulated PC ready: WINEPREFIX=$PREFIX (profile $(basename "$PROFILE"))" >&2
