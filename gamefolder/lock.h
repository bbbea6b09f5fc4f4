// The game lock: held only for the few milliseconds of a read-modify-write
// of the game files, never across a prompt or a wait. Taking it waits for
// a holder to let go, breaks the lock of a copy that died, and gives up
// after LockGiveUpSeconds (FileLockHeld); a game lock that is not a regular
// file is refused at once (FileOdd). Its messages on standard error begin
// with the program's name.
//
// The lock is also the journal of a move: before a move's first write the
// holder writes every character the move changes into the lock file it
// holds open, and a copy that breaks the lock of a holder that died (or was
// stopped for long) makes those changes before it removes the lock. So
// every copy that reads the game files under the lock sees a move whole or
// not at all; and one that reads without it while the lock is not there
// (a look at the turn) reads in the other order from the move's writes,
// which are made in the journal's order by the holder and by a breaker
// alike.
#pragma once

#include "files.h"
#include "gameid.h"

// How long a copy waits for the game lock before it gives up.
const long LockGiveUpSeconds = 30;

// The most characters that a lock file's contents can have: the holder's
// name and the journal of one move or of one set-up (journal.h).
const long LockTextSize = 1024;

// Where one taking of the game lock stands, as its holder knows it. The
// taking moves on only through changelockstate, which allows the moves of
// this table and no other:
//
//   free       -> made       the lock made, with this taking's line
//              -> breaking   the break file made, to break a stale lock
//   breaking   -> free       the stale lock broken, or given up
//   made       -> held       seen to be this taking's
//              -> left       held up so long in the making that it may not
//                            be: closed, and judged anew like any lock
//   held       -> journaled  the journal sent into the lock
//              -> free       let go, nothing changed
//              -> left       found lost, or closed unlooked at
//   journaled  -> written    every change of the journal written
//              -> left       anything else: the lock stays with its journal
//                            for the next taker, which makes the changes
//   written    -> free       let go
//              -> left       found lost at the last look (the breaker made
//                            the journal again: the same bytes)
//
// So a lock whose journal was sent is never let go before every change is
// written: journaled -> free is not in the table.
enum LockState {
  TakingFree,
  TakingMade,
  TakingHeld,
  TakingJournaled,
  TakingWritten,
  TakingLeft,
  TakingBreaking
};

// One taking of the game lock, owned by its holder: the contents it wrote
// into the lock file, which no other taking shares, and the lock file,
// open while the lock is held.
struct GameLock {
  char token[LockTextSize];
  long size;
  HeldFile file;
  long written;        // what this taking has written into the lock file
  long long renewedms; // when it last saw the lock its own (leaseclockms)
  LockState state;
};

// Moves the taking on to `to`. A move that the table above does not allow
// is a fault of this program, in every build: the copy writes nothing
// more, leaves the lock as it is (a journal in it makes the move for the
// next copy that takes the lock), says so naming both states, and ends
// with status 2.
void changelockstate(GameLock &lock, LockState to);

// The name of a state, for messages.
const char *lockstatename(LockState state);

// Leaves the lock under its name as it is, closed, with whatever journal
// it holds: the next copy that takes the lock breaks it and makes the
// journal's changes (this copy too, at once: a lock of its own process is
// always its to break). What a holder does after its journal when it
// cannot make every change.
void leavelock(GameLock &lock);

// Takes the game lock for `lock`. Anything but FileFine means that it is
// not held (FileLockHeld, FileOdd when the lock is not a regular file, or
// FileNotWritten when no lock can be made).
FileFault lockgame(GameLock &lock);

// True while the lock is still this taking's: its file has been neither
// removed nor marked by a copy that broke it. One look at the open file.
bool lockstillheld(const GameLock &lock);

// True when this copy may still write on the strength of its lock. Its
// lease runs for LeaseSeconds from just before it made the lock (or last
// renewed it), and a copy breaks a lock elsewhere only when the lock has
// not changed for StaleAge seconds, twice as long: within its lease a
// holder needs no look at the lock at all, so a move costs no round trip
// for it on a network folder. Past its lease (it was stopped, or its
// network stalled) it renews the lease by writing the lock's contents again
// (so the lock looks fresh to every other copy) and then looks whether the
// lock is still its own. Called just before each write.
bool keeplease(GameLock &lock);

// The longest a holder writes without looking at its lock again.
const long LeaseSeconds = 5;

// Lets go of the lock (when `checked` is true the caller has just seen
// that it still holds it; otherwise this looks first), unless it has been
// broken meanwhile and is now someone else's: removes the lock file and
// closes it (removeopengamefile).
void unlockgame(GameLock &lock, bool checked = false);

// Who holds the game lock, for a copy that gave up waiting for it:
// "HOST PID" as the lock names its holder ("" when it names nobody or is
// not there any more), and whether that process runs, as this machine can
// tell (processstate; ProcessElsewhere when the lock names nobody).
// `why`, when given, tells a lock that names nobody apart: FileBlocked when
// it cannot be read (its permissions, an I/O error), FileShort when it is
// empty, FileFine otherwise.
ProcessState lockholder(char *holder, std::size_t size,
                        FileProblem *why = nullptr);

// Removes the break file of a breaker that has gone (killed after it
// freed the lock's name, before it removed its file), as a set-up does
// with the game lock held: no later lock asks for it otherwise.
void clearstalebreak();

// Removes the locks that copies killed in the middle of letting go or
// breaking left under a temporary name (game.lock is free then): those of
// a process on this machine that has ended, and those of copies elsewhere
// that are over a minute old. A copy calls it as it ends; a set-up clears
// them with every other leftover.
void clearlockleftovers();

// True when the game lock is there (a copy is in the middle of an
// operation, or died in one and left its move in the lock's journal), or
// something other than a file is in its place: a step that reads the game
// files without the lock must take it then. One look at its name.
bool gamelockthere();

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

// The same for an operation that writes: it gets the lock (to journal its
// move), and sets its `checked` when it has just seen that the lock is
// still held, which spares letting go one look.
template <typename Operation> FileFault withgamelockheld(Operation operation) {
  GameLock lock;
  FileFault result = lockgame(lock);
  if (result.problem != FileFine)
    return result;
  bool checked = false;
  result = samegame();
  if (result.problem == FileFine)
    result = operation(lock, checked);
  unlockgame(lock, checked);
  return result;
}
