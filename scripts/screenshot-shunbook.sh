#!/usr/bin/env bash
# Grabs the black-list editor with both lists filled on the offscreen platform and
# writes docs/shunbook.png (or the file given as the first argument).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
out=${1:-$top/docs/shunbook.png}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja
cmake --build "$build" --target test_shunbook_screenshot
mkdir -p "$(dirname "$out")"
QT_QPA_PLATFORM=offscreen PW_SHUNBOOK_SHOT="$out" \
  "$build/bin/test_shunbook_screenshot" --gtest_filter='ScreenshotTest.*'
echo "written: $out"
