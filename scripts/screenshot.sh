#!/usr/bin/env bash
# Grabs the README's pictures again: `screenshot.sh NAME [FOLDER]` runs the test that
# draws NAME's window and writes its pictures into FOLDER (docs/ by default).
#   popup      the new-mail pop-up with rows of every kind (newmailpane.png), and two
#              profiles' pop-ups at once on a private X server (newmailpane-pair.png)
#   setupdesk  the configuration window with a POP3 profile (setupdesk.png)
#   shunbook   the black-list editor with both lists filled (shunbook.png)
#   wizard     pages 1 and 7 of the profile wizard (wizard-page1.png, wizard-page7.png)
#   boxglance  the mailbox browser with read, unread and sorted rows (boxglance.png)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
usage="usage: screenshot.sh popup|setupdesk|shunbook|wizard|boxglance [FOLDER]"
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "$usage" >&2; exit 2; }
name=$1
out=${2:-$top/docs}

# One line per grab: the test program, its tests, the variable that names the target,
# the target in the folder ("." for the folder itself) and, for a folder, the pictures
# it gets. Programs the test starts follow after "needs".
needs=()
case $name in
popup)
  shots=("test_newmailpane_screenshot ScreenshotTest.* PW_NEWMAILPANE_SHOT newmailpane.png"
    "test_newmailpane_place PopupPairTest.* PW_NEWMAILPANE_PAIR_SHOT newmailpane-pair.png")
  needs=(newmailpane) ;;
setupdesk) shots=("test_setupdesk_screenshot SetupdeskScreenshot.* PW_SETUPDESK_SHOT setupdesk.png") ;;
shunbook) shots=("test_shunbook_screenshot ScreenshotTest.* PW_SHUNBOOK_SHOT shunbook.png") ;;
wizard)
  shots=("test_setupdesk_wizard_screenshot WizardScreenshot.* PW_WIZARD_SHOTS . wizard-page1.png wizard-page7.png") ;;
boxglance) shots=("test_boxglance_screenshot BrowserScreenshot.* PW_BOXGLANCE_SHOT boxglance.png") ;;
*) echo "$usage" >&2; exit 2 ;;
esac

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja
targets=("${needs[@]}")
for shot in "${shots[@]}"; do targets+=("${shot%% *}"); done
cmake --build "$build" --target "${targets[@]}"
mkdir -p "$out"
out=$(cd "$out" && pwd)
for shot in "${shots[@]}"; do
  read -r program filter variable target pictures <<<"$shot"
  read -ra pictures <<<"${pictures:-$target}"
  # A picture left from an earlier run must not pass for this one's (a test that finds
  # no X server skips without one).
  for picture in "${pictures[@]}"; do rm -f "$out/$picture"; done
  env QT_QPA_PLATFORM=offscreen "$variable=$out/$target" "$build/bin/$program" --gtest_filter="$filter"
  for picture in "${pictures[@]}"; do
    [ -f "$out/$picture" ] || { echo "screenshot.sh: $program wrote no $picture (is Xvfb installed?)" >&2; exit 1; }
    echo "written: $out/$picture"
  done
done
