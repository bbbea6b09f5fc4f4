#!/usr/bin/env bash
# Builds the games when needed and starts one of them with the arguments
# given after its name.
# ./play.sh                      the solo game against the computer
# ./play.sh PROGRAM ARGS...      PROGRAM is solo, client or newgame, for
#                                instance ./play.sh newgame abc xyz
#                                (in the game folder) or ./play.sh client
# ./play.sh --help, -h           what each program is; nothing is built
# ./play.sh -OPTION...           solo with those options
# The build goes to build/; while it runs, CMake's progress lines show on
# standard error. When nothing is to be built, nothing is shown.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"

usage="usage: ./play.sh [solo|client|newgame] [ARGUMENTS...]"
# The three programs, for a newcomer who asks before anything is built.
help="$usage
Builds the games into build/ when needed, then starts one of them with
the arguments given:
  solo      you against the computer (the default)
  client    1 to 8 players, one copy each, in a folder set up by newgame
  newgame   sets up a game folder for client: ./play.sh newgame ID...
./play.sh PROGRAM --help tells more of each program; two players on this
machine: scripts/local-game.sh."
program=solo
case ${1:-} in
-h | --help)
  echo "$help"
  exit 0
  ;;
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

. "$here/scripts/build.sh"
# Nothing to install or build when the games are known to be up to date:
# the game is then on screen at once.
if ! gamesuptodate "$here"; then
  installmissing cmake g++ make
  buildgames "$here" || exit 1
fi
exec "$here/build/bin/$program" "$@"
