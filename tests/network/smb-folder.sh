#!/usr/bin/env bash
# One game folder seen by two "machines" over SMB: a folder on this machine,
# shared by a Samba server of its own on 127.0.0.1 and mounted twice with
# smbnetfs (a FUSE client: the machine needs no kernel SMB client). Each
# mount has its own smbnetfs process, its own connection to the server and
# its own caches, as two computers that share a folder would have.
#
#   smb-folder.sh install        installs samba and smbnetfs when missing
#                                (Debian; as root or with sudo)
#   smb-folder.sh start [DIR]    sets everything up under DIR (a new
#                                temporary folder when not given) and prints
#                                three lines:
#                                  the first mount (machine 1)
#                                  the second mount (machine 2)
#                                  the served folder itself
#   smb-folder.sh stop DIR|MOUNT unmounts both, stops that Samba server,
#                                removes everything it made
#
# Everything of the server stays under DIR: its configuration, its user
# database, its state, lock, cache and pid folders, its log. It listens on
# 127.0.0.1 only, on a port of its own (not 445), which the clients are
# given in the folder's path: a mount shows the share as
# MOUNT/127.0.0.1:PORT/game. The share's user is the user running
# this, with a password of its own in the server's own user database.
#
# Everything is bounded in time: a step that does not finish in its time
# fails, and a failed start undoes what it had done. The mounts are made
# with no attribute or name caching of the kernel (attr_timeout=0,
# entry_timeout=0), so that one machine sees at once what the other wrote;
# SMBNETFS_OPTIONS replaces these, to measure smbnetfs's own defaults.
#
# SMB_DELAY_MS, when set, puts a relay between the mounts and the server,
# as a network would be: `delayrelay --listen` (bench/delayrelay; the
# program SMB_RELAY names, else delayrelay on PATH) listens on a port of
# its own on 127.0.0.1 and passes each connection on to the server,
# holding every chunk back SMB_DELAY_MS milliseconds (a decimal) in each
# direction, a round trip of twice that. The mounts' paths then name the
# relay's port (smbnetfs connects to the port that a path names), so both
# machines reach the server through it, each over a connection of its own.
# The relay is started after the server and ended with it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
defaultoptions="attr_timeout=0,entry_timeout=0,negative_timeout=0"
mountoptions=${SMBNETFS_OPTIONS-$defaultoptions}
share=game

harness=smb-folder
# shellcheck source=tests/network/mounts.sh
. "$here/mounts.sh"

# True once something accepts connections on 127.0.0.1:PORT.
listening() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Undoes a start. A relay is ended once nothing is mounted through it.
stopall() {
  local samba=$1/samba
  if [ -s "$samba/relay.started" ]; then
    unmount "$1/machine1"
    unmount "$1/machine2"
    endprocess "$samba/relay.started" "$(cat "$samba/relay.mark" 2>/dev/null)"
  fi
  stopshared "$1" samba smbd.started smb.conf
}

# Starts the relay to the server on port $2, its files under $1, and
# prints the port that it listens on.
startrelay() {
  local samba=$1 port=$2 relay=${SMB_RELAY:-delayrelay}
  command -v "$relay" >/dev/null ||
    die "SMB_DELAY_MS is set but there is no relay '$relay': set SMB_RELAY to bench/delayrelay as built"
  # What its command line holds, by which it is known when it is ended.
  echo "--listen 0 $SMB_DELAY_MS 127.0.0.1 $port" >"$samba/relay.mark"
  setsid "$(command -v "$relay")" --listen 0 "$SMB_DELAY_MS" 127.0.0.1 "$port" \
    </dev/null >"$samba/relay.port" 2>"$samba/relay.out" &
  echo $! >"$samba/relay.started"
  # It writes its port once it listens.
  local relayport=""
  for _ in $(seq 1 100); do
    relayport=$(head -n 1 "$samba/relay.port" 2>/dev/null || true)
    [[ $relayport =~ ^[0-9]+$ ]] && break
    relayport=""
    kill -0 "$(cat "$samba/relay.started")" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$relayport" ] || ! listening "$relayport"; then
    die "the relay did not start: $(tail -3 "$samba/relay.out" 2>/dev/null)"
  fi
  echo "$relayport"
}

# The server's configuration: everything under $1, 127.0.0.1 only, port $2.
serverconfig() {
  local samba=$1 port=$2 served=$3 user=$4
  cat <<EOF
[global]
  workgroup = GAMETEST
  netbios name = GAMETEST
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = $port
  disable netbios = yes
  passdb backend = tdbsam:$samba/passdb.tdb
  private dir = $samba/private
  lock directory = $samba/lock
  state directory = $samba/state
  cache directory = $samba/cache
  pid directory = $samba/run
  ncalrpc dir = $samba/run/ncalrpc
  binddns dir = $samba/bind-dns
  log file = $samba/log.%m
  max log size = 1000
  log level = 1
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  map to guest = never
  server min protocol = SMB2
  kernel oplocks = no
  usershare path =
  invalid users =

[$share]
  path = $served
  read only = no
  browseable = yes
  valid users = $user
  create mask = 0666
  directory mask = 0777
EOF
}

# A client's smb.conf (for libsmbclient under smbnetfs, in its HOME).
clientconfig() {
  cat <<EOF
[global]
  workgroup = GAMETEST
  client min protocol = SMB2
  name resolve order = host
EOF
}

start() {
  need smbd smbpasswd smbnetfs mountpoint timeout
  needfuse
  local state
  state=$(statefolder "${1:-}")
  local samba="$state/samba"
  mkdir -p "$samba"/{private,lock,state,cache,run/ncalrpc,bind-dns} \
    "$state/served" "$state/machine1" "$state/machine2" \
    "$state/client1/.smb" "$state/client2/.smb"
  chmod 700 "$samba" "$samba/private"
  chmod 755 "$state" "$state/served"
  # From here on, a failure (or an interruption) undoes everything.
  starting=$state
  trap '[ -n "$starting" ] && stopall "$starting" >/dev/null 2>&1' EXIT
  trap 'exit 1' INT TERM HUP

  local user password
  user=$(id -un)
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')

  local port=""
  for _ in 1 2 3 4 5; do
    port=$(freeport) || die "no free port found on 127.0.0.1"
    serverconfig "$samba" "$port" "$state/served" "$user" >"$samba/smb.conf"
    printf '%s\n%s\n' "$password" "$password" |
      timeout 20 smbpasswd -c "$samba/smb.conf" -s -a "$user" \
        >"$samba/smbpasswd.out" 2>&1 ||
      die "could not add the share's user: $(tail -3 "$samba/smbpasswd.out")"
    setsid "$(serverpath smbd)" --foreground --no-process-group \
      -s "$samba/smb.conf" </dev/null >>"$samba/smbd.out" 2>&1 &
    echo $! >"$samba/smbd.started"
    for _ in $(seq 1 200); do
      listening "$port" && break
      kill -0 "$(cat "$samba/smbd.started")" 2>/dev/null || break
      sleep 0.05
    done
    listening "$port" && break
    endprocess "$samba/smbd.started" "$samba/smb.conf"
    port=""
  done
  [ -n "$port" ] || die "smbd did not start: $(tail -3 "$samba/smbd.out" 2>/dev/null)"
  # The port that the mounts name: the server's, or the relay's before it.
  local reach=$port
  if [ -n "${SMB_DELAY_MS:-}" ]; then
    reach=$(startrelay "$samba" "$port")
  fi

  # Each machine has its own smbnetfs configuration, which must be
  # readable by its owner only, or smbnetfs ignores the password in it.
  local machine n options
  for n in 1 2; do
    machine=machine$n
    clientconfig >"$state/client$n/.smb/smb.conf"
    (
      umask 077
      printf 'auth "127.0.0.1" "%s" "%s"\nshow_hidden_hosts "true"\n' \
        "$user" "$password" >"$state/client$n/.smb/smbnetfs.conf"
    )
    chmod 600 "$state/client$n/.smb/smbnetfs.conf"
    options="config=$state/client$n/.smb/smbnetfs.conf,use_libsecret=false"
    options="$options,smb_query_browsers=false,log_file=$state/client$n/smbnetfs.log"
    [ -n "$mountoptions" ] && options="$options,$mountoptions"
    HOME="$state/client$n" timeout 30 smbnetfs "$state/$machine" -o "$options" ||
      die "smbnetfs could not mount $state/$machine"
    mountpoint -q "$state/$machine" || die "$state/$machine is not mounted"
  done
  # The share shows under HOST/SHARE of each mount once smbnetfs has logged
  # in to it.
  for n in 1 2; do
    local folder="$state/machine$n/127.0.0.1:$reach/$share"
    local ok=""
    for _ in $(seq 1 100); do
      if timeout 20 ls "$folder" >/dev/null 2>&1; then
        ok=yes
        break
      fi
      sleep 0.1
    done
    [ -n "$ok" ] || die "the share does not show in $folder: $(tail -3 "$state/client$n/smbnetfs.log" 2>/dev/null)"
  done
  starting=""
  trap - EXIT INT TERM HUP
  echo "$state/machine1/127.0.0.1:$reach/$share"
  echo "$state/machine2/127.0.0.1:$reach/$share"
  echo "$state/served"
}

case "${1:-}" in
install)
  . "$here/../../scripts/deps.sh"
  installmissing samba smbnetfs fuse3
  ;;
start)
  start "${2:-}"
  ;;
stop)
  [ -n "${2:-}" ] || die "usage: $0 stop DIR|MOUNT"
  target=${2%/}
  case "$target" in
  */machine1/127.0.0.1:*/$share | */machine2/127.0.0.1:*/$share)
    target=$(dirname "$(dirname "$(dirname "$target")")")
    ;;
  */machine1 | */machine2 | */served) target=$(dirname "$target") ;;
  esac
  stopall "$target"
  ;;
*)
  echo "usage: $0 install | start [DIR] | stop DIR|MOUNT" >&2
  exit 2
  ;;
esac
