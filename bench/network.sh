#!/usr/bin/env bash
# Times `client` on a game folder shared over the network, on two kinds of
# share at the same round trip:
#   sshfs  the folder served by an sshd of its own on 127.0.0.1 and mounted
#          twice with sshfs (tests/network/sshfs-folder.sh); each mount
#          reaches the sshd through bench/delayrelay, ssh's ProxyCommand;
#   SMB    the folder served by a Samba server of its own on 127.0.0.1 and
#          mounted twice with smbnetfs (tests/network/smb-folder.sh); both
#          mounts reach the server through bench/delayrelay listening on a
#          port of its own (SMB_DELAY_MS), each over a connection of its own.
# Both with the caches off as the README asks; the relay holds every chunk
# back for half the round trip in each direction. Player 1 of two is timed
# (bench/playnetwork): sign-in and placement of its three ships, a move, a
# look at the turn; then the same steps once more under strace, which
# counts the calls on the game folder in each step.
#
# bench/network.sh             round trips of 5, 20 and 50 ms
# bench/network.sh 20 100      the round trips given, in milliseconds
# MOVES=5 LOOKS=3 bench/network.sh
#                              moves timed per round trip (default 3) and
#                              looks after each move (default 2); each
#                              figure is the median
# SHARES=smb bench/network.sh  the shares measured, of "sshfs smb" (both
#                              by default)
# TRACES=DIR bench/network.sh  keeps the calls of each step in
#                              DIR/steps-SHARE-RTT.txt
#
# It installs what is missing, builds into build-bench, and prints two
# tables on standard output, its progress on standard error. It needs
# /dev/fuse and the right to mount (root, or a user in the fuse group).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/deps.sh"
installmissing cmake g++ make libbenchmark-dev faketime strace \
  openssh-server openssh-client sshfs samba smbnetfs fuse3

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
read -r -a shares <<<"${SHARES:-sshfs smb}"
[ ${#shares[@]} -gt 0 ] || shares=(sshfs smb)
for share in "${shares[@]}"; do
  case $share in
  sshfs | smb) ;;
  *)
    echo "network.sh: a share is sshfs or smb, not '$share'" >&2
    exit 2
    ;;
  esac
done

build=$here/build-bench
echo "Building in $build..." >&2
cmake -S "$here" -B "$build" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j2 --target client playnetwork delayrelay >/dev/null
bin=$build/bin
rigs=$here/tests/network

work=$(mktemp -d)
state="" rig=""
cleanup() {
  [ -z "$state" ] || "$rig" stop "$state" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

calc() { awk "BEGIN { printf \"$1\", $2 }"; }

# Each step of a playnetwork run has a time limit of its own; this bounds
# the whole run as well.
playtimeout=900

# The name of a share in the tables.
label() { if [ "$1" = smb ]; then echo SMB; else echo "$1"; fi; }

# Starts the shared folder of share $1 under $state, with the relay that
# gives it the round trip $2 before its server, and prints its two mounts.
startrig() {
  local delay
  delay=$(calc %g "$2 / 2")
  case $1 in
  sshfs) SSHFS_PROXY="$bin/delayrelay $delay %h %p" "$rig" start "$state" ;;
  smb) SMB_DELAY_MS=$delay SMB_RELAY=$bin/delayrelay "$rig" start "$state" ;;
  esac
}

declare -A figures counts
steps=(start signin placement lookmine move look)
for rtt in "${rtts[@]}"; do
  for share in "${shares[@]}"; do
    key=$share-$rtt
    name="Round trip $rtt ms, $(label "$share")"
    echo "$name: the shared folder..." >&2
    state=$work/rig-$key
    rig=$rigs/$share-folder.sh
    startrig "$share" "$rtt" >"$work/mounts"
    mapfile -t mounts <"$work/mounts"
    echo "$name: $moves moves..." >&2
    figures[$key]=$(timeout "$playtimeout" "$bin/playnetwork" "$bin/client" \
      "${mounts[0]}" "${mounts[1]}" --moves "$moves" --looks "$looks")
    echo "$name: the same under strace..." >&2
    timeout "$playtimeout" "$bin/playnetwork" "$bin/client" "${mounts[0]}" \
      "${mounts[1]}" --moves 1 --looks 1 --strace "$work/trace-$key.log" \
      "$work/steps-$key.txt" | tail -n +2 >"$work/counts-$key"
    counts[$key]=$(cat "$work/counts-$key")
    if [ -n "${TRACES:-}" ]; then
      mkdir -p "$TRACES"
      cp "$work/steps-$key.txt" "$TRACES/steps-$key.txt"
    fi
    "$rig" stop "$state"
    state=""
  done
done

# The Nth figure of a share at a round trip (its key, SHARE-RTT), in
# seconds.
seconds() { calc %.2f "$(cut -d ' ' -f "$2" <<<"${figures[$1]}") / 1000"; }
verdict() { # figure, goal
  awk "BEGIN { exit !($1 <= $2) }" && echo "met" || echo "NOT MET"
}

cat <<EOF
Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores, load average $(cut -d ' ' -f 1-3 /proc/loadavg); medians of $moves moves and $((moves * looks)) looks

| Round trip | Share | Sign-in and placement (start + iD + ships) | A move | A look at the turn | A look that finds the turn |
| --- | --- | --- | --- | --- | --- |
EOF
goals=()
for rtt in "${rtts[@]}"; do
  for share in "${shares[@]}"; do
    key=$share-$rtt
    read -r start signin place _ <<<"${figures[$key]}"
    total=$(calc %.2f "($start + $signin + $place) / 1000")
    echo "| $rtt ms | $(label "$share") | $total s ($(seconds "$key" 1) + $(seconds "$key" 2) + $(seconds "$key" 3)) | $(seconds "$key" 5) s | $(seconds "$key" 6) s | $(seconds "$key" 4) s |"
    if [ "$(calc %g "$rtt")" = 20 ]; then
      line="Goals at 20 ms on $(label "$share"): sign-in and placement <= 1.0 s: $(verdict "$total" 1.0);"
      line+=" a move <= 0.5 s: $(verdict "$(seconds "$key" 5)" 0.5);"
      line+=" a look <= 0.25 s: $(verdict "$(seconds "$key" 6)" 0.25)"
      goals+=("$line")
    fi
  done
done
[ ${#goals[@]} -eq 0 ] || printf '\n'
[ ${#goals[@]} -eq 0 ] || printf '%s\n' "${goals[@]}"

# Calls on the game folder per step and share, from the traced run of each
# round trip: the count (the same at every round trip unless the copies
# met at the game lock), and the time spent in them, over the round trip.
printf '\n| Step | Share | Calls on the game folder | By call |'
for rtt in "${rtts[@]}"; do printf ' Time in them at %s ms (round trips) |' "$rtt"; done
printf '\n| --- | --- | --- | --- |'
for rtt in "${rtts[@]}"; do printf ' --- |'; done
printf '\n'
for step in "${steps[@]}"; do
  for share in "${shares[@]}"; do
    first=$share-${rtts[0]}
    line=$(awk -v s="$step" '$1 == s { print; exit }' <<<"${counts[$first]}")
    read -r _ calls _ bycall <<<"$line"
    allcalls=$calls
    for rtt in "${rtts[@]:1}"; do
      other=$(awk -v s="$step" '$1 == s { print $2; exit }' \
        <<<"${counts[$share-$rtt]}")
      [ "$other" = "$calls" ] || allcalls+=" / $other"
    done
    printf '| %s | %s | %s | %s |' "$step" "$(label "$share")" "$allcalls" \
      "${bycall// /, }"
    for rtt in "${rtts[@]}"; do
      ms=$(awk -v s="$step" '$1 == s { print $3; exit }' \
        <<<"${counts[$share-$rtt]}")
      trips=-
      [ "$(calc %g "$rtt")" = 0 ] || trips=$(calc %.0f "$ms / $rtt")
      printf ' %s s (%s) |' "$(calc %.2f "$ms / 1000")" "$trips"
    done
    printf '\n'
  done
done
