// The moves of a taking's state (the table in lock.h), checked at every
// change: a move the table does not allow is a fault of the program, and
// the copy stops there, writing nothing more, with the lock as it stands.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "journal.h"
#include "layout.h"
#include "lockparts.h"
#include "temporary.h"

const char *lockstatename(LockState state) {
  switch (state) {
  case TakingFree:
    return "free";
  case TakingMade:
    return "made";
  case TakingHeld:
    return "held";
  case TakingJournaled:
    return "journaled";
  case TakingWritten:
    return "written";
  case TakingLeft:
    return "left";
  case TakingBreaking:
    return "breaking";
  }
  return "unknown";
}

namespace {

// The moves of the table in lock.h.
bool lockmoveallowed(LockState from, LockState to) {
  switch (from) {
  case TakingFree:
    return to == TakingMade || to == TakingBreaking;
  case TakingBreaking:
    return to == TakingFree;
  case TakingMade:
    return to == TakingHeld || to == TakingLeft;
  case TakingHeld:
    return to == TakingJournaled || to == TakingFree || to == TakingLeft;
  case TakingJournaled:
    return to == TakingWritten || to == TakingLeft;
  case TakingWritten:
    return to == TakingFree || to == TakingLeft;
  case TakingLeft:
    return false;
  }
  return false;
}

} // namespace

void changelockstate(GameLock &lock, LockState to) {
  if (lockmoveallowed(lock.state, to)) {
    lock.state = to;
    return;
  }
  // Nothing more is written: the lock file stays open until the end, and
  // its journal, if any, is made by the next copy that takes the lock.
  complain(true,
           "the game lock %s went from %s to %s, which it never may; this "
           "copy stops here and leaves the lock as it is",
           LockFile, lockstatename(lock.state), lockstatename(to));
  std::exit(2);
}
