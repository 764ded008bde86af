#!/usr/bin/env bash
# Installs what is missing, builds, runs every test (TEST_JOBS at once, default one per
# CPU), then builds the fuzz targets (scripts/fuzz.sh: clang with the sanitizers, into
# build-fuzz) and runs each for FUZZ_SECONDS (default 20). Prints progress (one line per
# fuzz target) and one summary line; the details go to the log it names
# ($BUILD_DIR/test.log, build/test.log).
# Exit status 0 only when the build, every test and every fuzz target passed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
. "$top/scripts/progress.sh"

"$top/scripts/install-deps.sh" || { echo "test.sh: installing the packages failed" >&2; exit 1; }
mkdir -p "$build"
log=$build/test.log
: >"$log"
echo "== Details in $log"

echo "== Building into $build"
if ! "$top/scripts/build.sh" 2>&1 | tee -a "$log" | pw_progress "build step"; then
  tail -n 40 "$log" >&2
  echo "test.sh: FAILED: the build failed (details: $log)" >&2
  exit 1
fi

echo "== Tests"
tests_ok=1
(cd "$build" && ctest --output-on-failure -j"${TEST_JOBS:-$(nproc)}" --timeout 30) 2>&1 | tee -a "$log" | pw_progress "test" ||
  tests_ok=0
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
passed="" failed="" total=""
if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
  failed=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
  passed=$((total - failed))
else
  tests_ok=0
fi
[ "${failed:-1}" = 0 ] || tests_ok=0
if [ "$tests_ok" = 0 ]; then
  sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$log" | sed '$d' >&2
fi

echo "== Fuzz targets: built with clang and the sanitizers into ${FUZZ_BUILD_DIR:-$top/build-fuzz}, then ${FUZZ_SECONDS:-20} s each"
fuzz_ok=1
"$top/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}" 2>&1 | tee -a "$log" | pw_fuzz_progress || fuzz_ok=0
fuzz_total=$(grep -cE '^== fuzz_[A-Za-z0-9_]+: ' "$log")
fuzz_failed=$(grep -cE '^!! fuzz_[A-Za-z0-9_]+ failed' "$log")
[ "$fuzz_failed" = 0 ] || grep -E '^!! fuzz_' "$log" >&2
[ "$fuzz_total" -gt 0 ] || fuzz_ok=0

if [ -n "$total" ]; then
  tests_text="$passed of $total tests passed, $failed failed"
else
  tests_text="the tests did not run to the end"
fi
if [ "$fuzz_ok" = 1 ]; then
  fuzz_text="$fuzz_total fuzz targets clean"
elif [ "$fuzz_total" = 0 ]; then
  fuzz_text="fuzzing FAILED (no fuzz target was built)"
else
  fuzz_text="fuzzing FAILED ($fuzz_failed of $fuzz_total targets with findings)"
fi
if [ "$tests_ok" = 1 ] && [ "$fuzz_ok" = 1 ]; then
  echo "test.sh: PASSED: $tests_text; $fuzz_text. Details: $log"
  exit 0
fi
echo "test.sh: FAILED: $tests_text; $fuzz_text. Details: $log" >&2
exit 1
