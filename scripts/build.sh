# shellcheck shell=bash
# Builds the games into build/ when anything there is out of date. Sourced
# by play.sh, scripts/local-game.sh and scripts/screenshots.sh, after
# scripts/deps.sh.
#
# buildgames SOURCE-FOLDER   false when the build failed. While it builds,
# CMake's progress lines (one per file compiled or program linked) show on
# standard error as they come, so that a first build is not a blank wait;
# when nothing is to be built, nothing is shown. The whole output goes to
# build/build.log, and is shown when the build fails. When the last build
# is known to be up to date (gamesuptodate), CMake is not run at all.

# Passes on the progress lines of the build output read on standard input
# and nothing else, after one line that says what is going on.
showprogress() { # the name that begins the messages
  awk -v name="$1" '
    /^\[ *[0-9]+%\] (Building|Linking)/ || /^\[[0-9]+\/[0-9]+\] / {
      if (!told) print name ": building the games in build/ (on the first" \
        " run and after a change of the sources)"
      told = 1
      print
      fflush()
    }' >&2
}

# True when the games in build/ are known to be up to date: the three
# programs are there, and no file or folder of the sources (the build
# folders and .git left out) has changed since the last build that
# succeeded began. That look takes milliseconds, where CMake's own check
# of an up-to-date build takes one or two seconds; anything newer, missing,
# or a system without `find` falls back to the real build.
gamesuptodate() { # the source folder
  local source=$1
  local stamp=$source/build/games.stamp
  local program newer
  [ -f "$stamp" ] || return 1
  for program in solo client newgame; do
    [ -x "$source/build/bin/$program" ] || return 1
  done
  newer=$(find "$source" \( -path "$source/build*" -o -name .git \) -prune \
    -o -newer "$stamp" -print -quit 2>/dev/null) || return 1
  [ -z "$newer" ]
}

buildgames() {
  local source=$1
  local build=$source/build
  local log=$build/build.log
  local name=${progname:-${0##*/}}
  gamesuptodate "$source" && return 0
  [ -f "$build/CMakeCache.txt" ] ||
    echo "$name: setting up the build in build/" >&2
  mkdir -p "$build"
  # Made before the build starts, so that a source changed while it runs
  # is newer than the stamp and builds again next time.
  : >"$build/games.stamp.new"
  if cmake -S "$source" -B "$build" -DBUILD_TESTING=OFF >"$log" 2>&1 &&
    cmake --build "$build" -j"$(cores)" 2>&1 | tee -a "$log" |
    showprogress "$name"; then
    mv -f "$build/games.stamp.new" "$build/games.stamp"
    return 0
  fi
  cat "$log" >&2
  echo "$name: the build failed (its output is above and in $log)" >&2
  return 1
}
