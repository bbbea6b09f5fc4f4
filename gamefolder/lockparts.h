// What the pieces of the game lock share inside the game-folder layer
// (lock.cpp lists them): the ages a lock is judged by, the steps of more
// than one piece, and the tries of a move or a removal by name, which look
// at the name again before each try.
#pragma once

#include "files.h"
#include "lock.h"

// A lock whose holder cannot be asked (on another machine, or naming no
// process) is judged left once it has not changed for this many seconds
// by the file server's clock (assumptions 2 to 4 in lock.cpp).
const long StaleAge = 10;

static_assert(2 * LeaseSeconds <= StaleAge,
              "a holder's lease ends well before its lock can be judged old");

// A lock that names nobody is judged left once it is this old: its maker
// writes its line into it in the same call that makes it.
const long EmptyStaleAge = 1;

// A lock under a temporary name of a copy elsewhere is judged left once
// it is this old: a copy moves it aside for a moment only.
const long LeftoverSeconds = 60;

// How old the gate must be before a copy judges that its holder stopped in
// it. A copy holds it for one create (milliseconds on a local disk, a
// fraction of a second on a slow network), but may be held up in it as in
// any call: for as long as assumption 4 allows a copy to be stopped between
// a look and the call that relies on it (StaleAge - LeaseSeconds - 2), with
// the second that a time in whole seconds may be over and the second that
// an attribute cache may be stale (assumption 2). A copy killed in the gate
// costs the others that wait.
const long GateStaleAge = StaleAge - LeaseSeconds;

// A broken lock is made this long: more than any holder writes into it, so
// that the holder's look at its open lock file sees the change.
const long BrokenSize = 4 * LockTextSize;

// The most characters of a lock's first line that a message shows: the
// host name and number of its holder, never a whole line of thousands.
const long ShownMost = 80;

// How long a removal that another opening of the file stands in the way
// of is tried again (SMB refuses to remove a file while anyone has it
// open: a copy reading the lock, a closing that lands a moment late).
const long RemoveBusyMs = 2000;

// The holder (holder.cpp).

// "HOST PID NUMBER PLACE\n", with a NUMBER that no other taking shares
// (the clock and a count of this process's takings) and the PLACE that
// tells this process from any other of the same host name and number
// (processidentity).
void maketoken(GameLock &lock);

// The holder that a lock's first line names, as this machine can judge its
// process (processstate): ProcessElsewhere too when the line names no
// process. `holder` gets its process number (0: none); `shown`, when
// given, the length of "HOST PID" at the start of the line, as far as it
// is printable.
ProcessState holderstate(const char *text, long size, int &holder,
                         long *shown = nullptr);

// A lock whose holder is gone: its process has ended, where the lock's
// place says that it ran in this process-number space; or the file has
// been there far longer than any holder keeps it. A lock of the earlier
// form, which names no place, is judged by its age. A lock of this very
// process is always stale: it is one that this process left; `own`, when
// given, tells that it is.
bool stale(const char *name, const char *text, long size, bool *own = nullptr);

// True when the file named `name` holds this taking's token first (a lock
// holds its journal after it).
bool holdsmytoken(const GameLock &lock, const char *name);

// Reads a lock file; false when it is not there or not a file (`why`).
bool readlock(const char *name, char *text, long &size, FileProblem &why);

// The gate (gate.cpp).

// What a try at the gate found.
enum GateState {
  GateTaken, // made: this copy alone makes the lock or the break file now
  GateBusy,  // another copy holds it (or held it and stopped: then removed)
  GateUnmade // it could not be made, for the cause in `why`
};

// Takes the gate, the empty folder GateFolder, which a copy holds for the
// moment it makes the lock or the break file: a folder is made exclusively
// on every kind of folder, where an exclusive create of a file is not (an
// SMB share through a FUSE client). A gate older than GateStaleAge is one
// whose holder stopped in it; it is removed, and the caller tries again.
// Its age is looked at (a clock probe made and removed: several round
// trips on a network folder) only once this copy has found the gate taken
// for a second by its own clock, since `busysince` (-1: not found taken),
// and then at most once a second again.
GateState takegate(FileProblem &why, long long &busysince);

// Leaves the gate, at once after the create it was taken for. A gate that
// cannot be removed (the folder cut off) is removed by the next copy once
// it is GateStaleAge old.
void leavegate();

// Breaking a stale lock (breaker.cpp).

// What a look at a lock found.
enum LockLook {
  LockGone,   // not there (let go, or broken now): worth another try at once
  LockHeld,   // held by a live holder, or someone else is breaking it
  LockNotFile // a link, a FIFO, a folder: never a lock that anyone lets go
};

// Opens `name` when it still holds exactly `text` (`size` characters), for
// writing too when it may be written (`writable`); NoFile otherwise. What
// is judged by its contents is then the very file that is changed or
// removed through this opening.
HeldFile openifsame(const char *name, const char *text, long size,
                    bool &writable);

// True when a read of `name` by its name shows exactly `text`.
bool holdsexactly(const char *name, const char *text, long size);

// Removes `name` when it still holds `text`.
bool removeifsame(const char *name, const char *text, long size);

// True when the file now named `aside` is the lock that was judged and
// marked (`marked`: made BrokenSize long through the judging opening), by
// its contents read by name: a rename goes by name, and a breaker held up
// between judging and renaming may have moved another copy's fresh lock.
bool judgedlock(const char *aside, const char *seen, long size, bool marked);

// Puts back under the lock's name another copy's lock that a rename by
// name moved aside (`by`: what moved it, for the message), with a rename
// that replaces nothing (putbackgamefile): a lock made under the name
// meanwhile stays. Where no such rename is possible and the name has been
// taken meanwhile, the moved lock is marked broken and removed, so that
// its holder sees at its next look that it lost it.
void putbackmoved(const char *aside, const char *by);

// Breaks the stale lock that held `seen` (opened by name again: it must
// still hold exactly that): marks it broken for a holder that may still
// look at it, makes the move in its journal, moves it out of the way under
// a temporary name (which frees the game lock's name at once), and
// removes it. It stays open until it is removed (removeopengamefile): a
// holder that has just died may not yet have let go of it on a network
// mount, and a removal racing that would leave it there under a hidden
// name. A folder that renames no open file (SMB) has it closed before the
// move (renameopengamefile); the mark made through this opening stays,
// and that file system keeps no hidden names.
//
// Only a breaker whose hold of the break file is recent renames: one held
// up since it took it (`gatems`, on leaseclockms) for as long as a lease
// may have had the break file judged stale and broken, and the lock it
// judged broken and made again by another copy. It gives up and judges
// anew. What its rename moved is checked after it (judgedlock): another
// copy's lock is put back under the lock's name by a rename that replaces
// nothing (putbackgamefile), or, where no such rename is possible and the
// name has been taken meanwhile, marked broken so that its holder sees at
// its next look that it lost it.
//
// It makes the journal only after the same look and a look that the lock's
// name still holds the lock it judged, through openings of the journal's
// files made before both (openredo): writes held up past them land in the
// files of the journal's own game, never in those of a game that newgame
// has set up since.
bool breaklock(const char *seen, long size, long long gatems, bool own,
               const char *&unmade);

// Tries to clear the way to the lock. `unmade` gets the file that a
// journal's change could not be written to, when the lock is stale but its
// journal cannot be made now: it stays (breaklock), and waiting for it
// helps nothing.
LockLook clearstale(GameLock &lock, long long &gatebusysince,
                    const char *&unmade);

// Moving and removing the lock by its name, in single tries.

// Removes `name`, the file that `same` (a read by the name) looks for, in
// single tries, each after a fresh look by the name: a removal goes by
// name, and the name may change hands between two tries, so a try made
// blind after a refusal could remove a lock made meanwhile. With `judged`,
// `file` is an opening by the name that has just shown the very file, and
// the first try needs no look; it is tried while that opening stays (a
// network mount keeps a file removed while open under a hidden name only
// until its closing, which follows the removal), and closed when it is
// what stands in the way (SMB). Closes `file`.
template <typename Same>
bool removejudged(HeldFile file, const char *name, bool judged, Same same) {
  long waited = 0;
  long waitms = 1;
  for (bool look = !judged;; look = true) {
    if (look && !same())
      break;
    RemoveTry tried = removegamefileonce(name);
    if (tried == RemoveDone) {
      closegamefile(file);
      return true;
    }
    if (tried != RemoveBusy || waited >= RemoveBusyMs)
      break;
    if (file != NoFile) {
      closegamefile(file);
      file = NoFile;
      continue;
    }
    pausems(waitms);
    waited += waitms;
    waitms = waitms < 50 ? waitms * 2 : 50;
  }
  closegamefile(file);
  return false;
}

// Moves the lock `name` aside to `to` in single tries: the first through
// `file`'s opening (renameopengamefile closes it where the folder renames
// no open file), each later one, after a refusal because an opening of the
// file stood (SMB), only once `still` (a fresh look) holds: a rename goes
// by name, and a try made blind after a pause, held up past the look
// before it, could move a lock made meanwhile.
template <typename Still>
bool moveaside(HeldFile &file, const char *name, const char *to, Still still) {
  long waited = 0;
  long waitms = 1;
  bool busy = false;
  while (!renameopengamefile(file, name, to, busy)) {
    if (!busy || waited >= RemoveBusyMs)
      return false;
    pausems(waitms);
    waited += waitms;
    waitms = waitms < 50 ? waitms * 2 : 50;
    if (!still())
      return false;
  }
  return true;
}

// The waiting (lock.cpp): the longest this copy has held the lock, which
// sets how long a waiting copy looks at a lock from outside only; and
// whether this copy left its lock with its journal (leavelock), which its
// next taking then breaks at once, without the wait for a holder, since it
// knows there is none (stale: a lock of this process).
extern thread_local long long longestholdms;
extern thread_local bool ownlockleft;
