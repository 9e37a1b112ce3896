# Sourced by the demo runner and the end-to-end tests: the wizard on a simulated
# Kestova PC under Wine, driven through the X display as a person would.
# Needs: ROOT, BUILD (absolute), SIM (a folder for this run: prefix, logs, shots).

# The PC's keys, values and device ids, as the test programs have them.
source "$ROOT/tests/simpc/pc.sh"

SIM_PREFIX() { echo "$SIM/prefix"; }
# sim_path 'C:\...': where a path of the PC's drive C is in the prefix.
sim_path() { local p=${1#C:\\}; echo "$WINEPREFIX/drive_c/${p//\\//}"; }
# Where the program folder is installed inside the simulated PC (a path with blanks);
# a scenario may put it elsewhere before sim_prepare.
SIM_APPDIR_WIN='C:\Program Files\Kestova\VanticWizard'
sim_appdir() { sim_path "$SIM_APPDIR_WIN"; }
# The stand-ins' records (setup-runs.log, ...) and the folder of the wizard's logs.
sim_records() { sim_path "$RECORDS_FOLDER"; }
sim_log_folder() { echo "$WINEPREFIX/drive_c/ProgramData/$LOG_FOLDER_NAME"; }

sim_log() { echo "[$(date +%T)] $*" >&2; }

# The display scaling of the simulated PC in percent (SIM_SCALE, default 100): window
# sizes and the client coordinates given to sim_click and sim_drag are 96-DPI values,
# scaled here as the wizard scales them (a drag's distance is in screen pixels).
sim_px() { echo $(( ($1 * ${SIM_SCALE:-100} + 50) / 100 )); }

# sim_prepare <profile> [disc options...]: a fresh simulated PC with the support disc.
# SIM_WINDOWS (7 or 7-KB2533623): the Windows the PC runs, modelled for the wizard
# and the disc's setups (tests/simpc/win7_model.h); default what Wine is.
# SIM_PROGRAM_FOLDER: the program folder installed (default $BUILD/bin).
# SIM_MAKER=run-time: the program folder's KSACPI.DLL loads its companion by name
# when it is opened (tests/e2e/maker/ksacpi_loads_hw.cpp). SIM_DISC_OPTIONS: more
# options for the disc.
sim_prepare() {
  local profile=$1; shift
  mkdir -p "$SIM"
  rm -f "$SIM"/*.log
  BUILD=$BUILD SIMPC_APPS="VanticWizard.exe" "$ROOT/scripts/make-simpc.sh" "$(SIM_PREFIX)" "$profile" >/dev/null ||
    { sim_log "the simulated PC could not be made"; exit 1; }
  export WINEPREFIX=$(SIM_PREFIX)
  wineserver -p >/dev/null 2>&1 || true
  local appdir; appdir=$(sim_appdir)
  mkdir -p "$appdir"
  if [ "${SIM_SCALE:-100}" != 100 ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $(( 96 * SIM_SCALE / 100 )) /f >/dev/null 2>&1
  fi
  cp "${SIM_PROGRAM_FOLDER:-$BUILD/bin}"/* "$appdir/"
  if [ -n "${SIM_WINDOWS:-}" ]; then
    sim_reg add "HKLM\\$SIM_KEY" /v "$WINDOWS_VALUE" /d "$SIM_WINDOWS" /f >/dev/null ||
      { sim_log "the simulated PC's Windows could not be set"; exit 1; }
  fi
  [ "${SIM_MAKER:-}" = run-time ] && cp "$BUILD"/e2e-maker-run-time/* "$appdir/"
  # Web addresses are recorded, not opened in a browser.
  BUILD=$BUILD "$ROOT/tests/simpc/install-url-recorder.sh" "$WINEPREFIX" >/dev/null ||
    { sim_log "the browser stand-in could not be installed"; exit 1; }
  if [ "${1:-}" != "--no-disc" ]; then
    BUILD=$BUILD "$ROOT/scripts/make-disc.sh" "$WINEPREFIX" "$@" ${SIM_DISC_OPTIONS:-} >/dev/null ||
      { sim_log "the support disc could not be made"; exit 1; }
  fi
}

# sim_start [args...]: starts the wizard in the background; its process traces go to a log
# so that a restart request (Wine runs "wineboot --end-session") can be seen.
sim_start() {
  local n=$(( $(ls "$SIM"/wizard-*.log 2>/dev/null | wc -l) + 1 ))
  SIM_RUNLOG="$SIM/wizard-$n.log"
  ( cd "$(sim_appdir)" &&
    WINEDEBUG="${SIM_WINEDEBUG:--all,trace+process}" exec wine "$SIM_APPDIR_WIN\\VanticWizard.exe" "$@" ) 2>"$SIM_RUNLOG" >/dev/null &
  SIM_PID=$!
}

# The X window of the wizard (or of its dialog): by title and size.
sim_window() {  # sim_window main|dialog
  local want; want=$(sim_px 636)x$(sim_px 457); [ "$1" = dialog ] && want=$(sim_px 496)x$(sim_px 201)
  local id
  for id in $(xdotool search --onlyvisible --name '^VanticWizard$' 2>/dev/null); do
    local g; g=$(xwininfo -id "$id" 2>/dev/null | awk '/Width:/{w=$2}/Height:/{h=$2}END{print w"x"h}')
    [ "$g" = "$want" ] && { echo "$id"; return 0; }
  done
  return 1
}
sim_wait_window() {  # sim_wait_window main|dialog [seconds]
  local t=$(( ${2:-30} * 10 ))
  while [ $t -gt 0 ]; do sim_window "$1" >/dev/null && return 0; sleep 0.1; t=$((t - 1)); done
  return 1
}
# sim_point main|dialog x y: the mouse to client coordinates of that window.
sim_point() {
  local id; id=$(sim_window "$1") || return 1
  local ox oy
  read -r ox oy < <(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4}/Absolute upper-left Y/{y=$4}END{print x, y}')
  xdotool mousemove $((ox + $(sim_px $2))) $((oy + $(sim_px $3)))
}
# sim_click main|dialog x y: a left click at client coordinates of that window.
sim_click() {
  sim_point "$1" "$2" "$3" || return 1
  sleep 0.3
  xdotool click 1; sleep 0.3
  xdotool mousemove 5 5; sleep 0.2
}
# sim_drag main|dialog x y dx dy: drags the window by a point of its client area.
sim_drag() {
  sim_point "$1" "$2" "$3" || return 1
  sleep 0.2
  xdotool mousedown 1; sleep 0.2
  xdotool mousemove_relative --sync -- $(($4 / 2)) $(($5 / 2)); sleep 0.2
  xdotool mousemove_relative --sync -- $(($4 - $4 / 2)) $(($5 - $5 / 2)); sleep 0.2
  xdotool mouseup 1; sleep 0.3
  xdotool mousemove 5 5; sleep 0.2
}
sim_shot() {  # sim_shot <name>: a screenshot of the whole display
  mkdir -p "$SIM/shots"
  import -window root "$SIM/shots/$1.png" 2>/dev/null
  sim_log "screenshot $SIM/shots/$1.png"
}
sim_running() { kill -0 "$SIM_PID" 2>/dev/null; }
sim_wait_exit() {  # sim_wait_exit [seconds]
  local t=$(( ${1:-0} * 10 ))
  while sim_running; do
    if [ "${1:-0}" -gt 0 ]; then [ $t -le 0 ] && return 1; t=$((t - 1)); fi
    sleep 0.1
  done
  return 0
}
sim_restart_requested() { grep -q 'wineboot.exe --end-session' "$SIM_RUNLOG" 2>/dev/null; }

sim_reg() { wine reg "$@" /reg:64 2>/dev/null | tr -d '\r'; }
sim_reg_value() {  # sim_reg_value <key> <value>: prints the data, fails when missing
  sim_reg query "$1" /v "$2" | awk -v v="$2" '$1==v {sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print; f=1} END {exit !f}'
}

# The registered logon task, as "<program>\t<arguments>", or nothing. Wine keeps
# a task's file but not its trigger or action, so the program and its arguments
# are taken from the last registration the wizard asked RegSchdTask.exe for.
sim_task() {
  [ -f "$WINEPREFIX/drive_c/windows/system32/tasks/VanticWizard" ] || return 1
  cat "$SIM"/wizard-*.log 2>/dev/null | python3 -c '
import re, sys
last = None
for line in sys.stdin:
    m = re.search(r"CreateProcessInternalW app \(null\) cmdline L\"(.*RegSchdTask\.exe.* -R .*)\"\s*$", line)
    if m: last = m.group(1)
if not last: sys.exit(1)
cmd = last.replace("\\\"", "\"").replace("\\\\", "\\")
p = re.search(r"-P:\"([^\"]*)\"", cmd); a = re.search(r"-A:\"([^\"]*)\"", cmd)
if not p: sys.exit(1)
print(p.group(1) + "\t" + (a.group(1) if a else ""))
'
}

# A simulated restart: every program of the PC ends, the firmware takes the
# setting made before the restart, and at logon the registered task starts.
# Returns 1 when nothing was registered to run at logon.
sim_restart() {
  sim_log "restart of the simulated PC"
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  wineserver -p >/dev/null 2>&1 || true
  local pending
  # SIM_FIRMWARE_NEVER_APPLIES=1: a firmware that took the setting and drops it at the start.
  if pending=$(sim_reg_value "HKLM\\$FIRMWARE_KEY" "$IGPU_PENDING"); then
    [ "${SIM_FIRMWARE_NEVER_APPLIES:-}" = 1 ] ||
      sim_reg add "HKLM\\$FIRMWARE_KEY" /v "$IGPU_SWITCH" /t REG_DWORD /d $((pending)) /f >/dev/null
    sim_reg delete "HKLM\\$FIRMWARE_KEY" /v "$IGPU_PENDING" /f >/dev/null
  fi
  local task program args
  task=$(sim_task) || return 1
  program=${task%%$'\t'*}; args=${task#*$'\t'}
  sim_log "logon: the scheduled task starts \"$program\" with \"$args\""
  # The task's argument text, blanks around it trimmed, as the scheduler passes it on.
  args=$(echo "$args" | sed 's/^ *//; s/ *$//')
  local n=$(( $(ls "$SIM"/wizard-*.log 2>/dev/null | wc -l) + 1 ))
  SIM_RUNLOG="$SIM/wizard-$n.log"
  ( cd "$WINEPREFIX/drive_c/Program Files/Kestova/VanticWizard" &&
    WINEDEBUG="${SIM_WINEDEBUG:--all,trace+process}" exec wine "$program" $args ) 2>"$SIM_RUNLOG" >/dev/null &
  SIM_PID=$!
  return 0
}
