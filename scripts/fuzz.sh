#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers into build-fuzz, then runs
# each target found in build-fuzz/fuzz for SECONDS seconds (default 20).
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DPOSTWARDEN_FUZZ=ON -DPOSTWARDEN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi
status=0
count=0
for target in "${targets[@]}"; do
  if [ -f "$target" ] && [ -x "$target" ]; then count=$((count + 1)); fi
done
k=0
for target in "${targets[@]}"; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  k=$((k + 1))
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$top/fuzz/corpus/${name#fuzz_}" ] && seeds=("$top/fuzz/corpus/${name#fuzz_}")
  echo "== $name: ${seconds} s ($k of $count)"
  # Findings (crash-*, leak-*, timeout-*) are written to the build folder.
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/$name-" "$corpus" "${seeds[@]}"; then
    echo "!! $name failed" >&2
    status=1
  fi
done
exit $status
