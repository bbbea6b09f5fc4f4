#!/usr/bin/env bash
# A multiplayer game on one machine in one command:
#   scripts/local-game.sh [N]     N players, 1 to 8; 2 when not given
# Makes a fresh game folder with newgame for players p01, p02, ... and opens
# one client per player side by side in the panes of a tmux session. Each
# pane is one player's terminal: click it (or Ctrl-b and an arrow key) to
# play there. Installs nothing: tmux must be there already.
#
# The programs are built in build/ when needed, as ./play.sh does; set
# SEABATTLE_BIN to a folder that holds client and newgame to use those
# instead. Run from a terminal, the script then joins the session; from
# anywhere else it leaves the session running and says how to join it.
set -euo pipefail

usage="usage: scripts/local-game.sh [N]   (N players, 1 to 8; default 2)"
players=${1:-2}
if [ $# -gt 1 ] || ! [[ $players =~ ^[1-8]$ ]]; then
  echo "local-game: the number of players must be from 1 to 8" >&2
  echo "$usage" >&2
  exit 2
fi
if ! command -v tmux >/dev/null; then
  echo "local-game: tmux is needed to show the players side by side, and it" \
    "is not installed; install it (on Debian: apt-get install tmux) and" \
    "run this again" >&2
  exit 1
fi

here=$(cd "$(dirname "$0")/.." && pwd)
bin=${SEABATTLE_BIN:-}
if [ -z "$bin" ]; then
  for tool in cmake c++ make; do
    if ! command -v "$tool" >/dev/null; then
      echo "local-game: $tool is needed to build the games; run ./play.sh" \
        "once (it installs what is missing) and then this again" >&2
      exit 1
    fi
  done
  cmake -S "$here" -B "$here/build" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$here/build" -j"$(nproc)" >/dev/null
  bin=$here/build/bin
fi

game=$(mktemp -d "${TMPDIR:-/tmp}/seabattle-game.XXXXXX")
ids=()
for ((p = 1; p <= players; p++)); do
  ids+=("$(printf 'p%02d' "$p")")
done
(cd "$game" && "$bin/newgame" "${ids[@]}" >/dev/null)

session=seabattle-${game##*.}
client=$(printf '%q' "$bin/client")
tmux new-session -d -s "$session" -n game -x 200 -y 60 -c "$game" "$client" \; \
  set-option -w remain-on-exit on \; \
  set-option -w pane-border-status top \; \
  set-option -w pane-border-format " #{pane_title} " \; \
  set-option mouse on \; \
  set-option status-left "[$session] " \; \
  set-option status-left-length 40 \; \
  set-option status-right "game folder $game" \; \
  set-option status-right-length 80 \; \
  select-pane -T "player 1: sign in as ${ids[0]}"
# Up to three players stand side by side; more share the window in rows
# (Ctrl-b z shows one pane alone, and again all of them).
layout=even-horizontal
[ "$players" -le 3 ] || layout=tiled
for ((p = 2; p <= players; p++)); do
  tmux split-window -t "$session:game" -h -c "$game" "$client" \; \
    select-pane -T "player $p: sign in as ${ids[p - 1]}" \; \
    select-layout -t "$session:game" "$layout" >/dev/null
done
tmux select-pane -t "$session:game.0"

echo "local-game: a game for $players player(s) in $game"
echo "local-game: tmux session $session, one pane per player (${ids[*]});"
echo "  click a pane, or press Ctrl-b and an arrow key, to play there;"
echo "  Ctrl-b z shows the pane alone, and again all of them;"
echo "  Ctrl-b d leaves the game running; tmux kill-session -t $session ends it"
if [ -t 0 ] && [ -t 1 ]; then
  if [ -n "${TMUX:-}" ]; then
    exec tmux switch-client -t "$session"
  fi
  exec tmux attach-session -t "$session"
fi
echo "local-game: join it with: tmux attach-session -t $session"
