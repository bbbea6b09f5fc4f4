#!/usr/bin/env bash
# Makes the Debian package from a build, checks it with lintian, installs
# it, runs each installed program's first screen (tests/packaging/installed_test.cpp), reads the
# installed manual pages, and removes the package again.
#   tests/packaging/deb-test.sh BUILD_DIR
# BUILD_DIR is a build with the tests (./test.sh's build-test). Installing
# needs root (as in CI); otherwise, or when a seabattle package is already
# installed here (it is left alone), the package is unpacked into a
# temporary folder and tested there instead. Every step is bounded in time.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: deb-test.sh BUILD_DIR}" && pwd)
. "$here/scripts/deps.sh"
installmissing dpkg-dev man-db lintian

pages=(seabattle-solo seabattle-client seabattle-newgame)
files=(/usr/share/doc/seabattle/copyright /usr/share/doc/seabattle/changelog.gz)
for page in "${pages[@]}"; do
  files+=("/usr/games/$page" "/usr/share/man/man6/$page.6.gz")
done
work=$(mktemp -d)
installedhere=no
cleanup() {
  if [ "$installedhere" = yes ]; then
    timeout 120 dpkg --purge seabattle >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "deb-test: $*" >&2
  exit 1
}

timeout 300 cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" \
  >"$work/cpack.log" || {
  cat "$work/cpack.log" >&2
  fail "cpack could not make the package"
}
deb=$(ls "$work"/seabattle_*.deb)
echo "deb-test: made $(basename "$deb")"

# What Debian's policy asks of a package, as lintian checks it: no error
# but those that the package's own overrides explain. Its warnings are
# shown, and the README says why each is left.
timeout 600 lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2
  fail "lintian finds errors in the package"
}
sed 's/^/deb-test: lintian: /' "$work/lintian.log"
echo "deb-test: lintian finds no error"

# The package's own files, unpacked: the manual pages are read from here,
# as a machine whose dpkg leaves out /usr/share/man (as slim container
# images do) installs none.
unpacked=$work/unpacked
timeout 60 dpkg-deb -x "$deb" "$unpacked"
for short in solo client newgame; do
  [ ! -e "$unpacked/usr/games/$short" ] ||
    fail "the package installs /usr/games/$short, a name other packages take"
done

# The copyright file in Debian's machine-readable form, which lintian
# checks only when the file says that it is in it: its first line, the
# game's own code under the MIT licence (Expat), and the licences of the C
# and C++ libraries that the statically linked programs carry, each with
# its text in a paragraph of its own.
copyright=$unpacked/usr/share/doc/seabattle/copyright
[ "$(head -n 1 "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in the machine-readable format"
awk '/^Files: \*$/ { files = 1; next } files && /^License:/ { print; exit }' \
  "$copyright" | grep -qx 'License: Expat' ||
  fail "the copyright file does not put the game's own files under Expat"
for licence in Expat LGPL-2.1+ "GPL-3+ with GCC-exception-3.1 exception"; do
  # A paragraph of its own: the licence's name on a line after a blank
  # one, its text indented below.
  awk -v name="License: $licence" 'blank && $0 == name { getline text
    if (text ~ /^ [^ ]/) found = 1 } { blank = ($0 == "") }
    END { exit !found }' "$copyright" ||
    fail "the copyright file has no text of the licence $licence"
done
! grep -qi 'rights* .*\(reserved\|kept\)' "$copyright" ||
  fail "the copyright file still keeps every right"
echo "deb-test: the copyright file names the licences in Debian's form"

if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W seabattle >/dev/null 2>&1; then
  timeout 120 dpkg -i "$deb" >/dev/null
  installedhere=yes
  root=
  echo "deb-test: installed with dpkg -i"
  for path in "${files[@]}"; do
    dpkg -S "$path" >/dev/null 2>&1 || fail "$path is not the package's"
  done
  if grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "deb-test: this machine's dpkg leaves out manual pages"
  else
    [ "$(man -w 6 seabattle-solo)" = /usr/share/man/man6/seabattle-solo.6.gz ] ||
      fail "man does not find seabattle-solo(6)"
  fi
else
  root=$unpacked
  if [ "$(id -u)" -ne 0 ]; then
    echo "deb-test: installing needs root; testing the unpacked package"
  else
    echo "deb-test: a seabattle package is installed here already and is" \
      "left alone; testing the unpacked package"
  fi
fi

# The manual pages: each renders without a warning, under its own name.
for page in "${pages[@]}"; do
  file=$unpacked/usr/share/man/man6/$page.6.gz
  LC_ALL=C.UTF-8 MANWIDTH=80 timeout 30 man --warnings -l "$file" \
    >"$work/$page.txt" 2>"$work/$page.warnings" ||
    fail "man could not show $file"
  [ ! -s "$work/$page.warnings" ] || {
    cat "$work/$page.warnings" >&2
    fail "$page(6) renders with warnings"
  }
  upper=$(echo "$page" | tr a-z A-Z)
  grep -q "^$upper(6)" "$work/$page.txt" || fail "$page(6) has no header"
  grep -q "^EXIT STATUS" "$work/$page.txt" ||
    fail "$page(6) says nothing of exit statuses"
done
echo "deb-test: the three manual pages render without warnings"

SEABATTLE_GAMES=$root/usr/games timeout 300 "$build/bin/installed_test"

if [ "$installedhere" = yes ]; then
  timeout 120 dpkg --purge seabattle >/dev/null
  installedhere=no
  ! dpkg-query -W -f='${Status}' seabattle 2>/dev/null | grep -q installed ||
    fail "the package is still installed after dpkg --purge"
  for path in "${files[@]}"; do
    [ ! -e "$path" ] || fail "$path is left after the package was removed"
  done
  echo "deb-test: removed with dpkg --purge; nothing left behind"
fi
echo "deb-test: passed"
