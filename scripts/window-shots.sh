#!/usr/bin/env bash
# Screenshots of the wizard window at 100 %, 150 % and 200 % and in each language,
# into docs/screenshots, and the page docs/window-scaling-and-languages.md that shows them.
# Needs a build (make build); uses the test prefix <build>/wineprefix.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
export WINEPREFIX=$BUILD/wineprefix VW_XVFB=1
source "$ROOT/scripts/wine-env.sh"
trap 'wineserver -k >/dev/null 2>&1' EXIT
OUT=$ROOT/docs/screenshots
mkdir -p "$OUT"
cd "$BUILD/tests"
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
shot() {  # shot <dpi> <locale> <name>
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  LANG=$2 LC_ALL=$2 wine window_tests.exe --screenshot="$(winepath -w "$OUT/$3.bmp")" >/dev/null 2>&1
  convert "$OUT/$3.bmp" "$OUT/$3.png" && rm -f "$OUT/$3.bmp"
}
shot 96 en_US.UTF-8 window-100
shot 144 en_US.UTF-8 window-150
shot 192 en_US.UTF-8 window-200
langs="en_US:English de_DE:German fr_FR:French es_ES:Spanish ja_JP:Japanese zh_CN:Chinese-simplified zh_TW:Chinese-traditional"
for l in $langs; do shot 96 "${l%%:*}.UTF-8" "window-${l%%:*}"; done
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
page=$ROOT/docs/window-scaling-and-languages.md
{
  echo "# The wizard window at every scaling and in every language"
  echo
  echo "Taken under Wine by \`scripts/window-shots.sh\` (the window as it opens on a PC where step 2 is next)."
  echo "The DPI comes from the prefix's \`LogPixels\`; the language from \`LANG\`, as the language library sees it."
  echo "Chinese and Japanese glyphs come from the CJK font that the test prefix links behind Verdana and Tahoma."
  echo
  echo "## 100 %, 150 % and 200 %"
  for s in 100 150 200; do printf '\n%s %%:\n\n![%s %%](screenshots/window-%s.png)\n' $s $s $s; done
  echo
  echo "## Languages (100 %)"
  for l in $langs; do n=${l#*:}; printf '\n%s:\n\n![%s](screenshots/window-%s.png)\n' "${n//-/ }" "$n" "${l%%:*}"; done
} > "$page"
echo "wrote $page"
