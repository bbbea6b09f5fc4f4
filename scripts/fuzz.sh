#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
# ./scripts/fuzz.sh [seconds per target]     (default 30; the test command
# runs 10 s for each of the seven targets, a longer run is for instance
# ./scripts/fuzz.sh 3600)
# The corpus that a run grows stays in build-fuzz/corpus; the seeds kept in
# the repository are under tests/fuzz/corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/deps.sh"
# One clang version for the compiler and its fuzzer runtime: Debian 12's
# own. The plain "clang" package may point at another version than the
# runtime installed beside it, and then the fuzzer library is not found.
clangversion=14
installmissing "clang-$clangversion" "libclang-rt-$clangversion-dev" cmake make
seconds=${1:-30}
build="$here/build-fuzz"
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="clang++-$clangversion" \
  -DFUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(cores)"
targets=0
total=0
for seeds in "$here"/tests/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  work="$build/corpus/$target"
  mkdir -p "$work"
  log="$build/$target.log"
  status=0
  "$build/bin/${target}_fuzz" -max_total_time="$seconds" \
    -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/" "$work" "$seeds" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz $target: ${runs:-?} runs in $seconds s, exit status $status"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    exit 1
  fi
  targets=$((targets + 1))
  total=$((total + ${runs:-0}))
done
echo "fuzz: $targets targets, $total runs in all, $((targets * seconds)) s, no finding"
