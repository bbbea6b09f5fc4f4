#!/usr/bin/env bash
# One game folder seen by two "machines": a folder on this machine, served
# by an sshd of its own on 127.0.0.1 and mounted twice with sshfs. Each
# mount has its own connection and its own caches, as two computers that
# share a folder would have; locks taken with fcntl or flock on one mount
# are not seen on the other, while a create with O_EXCL is decided by the
# server for both.
#
#   sshfs-folder.sh install        installs openssh-server and sshfs when
#                                  missing (Debian; as root or with sudo)
#   sshfs-folder.sh start [DIR]    sets everything up under DIR (a new
#                                  temporary folder when not given) and
#                                  prints three lines:
#                                    the first mount (machine 1)
#                                    the second mount (machine 2)
#                                    the served folder itself
#   sshfs-folder.sh stop DIR|MOUNT unmounts both, stops that sshd, removes
#                                  everything it made
#
# Everything is bounded in time: a step that does not finish in its time
# fails, and a failed start undoes what it had done. The mounts use the
# options that a game folder needs (no attribute, name or directory caches,
# so that one machine sees at once what the other wrote); SSHFS_OPTIONS
# replaces them, to try others. SSHFS_PROXY, when set, is a command that ssh
# runs to reach the sshd instead of connecting itself (its ProxyCommand;
# %h and %p stand for the host and the port): the network benchmark puts a
# relay there that delays the traffic as a network would.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
defaultoptions="dir_cache=no,entry_timeout=0,attr_timeout=0,negative_timeout=0"
mountoptions=${SSHFS_OPTIONS-$defaultoptions}

harness=sshfs-folder
# shellcheck source=tests/network/mounts.sh
. "$here/mounts.sh"

# Undoes a start.
stopall() {
  stopshared "$1" sshd sshd.pid sshd_config
}

start() {
  need ssh ssh-keygen sshfs sshd mountpoint timeout
  needfuse
  local state
  state=$(statefolder "${1:-}")
  local keys="$state/sshd"
  mkdir -p "$keys" "$state/served" "$state/machine1" "$state/machine2"
  chmod 700 "$keys"
  chmod 755 "$state" "$state/served"
  # From here on, a failure (or an interruption) undoes everything.
  starting=$state
  trap '[ -n "$starting" ] && stopall "$starting" >/dev/null 2>&1' EXIT
  trap 'exit 1' INT TERM HUP

  ssh-keygen -q -t ed25519 -N '' -C "sshfs-folder host" -f "$keys/host_key"
  ssh-keygen -q -t ed25519 -N '' -C "sshfs-folder user" -f "$keys/user_key"
  cp "$keys/user_key.pub" "$keys/authorized_keys"
  local user
  user=$(id -un)

  # sshd as root wants its privilege separation folder.
  if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
    mkdir -p -m 0755 /run/sshd
  fi

  local port="" attempt
  for attempt in 1 2 3 4 5; do
    port=$(freeport) || die "no free port found on 127.0.0.1"
    cat >"$keys/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $keys/host_key
PidFile $keys/sshd.pid
AuthorizedKeysFile $keys/authorized_keys
AllowUsers $user
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
X11Forwarding no
AllowTcpForwarding no
PrintMotd no
MaxStartups 20
Subsystem sftp internal-sftp
LogLevel ERROR
EOF
    # sshd binds, then goes to the background and writes its pid file.
    if timeout 20 "$(serverpath sshd)" -f "$keys/sshd_config" -E "$keys/sshd.log"; then
      break
    fi
    port=""
  done
  [ -n "$port" ] || die "sshd did not start: $(tail -3 "$keys/sshd.log" 2>/dev/null)"
  for _ in $(seq 1 100); do
    [ -s "$keys/sshd.pid" ] && break
    sleep 0.05
  done
  [ -s "$keys/sshd.pid" ] || die "sshd wrote no pid file"

  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$keys/host_key.pub")" >"$keys/known_hosts"
  cat >"$keys/ssh_config" <<EOF
Host sshfs-folder
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile $keys/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $keys/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
  ServerAliveInterval 5
  ServerAliveCountMax 3
EOF
  if [ -n "${SSHFS_PROXY:-}" ]; then
    echo "  ProxyCommand $SSHFS_PROXY" >>"$keys/ssh_config"
  fi
  timeout 20 ssh -F "$keys/ssh_config" sshfs-folder true ||
    die "cannot log in to the sshd on port $port: $(tail -3 "$keys/sshd.log")"

  local machine options
  for machine in machine1 machine2; do
    options="ssh_command=ssh -F $keys/ssh_config"
    [ -n "$mountoptions" ] && options="$options,$mountoptions"
    timeout 30 sshfs "sshfs-folder:$state/served" "$state/$machine" \
      -o "$options" ||
      die "sshfs could not mount $state/$machine"
    mountpoint -q "$state/$machine" || die "$state/$machine is not mounted"
  done
  starting=""
  trap - EXIT INT TERM HUP
  echo "$state/machine1"
  echo "$state/machine2"
  echo "$state/served"
}

case "${1:-}" in
install)
  . "$here/../../scripts/deps.sh"
  installmissing openssh-server openssh-client sshfs fuse3
  ;;
start)
  start "${2:-}"
  ;;
stop)
  [ -n "${2:-}" ] || die "usage: $0 stop DIR|MOUNT"
  target=${2%/}
  case "$target" in
  */machine1 | */machine2 | */served) target=$(dirname "$target") ;;
  esac
  stopall "$target"
  ;;
*)
  echo "usage: $0 install | start [DIR] | stop DIR|MOUNT" >&2
  exit 2
  ;;
esac
