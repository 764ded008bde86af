#!/usr/bin/env bash
# Grabs the new-mail pop-up with rows of every kind on the offscreen platform and
# writes docs/newmailpane.png (or the file given as the first argument).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
out=${1:-$top/docs/newmailpane.png}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja
cmake --build "$build" --target test_newmailpane_screenshot
mkdir -p "$(dirname "$out")"
QT_QPA_PLATFORM=offscreen PW_NEWMAILPANE_SHOT="$out" \
  "$build/bin/test_newmailpane_screenshot" --gtest_filter='ScreenshotTest.*'
echo "written: $out"
