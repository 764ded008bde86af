#!/usr/bin/env bash
# Grabs the configuration window with a POP3 profile on the offscreen platform and
# writes docs/setupdesk.png (or the file given as the first argument).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
out=${1:-$top/docs/setupdesk.png}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja
cmake --build "$build" --target test_setupdesk_screenshot
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
QT_QPA_PLATFORM=offscreen PW_SETUPDESK_SHOT="$out" \
  "$build/bin/test_setupdesk_screenshot" --gtest_filter='SetupdeskScreenshot.*'
echo "written: $out"
