#!/usr/bin/env bash
# Times `client` on a game folder shared over the network: the folder is
# served by an sshd of its own on 127.0.0.1 and mounted twice with sshfs
# (tests/network/sshfs-folder.sh), with the caches off as the README asks,
# and each mount reaches the sshd through bench/delayrelay, which holds
# every chunk back for half the round trip in each direction. Player 1 of
# two is timed (bench/playnetwork): sign-in and placement of its three
# ships, a move, a look at the turn; then the same steps once more under
# strace, which counts the calls on the game folder in each step.
#
# bench/network.sh             round trips of 5, 20 and 50 ms
# bench/network.sh 20 100      the round trips given, in milliseconds
# MOVES=5 LOOKS=3 bench/network.sh
#                              moves timed per round trip (default 3) and
#                              looks after each move (default 2); each
#                              figure is the median
# TRACES=DIR bench/network.sh  keeps the calls of each step in
#                              DIR/steps-RTT.txt
#
# It installs what is missing, builds into build-bench, and prints two
# tables on standard output, its progress on standard error. It needs
# /dev/fuse and the right to mount (root, or a user in the fuse group).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/deps.sh"
installmissing cmake g++ make libbenchmark-dev faketime strace \
  openssh-server openssh-client sshfs fuse3

rtts=("$@")
[ ${#rtts[@]} -gt 0 ] || rtts=(5 20 50)
for rtt in "${rtts[@]}"; do
  [[ $rtt =~ ^[0-9]+(\.[0-9]+)?$ ]] || {
    echo "network.sh: a round trip is a number of milliseconds, not '$rtt'" >&2
    exit 2
  }
done
moves=${MOVES:-3}
looks=${LOOKS:-2}

build=$here/build-bench
echo "Building in $build..." >&2
cmake -S "$here" -B "$build" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j2 --target client playnetwork delayrelay >/dev/null
bin=$build/bin
rig=$here/tests/network/sshfs-folder.sh

work=$(mktemp -d)
state=""
cleanup() {
  [ -z "$state" ] || "$rig" stop "$state" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

calc() { awk "BEGIN { printf \"$1\", $2 }"; }

declare -A figures counts
steps=(start signin placement lookmine move look)
for rtt in "${rtts[@]}"; do
  echo "Round trip $rtt ms: the shared folder..." >&2
  state=$work/rig-$rtt
  SSHFS_PROXY="$bin/delayrelay $(calc %g "$rtt / 2") %h %p" \
    "$rig" start "$state" >"$work/mounts"
  mapfile -t mounts <"$work/mounts"
  echo "Round trip $rtt ms: $moves moves..." >&2
  figures[$rtt]=$("$bin/playnetwork" "$bin/client" "${mounts[0]}" \
    "${mounts[1]}" --moves "$moves" --looks "$looks")
  echo "Round trip $rtt ms: the same under strace..." >&2
  "$bin/playnetwork" "$bin/client" "${mounts[0]}" "${mounts[1]}" \
    --moves 1 --looks 1 --strace "$work/trace-$rtt.log" \
    "$work/steps-$rtt.txt" | tail -n +2 >"$work/counts-$rtt"
  counts[$rtt]=$(cat "$work/counts-$rtt")
  if [ -n "${TRACES:-}" ]; then
    mkdir -p "$TRACES"
    cp "$work/steps-$rtt.txt" "$TRACES/steps-$rtt.txt"
  fi
  "$rig" stop "$state"
  state=""
done

# The Nth figure of a round trip's line, in seconds.
seconds() { calc %.2f "$(cut -d ' ' -f "$2" <<<"${figures[$1]}") / 1000"; }
verdict() { # figure, goal
  awk "BEGIN { exit !($1 <= $2) }" && echo "met" || echo "NOT MET"
}

cat <<EOF
Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores, load average $(cut -d ' ' -f 1-3 /proc/loadavg); medians of $moves moves and $((moves * looks)) looks

| Round trip | Sign-in and placement (start + iD + ships) | A move | A look at the turn | A look that finds the turn |
| --- | --- | --- | --- | --- |
EOF
for rtt in "${rtts[@]}"; do
  read -r start signin place _ <<<"${figures[$rtt]}"
  total=$(calc %.2f "($start + $signin + $place) / 1000")
  echo "| $rtt ms | $total s ($(seconds "$rtt" 1) + $(seconds "$rtt" 2) + $(seconds "$rtt" 3)) | $(seconds "$rtt" 5) s | $(seconds "$rtt" 6) s | $(seconds "$rtt" 4) s |"
  if [ "$rtt" = 20 ]; then
    goals="Goals at 20 ms: sign-in and placement <= 1.0 s: $(verdict "$total" 1.0);"
    goals+=" a move <= 0.5 s: $(verdict "$(seconds 20 5)" 0.5);"
    goals+=" a look <= 0.25 s: $(verdict "$(seconds 20 6)" 0.25)"
  fi
done
[ -z "${goals:-}" ] || printf '\n%s\n' "$goals"

# Calls on the game folder per step, from the traced run of each round
# trip: the count (the same at every round trip unless the copies met at
# the game lock), and the time spent in them, over the round trip.
printf '\n| Step | Calls on the game folder | By call |'
for rtt in "${rtts[@]}"; do printf ' Time in them at %s ms (round trips) |' "$rtt"; done
printf '\n| --- | --- | --- |'
for rtt in "${rtts[@]}"; do printf ' --- |'; done
printf '\n'
for step in "${steps[@]}"; do
  first=${rtts[0]}
  line=$(awk -v s="$step" '$1 == s { print; exit }' <<<"${counts[$first]}")
  read -r _ calls _ bycall <<<"$line"
  allcalls=$calls
  for rtt in "${rtts[@]:1}"; do
    other=$(awk -v s="$step" '$1 == s { print $2; exit }' <<<"${counts[$rtt]}")
    [ "$other" = "$calls" ] || allcalls+=" / $other"
  done
  printf '| %s | %s | %s |' "$step" "$allcalls" "${bycall// /, }"
  for rtt in "${rtts[@]}"; do
    ms=$(awk -v s="$step" '$1 == s { print $3; exit }' <<<"${counts[$rtt]}")
    trips=-
    [ "$(calc %g "$rtt")" = 0 ] || trips=$(calc %.0f "$ms / $rtt")
    printf ' %s s (%s) |' "$(calc %.2f "$ms / 1000")" "$trips"
  done
  printf '\n'
done
