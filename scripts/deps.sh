# shellcheck shell=bash
# What building and testing need, and the machine's number of cores.
# Sourced by play.sh, test.sh and the scripts under scripts/.
#
# installmissing PACKAGE...   takes Debian package names. On Debian (apt-get
# and dpkg are there) it installs those that are missing. On any other
# system it installs nothing: it looks for the command that each package
# brings and names the ones that are missing, so that they can be installed
# with that system's own package manager. Returns 1 when something is
# missing and could not be installed.

# The number of cores, for parallel builds and test runs (getconf is in
# every POSIX system, unlike GNU's nproc).
cores() {
  getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2
}

# The command that shows that a Debian package's tool is there, for systems
# without Debian's package tools. Nothing for a library or a data package:
# CMake looks for those itself and names what it cannot find.
toolofpackage() {
  case $1 in
  g++) echo "${CXX:-c++}" ;; # any C++17 compiler will do
  openssh-server) echo sshd ;;
  samba) echo smbd ;;
  openssh-client) echo ssh ;;
  g++-mingw-w64-x86-64) echo x86_64-w64-mingw32-g++ ;;
  clang-[0-9]*) echo "clang++-${1#clang-}" ;;
  lib* | python3-* | fonts-* | wine64 | ncurses-examples | nbsdgames) ;;
  *) echo "$1" ;;
  esac
}

# True when this is a Debian system whose packages can be looked up and
# installed.
debianpackaging() {
  command -v dpkg-query >/dev/null && command -v apt-get >/dev/null
}

# Names the tools of the given packages that are not on PATH (sshd lives
# in sbin), and fails when there is any.
checktools() {
  local missing=()
  local package tool
  for package in "$@"; do
    tool=$(toolofpackage "$package")
    [ -z "$tool" ] && continue
    PATH=$PATH:/usr/sbin:/sbin command -v "$tool" >/dev/null ||
      missing+=("$tool")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "${0##*/}: missing: ${missing[*]}; install them with this system's" \
    "package manager and run this again (only Debian's are installed" \
    "here, with apt-get)" >&2
  return 1
}

installmissing() {
  if ! debianpackaging; then
    checktools "$@"
    return
  fi
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
      sudo=(sudo)
    else
      echo "Please install these Debian packages as root: ${missing[*]}" >&2
      return 1
    fi
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      --no-install-recommends "${missing[@]}" >/dev/null
}
