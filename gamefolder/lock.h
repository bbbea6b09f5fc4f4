// The game lock: held only for the few milliseconds of a read-modify-write
// of the game files, never across a prompt or a wait. Taking it waits for
// a holder to let go, breaks the lock of a copy that died, and gives up
// after LockGiveUpSeconds (FileLockHeld). Its messages on standard error
// begin with the program's name.
#pragma once

#include "files.h"
#include "gameid.h"

// How long a copy waits for the game lock before it gives up.
const long LockGiveUpSeconds = 30;

// The most characters that a lock file's contents can have.
const long LockTextSize = 160;

// One taking of the game lock, owned by its holder: the contents it wrote
// into the lock file, which no other taking shares, and this machine's name.
struct GameLock {
  char token[LockTextSize];
  long size;
  char host[128];
};

// Takes the game lock for `lock`. Anything but FileFine means that it is
// not held (FileLockHeld, or FileNotWritten when no lock can be made).
FileFault lockgame(GameLock &lock);

// Lets go of the lock, unless it has been broken meanwhile and is now
// someone else's.
void unlockgame(const GameLock &lock);

// Runs `operation` (a callable that returns a FileFault) with the game lock
// held, and lets go of it after. Returns the lock's fault when it could not
// be had (and `operation` did not run), or else the operation's.
// Before the operation the folder must still hold the game that this copy
// learned at sign-in (samegame): FileReplaced otherwise, and nothing runs.
template <typename Operation> FileFault withgamelock(Operation operation) {
  GameLock lock;
  FileFault result = lockgame(lock);
  if (result.problem != FileFine)
    return result;
  // A copy whose game a new set-up has replaced writes nothing into it.
  result = samegame();
  if (result.problem == FileFine)
    result = operation();
  unlockgame(lock);
  return result;
}
