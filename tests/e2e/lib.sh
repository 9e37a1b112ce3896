# Checks for the end-to-end scenarios: what the screen shows and what changed.
# Scratch pictures go to a folder of this run's own; whoever sources this removes it.
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/vw-e2e.XXXXXX")
FAILS=0
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
ok() { echo "ok: $*" >&2; }
check() {  # check <description> <command...>
  local what=$1; shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

# A screenshot of the whole screen for the record, and of the wizard window for the checks.
STAGE=0
stage() {  # stage <name>: waits for painting to settle, keeps the screenshots
  sleep "${STAGE_SETTLE:-1.5}"
  STAGE=$((STAGE + 1))
  local name; name=$(printf '%02d-%s' $STAGE "$1")
  sim_shot "$name"
  local id
  if id=$(sim_window main); then
    import -window "$id" "$SIM/shots/$name.main.png" 2>/dev/null
  else
    echo "no main window at stage $name; windows:" >&2
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do xwininfo -id "$id" | grep -E 'xwininfo|Width|Height' | tr '\n' ' ' >&2; echo >&2; done
  fi
  if id=$(sim_window dialog); then import -window "$id" "$SIM/shots/$name.dialog.png" 2>/dev/null; fi
  SHOT="$SIM/shots/$name"
}

# Regions below are in 96-DPI units; at another display scaling (SIM_SCALE) they are
# scaled, the pixel counts they give are brought back to 96-DPI units, and the
# background they are compared with is the artwork drawn for that scale.
region() { echo "$(sim_px $3)x$(sim_px $4)+$(sim_px $1)+$(sim_px $2)"; }
unscale_count() { echo $(( $1 * 10000 / (${SIM_SCALE:-100} * ${SIM_SCALE:-100}) )); }
art() { case ${SIM_SCALE:-100} in 150) echo "$ROOT/src/app/res/$1@150.png" ;; 200) echo "$ROOT/src/app/res/$1@200.png" ;; *) echo "$ROOT/src/app/res/$1.png" ;; esac; }
# Pixels of a region of the last window shot near a colour: count_color <x> <y> <w> <h> <r,g,b>
count_color() {
  unscale_count "$(convert "$SHOT.main.png" -crop "$(region "$@")" +repage -fuzz 15% \
    -fill black +opaque "rgb($5)" -fill white -opaque "rgb($5)" -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)"
}
# Pixels of a region that differ from the background picture: differs <x> <y> <w> <h>
differs() {
  convert "$SHOT.main.png" -crop "$(region "$@")" +repage $E2E_TMP/a.png
  convert "$(art bg_main)" -crop "$(region "$@")" +repage $E2E_TMP/b.png
  unscale_count "$(compare -metric AE -fuzz 8% $E2E_TMP/a.png $E2E_TMP/b.png null: 2>&1 | cut -d' ' -f1)"
}
BLUE=113,227,255
RED=255,0,0
# Look of the window's step areas.
has_button() { [ "$(differs $(($1 + 3)) $(($2 + 3)) 110 22)" -gt 1500 ]; }   # a button picture at (x, y)
no_button() { [ "$(differs $(($1 + 3)) $(($2 + 3)) 110 22)" -lt 1200 ]; }
has_text() { [ "$(differs "$1" "$2" "$3" "$4")" -gt 40 ]; }
blank() { [ "$(differs "$1" "$2" "$3" "$4")" -lt 20 ]; }
step1_ok() { [ "$(count_color 388 174 118 16 $BLUE)" -gt 12 ]; }
step1_fail() { [ "$(count_color 388 174 118 16 $RED)" -gt 12 ]; }
step2_enable() { has_button 387 218; }
step2_ok() { no_button 387 218 && [ "$(count_color 387 218 119 29 $BLUE)" -gt 8 ]; }
step2_blank() { blank 387 218 119 29; }
step3_buttons() { has_button 387 270 && has_button 511 270; }
step3_status() { no_button 387 270 && no_button 511 270 && [ "$(count_color 391 269 111 28 $BLUE)" -gt 8 ]; }
step3_blank() { blank 387 266 239 34; }
step4_buttons() { has_button 387 320 && has_button 511 320; }
step4_ok() { no_button 387 320 && no_button 511 320 && [ "$(count_color 391 319 111 28 $BLUE)" -gt 8 ]; }
step4_blank() { blank 387 316 239 34; }
exit_greyed() { [ "$(count_color 476 407 114 26 160,160,164)" -gt 10 ]; }

# The dialog: its button places, and whether the Cancel button is there.
click_ok() { sim_click dialog 287 174; }
click_cancel() { sim_click dialog 415 174; }
dialog_has_cancel() {
  local id; id=$(sim_window dialog) || return 1
  import -window "$id" $E2E_TMP/d.png 2>/dev/null
  convert "$(art bg_dialog)" -crop "$(region 361 164 110 22)" +repage $E2E_TMP/b.png
  convert $E2E_TMP/d.png -crop "$(region 361 164 110 22)" +repage $E2E_TMP/a.png
  [ "$(unscale_count "$(compare -metric AE -fuzz 8% $E2E_TMP/a.png $E2E_TMP/b.png null: 2>&1 | cut -d' ' -f1)")" -gt 1500 ]
}

# Effects.
firmware() { sim_reg_value "HKLM\\$FIRMWARE_KEY" "$1"; }
hybrid_installed() { sim_reg_value "HKLM\\$HYBRID_KEY" "$HYBRID_VALUE" >/dev/null; }
# The stand-in setups' record of their runs (tests/simpc/disc/README.md).
setup_runs() { tr -d '\r' < "$(sim_records)/setup-runs.log" 2>/dev/null; }
task_registered() { [ -f "$WINEPREFIX/drive_c/windows/system32/tasks/VanticWizard" ]; }
# setup_run VGA|Driver: "<parameters>\t<working folder>\t<show=n>" of each start of that setup.
setup_run() {
  setup_runs | awk -F'\t' -v w="$1" '$1=="start" && $2==w {print $3"\t"$4"\t"$5}'
}
gpu_log() { cat "$(sim_log_folder)/$GPU_LOG_NAME" 2>/dev/null; }
# setup_launch VGA|Driver: "<parameters>\t<working folder>\t<show=n>" of each start of that setup's launcher.
setup_launch() {
  setup_runs | awk -F'\t' -v w="$1" '$1=="launch" && $2==w {print $3"\t"$4"\t"$5}'
}
# True when the step-3 installation (every line about VGA, from its launcher's start to
# the end of its installation) lies wholly before the first line about the step-4 one.
installations_apart() {
  setup_runs |
    awk -F'\t' '$2=="VGA" {lv=NR} $2=="Driver" && !fd {fd=NR} $1=="end" {e[$2]=1}
                END {exit !(lv && fd && lv < fd && e["VGA"] && e["Driver"])}'
}
