#!/usr/bin/env bash
# Puts the Kestova support disc into a simulated PC: a folder laid out like the
# disc, mapped in the Wine prefix as a CD-ROM drive with the disc's volume label.
#
#   scripts/make-disc.sh <prefix-dir> [letter] [label] [options]
#     letter   drive letter, default d
#     label    volume label, default "MB Support CD"
#   options (anywhere after the prefix):
#     --no-vga            no Drivers\VGA\KestovaSetup.exe on the disc
#     --no-driver         no Software\Vantic_Tandro\KestovaSetup.exe on the disc
#     --vga-seconds N     how long the on-board driver setup runs (default 3)
#     --driver-seconds N  how long the hybrid-driver setup runs (default 3)
#     --vga-fails         the on-board driver setup ends without installing
#     --driver-fails      the hybrid-driver setup ends without installing
#     --vga-launcher, --driver-launcher
#                         that setup is a launcher: it starts the real setup from
#                         %TEMP% and ends at once
#     --vga-msi N, --driver-msi N
#                         that setup hands its installation to the Windows
#                         Installer stand-in, which holds Global\_MSIExecute for
#                         N seconds after the setup's processes have ended
#     --vga-helper K, --driver-helper K
#                         that setup leaves a helper running that never ends:
#                         K = 1 idle, 2 using processor time
#     --vga-own-job, --driver-own-job (the child breaks away), --vga-own-job-nested,
#     --driver-own-job-nested (it does not: Windows 7 refuses the setup's job to it)
#                         that setup installs in a child in a job of its own
#     --real-setups       both setups are the real ones: NSIS launchers that start
#                         a Windows Installer package with msiexec and end
#                         (tests/simpc/disc/real); the options above that shape
#                         the stand-in do not apply to them
#     --vga-not-program, --driver-not-program
#                         that setup's file on the disc is not a program
#     --vga-signed-as V, --driver-signed-as V
#                         that setup is the copy V of $BUILD/simpc/disc/signed-variants
#                         (unsigned, untrusted-root, other-publisher, server-auth,
#                         vanticore, timestamped); by default it is signed by Kestova
#     --eject             remove the drive letter and the disc folder again
#
# The disc folder is <prefix-dir>/vw-discs/<letter>. The setups are the stand-in
# KestovaSetup.exe ($BUILD/simpc/disc, BUILD defaults to build); what they do and
# where they record their runs: tests/simpc/disc/README.md. Run it after
# make-simpc.sh, which clears HKLM\SOFTWARE\VanticSim (and with it these settings).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
BIN=$BUILD/simpc/disc
source "$ROOT/tests/simpc/pc.sh"

usage() { echo "usage: $0 <prefix-dir> [letter] [label] [--no-vga] [--no-driver] [--vga-seconds N] [--driver-seconds N] [--vga-fails] [--driver-fails] [--vga-launcher] [--driver-launcher] [--vga-msi N] [--driver-msi N] [--vga-helper K] [--driver-helper K] [--vga-own-job] [--driver-own-job] [--vga-own-job-nested] [--driver-own-job-nested] [--real-setups] [--vga-not-program] [--driver-not-program] [--vga-signed-as V] [--driver-signed-as V] [--eject]" >&2; exit 2; }
positional=() vga=1 driver=1 eject=0 settings=() vga_junk=0 driver_junk=0 vga_file=KestovaSetup.exe driver_file=KestovaSetup.exe
while [ $# -gt 0 ]; do
  case $1 in
    --no-vga) vga=0 ;;
    --no-driver) driver=0 ;;
    --vga-seconds) [ $# -ge 2 ] || usage; settings+=(VgaSeconds "$2"); shift ;;
    --driver-seconds) [ $# -ge 2 ] || usage; settings+=(DriverSeconds "$2"); shift ;;
    --vga-fails) settings+=(VgaInstalls 0) ;;
    --driver-fails) settings+=(DriverInstalls 0) ;;
    --vga-launcher) settings+=(VgaLauncher 1) ;;
    --driver-launcher) settings+=(DriverLauncher 1) ;;
    --vga-msi) [ $# -ge 2 ] || usage; settings+=(VgaMsiSeconds "$2"); shift ;;
    --driver-msi) [ $# -ge 2 ] || usage; settings+=(DriverMsiSeconds "$2"); shift ;;
    --vga-helper) [ $# -ge 2 ] || usage; settings+=(VgaHelper "$2"); shift ;;
    --driver-helper) [ $# -ge 2 ] || usage; settings+=(DriverHelper "$2"); shift ;;
    --vga-own-job) settings+=(VgaOwnJob 1) ;;
    --driver-own-job) settings+=(DriverOwnJob 1) ;;
    --vga-own-job-nested) settings+=(VgaOwnJob 2) ;;
    --driver-own-job-nested) settings+=(DriverOwnJob 2) ;;
    --real-setups) vga_file=real/VGA/KestovaSetup.exe driver_file=real/Driver/KestovaSetup.exe ;;
    --vga-not-program) vga_junk=1 ;;
    --driver-not-program) driver_junk=1 ;;
    --vga-signed-as) [ $# -ge 2 ] || usage; vga_file=signed-variants/$2.exe; shift ;;
    --driver-signed-as) [ $# -ge 2 ] || usage; driver_file=signed-variants/$2.exe; shift ;;
    --eject) eject=1 ;;
    --*) usage ;;
    *) positional+=("$1") ;;
  esac
  shift
done
[ ${#positional[@]} -ge 1 ] && [ ${#positional[@]} -le 3 ] || usage
PREFIX=$(cd "${positional[0]}" && pwd)
LETTER=$(echo "${positional[1]:-d}" | tr 'A-Z' 'a-z' | cut -c1)
LABEL=${positional[2]:-MB Support CD}
DISC=$PREFIX/vw-discs/$LETTER
for f in SimDrive.exe "$vga_file" "$driver_file"; do
  [ -f "$BIN/$f" ] || { echo "missing $BIN/$f (build the target simpc_disc first)" >&2; exit 2; }
done

export WINEPREFIX=$PREFIX WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
wineserver -p >/dev/null 2>&1 || true
if [ $eject = 1 ]; then
  wine "$BIN/SimDrive.exe" unmap "$LETTER" </dev/null >/dev/null 2>&1 || true
  rm -rf "$DISC"
  echo "Disc ejected: $LETTER:" >&2
  exit 0
fi

rm -rf "$DISC"
mkdir -p "$DISC"
printf '%s' "$LABEL" > "$DISC/.windows-label"
for f in "$vga_file" "$driver_file"; do [ -f "$BIN/$f" ] || { echo "missing $BIN/$f (build the target simpc_disc first)" >&2; exit 2; }; done
if [ $vga = 1 ]; then mkdir -p "$DISC/Drivers/VGA"; cp "$BIN/$vga_file" "$DISC/Drivers/VGA/KestovaSetup.exe"; fi
if [ $driver = 1 ]; then mkdir -p "$DISC/Software/Vantic_Tandro"; cp "$BIN/$driver_file" "$DISC/Software/Vantic_Tandro/KestovaSetup.exe"; fi
# A setup that is no program: text where the program should be.
if [ $vga = 1 ] && [ $vga_junk = 1 ]; then printf 'not a program\r\n' > "$DISC/Drivers/VGA/KestovaSetup.exe"; fi
if [ $driver = 1 ] && [ $driver_junk = 1 ]; then printf 'not a program\r\n' > "$DISC/Software/Vantic_Tandro/KestovaSetup.exe"; fi

# The mount manager makes dosdevices/<letter>: and HKLM\Software\Wine\Drives "<letter>:"="cdrom"
# and tells the running session (a plain symlink is only seen after a server restart).
wine "$BIN/SimDrive.exe" map "$LETTER" cdrom "$DISC" </dev/null >/dev/null 2>&1
set -- "${settings[@]+"${settings[@]}"}"
while [ $# -gt 0 ]; do
  wine reg add "HKLM\\$DISC_KEY" /v "$1" /t REG_DWORD /d "$2" /f /reg:64 </dev/null >/dev/null 2>&1
  shift 2
done

shown=$(wine "$BIN/SimDrive.exe" show "$LETTER" </dev/null 2>/dev/null | tr -d '\r')
case $shown in
  5$'\t'*"$LABEL"*) ;;
  *) echo "the disc did not come up as a CD-ROM labelled \"$LABEL\": $shown" >&2; exit 1 ;;
esac
echo "Support disc in ${LETTER^^}: (\"$LABEL\"), folder $DISC" >&2
