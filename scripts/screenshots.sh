#!/usr/bin/env bash
# Makes the README's pictures again from real runs of the programs:
#   docs/images/solo.png     a solo game in the middle, the computer thinking
#   docs/images/client.png   a client screen with both boards, two players
#   docs/images/help.png     the client's help screen (10 10 at the prompt)
# Each program runs in a tmux window of its own; the script types as a
# player does, waiting for each screen to show before it answers, captures
# the window with its colours and draws it with scripts/termshot.py.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/deps.sh"
installmissing cmake g++ make tmux python3-pil fonts-dejavu-core
. "$here/scripts/build.sh"
buildgames "$here"
bin=$here/build/bin
images=$here/docs/images
mkdir -p "$images"

work=$(mktemp -d)
socket=$work/tmux.socket
export LC_ALL=C.UTF-8
tm() { tmux -S "$socket" -u -f /dev/null "$@"; }
cleanup() {
  tm kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts `command` in a new window `name` of the given size, in folder `dir`.
start() { # name columns rows dir command...
  local name=$1 columns=$2 rows=$3 dir=$4
  shift 4
  if tm has-session 2>/dev/null; then
    tm new-window -d -n "$name" -c "$dir" "$*"
  else
    tm new-session -d -s shots -n "$name" -x "$columns" -y "$rows" \
      -c "$dir" "$*"
    tm set-option -g remain-on-exit on
  fi
  tm resize-window -t "shots:$name" -x "$columns" -y "$rows"
}

screen() { tm capture-pane -p -t "shots:$1"; }

# Waits until window `name` shows `text` on a screen that is not `before`
# (the screen as it was before the last keys), ten seconds at most.
waitfor() { # name text [before]
  local name=$1 text=$2 before=${3:-} now
  for _ in $(seq 200); do
    now=$(screen "$name")
    if [[ $now == *"$text"* && $now != "$before" ]]; then
      return 0
    fi
    sleep 0.05
  done
  echo "screenshots: \"$text\" did not show in window $name; it shows:" >&2
  screen "$name" >&2
  return 1
}

# Types `keys` into window `name`, waits for their echo, presses Enter and
# waits for `text` on the screen that the program writes next.
answer() { # name keys text
  local before
  before=$(screen "$1")
  tm send-keys -t "shots:$1" -l "$2"
  waitfor "$1" "$2" "$before"
  before=$(screen "$1")
  tm send-keys -t "shots:$1" Enter
  waitfor "$1" "$3" "$before"
}

# Types one key into a waiting client, so that it looks whether its turn
# has come, and waits for its bombing prompt.
wake() { # name
  local before
  before=$(screen "$1")
  tm send-keys -t "shots:$1" -l k
  waitfor "$1" "$bombing" "$before"
}

picture() { # name file
  tm capture-pane -e -p -t "shots:$1" | /usr/bin/python3 \
    "$here/scripts/termshot.py" "$images/$2"
  echo "made docs/images/$2"
}

bombing="Please, Enter your choice of co-ordinates for bombing"
trace="the xy[l[0]][l[1]] = "

# solo: the computer's first shots are always the same (it opens on (1,1)
# and follows its ship), so the game is the same in every run.
start solo 80 30 "$work" "$bin/solo"
waitfor solo "$bombing"
answer solo "2 2" "$trace"
answer solo "0" "$bombing"
answer solo "3 2" "$bombing"
answer solo "0 5" "$trace"
answer solo "0" "$bombing"
answer solo "4 2" "$trace"
picture solo solo.png

# client: two players in a fresh game folder, a few bombs each.
game=$work/game
mkdir "$game"
(cd "$game" && "$bin/newgame" p01 p02 >/dev/null)
start one 100 60 "$game" "$bin/client"
start two 100 60 "$game" "$bin/client"
waitfor one "Enter Your iD"
waitfor two "Enter Your iD"
answer one "p01" "place ships"
answer one "1 1 3 7 6 4" "$bombing"
answer two "p02" "place ships"
answer two "2 5 5 8 8 2" "Wait for your chance"
answer one "5 8" "Waiting For others"
wake two
answer two "4 4" "Waiting For others"
wake one
answer one "0 9" "Waiting For others"
wake two
answer two "1 1" "Waiting For others"
wake one
answer one "8 2" "Waiting For others"
wake two
answer two "7 3" "Waiting For others"
wake one
picture one client.png
answer one "10 10" "(Y/N)"
picture one help.png
