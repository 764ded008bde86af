#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
cd "${BUILD_DIR:-$top/build}"
ctest --output-on-failure -j"$(nproc)" --timeout 900
# Every fuzz target for a bounded time: no crash, no sanitizer report.
"$top/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}"
