#!/bin/bash
# Shows that the simulation notices each change in mutations/*.patch: a
# deliberate fault in the lock or the move code, each undoing one mend of
# the game's reliability work. Each patch is applied, one at a time, to a
# scratch copy of the tree (never to this tree, and never built into the
# programs); the simulation is built there and run on seeds 1 to SEEDS until
# an invariant breaks, and the seed, the invariant and the time it took are
# printed. The unchanged tree is run first on the same seeds, and the seeds
# on which it breaks an invariant already (faults of today's code, told in
# docs/RELIABILITY.md) are left out of the patches' runs, so that what
# breaks is the patch's doing.
#
#   tests/sim/mutations/run.sh [PATCH...]   (SEEDS=400 by default)
#
# OPTIONS adds options of simulate to every run, the unchanged tree's too:
# OPTIONS="--kill 0 --jump 0 --diskfull 0" leaves out the faults that
# break today's code, so that a patch's finding cannot be one of them.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../../.." && pwd)
seeds=${SEEDS:-400}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/src"
(cd "$tree" && git ls-files -co --exclude-standard -z |
  xargs -0 cp --parents -t "$scratch/src")
cmake -S "$scratch/src" -B "$scratch/build" -DBUILD_TESTING=ON \
  >"$scratch/cmake.log" 2>&1 || { cat "$scratch/cmake.log"; exit 2; }

# The extra options of a patch's run: a turn taken twice, or a second
# fleet, needs a player who plays from two copies; a holder that cannot see that its lock was
# removed, an sshfs mount that keeps a removed file open under a hidden
# name; a removal that overtakes a closing, an sshfs mount whose closings
# land late; a game replaced, newgame --force; a breaker's writes into a
# game set up meanwhile, newgame --force often on a local folder; the
# lock made without its gate, an SMB share whose creates are split into a
# look and a making; a set-up's journal left unmade, newgame --force often;
# a journal dropped at a failed renewal, renewals that fail; a move taken
# back after its journal, writes that fail; a journal's sync dropped or
# its failure ignored, writes held in a cache that a dying mount loses
# (and syncs that fail).
options() {
  case "$1" in
  # A removal by name tried again blind after a refusal: an SMB share,
  # whose refusals last while newgame --force takes the lock often.
  removal-retried-blind)
    echo "${OPTIONS:-} --newgame 3000 --smb --mountnumbers"
    ;;
  no-gate) echo "${OPTIONS:-} --smb --mountnumbers --notexclusive 1000000" ;;
  turn-not-checked | fleet-not-counted) echo "${OPTIONS:-} --twins" ;;
  broken-lock-unmarked) echo "${OPTIONS:-} --mountnumbers" ;;
  close-before-remove) echo "${OPTIONS:-} --mountnumbers --lateclose 300000" ;;
  replaced-not-checked | setup-not-redone) echo "${OPTIONS:-} --newgame 1000" ;;
  redo-opened-after-look)
    echo "${OPTIONS:-} --newgame 1000"
    ;;
  renewal-drops-journal) echo "${OPTIONS:-} --failrenew 300000" ;;
  undo-after-journal) echo "${OPTIONS:-} --failwrite 30000" ;;
  journal-sync-dropped) echo "${OPTIONS:-} --writeback 300000 --mountdies 100000" ;;
  journal-sync-failure-ignored)
    echo "${OPTIONS:-} --writeback 300000 --mountdies 100000 --failsync 300000"
    ;;
  *) echo "${OPTIONS:-}" ;;
  esac
}

# Builds the simulation and runs it; prints the outcome in one line.
run() {
  local name=$1
  if ! cmake --build "$scratch/build" -j2 --target simulate \
    >"$scratch/build.log" 2>&1; then
    echo "$name: does not build"
    tail -20 "$scratch/build.log"
    return
  fi
  local start=$(date +%s.%N)
  local out
  out=$("$scratch/build/bin/simulate" --seed 1 --seeds "$seeds" \
    --skip "${skip:-0}" $(options "$name"))
  local took=$(echo "$(date +%s.%N) - $start" | bc)
  local broke=$(echo "$out" | grep -m1 "broke an invariant")
  if [ -n "$broke" ]; then
    printf '%s: found in %.1f s: %s\n' "$name" "$took" "${broke#simulate: }"
  else
    printf '%s: not found in %s seeds (%.1f s)\n' "$name" "$seeds" "$took"
  fi
}

# The seeds that the unchanged tree breaks already, for each set of options.
cmake --build "$scratch/build" -j2 --target simulate >"$scratch/build.log" 2>&1 ||
  { tail -20 "$scratch/build.log"; exit 2; }
baseline() {
  "$scratch/build/bin/simulate" --seed 1 --seeds "$seeds" --keepgoing "$@" |
    sed -n 's/^simulate: seed \([0-9]*\):.*/\1/p' | paste -sd, -
}
# The seeds to leave out for each set of options that a patch's run
# takes, found on the unchanged tree before any patch is applied.
declare -A skips
patches=("$@")
[ ${#patches[@]} -eq 0 ] && patches=("$here"/*.patch)
for patch in "${patches[@]}"; do
  opts=$(options "$(basename "$patch" .patch)")
  if [ -z "${skips[x$opts]+set}" ]; then
    skips[x$opts]=$(baseline $opts)
    echo "unchanged tree${opts:+ with $opts}: seeds that break already: ${skips[x$opts]:-none}"
  fi
done
for patch in "${patches[@]}"; do
  name=$(basename "$patch" .patch)
  skip=${skips[x$(options "$name")]}
  if ! (cd "$scratch/src" && patch -s -p1 <"$patch"); then
    echo "$name: does not apply"
    continue
  fi
  run "$name"
  (cd "$scratch/src" && patch -s -R -p1 <"$patch")
done
