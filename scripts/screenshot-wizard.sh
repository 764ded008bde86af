#!/usr/bin/env bash
# Grabs pages 1 and 7 of setupdesk's profile wizard on the offscreen platform and
# writes docs/wizard-page1.png and docs/wizard-page7.png (or into the folder given as
# the first argument).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
out=${1:-$top/docs}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja
cmake --build "$build" --target test_setupdesk_wizard_screenshot
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen PW_WIZARD_SHOTS="$out" \
  "$build/bin/test_setupdesk_wizard_screenshot" --gtest_filter='WizardScreenshot.*'
echo "written: $out/wizard-page1.png $out/wizard-page7.png"
