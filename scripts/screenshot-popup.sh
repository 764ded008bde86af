#!/usr/bin/env bash
# Grabs the new-mail pop-up with rows of every kind on the offscreen platform and
# writes docs/newmailpane.png (or the file given as the first argument); then opens two
# profiles' pop-ups at once on a private X server and writes the screen with both to
# docs/newmailpane-pair.png (or the second argument).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
out=${1:-$top/docs/newmailpane.png}
pair=${2:-$top/docs/newmailpane-pair.png}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja
cmake --build "$build" --target test_newmailpane_screenshot test_newmailpane_place newmailpane
mkdir -p "$(dirname "$out")" "$(dirname "$pair")"
QT_QPA_PLATFORM=offscreen PW_NEWMAILPANE_SHOT="$out" \
  "$build/bin/test_newmailpane_screenshot" --gtest_filter='ScreenshotTest.*'
echo "written: $out"
rm -f "$pair"
QT_QPA_PLATFORM=offscreen PW_NEWMAILPANE_PAIR_SHOT="$pair" \
  "$build/bin/test_newmailpane_place" --gtest_filter='PopupPairTest.*'
[ -f "$pair" ] || { echo "screenshot-popup: no picture of the pair (is Xvfb installed?)" >&2; exit 1; }
echo "written: $pair"
