#!/usr/bin/env bash
# make run: the wizard on a simulated Kestova PC under Wine, restarts included.
#
#   scripts/run-wizard.sh <build-dir> [profile]
#
# With a display ($DISPLAY) you walk the wizard yourself; whenever it restarts
# Windows, the PC is restarted here and the scheduled task brings it back.
# Without a display it runs on a private Xvfb screen and walks the typical run by
# itself (autopilot), leaving a screenshot of every stage and saying where.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
PROFILE=${2:-default}
SIM=$BUILD/demo
AUTOPILOT=0
if [ -z "${DISPLAY:-}" ]; then AUTOPILOT=1; export VW_XVFB=1; fi
export WINEPREFIX=$SIM/prefix
source "$ROOT/scripts/wine-env.sh" >/dev/null 2>&1 || true   # display and Wine settings
source "$ROOT/scripts/simpc-lib.sh"

sim_log "preparing the simulated PC (profile: $PROFILE) ..."
sim_prepare "$PROFILE"
rm -rf "$SIM/shots"

stage=0
shot() { stage=$((stage + 1)); sim_shot "$(printf '%02d' $stage)-$1"; }

# What a person does on the typical run: the button of whichever step is offered.
autopilot() {
  sim_wait_window main 40 || { sim_log "the wizard window did not appear"; return; }
  sleep 3
  shot window
  if sim_window dialog >/dev/null; then shot notice; sim_click dialog 287 174; return; fi
  local before; before=$(md5sum < "$SIM/shots/$(printf '%02d' $stage)-window.png")
  # Step 2 Enable, else step 3 Install, else step 4 Install.
  sim_click main 446 233
  if sim_wait_window dialog 3; then shot bios-applied; sim_click dialog 287 174; return; fi
  sim_click main 446 285
  sleep 1; shot installing
  if ! sim_wait_window dialog 60; then sim_click main 446 335; sim_wait_window dialog 60 || return; fi
  shot restart-prompt
  sim_click dialog 287 174
}

sim_start
while :; do
  if [ $AUTOPILOT = 1 ]; then
    autopilot
    sim_wait_exit 30 || { shot end; sim_log "closing the wizard"; wineserver -k; break; }
  else
    sim_log "the wizard is running; walk it through its steps"
    sim_wait_exit
  fi
  if sim_restart_requested; then
    if ! sim_restart; then
      sim_log "restarted; nothing was registered to run at logon: the walk is over"
      break
    fi
    sim_log "the wizard waits 10 seconds after the restart (-d) ..."
  else
    sim_log "the wizard has ended"
    break
  fi
done
[ $AUTOPILOT = 1 ] && sim_log "screenshots of every stage: $SIM/shots/"
exit 0
