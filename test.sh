#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, builds everything with the
# tests, and runs every test: once on the normal build, once on a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, where any finding fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"
installmissing cmake g++ make libgtest-dev faketime openssh-server openssh-client sshfs samba smbnetfs tmux lintian
jobs=$(cores)

runsuite() { # build directory, extra cmake options...
  local build=$1
  shift
  cmake -S "$here" -B "$build" -DBUILD_TESTING=ON "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
  # The Windows tests run in their own step, with Wine set up for them.
  (cd "$build" && ctest --output-on-failure -j"$jobs" -LE windows)
}

echo "== tests"
runsuite "$here/build-test"
echo "== the Debian package: made, installed, run, removed"
"$here/tests/packaging/deb-test.sh" "$here/build-test"
echo "== tests under the sanitizers"
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  runsuite "$here/build-test-sanitize" -DSANITIZE=ON
echo "== bounded fuzz runs"
"$here/scripts/fuzz.sh" "${FUZZ_SECONDS:-10}"
echo "== the Windows programs, cross-built and run under Wine"
"$here/scripts/windows-test.sh" "$here/build-test"
