# Sourced by wine-env.sh and make-simpc.sh: boots a new Wine prefix ($WINEPREFIX)
# with the settings every prefix of ours has, and writes its registry out.
# Returns 1, with Wine's own words on standard error, when the prefix cannot be made.
vw_boot_prefix() {
  local log; log=$(mktemp "${TMPDIR:-/tmp}/vw-wineboot.XXXXXX")
  WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEDEBUG=err+all wineboot -i </dev/null >"$log" 2>&1 || true
  if [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
    echo "The Wine prefix $WINEPREFIX could not be made. Wine said:" >&2
    tail -n 40 "$log" >&2; rm -f "$log"
    return 1
  fi
  rm -f "$log"
  vw_prefix_settings
}
vw_prefix_settings() {
  local reg=(wine reg add)
  # Fonts the windows ask for: Verdana (labels) and Tahoma (default font; Wine brings its own Tahoma).
  # Verdana is DejaVu Sans by replacement only: a font substitute would make Wine ignore Verdana's links.
  wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v Verdana /f || true
  "${reg[@]}" 'HKCU\Software\Wine\Fonts\Replacements' /v Verdana /d 'DejaVu Sans' /f
  # Chinese and Japanese glyphs through font linking, as Windows has them: the CJK font
  # behind Verdana and Tahoma (and behind the DejaVu faces that stand in for Verdana,
  # whose names Wine looks the links up by).
  local cjk='NotoSansCJK-Bold.ttc,Noto Sans CJK JP\0NotoSansCJK-Regular.ttc,Noto Sans CJK JP'
  local face
  for face in Verdana Tahoma 'DejaVu Sans' 'DejaVu Sans Bold'; do
    "${reg[@]}" 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" /t REG_MULTI_SZ /d "$cjk" /f
  done
  # No desktop integration, no crash dialogs, no debugger popping up.
  "${reg[@]}" 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f
  "${reg[@]}" 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
  "${reg[@]}" 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 0 /f
  "${reg[@]}" 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f
  # Xvfb has no window manager: let Wine place its windows itself, or every
  # hidden window waits two seconds for a manager that never answers.
  "${reg[@]}" 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
  # End the session (its services would keep a wait going) and write the registry out.
  wineserver -k || true
  wineserver -w || true
} >/dev/null 2>&1
