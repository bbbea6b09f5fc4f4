#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, builds everything with the
# tests, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"
installmissing cmake g++ make libgtest-dev faketime
build="$here/build-test"
cmake -S "$here" -B "$build" -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
