// A set-up of the game folder as one call, beside commitmove (move.cpp):
// commitsetup takes the game lock, lets the caller refuse the folder as it
// is under the lock, journals the names of the staged files, puts them in
// place in their order, and lets go. The order of these steps, which the
// lock's argument rests on, is kept here and nowhere else.
//
// WHY A SET-UP IS PUT IN PLACE WHOLE. newgame writes its files aside under
// temporary names, and commitsetup journals those names (journalsetup) and
// only then renames them into place in their order (assumption 6 in
// lock.cpp). A breaker that finds a set-up's journal renames each staged
// file still there into place, in the same order, before it frees the name
// (redosetup), and keeps the lock when one still there cannot be; a file
// already renamed is no longer there under its staged name, so the set-up
// is finished, not made twice, and a rename of newgame's that lands late
// finds nothing to move. A set-up that lost its lock around its journal,
// or left it when a rename failed after it (the journal is never taken
// back, nor a staged file dropped, once the journal is sent), takes the
// lock again and tells by the staged files still there whether the set-up
// was made (settlelost). Hazard 5 in lock.cpp is what remains.
#include "commitsetup.h"

#include "common.h"
#include "journal.h"
#include "lock.h"

// Gives up the files written aside but not yet in place.
void dropstaged(StagedNames staged, int from, int to) {
  for (int f = from; f < to; f++)
    removegamefile(staged[f]);
}

namespace {

// Tells why a set-up that lost its game lock before its journal was made
// changed nothing.
int tellnothingchanged() {
  complain(false,
           "this set-up was held up and lost the game lock \"%s\"; "
           "nothing changed: run %s again",
           LockFile, programname());
  return 1;
}

int lostbeforejournal(StagedNames staged) {
  dropstaged(staged, 0, SetUpFileCount);
  return tellnothingchanged();
}

// The set-up lost its game lock after its journal was sent (held up past
// its lease, `heldup`), or left it with its journal when a write or a
// rename failed after it: a copy that broke the lock after the journal
// reached it puts the files still aside in place (this one, at once, when
// it left the lock), one that broke it before leaves them to nobody. Under
// the lock taken anew every journal that was in the lock has been made
// (by the copy that broke it, or by this one as it takes the lock), so the
// staged files still there tell what became of the set-up: none, made
// whole; all, nothing changed; some, a folder half set up. Those left are
// removed.
int settlelost(StagedNames staged, bool heldup) {
  int left = 0;
  FileFault fault = withgamelock([&] {
    for (int f = 0; f < SetUpFileCount; f++)
      left += gamefileexists(staged[f]);
    dropstaged(staged, 0, SetUpFileCount);
    return FileFault{FileFine, nullptr};
  });
  if (fault.problem != FileFine) {
    complain(false,
             "this set-up was held up and lost the game lock \"%s\", and "
             "cannot take it again; the next copy that takes it puts the "
             "set-up's files in place",
             LockFile);
    return 1;
  }
  if (left == 0 && !heldup) {
    complain(false,
             "a write of this set-up failed after its journal; its files "
             "were put in place from the journal in the game lock \"%s\"",
             LockFile);
    return 0;
  }
  if (left == 0) {
    complain(false,
             "this set-up was held up and lost the game lock \"%s\"; the "
             "copy that broke the lock put the set-up's files in place",
             LockFile);
    return 0;
  }
  if (left == SetUpFileCount)
    return tellnothingchanged();
  complain(false,
           "this set-up was held up and lost the game lock \"%s\"; the game "
           "in this folder is incomplete: run %s --force again",
           LockFile, programname());
  return 1;
}

// After its journal was sent, the set-up could not be made whole by this
// copy: the journal's write or sync, or a rename, failed (`heldup` false),
// or the lease could not be kept (`heldup`). Nothing is dropped and the
// lock is not let go: it is left with its journal, so that whoever takes
// it next, this copy at once (settlelost), puts the staged files still
// there in place. Cut off from the folder, the next copy that takes the
// lock does.
int leavesetup(StagedNames staged, GameLock &lock, bool heldup) {
  bool cut = sharecutoff();
  // A rename that failed because a breaker put the file in place already
  // is a lost lock, not a failed write.
  heldup = heldup || (!cut && !lockstillheld(lock));
  leavelock(lock);
  if (!cut)
    return settlelost(staged, heldup);
  complain(false,
           "the game folder was cut off after this set-up wrote its "
           "journal into the game lock \"%s\": the next copy that takes "
           "the lock puts the set-up's files in place",
           LockFile);
  return 1;
}

// Puts the staged files in place in order, unless the folder now holds a
// game that may not be replaced (`refuse`), or the set-up has lost the game
// `lock` before its journal; the exit status. The journal (journalsetup) names
// the staged files first, so that a set-up stopped between two files is
// finished by the copy that breaks its lock, and never left half made.
int commitall(StagedNames staged, int (*refuse)(bool force), bool force,
              GameLock &lock) {
  int refused = refuse(force);
  if (refused) {
    dropstaged(staged, 0, SetUpFileCount);
    return refused;
  }
  // Held up under the lock for longer than a lease, the set-up may have had
  // it broken, and a copy may be playing the old game meanwhile: it puts
  // nothing in place then.
  if (!keeplease(lock))
    return lostbeforejournal(staged);
  const char *names[SetUpFileCount];
  for (int f = 0; f < SetUpFileCount; f++)
    names[f] = staged[f];
  bool sent = journalsetup(lock, names);
  if (lock.state != TakingJournaled) {
    dropstaged(staged, 0, SetUpFileCount);
    complain(false,
             "could not write the set-up's journal into the game lock "
             "\"%s\"; nothing changed",
             LockFile);
    return 1;
  }
  if (!sent)
    return leavesetup(staged, lock, false);
  for (int f = 0; f < SetUpFileCount; f++) {
    if (!keeplease(lock))
      return leavesetup(staged, lock, true);
    if (!commitgamefile(staged[f], setupfilename(f)))
      return leavesetup(staged, lock, false);
  }
  changelockstate(lock, TakingWritten);
  return 0;
}

} // namespace

int commitsetup(StagedNames staged, int (*refuse)(bool force), bool force,
                FileFault &lock) {
  int status = 0;
  lock = withgamelockheld([&](GameLock &held, bool &) {
    clearstalebreak();
    status = commitall(staged, refuse, force, held);
    return FileFault{FileFine, nullptr};
  });
  if (lock.problem != FileFine)
    dropstaged(staged, 0, SetUpFileCount);
  return status;
}
