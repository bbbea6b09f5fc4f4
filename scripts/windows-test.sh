#!/usr/bin/env bash
# The Windows programs: cross-builds solo.exe, client.exe and newgame.exe
# with MinGW-w64 (linked statically, so that each runs on a bare Windows),
# packs the zip, and plays them under Wine against the POSIX build (the
# tests labelled "windows"). Installs the cross compiler and Wine when they
# are missing, and runs Wine headless in a fresh prefix of its own that is
# removed at the end. Every wait is bounded.
#   scripts/windows-test.sh [POSIX-BUILD-DIR]    (default: build-test)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/deps.sh"
started=$(date +%s)
installmissing cmake g++ make libgtest-dev faketime g++-mingw-w64-x86-64 \
  wine wine64
jobs=$(cores)
posix=${1:-$here/build-test}
cross=$here/build-windows

echo "== Windows build (MinGW-w64 cross compiler, static)"
cmake -S "$here" -B "$cross" \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DBUILD_TESTING=OFF -DWINDOWS_PROBES=ON >/dev/null
cmake --build "$cross" -j"$jobs"
for program in solo client newgame; do
  # Only the system's own DLLs: no C++ runtime, GCC or threads DLL beside it.
  if x86_64-w64-mingw32-objdump -p "$cross/bin/$program.exe" |
    grep -iE 'DLL Name: *(libstdc|libgcc|libwinpthread)'; then
    echo "$program.exe needs a runtime DLL: it is not linked statically" >&2
    exit 1
  fi
done
rm -f "$cross"/seabattle-*.zip
(cd "$cross" && cpack >/dev/null)
zip=$(echo "$cross"/seabattle-*-windows-x64.zip)
listing=$(cd "$cross" && cmake -E tar tf "$zip" | LC_ALL=C sort | tr '\n' ' ')
if [ "$listing" != "LICENSE-MinGW-w64.txt LICENSE.txt README.txt client.exe newgame.exe solo.exe " ]; then
  echo "the zip holds: $listing" >&2
  exit 1
fi
echo "zip: $zip ($listing)"
# The tests play the programs as shipped in the zip (stripped), with the
# probes beside them.
shipped=$cross/shipped
rm -rf "$shipped"
mkdir -p "$shipped"
(cd "$shipped" && cmake -E tar xf "$zip")
# The players' README speaks only of what they have: no script of the
# repository, no build, no picture.
if grep -nE 'play\.sh|\.png|cmake|!\[' "$shipped/README.txt" >&2; then
  echo "the zip's README.txt speaks of what the zip does not hold" >&2
  exit 1
fi
cp "$cross/bin/keyprobe.exe" "$cross/bin/attributeprobe.exe" \
  "$cross/bin/sizeprobe.exe" "$cross/bin/callprobe.exe" \
  "$cross/bin/resizeprobe.exe" "$shipped/"

echo "== Wine: a fresh prefix"
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/seabattle-wine.XXXXXX")
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer, no window: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
WINE=$(command -v wine)
export WINE
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
timeout 300 wineboot -i </dev/null >/dev/null 2>&1
# One server for every program of the tests, started here so that none of
# them starts it holding the test's pipes open.
timeout 30 wineserver -w </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1

echo "== the Windows programs under Wine against the POSIX build"
cmake -S "$here" -B "$posix" -DBUILD_TESTING=ON \
  -DWINDOWS_PROGRAM_DIR="$shipped" >/dev/null
cmake --build "$posix" -j"$jobs" --target windows_test
(cd "$posix" && timeout 900 ctest -L windows --output-on-failure -j"$jobs")
echo "Windows step: $(($(date +%s) - started)) s"
