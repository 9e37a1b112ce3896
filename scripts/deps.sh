#!/usr/bin/env bash
# Installs what building, running and testing need on a Debian machine, when missing.
set -euo pipefail
need=()
have() { command -v "$1" >/dev/null 2>&1; }
have x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
have i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686)
have python3 || need+=(python3)
have cmake || need+=(cmake)
have ccache || need+=(ccache)
have make || need+=(make)
have wine || need+=(wine wine64)
have Xvfb || need+=(xvfb xauth)
have import || need+=(imagemagick)
have xdotool || need+=(xdotool)
# The test certificate authority that signs the simulated disc's setups.
have openssl || need+=(openssl)
have osslsigncode || need+=(osslsigncode)
have xwininfo && have xev || need+=(x11-utils)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf ] || need+=(fonts-dejavu-core)
# Chinese and Japanese glyphs, linked behind Verdana and Tahoma in the test prefix.
[ -f /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc ] || need+=(fonts-noto-cjk)
[ -d /usr/src/googletest/googletest ] || need+=(googletest)
# The simulated disc's setups are built by real installer tool kits: NSIS launchers
# that start Windows Installer packages.
have makensis || need+=(nsis)
have wixl || need+=(wixl)
have msiinfo || need+=(msitools)
# The source layout check (scripts/format.sh).
have clang-format || need+=(clang-format)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  echo "Installing: ${need[*]}"
  # Another build on this machine may hold the package lock: wait for it.
  lock=(-o DPkg::Lock::Timeout=600)
  $SUDO apt-get "${lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${lock[@]}" install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
