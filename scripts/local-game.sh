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
# instead. Run from a terminal, the script then joins the session (inside
# tmux, it switches that client to the game's session and leaves the one it
# was started in as it was); a terminal too small to show each player's
# screen whole is told so first, with the layout that fits. The panes are
# laid out for the client's compact screens when its full ones would not
# fit the terminal. Run from anywhere else, it leaves the session running
# and says how to join it.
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
. "$here/scripts/deps.sh"
bin=${SEABATTLE_BIN:-}
if [ -z "$bin" ]; then
  for tool in cmake c++ make; do
    if ! command -v "$tool" >/dev/null; then
      echo "local-game: $tool is needed to build the games; run ./play.sh" \
        "once (it installs what is missing) and then this again" >&2
      exit 1
    fi
  done
  . "$here/scripts/build.sh"
  progname=local-game buildgames "$here" || exit 1
  bin=$here/build/bin
fi

game=$(mktemp -d "${TMPDIR:-/tmp}/seabattle-game.XXXXXX")
ids=()
for ((p = 1; p <= players; p++)); do
  ids+=("$(printf 'p%02d' "$p")")
done
(cd "$game" && "$bin/newgame" "${ids[@]}" >/dev/null)

session=seabattle-${game##*.}
window=$session:game
client=$(printf '%q' "$bin/client")

# A player's pane title. The iD comes first: a pane's border shows only as
# much of the title as the pane is wide.
title() { # iD, player number
  echo "$1: player $2 of $players, sign in as $1"
}

# The room that a client's game screen takes, as client itself measures
# it when it checks its terminal: in full, the bombing screen, 47 lines,
# and a board row with the first wait's text after it, 95 columns; compact,
# as it is drawn on a smaller terminal, the bombing screen with a refusal
# under it, 21 lines, and the prompt with a cell typed, 66 columns.
fulllines=47
fullcolumns=95
compactlines=21
compactcolumns=66

# The size of the terminal that is about to show the game, as "COLUMNS
# LINES"; 0 for what cannot be told. Inside tmux that is the terminal of
# the client the script runs in, since the game takes that client's place,
# or the window of its pane when no client shows it.
terminalsize() {
  local width height
  if [ -n "${TMUX:-}" ] && [ -n "${TMUX_PANE:-}" ]; then
    read -r width height < <(tmux display-message -p -t "$TMUX_PANE" \
      '#{?client_width,#{client_width} #{client_height},#{window_width} #{window_height}}') || true
  else
    read -r height width < <(stty size </dev/tty 2>/dev/null) || true
  fi
  [[ ${width:-} =~ ^[0-9]+$ ]] || width=0
  [[ ${height:-} =~ ^[0-9]+$ ]] || height=0
  echo "$width $height"
}

# Whether a terminal of $1 columns by $2 lines (0: not known) has room for
# $3 columns by $4 lines.
fits() {
  { [ "$1" -eq 0 ] || [ "$1" -ge "$3" ]; } &&
    { [ "$2" -eq 0 ] || [ "$2" -ge "$4" ]; }
}

# The columns and rows of panes that tmux's layout $1 makes of the
# players' panes, and the terminal that shows every pane's screen whole
# when a pane needs $2 columns by $3 lines: the panes of a row and the
# borders between them; the panes of a column, each under the border line
# that holds its title, and tmux's status line. One pane alone (Ctrl-b z)
# needs one pane's room, its title and the status line. The tiled layout
# adds rows and columns in turn until there are panes enough.
arrange() {
  layout=$1
  panecolumns=$2
  panelines=$3
  case $layout in
  even-horizontal) columns=$players ;;
  even-vertical) columns=1 ;;
  tiled)
    local r=1
    columns=1
    while [ $((r * columns)) -lt "$players" ]; do
      r=$((r + 1))
      [ $((r * columns)) -ge "$players" ] || columns=$((columns + 1))
    done
    ;;
  esac
  rows=$(((players + columns - 1) / columns))
  needed=$((columns * panecolumns + columns - 1))
  neededlines=$((rows * (panelines + 1) + 1))
  alonelines=$((panelines + 2))
}

# Up to three players stand side by side; more share the window in rows
# (Ctrl-b z shows one pane alone, and again all of them): tmux's tiled
# layout puts 4 to 6 panes in two columns, 7 and 8 in three. Where the
# terminal is too small for that with the full screens, the panes are laid
# out for the compact ones: as that, all side by side, all in one column,
# or tiled, whichever fits first (the first when none does).
usual=even-horizontal
[ "$players" -le 3 ] || usual=tiled
width=0
height=0
[ -t 0 ] && [ -t 1 ] && read -r width height < <(terminalsize)
arrange "$usual" "$fullcolumns" "$fulllines"
if ! fits "$width" "$height" "$needed" "$neededlines"; then
  fitting=
  for candidate in "$usual" even-horizontal even-vertical tiled; do
    arrange "$candidate" "$compactcolumns" "$compactlines"
    if fits "$width" "$height" "$needed" "$neededlines"; then
      fitting=$candidate
      break
    fi
  done
  arrange "${fitting:-$usual}" "$compactcolumns" "$compactlines"
fi

# Every tmux command names the game's session, window or pane: run from a
# shell inside another tmux session, a command without a target would
# change that session's options or its pane's title instead.
pane=$(tmux new-session -d -P -F '#{pane_id}' -s "$session" -n game \
  -x 200 -y 60 -c "$game" "$client")
firstpane=$pane
tmux set-option -w -t "$window" remain-on-exit on \; \
  set-option -w -t "$window" pane-border-status top \; \
  set-option -w -t "$window" pane-border-format " #{pane_title} " \; \
  set-option -t "$session" mouse on \; \
  set-option -t "$session" status-left "[$session] " \; \
  set-option -t "$session" status-left-length 40 \; \
  set-option -t "$session" status-right "game folder $game" \; \
  set-option -t "$session" status-right-length 80 \; \
  select-pane -t "$pane" -T "$(title "${ids[0]}" 1)"
for ((p = 2; p <= players; p++)); do
  pane=$(tmux split-window -P -F '#{pane_id}' -t "$window" -h -c "$game" \
    "$client")
  tmux select-pane -t "$pane" -T "$(title "${ids[p - 1]}" "$p")" \; \
    select-layout -t "$window" "$layout" >/dev/null
done
tmux select-pane -t "$firstpane"

echo "local-game: a game for $players player(s) in $game"
echo "local-game: tmux session $session, one pane per player (${ids[*]});"
echo "  click a pane, or press Ctrl-b and an arrow key, to play there;"
echo "  Ctrl-b z shows the pane alone, and again all of them;"
echo "  Ctrl-b d leaves the game running; tmux kill-session -t $session ends it"

# Before the game takes over the terminal: a terminal too small for every
# pane's screen is told, with whether one pane alone fits, and the player
# reads it before joining.
warnifsmall() {
  local alone
  ! fits "$width" "$height" "$needed" "$neededlines" || return 0
  alone="and fits"
  fits "$width" "$height" "$panecolumns" "$alonelines" ||
    alone="and does not fit either: enlarge the terminal"
  echo "local-game: this terminal is $width columns by $height lines, too" \
    "small to show each player's screen whole: $columns pane(s) side by" \
    "side and $rows row(s) of them need $needed columns by $neededlines" \
    "lines. One pane alone (press Ctrl-b z in it) needs $panecolumns" \
    "columns by $alonelines lines, $alone."
  echo "local-game: press Enter to join the game"
  read -r _ || true
}

# From a terminal: join the game, inside tmux by switching this client to
# it. Otherwise, or when there is no client to switch, say how to join.
if [ -t 0 ] && [ -t 1 ]; then
  warnifsmall
  [ -n "${TMUX:-}" ] || exec tmux attach-session -t "$session"
  tmux switch-client -t "$session" 2>/dev/null && exit 0
fi
join="attach-session"
[ -z "${TMUX:-}" ] || join="switch-client"
echo "local-game: join it with: tmux $join -t $session (in a terminal of at" \
  "least $needed columns by $neededlines lines, to show each player's" \
  "screen whole)"
