#!/usr/bin/env bash
# Builds the games when needed and starts the solo game.
# ./play.sh          the solo game against the computer
# ./play.sh client   the multiplayer client (run it in a game folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"
installmissing cmake g++ make
cmake -S "$here" -B "$here/build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$here/build" -j"$(nproc)" >/dev/null
exec "$here/build/bin/${1:-solo}"
