#!/usr/bin/env bash
# Builds the real setups of the simulated support disc with Debian's installer
# tool kits: for each of the on-board graphics driver (VGA) and the hybrid
# driver (Driver), a Windows Installer package (wixl) inside an NSIS launcher.
#   build.sh <out-dir>   ->  <out-dir>/VGA/KestovaSetup.exe, <out-dir>/Driver/KestovaSetup.exe
# Each package installs 150 MB of files (zeros: the package stays small, the
# installation takes a measurable time) and writes the registry value the
# wizard reads for its step.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../pc.sh"
OUT=$1
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vw-real-setups.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
for i in 1 2 3; do head -c 50000000 /dev/zero > "$WORK/data$i.bin"; done

package() {  # package <which> <name> <maker> <subdir> <upgrade code> <component code> <key> <value> <data>
  (cd "$WORK" && wixl -a x64 -o "$1.msi" -D Name="$2" -D Maker="$3" -D SubDir="$4" -D Upgrade="$5" \
     -D Component="$6" -D Key="$7" -D Value="$8" -D Data="$9" "$HERE/package.wxs")
  mkdir -p "$OUT/$1"
  makensis -V1 -DWHICH="$1" -DPACKAGE="$WORK/$1.msi" -DOUTFILE="$OUT/$1/KestovaSetup.exe" "$HERE/launcher.nsi"
}
# The on-board adapter of the default simulated PC gets its maker's driver.
package VGA "Kestova On-board Graphics Driver" Kestova "On-board Graphics" \
  5b0e8e54-5a3c-4b8e-9d5e-0f6a1c2b3d41 5b0e8e54-5a3c-4b8e-9d5e-0f6a1c2b3d42 \
  "$ENUM_KEY\\$ONBOARD_ID" "$MFG_VALUE" "$ONBOARD_DRIVER"
package Driver "Vanticore Tandro Zeta" Vanticore VanticDriver \
  5b0e8e54-5a3c-4b8e-9d5e-0f6a1c2b3d43 5b0e8e54-5a3c-4b8e-9d5e-0f6a1c2b3d44 \
  "$HYBRID_KEY" "$HYBRID_VALUE" '[INSTALLDIR]'
