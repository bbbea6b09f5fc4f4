#!/usr/bin/env bash
# ./play.sh as a newcomer runs it: which program it starts and with which
# arguments, what it shows while it builds and when nothing is to be built,
# and what it says on a system without Debian's package tools.
# play.sh and the scripts it sources run as they are, in a copy of their
# own beside a small project that builds three programs named like the
# games; each prints its name and its arguments, one a line in brackets.
# So nothing is built into the repository's own build folder.
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/play-test.XXXXXX")
# What the runs print goes elsewhere: a file written into the project is a
# change of its sources, which builds again.
runs=$(mktemp -d "${TMPDIR:-/tmp}/play-test-runs.XXXXXX")
trap 'rm -rf "$work" "$runs"' EXIT
mkdir -p "$work/scripts"
cp "$source/play.sh" "$work/"
cp "$source/scripts/deps.sh" "$source/scripts/build.sh" "$work/scripts/"
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.13)
project(playfixture CXX)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
foreach(program solo client newgame)
  add_executable(${program} arguments.cpp)
endforeach()
CMAKE
cat >"$work/arguments.cpp" <<'CPP'
#include <cstring>
#include <iostream>
int main(int argc, char **argv) {
  const char *slash = std::strrchr(argv[0], '/');
  std::cout << (slash ? slash + 1 : argv[0]) << "\n";
  for (int i = 1; i < argc; i++)
    std::cout << "[" << argv[i] << "]\n";
  return 0;
}
CPP

failures=0
# check WHAT EXPECTED ACTUAL
check() {
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    echo "  expected: $(printf '%q' "$2")"
    echo "  actual:   $(printf '%q' "$3")"
    failures=$((failures + 1))
  fi
}

# runplay OUT ERR ARGS...: runs the copy of play.sh; its exit status.
runplay() {
  local out=$1 err=$2
  shift 2
  local status=0
  "$work/play.sh" "$@" >"$out" 2>"$err" </dev/null || status=$?
  return $status
}

# --help and -h list the three programs, and build nothing to do so.
for option in --help -h; do
  status=0
  runplay "$runs/out" "$runs/err" "$option" || status=$?
  check "./play.sh $option: exit status" 0 "$status"
  for program in solo client newgame; do
    check "./play.sh $option: names $program" 1 \
      "$(grep -c "^  $program  " "$runs/out")"
  done
  check "./play.sh $option: nothing on standard error" "" "$(cat "$runs/err")"
  check "./play.sh $option: nothing built" no \
    "$([ -e "$work/build" ] && echo yes || echo no)"
done

# The first run builds: it says so and shows CMake's progress lines on
# standard error, and the program gets the arguments as typed, blanks kept.
status=0
runplay "$runs/out" "$runs/err" newgame "a b" xyz '' || status=$?
check "first run: exit status" 0 "$status"
check "first run: newgame gets its arguments" \
  "$(printf 'newgame\n[a b]\n[xyz]\n[]')" "$(cat "$runs/out")"
check "first run: says that it builds" 1 \
  "$(grep -c '^play.sh: building the games' "$runs/err")"
check "first run: shows the progress of the build" 1 \
  "$(grep -q '^\[ *[0-9]*%\] Linking CXX executable bin/newgame' "$runs/err" &&
    echo 1)"

# Later runs: nothing shown but the program's own output.
table=(
  # arguments (one string, split at blanks) | expected output
  "|solo"
  "solo|solo"
  "client --watch|client
[--watch]"
  "newgame abc xyz pqr|newgame
[abc]
[xyz]
[pqr]"
  "solo --help|solo
[--help]"
  "--watch|solo
[--watch]"
  "solo -h|solo
[-h]"
)
for row in "${table[@]}"; do
  arguments=${row%%|*}
  expected=${row#*|}
  status=0
  # shellcheck disable=SC2086 # the arguments are split at blanks
  runplay "$runs/out" "$runs/err" $arguments || status=$?
  check "./play.sh $arguments: exit status" 0 "$status"
  check "./play.sh $arguments: the program and its arguments" \
    "$expected" "$(cat "$runs/out")"
  check "./play.sh $arguments: nothing shown when nothing is built" "" \
    "$(cat "$runs/err")"
done

# A name that is not one of the programs is refused before any build.
status=0
runplay "$runs/out" "$runs/err" clinet --watch || status=$?
check "unknown program: exit status" 2 "$status"
check "unknown program: the complaint" \
  "$(printf "play.sh: no program named 'clinet' here\nusage: ./play.sh [solo|client|newgame] [ARGUMENTS...]")" \
  "$(cat "$runs/err")"
check "unknown program: nothing started" "" "$(cat "$runs/out")"

# A system without apt-get and dpkg: a PATH that holds only the tools the
# build needs and the basic commands. With all of them there, play.sh
# builds as before; with one missing, it names it and installs nothing.
# makepath DIR TOOL...: links each tool found on PATH into DIR.
makepath() {
  local dir=$1 tool
  shift
  mkdir -p "$dir"
  for tool in "$@"; do
    ln -sf "$(command -v "$tool")" "$dir/$tool"
  done
}
basic=(bash env dirname awk tee cat mkdir getconf id grep sed rm uname
  sh ls cp mv ln tr)
makepath "$work/plainpath" "${basic[@]}" cmake make c++ g++ cc as ld gcc
check "the stripped PATH has no Debian package tools" "" \
  "$(PATH=$work/plainpath command -v apt-get dpkg-query || true)"
rm -rf "$work/build"
status=0
PATH=$work/plainpath runplay "$runs/out" "$runs/err" client x || status=$?
check "without apt-get: exit status" 0 "$status"
check "without apt-get: the build runs and the program starts" \
  "$(printf 'client\n[x]')" "$(cat "$runs/out")"
check "without apt-get: no complaint" 0 "$(grep -c 'missing' "$runs/err" || true)"

# A build known to be up to date: the program starts without CMake, make
# or a compiler being looked for, let alone run.
makepath "$runs/notools" "${basic[@]}" find
status=0
PATH=$runs/notools runplay "$runs/out" "$runs/err" client y || status=$?
check "up to date, no build tools: exit status" 0 "$status"
check "up to date, no build tools: the program starts" \
  "$(printf 'client\n[y]')" "$(cat "$runs/out")"
check "up to date, no build tools: nothing said" "" "$(cat "$runs/err")"

# A changed source builds again, and the program that it makes starts.
sed -i 's/<< "\\n"/<< "!\\n"/' "$work/arguments.cpp"
status=0
runplay "$runs/out" "$runs/err" newgame || status=$?
check "changed source: exit status" 0 "$status"
check "changed source: built again" "newgame!" "$(cat "$runs/out")"

makepath "$work/nocmake" "${basic[@]}" make c++
rm -rf "$work/build"
status=0
PATH=$work/nocmake runplay "$runs/out" "$runs/err" || status=$?
check "without apt-get or cmake: exit status" 1 "$status"
check "without apt-get or cmake: names what is missing" \
  "play.sh: missing: cmake; install them with this system's package manager and run this again (only Debian's are installed here, with apt-get)" \
  "$(cat "$runs/err")"
check "without apt-get or cmake: nothing built" "no" \
  "$([ -e "$work/build" ] && echo yes || echo no)"

# A build that fails shows its whole output and says so.
echo 'int main() { return missing; }' >"$work/arguments.cpp"
status=0
runplay "$runs/out" "$runs/err" client || status=$?
check "failing build: exit status" 1 "$status"
check "failing build: the compiler's error is shown" yes \
  "$(grep -q 'missing. was not declared' "$runs/err" && echo yes)"
check "failing build: says so" 1 \
  "$(grep -c '^play.sh: the build failed' "$runs/err" || true)"
check "failing build: nothing started" "" "$(cat "$runs/out")"

echo "$failures failed"
[ "$failures" -eq 0 ]
