#!/usr/bin/env bash
# Builds the games when needed and starts one of them with the arguments
# given after its name.
# ./play.sh                      the solo game against the computer
# ./play.sh PROGRAM ARGS...      PROGRAM is solo, client or newgame, for
#                                instance ./play.sh newgame abc xyz
#                                (in the game folder) or ./play.sh client
# ./play.sh -OPTION...           solo with those options
# The build goes to build/; while it runs, CMake's progress lines show on
# standard error. When nothing is to be built, nothing is shown.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"

usage="usage: ./play.sh [solo|client|newgame] [ARGUMENTS...]"
program=solo
case ${1:-} in
solo | client | newgame)
  program=$1
  shift
  ;;
"" | -*) ;;
*)
  echo "play.sh: no program named '$1' here" >&2
  echo "$usage" >&2
  exit 2
  ;;
esac

installmissing cmake g++ make
build=$here/build
log=$build/play-build.log

# Shows the build's progress lines (compiling, linking) as they come and
# nothing else, so that a build with nothing to do shows nothing. The full
# output goes to the log, which is shown when the build fails.
showprogress() {
  awk '/^\[ *[0-9]+%\] (Building|Linking)/ || /^\[[0-9]+\/[0-9]+\] / {
         if (!told) print "play.sh: building the games in build/ (on the" \
           " first run and after a change of the sources)"
         told = 1
         print
         fflush()
       }' >&2
}

# Sets up the build folder and builds what is out of date.
buildgames() {
  [ -f "$build/CMakeCache.txt" ] ||
    echo "play.sh: setting up the build in build/" >&2
  mkdir -p "$build"
  cmake -S "$here" -B "$build" -DBUILD_TESTING=OFF >"$log" 2>&1 &&
    cmake --build "$build" -j"$(cores)" 2>&1 | tee -a "$log" | showprogress
}

if ! buildgames; then
  cat "$log" >&2
  echo "play.sh: the build failed (its output is above and in $log)" >&2
  exit 1
fi
exec "$build/bin/$program" "$@"
