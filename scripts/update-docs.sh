#!/usr/bin/env bash
# Regenerates docs/walkthrough.md and its pictures from the screenshots that the
# end-to-end scenarios left in <build>/e2e (run `make test` or a scenario first).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
OUT=$ROOT/docs/walkthrough
rm -rf "$OUT"; mkdir -p "$OUT"
page=$ROOT/docs/walkthrough.md
{
  echo "# The wizard, stage by stage"
  echo
  echo "Screenshots taken by the end-to-end scenarios (\`tests/e2e/run.sh\`) on the simulated PCs under Wine;"
  echo "regenerate with \`scripts/update-docs.sh\` after a test run. Where a notice would cover the steps,"
  echo "the scenario has dragged it below the window by its background."
} > "$page"
caption() {
  case $1 in
    typical/01-start) echo "First start: the add-in card has its driver (step 1 OK); the integrated graphics is off, so step 2 offers Enable." ;;
    typical/02-bios-setting-applied) echo "Enable was clicked: the firmware setting is made and the wizard asks to restart (OK only)." ;;
    typical/03-after-first-restart) echo "After the restart the scheduled task brought the wizard back (after its 10-second wait): step 3 offers the on-board driver." ;;
    typical/04-installing-step-3) echo "Install from the support disc: the on-board driver setup runs hidden; step 3 reads Installing and Exit is greyed." ;;
    typical/05-restart-prompt) echo "Both setups have run; all four steps are OK and the final restart is offered." ;;
    no-card/01-notice) echo "A PC without an add-in card: step 1 fails and, a second later, the notice asks for a card (OK only)." ;;
    no-card-150/01-notice) echo "The same at 150 % display scaling: every place, picture and text scaled, the notice dragged below the steps." ;;
    card-without-driver/01-notice) echo "Two cards, one without its driver: the notice asks for the driver; OK registers the run after restart." ;;
    restart-declined/02-installing) echo "Step 4 alone: while the hybrid-driver setup runs, its row is hidden and Exit is greyed." ;;
    restart-declined/04-declined) echo "The final restart was declined: step 4 stays OK, and Exit will offer the restart again." ;;
    restart-declined/05-exit-offers-restart) echo "Exit with a restart pending offers it once more." ;;
    disc-missing/01-step3-disc-missing) echo "No support disc for step 3: the notice asks for it, with OK only." ;;
    disc-missing/03-step4-disc-missing) echo "No support disc for step 4: the same notice, with OK and Cancel." ;;
    launcher-setups/03-installing-step-3) echo "Launcher setups: the program on the disc has already ended, but step 3 still reads Installing until the whole installation is over." ;;
    launcher-setups/04-restart-prompt) echo "Launcher setups: the two installations ran one after the other; steps 3 and 4 are OK and the final restart is offered." ;;
    *) return 1 ;;
  esac
}
for scenario in typical no-card no-card-150 card-without-driver restart-declined disc-missing launcher-setups; do
  for shot in "$BUILD/e2e/$scenario/shots"/[0-9][0-9]-*.png; do
    [ -f "$shot" ] || continue
    case $shot in *.main.png|*.dialog.png) continue ;; esac
    name=$(basename "$shot" .png)
    text=$(caption "$scenario/$name") || continue
    convert "$shot" -trim +repage "$OUT/$scenario-$name.png"
    printf '\n## %s: %s\n\n%s\n\n![%s](walkthrough/%s)\n' "$scenario" "${name#??-}" "$text" "$name" "$scenario-$name.png" >> "$page"
  done
done
echo "wrote $page"
