# Sourced by the run and test scripts: a Wine prefix, a display and a persistent wineserver.
# In:  WINEPREFIX (defaults to build/wineprefix), VW_XVFB=1 to force a private Xvfb display.
# Out: WINEPREFIX, WINEARCH, WINEDEBUG, DISPLAY exported; the prefix exists and is set up.
VW_ROOT=${VW_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${WINEPREFIX:-$VW_ROOT/build/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}

vw_display_answers() { DISPLAY=:$1 xdotool getdisplaygeometry >/dev/null 2>&1; }
# A running Xvfb, not a process that took over its number nor one killed and not yet reaped.
vw_live_xvfb() {
  [ "$(cat /proc/$1/comm 2>/dev/null)" = Xvfb ] && [ "$(awk '{print $3}' /proc/$1/stat 2>/dev/null)" != Z ]
}
vw_start_xvfb() {
  local n=${VW_XVFB_DISPLAY:-77}
  # A server that was killed leaves its socket and lock behind: only a display that
  # answers counts as running.
  if ! vw_display_answers "$n"; then
    local log=${TMPDIR:-/tmp}/vw-xvfb-$n.log pid
    pid=$(tr -dc 0-9 2>/dev/null </tmp/.X$n-lock || true)
    if [ -n "$pid" ] && ! vw_live_xvfb "$pid"; then
      rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
    fi
    (exec Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$log" 2>&1 &)
    for _ in $(seq 1 100); do vw_display_answers "$n" && break; sleep 0.1; done
    if ! vw_display_answers "$n"; then
      echo "No X display: Xvfb did not start on :$n. It said:" >&2
      cat "$log" >&2
      return 1
    fi
  fi
  export DISPLAY=:$n
}
if [ "${VW_XVFB:-0}" = 1 ] || [ -z "${DISPLAY:-}" ]; then vw_start_xvfb || exit 1; fi

source "$VW_ROOT/scripts/boot-prefix.sh"
vw_make_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.vw-ready-2" ]; then
      echo "Creating Wine prefix $WINEPREFIX ..." >&2
      vw_boot_prefix
      touch "$WINEPREFIX/.vw-ready-2"
    fi
  ) 9>"$WINEPREFIX.lock"
  wineserver -p >/dev/null 2>&1 || true
}
# Simulated PCs make their prefixes themselves (scripts/make-simpc.sh).
[ "${VW_NO_PREFIX:-0}" = 1 ] || vw_make_prefix
