# shellcheck shell=bash
# What the shared-folder harnesses (sshfs-folder.sh, smb-folder.sh) have in
# common: their refusals, the tools they need, a free port on 127.0.0.1,
# unmounting, and the ending of a server of their own. Sourced; the harness
# sets `harness` to its name first.
: "${harness:?the harness sets its name before sourcing this}"

die() {
  echo "$harness: $*" >&2
  exit 1
}

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
      die "$tool is missing: run '$0 install' first"
  done
}

# A server program by its name, in sbin when not on PATH.
serverpath() {
  command -v "$1" 2>/dev/null || echo "/usr/sbin/$1"
}

# A TCP port on 127.0.0.1 that nothing listens on just now.
freeport() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# True while POINT is mounted, also when its file system no longer answers:
# a FUSE mount whose process was killed (a share cut off) fails every look
# with "Transport endpoint is not connected", which mountpoint takes for
# no mount at all.
mounted() {
  mountpoint -q "$1" 2>/dev/null ||
    awk -v point="$1" '$2 == point { found = 1 } END { exit !found }' \
      /proc/mounts 2>/dev/null
}

unmount() {
  local point=$1
  mounted "$point" || return 0
  timeout 20 fusermount3 -u "$point" 2>/dev/null ||
    timeout 20 fusermount -u "$point" 2>/dev/null ||
    timeout 20 umount "$point" 2>/dev/null ||
    timeout 20 fusermount3 -uz "$point" 2>/dev/null ||
    timeout 20 umount -l "$point" 2>/dev/null || true
}

# Ends the process whose number is in FILE, only when its command line
# holds MARK (the server's configuration file: a process of ours), and
# waits for it to be gone.
endprocess() {
  local file=$1 mark=$2 pid
  [ -s "$file" ] || return 0
  pid=$(cat "$file")
  if [ -r "/proc/$pid/cmdline" ] &&
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- "$mark"; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
}

# Undoes a start under STATE: both mounts, the server (its pid file and
# its configuration, under the folder SERVER of STATE), the folders.
stopshared() {
  local state=$1 server=$2 pidfile=$3 config=$4
  [ -d "$state/$server" ] || die "$state is not a folder made by '$0 start'"
  unmount "$state/machine1"
  unmount "$state/machine2"
  endprocess "$state/$server/$pidfile" "$state/$server/$config"
  if mounted "$state/machine1" || mounted "$state/machine2"; then
    die "could not unmount under $state; left it in place"
  fi
  rm -rf "$state"
}

# The folder that a start sets up: DIR when given (made when missing),
# else a new temporary one; printed.
statefolder() {
  local state=${1:-}
  if [ -z "$state" ]; then
    mktemp -d "${TMPDIR:-/tmp}/$harness.XXXXXX"
  else
    mkdir -p "$state"
    (cd "$state" && pwd)
  fi
}

# Checks that FUSE file systems can be mounted here.
needfuse() {
  [ -e /dev/fuse ] ||
    die "/dev/fuse is missing: this machine cannot mount FUSE file systems"
}
