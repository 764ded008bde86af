#!/usr/bin/env bash
# Installs what is missing, builds, runs every test (TEST_JOBS at once, default one per
# CPU), then builds the fuzz targets (scripts/fuzz.sh: clang with the sanitizers, into
# build-fuzz) and runs each for FUZZ_SECONDS (default 20). Prints progress (one line per
# fuzz target) and one summary line; the details go to the log it names
# ($BUILD_DIR/test.log, build/test.log).
#
#   scripts/test.sh        (TEST_JOBS, FUZZ_SECONDS, PW_SANITIZE, BUILD_DIR from the environment)
# Exit status 0 only when the build, every test and every fuzz target passed.
# Skipped tests are listed; a skip fails the run unless it is for a trait of the machine
# (PW_SKIP_FOR_MACHINE in tests/support/TestSupport.h). With PW_SANITIZE=1 the suite is
# built and tested once more under AddressSanitizer and UndefinedBehaviorSanitizer. With
# PW_WERROR=1 (CI) warnings are errors in the first build, and a Release configuration
# (-O3, the packagers' build) is built as well, into $BUILD_DIR-release, without its tests.
set -uo pipefail
# --help: the comment above is the usage.
case "${1:-}" in -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
. "$top/scripts/progress.sh"

# --- Skipped tests ---
# pw_skips DIR: one line "name<TAB>reason" per test that the last ctest run in DIR skipped.
pw_skips() {
  awk '/^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
       /: Skipped$/ && name != "" { reason = ""; getline reason
                                    if (reason == "" || reason ~ /^\[  SKIPPED \]/) reason = "(no reason given)"
                                    print name "\t" reason; name = "" }' \
    "$1/Testing/Temporary/LastTest.log" 2>/dev/null
}
# pw_report_skips DIR: lists the skipped tests (also into $log) and sets skipped (their
# count) and skipped_bad (those not skipped for a machine trait: something the scripts
# install is missing or broken). Returns 1 when there is such a skip.
pw_report_skips() {
  local list name reason
  list=$(pw_skips "$1")
  skipped=0 skipped_bad=0
  [ -n "$list" ] || return 0
  while IFS=$'\t' read -r name reason; do
    skipped=$((skipped + 1))
    if [[ $reason == "machine trait: "* ]]; then
      echo "   skipped (machine trait): $name: ${reason#machine trait: }" | tee -a "$log"
    else
      skipped_bad=$((skipped_bad + 1))
      echo "!! skipped, though the scripts install what it needs: $name: $reason" | tee -a "$log" >&2
    fi
  done <<<"$list"
  [ "$skipped_bad" = 0 ]
}
# --- end of the skipped tests ---

"$top/scripts/install-deps.sh" || { echo "test.sh: installing the packages failed" >&2; exit 1; }
mkdir -p "$build"
log=$build/test.log
: >"$log"
echo "== Details in $log"

werror=()
[ "${PW_WERROR:-0}" = 1 ] && werror=(-DPOSTWARDEN_WERROR=ON)

echo "== Building into $build${werror:+ (warnings are errors)}"
if ! "$top/scripts/build.sh" "${werror[@]}" 2>&1 | tee -a "$log" | pw_progress "build step"; then
  tail -n 40 "$log" >&2
  echo "test.sh: FAILED: the build failed (details: $log)" >&2
  exit 1
fi

# --- Release build (PW_WERROR=1) ---
# What a user or a packager builds: -O3 finds warnings (and so errors) that the default
# -O2 does not. Only the programs: the tests ran above.
release_ok=1 release_text=""
if [ "${PW_WERROR:-0}" = 1 ]; then
  release_build=${RELEASE_BUILD_DIR:-$build-release}
  echo "== Release build (-O3, warnings are errors, no tests) into $release_build" | tee -a "$log"
  if BUILD_DIR=$release_build "$top/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DPOSTWARDEN_WERROR=ON \
      -DPOSTWARDEN_BUILD_TESTS=OFF 2>&1 | tee -a "$log" | pw_progress "release build step"; then
    release_text="Release build with warnings as errors clean"
  else
    grep -E 'error:|warning:' "$log" | tail -n 20 >&2
    release_ok=0 release_text="Release build with warnings as errors FAILED"
  fi
  echo "== $release_text" | tee -a "$log"
fi
# --- end of the Release build ---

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
# --- Skipped tests: ctest counts them as passed; here they are not ---
pw_report_skips "$build" || tests_ok=0
tests_skipped=$skipped tests_skipped_bad=$skipped_bad
[ -n "$total" ] && passed=$((passed - tests_skipped))
# --- end of the skipped tests ---

echo "== Fuzz targets: built with clang and the sanitizers into ${FUZZ_BUILD_DIR:-$top/build-fuzz}, then ${FUZZ_SECONDS:-20} s each"
fuzz_ok=1
# Counted from the fuzzing's own output: a test's output in the log may quote such lines.
fuzz_log=$build/fuzz.log
"$top/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}" 2>&1 | tee "$fuzz_log" | tee -a "$log" | pw_fuzz_progress || fuzz_ok=0
fuzz_total=$(grep -cE '^== fuzz_[A-Za-z0-9_]+: ' "$fuzz_log")
fuzz_failed=$(grep -cE '^!! fuzz_[A-Za-z0-9_]+ failed' "$fuzz_log")
[ "$fuzz_failed" = 0 ] || grep -E '^!! fuzz_' "$fuzz_log" >&2
[ "$fuzz_total" -gt 0 ] || fuzz_ok=0

# --- Sanitizer pass (PW_SANITIZE=1) ---
# The suite once more, built with g++ under AddressSanitizer and UndefinedBehaviorSanitizer
# into a folder of its own; every test runs there, and the programs the tests start are
# the sanitized ones too. Each memory error or leak report, a started program's as well,
# lands in a file of $san_build/reports and fails the pass, even where the test itself
# passed. g++'s UBSan ignores log_path beside ASan: its report goes to the process's
# stderr and ends the process with status 1, which fails the test that checks it. The
# fuzz targets are not run again: scripts/fuzz.sh already runs them under clang's
# sanitizers. Sanitized programs start and run several times slower: half as many tests
# run at once as in the first pass (SANITIZE_TEST_JOBS), so the display tests' programs
# are not starved.
san_ok=1 san_text=""
if [ "${PW_SANITIZE:-0}" = 1 ]; then
  san_build=${SANITIZE_BUILD_DIR:-$build-sanitize}
  san_flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
  san_log=$san_build/test.log
  mkdir -p "$san_build"
  : >"$san_log"
  echo "== Sanitizer pass: building into $san_build" | tee -a "$log"
  if ! BUILD_DIR=$san_build "$top/scripts/build.sh" -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_CXX_FLAGS="$san_flags" -DPOSTWARDEN_FUZZ=OFF 2>&1 | tee -a "$log" | pw_progress "sanitizer build step"; then
    san_ok=0 san_text="sanitizer pass FAILED (its build failed)"
  else
    echo "== Sanitizer pass: tests" | tee -a "$log"
    reports=$san_build/reports
    rm -rf "$reports" && mkdir -p "$reports"
    (cd "$san_build" &&
      ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan:log_exe_name=1" \
      UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      LSAN_OPTIONS="suppressions=$top/scripts/lsan-suppressions.txt:print_suppressions=0" \
      ctest --output-on-failure -j"${SANITIZE_TEST_JOBS:-$(( ($(nproc) + 1) / 2 ))}" --timeout 30) 2>&1 | tee -a "$log" "$san_log" |
      pw_progress "sanitizer test" || san_ok=0
    san_summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$san_log" | tail -n 1)
    san_failed="" san_total=""
    if [[ $san_summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
      san_failed=${BASH_REMATCH[1]} san_total=${BASH_REMATCH[2]}
    else
      san_ok=0
    fi
    [ "${san_failed:-1}" = 0 ] || san_ok=0
    if [ "$san_ok" = 0 ]; then
      sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$san_log" | sed '$d' >&2
    fi
    pw_report_skips "$san_build" || san_ok=0
    shopt -s nullglob
    san_reports=("$reports"/*)
    shopt -u nullglob
    for report in "${san_reports[@]}"; do
      echo "!! sanitizer report $report:" >&2
      if grep -qE 'ERROR: |runtime error|^SUMMARY: ' "$report"; then
        grep -m 1 -E 'ERROR: |runtime error' "$report" >&2
        grep -m 1 -E '^SUMMARY: ' "$report" >&2
      else
        # Not an error report (a warning, or a report cut short): its first lines say what.
        head -n 3 "$report" >&2
        [ -s "$report" ] || echo "   (empty: the program could not write it)" >&2
      fi
      cat "$report" >>"$log"
    done
    [ ${#san_reports[@]} = 0 ] || san_ok=0
    if [ -n "$san_total" ]; then
      san_text="sanitizers: $((san_total - san_failed - skipped)) of $san_total tests passed, $san_failed failed"
      [ "$skipped" = 0 ] || san_text+=", $skipped skipped"
      san_text+=", ${#san_reports[@]} reports"
    else
      san_text="sanitizers: the tests did not run to the end, ${#san_reports[@]} reports"
    fi
  fi
fi
# --- end of the sanitizer pass ---

if [ -n "$total" ]; then
  tests_text="$passed of $total tests passed, $failed failed"
  [ "$tests_skipped" = 0 ] || tests_text+=", $tests_skipped skipped ($tests_skipped_bad for want of what the scripts install)"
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
[ -z "$san_text" ] || fuzz_text+="; $san_text" # the sanitizer pass, when it ran
[ -z "$release_text" ] || fuzz_text+="; $release_text" # the Release build, when it ran
if [ "$tests_ok" = 1 ] && [ "$fuzz_ok" = 1 ] && [ "$san_ok" = 1 ] && [ "$release_ok" = 1 ]; then
  echo "test.sh: PASSED: $tests_text; $fuzz_text. Details: $log"
  exit 0
fi
echo "test.sh: FAILED: $tests_text; $fuzz_text. Details: $log" >&2
exit 1
