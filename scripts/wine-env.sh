# Sourced by the run and test scripts: a Wine prefix, a display and a persistent wineserver.
# In:  WINEPREFIX (defaults to build/wineprefix), VW_XVFB=1 for a private Xvfb display.
# Out: WINEPREFIX, WINEARCH, WINEDEBUG, DISPLAY exported; the prefix exists and is set up.
VW_ROOT=${VW_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${WINEPREFIX:-$VW_ROOT/build/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}

vw_display_answers() { DISPLAY=$1 xdotool getdisplaygeometry >/dev/null 2>&1; }
# A private Xvfb on a display number that the X server picks itself (-displayfd), so
# that any number of runs, checkouts and jobs on one machine never share a screen.
# The display lives as long as the shell that sourced this file.
vw_start_xvfb() {
  local log num pid owner=$$
  log=$(mktemp "${TMPDIR:-/tmp}/vw-xvfb.XXXXXX")
  num=$(mktemp "${TMPDIR:-/tmp}/vw-xvfb-display.XXXXXX")
  (exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$num" </dev/null >"$log" 2>&1) &
  pid=$!
  for _ in $(seq 1 100); do [ -s "$num" ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  local n; n=$(tr -dc 0-9 <"$num")
  rm -f "$num"
  if [ -z "$n" ] || ! vw_display_answers ":$n"; then
    echo "No X display: Xvfb did not start. It said:" >&2
    cat "$log" >&2; rm -f "$log"
    kill $pid 2>/dev/null
    return 1
  fi
  rm -f "$log"
  # Ends the server with the shell that owns it, however that shell ends.
  (trap '' HUP INT; while kill -0 $owner 2>/dev/null; do sleep 1; done; kill $pid 2>/dev/null) </dev/null >/dev/null 2>&1 &
  export DISPLAY=:$n VW_OWN_DISPLAY=:$n
}
# VW_XVFB=1 asks for a private display: one that a calling script of ours made is
# reused, any other is not. Without a display at all, one is made too.
if [ "${VW_XVFB:-0}" = 1 ] && [ -n "${VW_OWN_DISPLAY:-}" ] && [ "${DISPLAY:-}" = "$VW_OWN_DISPLAY" ] &&
   vw_display_answers "$DISPLAY"; then
  :
elif [ "${VW_XVFB:-0}" = 1 ] || [ -z "${DISPLAY:-}" ]; then
  vw_start_xvfb || return 1 2>/dev/null || exit 1
fi

source "$VW_ROOT/scripts/boot-prefix.sh"
vw_make_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.vw-ready-3" ]; then
      echo "Creating Wine prefix $WINEPREFIX ..." >&2
      vw_boot_prefix || exit 1
      touch "$WINEPREFIX/.vw-ready-3"
    fi
  ) 9>"$WINEPREFIX.lock" || return 1
  wineserver -p >/dev/null 2>&1 || true
  # The prefix trusts the test certificate authority that signs the simulated
  # disc's setups (by default the one of the build folder that holds the prefix).
  "$VW_ROOT/scripts/test-ca.sh" "${VW_TEST_CA:-$(dirname "$WINEPREFIX")/test-ca}" trust || return 1
}
# Simulated PCs make their prefixes themselves (scripts/make-simpc.sh).
[ "${VW_NO_PREFIX:-0}" = 1 ] || vw_make_prefix || return 1 2>/dev/null || exit 1
