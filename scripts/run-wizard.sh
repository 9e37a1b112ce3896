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
export WINEPREFIX=$SIM/prefix VW_NO_PREFIX=1
export SIMPC_TEMPLATE=$BUILD/simpc-template   # a freshly booted PC, copied for every run
source "$ROOT/scripts/wine-env.sh" || exit 1   # display and Wine settings
source "$ROOT/scripts/simpc-lib.sh"

sim_log "preparing the simulated PC (profile: $PROFILE) ..."
sim_prepare "$PROFILE"
rm -rf "$SIM/shots"

source "$ROOT/tests/e2e/lib.sh"   # the screen checks of the end-to-end scenarios
trap 'rm -rf "$E2E_TMP"' EXIT

# What a person does on the typical run: the button of whichever step is offered,
# and OK to every question.
autopilot() {
  sim_wait_window main 40 || { sim_log "the wizard window did not appear"; return; }
  sleep 2
  if sim_wait_window dialog 2; then
    stage notice; click_ok; sleep 1; stage after-notice
    sim_click main 500 420   # Exit
    return
  fi
  stage window
  if step2_enable; then
    sim_click main 446 233
    sim_wait_window dialog 10 && { stage bios-setting-applied; click_ok; }
  elif step3_buttons; then
    sim_click main 446 285
    STAGE_SETTLE=0.5 stage installing
    sim_wait_window dialog 120 && { sim_drag dialog 250 140 0 330; stage restart-prompt; click_ok; }
  elif step4_buttons; then
    sim_click main 446 335
    sim_wait_window dialog 120 && { sim_drag dialog 250 140 0 330; stage restart-prompt; click_ok; }
  else
    sim_click main 500 420
  fi
}

sim_start
while :; do
  if [ $AUTOPILOT = 1 ]; then
    autopilot
    sim_wait_exit 30 || { stage end; sim_log "closing the wizard"; wineserver -k; break; }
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
[ $AUTOPILOT = 1 ] && sim_log "screenshots of every stage: $SIM/shots/ (the first: $(ls "$SIM"/shots/*.png 2>/dev/null | grep -v '\.main\.\|\.dialog\.' | head -1))"
exit 0
