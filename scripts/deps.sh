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
# The signing test traces every process the signing starts (no password on a command line).
have strace || need+=(strace)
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
# The fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizers' run
# times (x86-64 and i386 in one package), the i386 C and C++ libraries, and libxml2
# for both (the i386 one through Debian's multiarch; never wine32).
have clang || need+=(clang)
[ -f /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-i386.a ] || need+=(libclang-rt-14-dev)
[ -f /usr/lib/gcc/x86_64-linux-gnu/12/32/libstdc++.so ] || need+=(g++-multilib)
[ -f /usr/include/libxml2/libxml/parser.h ] || need+=(libxml2-dev)
i386_xml=/usr/lib/i386-linux-gnu/libxml2.so
if [ ! -e $i386_xml ]; then
  need+=(libxml2-dev:i386)
fi
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  echo "Installing: ${need[*]}"
  # Another build on this machine may hold the package lock: wait for it.
  lock=(-o DPkg::Lock::Timeout=600)
  if [ ! -e $i386_xml ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get "${lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${lock[@]}" install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
