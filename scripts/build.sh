#!/usr/bin/env bash
# Configures and builds into ./build (or $BUILD_DIR).
#
#   scripts/build.sh [CMAKE-OPTIONS...]    e.g. -DCMAKE_BUILD_TYPE=Release
set -euo pipefail
# --help: the comment above is the usage.
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build"
