#!/usr/bin/env bash
# One end-to-end scenario: tests/e2e/run.sh <scenario> <build-dir>
set -uo pipefail
SCENARIO=$1
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "$2" && pwd)
SIM=$BUILD/e2e/$SCENARIO
export VW_XVFB=1 WINEPREFIX=$SIM/prefix
export SIMPC_TEMPLATE=$BUILD/simpc-template VW_NO_PREFIX=1   # one freshly booted PC, copied for every scenario
source "$ROOT/scripts/wine-env.sh" || exit 1
source "$ROOT/scripts/simpc-lib.sh"
source "$ROOT/tests/e2e/lib.sh"
rm -rf "$SIM/shots"
trap 'WINEPREFIX=$SIM/prefix wineserver -k >/dev/null 2>&1; rm -rf "$E2E_TMP"' EXIT

EXIT_X=500; EXIT_Y=420          # the Exit button
ENABLE_X=446; ENABLE_Y=233      # step 2 Enable
INSTALL3_X=446; INSTALL3_Y=285  # step 3 install
INSTALL4_X=446; INSTALL4_Y=335  # step 4 install

# The simulated PC one or more steps further on.
igpu_on() { sim_reg add "HKLM\\$FIRMWARE_KEY" /v "$IGPU_SWITCH" /t REG_DWORD /d 1 /f >/dev/null; }
ONBOARD_KEY="HKLM\\$ENUM_KEY\\$ONBOARD_ID"
onboard_driver() { sim_reg add "$ONBOARD_KEY" /v "$MFG_VALUE" /d "$ONBOARD_DRIVER" /f >/dev/null; }
# The setups' TEMP folders: each setup gets one of its own in the Windows folder's
# Temp, removed once its installation is over.
SETUP_TEMPS=$WINEPREFIX/drive_c/windows/temp
no_setup_temps_left() { ! ls "$SETUP_TEMPS" 2>/dev/null | grep -q '^VW-'; }
# Records, in the background, the change time (ns) of the step-4 package once its
# launcher has unpacked it: it goes with the setup's TEMP after the installation.
watch_driver_package() {
  rm -f "$SIM/driver-package"
  ( for _ in $(seq 1 1500); do
      local f; f=$(find "$SETUP_TEMPS" -path '*KestovaSetup-Driver/Driver.msi' 2>/dev/null | head -1)
      if [ -n "$f" ]; then stat -c %.9Z "$f" >"$SIM/driver-package" 2>/dev/null && exit 0; fi
      sleep 0.1
    done ) &
}
# True when the last file of the on-board driver package was written before the
# step-4 launcher unpacked its package (the files' change times, in ns).
package_before_setup() {
  local installed unpacked
  installed=$(stat -c %.9Z "$WINEPREFIX/drive_c/Program Files/Kestova/On-board Graphics/"data*.bin 2>/dev/null | sort -n | tail -1)
  unpacked=$(cat "$SIM/driver-package" 2>/dev/null)
  echo "step 3 package installed at $installed, step 4 package unpacked at $unpacked" >&2
  [ -n "$installed" ] && [ -n "$unpacked" ] && awk -v a="$installed" -v b="$unpacked" 'BEGIN { exit !(a < b) }'
}
wait_for() {  # wait_for <seconds> <command...>
  local t=$(( $1 * 10 )); shift
  while [ $t -gt 0 ]; do "$@" && return 0; sleep 0.1; t=$((t - 1)); done
  return 1
}
ended_within() { sim_wait_exit "$1"; }

scenario_typical() {
  sim_prepare default
  sim_start
  check "the wizard window appears" sim_wait_window main 40
  stage start
  check "step 1 OK" step1_ok
  check "step 2 offers Enable" step2_enable
  check "steps 3 and 4 hidden" eval 'step3_blank && step4_blank'
  check "no notice on a PC whose cards have drivers" eval '! sim_window dialog'

  sim_click main $ENABLE_X $ENABLE_Y
  check "the BIOS notice appears" sim_wait_window dialog 10
  stage bios-setting-applied
  check "the notice has OK only" eval '! dialog_has_cancel'
  check "the firmware holds the new setting for the next start" eval '[ "$(firmware "$IGPU_PENDING")" = 0x1 ]'
  click_ok
  check "the wizard ends after OK" ended_within 30
  check "it asked Windows to restart" sim_restart_requested
  check "the run after restart is registered" task_registered
  local task; task=$(sim_task)
  check "the task starts the wizard from its folder with -d" \
    eval '[[ "$task" == *"Program Files\\Kestova\\VanticWizard\\VanticWizard.exe"*"-d"* ]]'

  check "restart" sim_restart
  sleep 5
  check "no window during the 10-second wait" eval '! sim_window main'
  check "the wizard comes back by itself" sim_wait_window main 30
  stage after-first-restart
  "${TYPICAL_AFTER_FIRST_RESTART:-:}"
  check "the integrated graphics is on" eval '[ "$(firmware "$IGPU_SWITCH")" = 0x1 ]'
  check "the task is removed when the window shows" wait_for 10 eval '! task_registered'
  check "steps 1 and 2 OK" eval 'step1_ok && step2_ok'
  check "step 3 offers install and download" step3_buttons
  check "step 4 hidden" step4_blank

  sim_click main $INSTALL3_X $INSTALL3_Y
  STAGE_SETTLE=0.5 stage installing-step-3
  check "step 3 reads Installing, no buttons" step3_status
  check "Exit is greyed while the setup runs" exit_greyed
  check "the final restart prompt comes after both setups" sim_wait_window dialog 90
  check "the prompt has OK and Cancel" dialog_has_cancel
  sim_drag dialog 250 140 0 330   # out of the way, by its background
  stage restart-prompt
  check "step 3 OK" step3_status
  check "step 4 OK" step4_ok
  check "the on-board driver setup ran with -s in the disc root" eval 'setup_run VGA | grep -q "^-s	D:\\\\	show=0$"'
  check "the hybrid driver setup ran hidden without parameters in the disc root" eval 'setup_run Driver | grep -q "^	D:\\\\	show=0$"'
  check "the hybrid driver is installed" hybrid_installed
  click_ok
  check "the wizard ends after OK" ended_within 30
  check "it asked Windows to restart" sim_restart_requested
  check "nothing is registered after the final restart" eval '! sim_restart'
  check "the adapter log lists both adapters" eval '[ "$(gpu_log | grep -c "PCI\\\\VEN_")" -ge 2 ]'
}

# to_step3 <disc options...>: the typical run up to step 3's buttons after the
# first restart, on the default PC with that disc.
to_step3() {
  sim_prepare default "$@"
  sim_start
  check "the wizard window appears" sim_wait_window main 40
  stage start
  check "step 2 offers Enable" step2_enable
  sim_click main $ENABLE_X $ENABLE_Y
  check "the BIOS notice appears" sim_wait_window dialog 10
  click_ok
  check "the wizard ends after OK" ended_within 30
  check "restart" sim_restart
  check "the wizard comes back by itself" sim_wait_window main 40
  stage after-first-restart
  check "step 3 offers install and download" step3_buttons
}

# The typical run with the setups real discs carry: both are launchers that start
# the real setup from %TEMP% and end at once, and the step-4 one hands its work to
# the Windows Installer, which stays busy after its processes have ended.
scenario_launcher-setups() {
  to_step3 --vga-launcher --driver-launcher --vga-seconds 4 --driver-seconds 3 --driver-msi 4

  sim_click main $INSTALL3_X $INSTALL3_Y
  STAGE_SETTLE=2 stage installing-step-3
  check "the launcher has already ended" eval 'setup_runs | grep -q "^launched	VGA"'
  check "step 3 still reads Installing after its launcher ended" step3_status
  check "Exit is greyed while the installation runs" exit_greyed
  check "the final restart prompt comes after both installations" sim_wait_window dialog 120
  sim_drag dialog 250 140 0 330
  stage restart-prompt
  check "step 3 OK" step3_status
  check "step 4 OK" step4_ok
  check "the launchers ran hidden in the disc root, the on-board one with -s" \
    eval 'setup_launch VGA | grep -q "^-s	D:\\\\	show=0$" && setup_launch Driver | grep -q "^	D:\\\\	show=0$"'
  check "each launcher started its setup from the temp folder, one of its own" \
    eval '[ "$(setup_runs | grep -c "^launched	.*\\\\Temp\\\\VW-[0-9A-F]\{8\}\\\\KestovaSetup-")" = 2 ]'
  check "the setups' temp folders are gone" no_setup_temps_left
  check "the two installations never overlapped" installations_apart
  check "the hybrid driver is installed" hybrid_installed
  click_ok
  check "the wizard ends after OK" ended_within 30
  check "it asked Windows to restart" sim_restart_requested
}

# The typical run with real setups: each is an NSIS launcher that unpacks a
# Windows Installer package, starts msiexec on it without waiting and ends.
scenario_real-installers() {
  to_step3 --real-setups

  watch_driver_package
  sim_click main $INSTALL3_X $INSTALL3_Y
  STAGE_SETTLE=0.5 stage installing-step-3
  check "the final restart prompt comes after both installations" sim_wait_window dialog 120
  sim_drag dialog 250 140 0 330
  stage restart-prompt
  check "step 3 OK" step3_status
  check "step 4 OK" step4_ok
  check "the on-board driver package is installed" eval '[ "$(sim_reg_value "$ONBOARD_KEY" "$MFG_VALUE")" = "$ONBOARD_DRIVER" ]'
  check "the hybrid driver package is installed" hybrid_installed
  check "step 3's package was installed before step 4's setup started" package_before_setup
  check "the setups' temp folders are gone" no_setup_temps_left
  click_ok
  check "the wizard ends after OK" ended_within 30
  check "it asked Windows to restart" sim_restart_requested
  check "restart" eval 'sim_restart; true'
  sim_start
  check "the wizard window appears" sim_wait_window main 40
  stage after-final-restart
  check "steps 1 to 3 OK" eval 'step1_ok && step2_ok && step3_status'
  check "step 4 reads as done" step4_ok
  sim_click main $EXIT_X $EXIT_Y
  check "Exit ends the wizard" ended_within 15
}

scenario_no-card() {
  sim_prepare no-card
  sim_start
  check "the wizard window appears" sim_wait_window main 40
  check "the notice comes a second later" sim_wait_window dialog 10
  check "the notice has OK only" eval '! dialog_has_cancel'
  sim_drag dialog 250 140 0 "${DRAG_DOWN:-330}"   # out of the way, by its background
  stage notice
  check "step 1 Fail in red" step1_fail
  check "steps 2 to 4 hidden" eval 'step2_blank && step3_blank && step4_blank'
  click_ok
  sleep 3
  stage after-ok
  check "OK changes nothing: the wizard stays" sim_running
  check "nothing is registered" eval '! task_registered'
  sim_click main $EXIT_X $EXIT_Y
  check "Exit ends the wizard" ended_within 15
  check "no restart" eval '! sim_restart_requested'
}

# The same at 150 % display scaling: the window, its places and its pictures scaled.
scenario_no-card-150() {
  export SIM_SCALE=150
  DRAG_DOWN=350 scenario_no-card   # below the steps, with its OK button still on the screen
}

scenario_card-without-driver() {
  sim_prepare two-cards
  sim_start
  check "the wizard window appears" sim_wait_window main 40
  check "the notice comes" sim_wait_window dialog 10
  check "the notice has OK and Cancel" dialog_has_cancel
  sim_drag dialog 250 140 0 330
  stage notice
  check "step 1 Fail in red" step1_fail
  click_ok
  check "OK registers the run after restart" wait_for 10 task_registered
  stage after-ok
  check "the wizard stays, no restart" eval 'sim_running && ! sim_restart_requested'
  sim_click main $EXIT_X $EXIT_Y
  check "Exit ends the wizard" ended_within 15
}

scenario_restart-declined() {
  sim_prepare default --driver-seconds 8
  igpu_on; onboard_driver
  sim_start
  check "the wizard window appears" sim_wait_window main 40
  stage start
  check "step 4 offers install" step4_buttons
  sim_click main $INSTALL4_X $INSTALL4_Y
  sleep 3.5   # the watch looks every two seconds; the setup takes eight
  STAGE_SETTLE=0 stage installing
  check "while the setup runs the step-4 row is hidden and Exit greyed" eval 'step4_blank && exit_greyed'
  sim_click main $EXIT_X $EXIT_Y
  check "Exit is refused meanwhile" eval 'sim_running && ! sim_window dialog'
  check "the final restart prompt" sim_wait_window dialog 60
  stage restart-prompt
  click_cancel
  sleep 2
  stage declined
  check "step 4 OK, the wizard stays" eval 'step4_ok && sim_running && ! sim_restart_requested'
  sim_click main $EXIT_X $EXIT_Y
  check "Exit offers the restart" sim_wait_window dialog 10
  stage exit-offers-restart
  check "with OK and Cancel" dialog_has_cancel
  click_ok
  check "the wizard ends" ended_within 30
  check "it asked Windows to restart" sim_restart_requested
}

# Steps 3 and 4 each ask for the disc, as they do when it is missing: step 3 with
# OK only, step 4 with OK and Cancel; each keeps its buttons, no setup runs, and
# Exit ends the wizard. asks_for_the_disc <what the stages are called> <why>
asks_for_the_disc() {
  igpu_on
  sim_start
  check "the wizard window appears" sim_wait_window main 40
  sim_click main $INSTALL3_X $INSTALL3_Y
  check "step 3 asks for the disc${2:-}" sim_wait_window dialog 10
  stage step3-$1
  check "with OK only" eval '! dialog_has_cancel'
  click_ok
  stage step3-after
  check "step 3 keeps its buttons" step3_buttons
  check "the on-board setup did not run" eval '[ -z "$(setup_run VGA 2>/dev/null)" ]'
  sim_click main $EXIT_X $EXIT_Y
  check "Exit ends the wizard" ended_within 15

  onboard_driver
  sim_start
  check "the wizard window appears" sim_wait_window main 40
  sim_click main $INSTALL4_X $INSTALL4_Y
  check "step 4 asks for the disc${2:-}" sim_wait_window dialog 10
  stage step4-$1
  check "with OK and Cancel" dialog_has_cancel
  click_cancel
  stage step4-after
  check "step 4 keeps its buttons" step4_buttons
  check "the hybrid-driver setup did not run" eval '[ -z "$(setup_run Driver 2>/dev/null)" ]'
  sim_click main $EXIT_X $EXIT_Y
  check "Exit ends the wizard" ended_within 15
}

scenario_disc-missing() {
  sim_prepare default --no-disc
  asks_for_the_disc disc-missing
}

# Setups that fail the wizard's proof are treated as a missing disc: the same
# message, the step's buttons kept, and nothing of them runs.
scenario_unproven-setups() {
  sim_prepare default --vga-signed-as unsigned --driver-signed-as untrusted-root
  asks_for_the_disc unproven-setup " in place of setups that are unsigned or signed through an untrusted root"
}

scenario_second-copy() {
  sim_prepare default
  sim_start -d
  local first=$SIM_PID
  sleep 2
  local rc
  ( cd "$WINEPREFIX/drive_c/Program Files/Kestova/VanticWizard" && timeout 10 wine "$SIM_APPDIR_WIN\\VanticWizard.exe" ) >/dev/null 2>&1
  rc=$?
  check "a second copy during the wait ends at once with code 0" eval '[ $rc = 0 ]'
  check "no window during the wait" eval '! sim_window main'
  SIM_PID=$first
  check "the first copy shows its window after the wait" sim_wait_window main 20
  ( cd "$WINEPREFIX/drive_c/Program Files/Kestova/VanticWizard" && timeout 10 wine "$SIM_APPDIR_WIN\\VanticWizard.exe" ) >/dev/null 2>&1
  rc=$?
  check "a second copy while the window is up ends with code 0" eval '[ $rc = 0 ]'
  stage one-window
  check "still one wizard window" eval '[ "$(xdotool search --onlyvisible --name "^VanticWizard$" | wc -l)" = 1 ]'
  sim_click main $EXIT_X $EXIT_Y
  check "Exit ends the wizard" ended_within 15
}

# As a deployment tool runs the wizard on a PC with no one at the desk: "/quiet",
# a restart when it ends with 3010, the same command again, until it ends with 0.
# A watcher on the display records every window mapped meanwhile: there must be none.
# run_deploy_cmd <args...>: runs C:\deploy.cmd as the tools run a command; its exit code in DEPLOY_CODE.
run_deploy_cmd() {
  local n=$(( $(ls "$SIM"/wizard-*.log 2>/dev/null | wc -l) + 1 ))
  SIM_RUNLOG="$SIM/wizard-$n.log"
  ( cd "$WINEPREFIX/drive_c" && WINEDEBUG="-all,trace+process" timeout 600 wine cmd /c 'C:\deploy.cmd' "$@" ) \
    2>"$SIM_RUNLOG" >"$SIM/deploy.out"
  DEPLOY_CODE=$(tr -d '\r' <"$SIM/deploy.out" | tail -n 1)
}
deploy() {  # deploy <args...>: runs the wizard from a batch file as the tools do; its exit code in DEPLOY_CODE
  printf '@start "" /wait "%s\\VanticWizard.exe" %%*\r\n@echo %%ERRORLEVEL%%\r\n' "$SIM_APPDIR_WIN" \
    >"$WINEPREFIX/drive_c/deploy.cmd"
  run_deploy_cmd "$@"
}
scenario_quiet() {
  sim_prepare default
  local events=$SIM/x-events.log
  xev -root -event substructure >"$events" 2>/dev/null &
  local watcher=$!
  sleep 1
  local codes=() times=() code start run=0
  while [ $run -lt 6 ]; do
    run=$((run + 1))
    start=$(date +%s%N)
    deploy /quiet
    code=$DEPLOY_CODE
    codes+=("$code")
    times+=("$(( ($(date +%s%N) - start) / 1000000 ))")
    sim_log "unattended run $run: exit code $code after ${times[-1]} ms"
    check "run $run asks Windows for no restart of its own" eval '! sim_restart_requested'
    [ "$code" = 3010 ] || break
    check "run $run leaves no task to start the wizard at logon" eval '! task_registered'
    sim_restart || true   # nothing registered to start at logon: the deployment tool starts the next run
  done
  sleep 1
  kill $watcher 2>/dev/null; wait $watcher 2>/dev/null
  printf 'run\texit code\tseconds\n' >"$SIM/runs.txt"
  for i in "${!codes[@]}"; do
    printf '%d\t%s\t%d.%d\n' $((i + 1)) "${codes[$i]}" $((times[i] / 1000)) $((times[i] % 1000 / 100)) >>"$SIM/runs.txt"
  done
  cat "$SIM/runs.txt" >&2
  check "the runs end with 3010, 3010, 0" eval '[ "${codes[*]}" = "3010 3010 0" ]'
  check "no window was mapped during the runs" eval '! grep -q "^MapNotify" "$events"'
  check "the on-board driver setup ran with -s in the disc root" eval 'setup_run VGA | grep -q "^-s	D:\\\\	show=0$"'
  check "the hybrid driver setup ran hidden without parameters in the disc root" eval 'setup_run Driver | grep -q "^	D:\\\\	show=0$"'
  check "the hybrid driver is installed" hybrid_installed
  local log; log="$(sim_log_folder)/$RUN_LOG_NAME"
  check "the log beside the adapter log ends each run with its exit code" \
    eval '[ "$(grep -c "Exit code" "$log")" = ${#codes[@]} ] && grep -q "Exit code 0: all four steps are satisfied" "$log"'
  check "the log names what was started" eval 'grep -q "Step 3: starting \"D:\\\\Drivers\\\\VGA\\\\KestovaSetup.exe\" with parameters \"-s\"" "$log"'
  check "the adapter log lists both adapters" eval '[ "$(gpu_log | grep -c "PCI\\\\VEN_")" -ge 2 ]'
  cp "$log" "$SIM/VanticWizard.log" 2>/dev/null

  # The watcher does see windows: the wizard without a switch shows its window.
  xev -root -event substructure >"$events" 2>/dev/null &
  watcher=$!
  sleep 1
  sim_start
  check "without a switch the wizard shows its window" sim_wait_window main 40
  check "and the watcher saw it mapped" eval 'grep -q "^MapNotify" "$events"'
  kill $watcher 2>/dev/null; wait $watcher 2>/dev/null
  sim_click main $EXIT_X $EXIT_Y
  check "Exit ends the wizard" ended_within 15
}

# As Intune and Configuration Manager deploy it: the package (the program folder
# with the disc's Drivers\VGA and Software\Vantic_Tandro beside it) copied to the
# PC's content cache, "/quiet /source ." started in that folder, no disc in a drive.
# deploy_in <folder> <args...>: like deploy, with the package folder as the current one.
deploy_in() {
  local folder=$1; shift
  printf '@cd /d "%s"\r\n@start "" /wait "%s\\VanticWizard.exe" %%*\r\n@echo %%ERRORLEVEL%%\r\n' "$folder" "$folder" \
    >"$WINEPREFIX/drive_c/deploy.cmd"
  run_deploy_cmd "$@"
}
unix_path() { local p=${1#C:\\}; echo "$WINEPREFIX/drive_c/${p//\\//}"; }
# make_package <windows folder>: the program folder and the disc's two setups there.
make_package() {
  local dir; dir=$(unix_path "$1")
  mkdir -p "$dir/Drivers/VGA" "$dir/Software/Vantic_Tandro"
  cp "$BUILD"/bin/* "$dir/"
  cp "$BUILD/simpc/disc/KestovaSetup.exe" "$dir/Drivers/VGA/"
  cp "$BUILD/simpc/disc/KestovaSetup.exe" "$dir/Software/Vantic_Tandro/"
}
# deploy_until_done <deploy command...>: as the tools do, until 0 or a failure: a
# restart after each 3010, the same command again at once after 1618. The codes in CODES.
deploy_until_done() {
  local run=0
  while [ $run -lt 6 ]; do
    run=$((run + 1))
    "$@"
    CODES+=("$DEPLOY_CODE")
    sim_log "unattended run ${#CODES[@]} ($*): exit code $DEPLOY_CODE"
    case $DEPLOY_CODE in
      3010) sim_restart || true ;;
      1618) sleep 1 ;;
      *) break ;;
    esac
  done
}
VW_LOG_WIN="C:\\ProgramData\\$LOG_FOLDER_NAME\\VanticWizard.log"
vw_log() { tr -d '\r' <"$(unix_path "$VW_LOG_WIN")" 2>/dev/null; }
keep_log() { cp "$(unix_path "$VW_LOG_WIN")" "$SIM/VanticWizard.log" 2>/dev/null; }

# The package in the content cache, a folder only administrators may change, and the
# same package in a folder every user may change, which is refused: nothing of it starts.
scenario_deploy-package() {
  local cache='C:\windows\IMECache\VanticWizard_1' user='C:\users\Public\Downloads\VanticWizard package'
  SIM_APPDIR_WIN=$cache
  sim_prepare default --no-disc
  make_package "$cache"
  make_package "$user"
  mkdir -p "$WINEPREFIX/drive_c/VanticSim"   # the setups' run log
  CODES=()
  deploy_until_done deploy_in "$user" /quiet /source .
  check "from the users' folder: the switch is written (3010), then the package is refused (1603)" \
    eval '[ "${CODES[*]}" = "3010 1603" ]'
  check "nothing of the refused package was started" eval '[ -z "$(setup_run VGA)$(setup_run Driver)" ]'
  check "the log says why" eval 'vw_log | grep -iF "is refused: it is not the administrators" | grep -qiF "Step 3: \"$user\""'
  CODES=()
  deploy_until_done deploy_in "$cache" /quiet /source .
  check "from the content cache the runs end with 3010, 0" eval '[ "${CODES[*]}" = "3010 0" ]'
  check "the on-board driver setup ran from the package with -s, in the package folder" \
    eval 'setup_run VGA | grep -qixF -e "-s	$cache	show=0"'
  check "the hybrid driver setup ran from the package in the package folder" \
    eval 'setup_run Driver | grep -qixF "	$cache	show=0"'
  check "the hybrid driver is installed" hybrid_installed
  check "the log names the package's setup" eval 'vw_log | grep -qiF "Step 3: starting \"$cache\\Drivers\\VGA\\KestovaSetup.exe\" with parameters \"-s\""'
  check "no restart is owed at the end" eval '! sim_reg_value "HKLM\\$MARKS_KEY" RestartOwed'
  keep_log
}

# A firmware that reports the switch written and never applies it: 3010 (a run
# before the restart 3010 again), restart, then 1603 for every run, no more restarts.
scenario_deploy-firmware-never-applies() {
  sim_prepare default
  CODES=()
  deploy /quiet; CODES+=("$DEPLOY_CODE")
  deploy /quiet; CODES+=("$DEPLOY_CODE")
  SIM_FIRMWARE_NEVER_APPLIES=1 sim_restart || true
  deploy /quiet; CODES+=("$DEPLOY_CODE")
  deploy /quiet; CODES+=("$DEPLOY_CODE")
  sim_log "exit codes: ${CODES[*]}"
  check "3010 twice before the restart, 1603 after it" eval '[ "${CODES[*]}" = "3010 3010 1603 1603" ]'
  check "the integrated graphics is still off" eval '[ "$(firmware "$IGPU_SWITCH")" = 0x0 ]'
  check "nothing waits for the firmware after the 1603" eval '! firmware "$IGPU_PENDING"'
  check "the log says why" eval 'vw_log | grep -q "Step 2: the switch was written before the last restart and the firmware has not applied it"'
  check "no setup was started" eval '[ -z "$(setup_run VGA)$(setup_run Driver)" ]'
  keep_log
}

# Drivers installed, but the hybrid driver's setup finds the Windows Installer busy
# at its end (1618): the retry finds every step satisfied and answers 3010, since
# the drivers' restart is owed; after the restart, 0. The mark of the owed restart
# lives in a volatile key: gone with the Wine session, as with a restart of Windows.
scenario_deploy-installer-busy() {
  sim_prepare default
  sim_reg add "HKLM\\$DISC_KEY" /v DriverExitCode /t REG_DWORD /d 1618 /f >/dev/null
  CODES=()
  deploy_until_done deploy /quiet
  check "the runs end with 3010, 1618, 3010, 0" eval '[ "${CODES[*]}" = "3010 1618 3010 0" ]'
  check "each setup ran once" eval '[ "$(setup_run VGA | wc -l)" = 1 ] && [ "$(setup_run Driver | wc -l)" = 1 ]'
  check "the log says the restart is owed" eval 'vw_log | grep -q "The drivers installed by an earlier run take effect after a restart"'
  check "no restart is owed at the end" eval '! sim_reg_value "HKLM\\$MARKS_KEY" RestartOwed'
  keep_log
}

# The wizard started from a folder every user can write (a download), with maker
# libraries that need files beside them: a KSACPI.DLL importing its companion and
# a language library reading its table. The run after the restart starts the
# protected copy of that whole folder, which has them too; what happens to the
# download folder after the registration does not reach it.
scenario_user-folder() {
  SIM_APPDIR_WIN='C:\users\Public\Downloads\Kestova Tools'
  sim_prepare default
  local dir copy; dir=$(sim_appdir); copy="$WINEPREFIX/drive_c/Program Files/Kestova/VanticWizard"
  cp "$BUILD"/e2e-maker/KSACPI.DLL "$BUILD"/e2e-maker/KsAcpiHw.dll "$BUILD"/e2e-maker/KsMultiLang.dll "$dir/"
  # The table: the two keys the wizard translates, in English.
  { printf 'OK-btn\tOK\n'; grep -A1 -x '\[Memo1\]' "$ROOT/maker/KsMultiLang/translations.txt" | sed -n 's/^en=/Memo1\t/p'; } \
    > "$dir/KsMultiLang.dat"
  lang_read() { tr -d '\r' < "$(sim_records)/lang-table.log" 2>/dev/null | grep -qxF "$1	found"; }
  sim_start
  check "the wizard window appears" sim_wait_window main 40
  stage start
  check "the language library read its table beside it" lang_read "$SIM_APPDIR_WIN\\KsMultiLang.dll"
  check "step 2 offers Enable" step2_enable
  sim_click main $ENABLE_X $ENABLE_Y
  check "the BIOS notice appears" sim_wait_window dialog 10
  click_ok
  check "the wizard ends after OK" ended_within 30
  check "the run after restart is registered" task_registered
  local task; task=$(sim_task)
  check "the task starts the protected copy with -d" \
    eval '[[ "$task" == "C:\\Program Files\\Kestova\\VanticWizard\\VanticWizard.exe"*"-d"* ]]'
  check "the copy holds the whole folder" \
    eval 'cmp -s "$dir/KsAcpiHw.dll" "$copy/KsAcpiHw.dll" && cmp -s "$dir/KsMultiLang.dat" "$copy/KsMultiLang.dat" && cmp -s "$dir/KSACPI.DLL" "$copy/KSACPI.DLL"'
  # The download folder changes once the wizard has ended: the copy does not.
  printf 'not a library' > "$dir/KSACPI.DLL"; rm -f "$dir/KsAcpiHw.dll"

  check "restart" sim_restart
  check "the wizard comes back by itself, from the copy" sim_wait_window main 40
  stage after-restart
  check "the copy's language library read the copy's table" lang_read 'C:\Program Files\Kestova\VanticWizard\KsMultiLang.dll'
  check "steps 1 and 2 OK" eval 'step1_ok && step2_ok'
  check "step 3 offers install and download" step3_buttons
  sim_click main $INSTALL3_X $INSTALL3_Y
  check "the final restart prompt comes after both setups" sim_wait_window dialog 90
  sim_drag dialog 250 140 0 330
  stage restart-prompt
  check "step 4 OK" step4_ok
  click_ok
  check "the wizard ends after OK" ended_within 30
  check "it asked Windows to restart" sim_restart_requested
}

# The typical run with the program folder as a release ships it, every file signed
# (make sign's signing; here by the test authority: build/test-signed/bin), from a download
# folder: the wizard takes its own signed file as the image that runs, and the run
# after the restart starts the protected copy, written from the held files: the
# signed files byte for byte.
copy_is_signed() {
  local f copy="$WINEPREFIX/drive_c/Program Files/Kestova/VanticWizard"
  for f in "$SIM_PROGRAM_FOLDER"/*; do
    check "the protected copy's $(basename "$f") is the signed file" cmp "$f" "$copy/$(basename "$f")"
  done
}
scenario_typical-signed() {
  export SIM_PROGRAM_FOLDER=$BUILD/test-signed/bin
  check "the signed program folder is there" eval '[ -f "$SIM_PROGRAM_FOLDER/VanticWizard.exe" ]'
  SIM_APPDIR_WIN='C:\users\Public\Downloads\VanticWizard' TYPICAL_AFTER_FIRST_RESTART=copy_is_signed scenario_typical
}

# The same on Windows 7 SP1 (tests/simpc/win7_model.h), as most of the boards' owners
# run it: without update KB2533623 (no SetDefaultDllDirectories, no search flags),
# and the typical run once more with it. Step 3's setup installs in a child that it
# puts into a job of its own without breaking away from the job it was born in
# (Windows 7 nests no jobs), and KSACPI.DLL loads its companion by name when it is
# opened (the program folder is the administrators' own).
on_windows7() {  # on_windows7 7|7-KB2533623 <scenario>
  export SIM_WINDOWS=$1
  "scenario_$2"
  check "the PC ran Windows $1" eval '[ "$(sim_reg_value "HKLM\\$SIM_KEY" "$WINDOWS_VALUE")" = "$SIM_WINDOWS" ]'
}
own_job_installed() { setup_runs | grep -q "^ownjob	VGA	[0-9]"; }
scenario_typical-win7() {
  SIM_MAKER=run-time SIM_DISC_OPTIONS=--vga-own-job-nested on_windows7 7 typical
  check "step 3's setup had its child in a job of its own" own_job_installed
}
scenario_typical-win7-kb2533623() {
  SIM_MAKER=run-time SIM_DISC_OPTIONS=--vga-own-job-nested on_windows7 7-KB2533623 typical
  check "step 3's setup had its child in a job of its own" own_job_installed
}
scenario_launcher-setups-win7() { on_windows7 7 launcher-setups; }
scenario_real-installers-win7() { on_windows7 7 real-installers; }
scenario_user-folder-win7() { on_windows7 7 user-folder; }

echo "== scenario $SCENARIO (screenshots: $SIM/shots)" >&2
"scenario_$SCENARIO"
echo "== $SCENARIO: $FAILS failed check(s)" >&2
# A passed scenario leaves its screenshots and logs; its PC (some 700 MB) goes, so
# that a whole run fits on a small disk. A failed one keeps its PC for a look.
if [ $FAILS = 0 ]; then
  wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1
  mkdir -p "$SIM/logs"
  find "$SIM/prefix/drive_c" -maxdepth 4 -name '*.log' -size -4M -exec cp -t "$SIM/logs" {} + 2>/dev/null
  rm -rf "$SIM/prefix"
fi
[ $FAILS = 0 ]
