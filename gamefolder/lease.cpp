// The lease of a holder, letting go, and leaving the lock with its journal.
//
// A holder needs no look at its lock within its lease (assumption 3 in
// lock.cpp); past it, it renews the lease and looks whether the lock is
// still its own before any write (keeplease). Letting go renames the name
// aside first and removes what it moved only when it holds its own token
// (letgo), so a holder that comes back late from a stop frees no lock but
// its own (hazard 3 in lock.cpp is what remains). A holder whose journal
// was sent never lets go before every change is written: it leaves the
// lock under its name instead (leavelock), and its next taking breaks it
// at once and makes the journal.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "journal.h"
#include "layout.h"
#include "lockparts.h"
#include "temporary.h"

bool lockstillheld(const GameLock &lock) {
  return lock.file != NoFile && heldunchanged(lock.file, lock.written);
}

namespace {

// True while the lease taken with the lock, or renewed since, runs: no
// copy can have judged the lock old and broken it then.
bool leasecurrent(const GameLock &lock) {
  return leaseclockms() - lock.renewedms < LeaseSeconds * 1000;
}

} // namespace

bool keeplease(GameLock &lock) {
  long long now = leaseclockms();
  if (leasecurrent(lock))
    return true;
  // The lock's contents written again over themselves: nothing changes but
  // the file's time, which every other copy judges the lock's age by.
  char text[LockTextSize];
  long got =
      readopenfile(lock.file, text, static_cast<std::size_t>(lock.written));
  if (got != lock.written ||
      !writeopenfile(lock.file, 0, text, static_cast<std::size_t>(got)) ||
      !lockstillheld(lock))
    return false;
  lock.renewedms = now;
  return true;
}

namespace {

// Lets go of a lock that this copy still holds, as far as its last look
// tells. The name may have changed hands since that look (a copy held up
// past its lease, whose lock was broken and made anew), and a removal goes
// by name: so the name is first moved aside under a temporary name, in one
// step, and what was moved is read by that name. This taking's lock is
// removed; any other copy's is put back (putbackmoved). Where the folder
// cannot rename it (a file open elsewhere on SMB, still after the tries),
// it is removed by its name, each try right after a look that it is this
// taking's, as the one way left to free the name.
void letgo(GameLock &lock) {
  std::string aside = temporaryname(LockFile, ownpid());
  if (!moveaside(lock.file, LockFile, aside.c_str(),
                 [&] { return holdsmytoken(lock, LockFile); })) {
    removejudged(lock.file, LockFile, false,
                 [&] { return holdsmytoken(lock, LockFile); });
    return;
  }
  if (!holdsmytoken(lock, aside.c_str())) {
    closegamefile(lock.file);
    putbackmoved(aside.c_str(), "a late letting go");
    return;
  }
  if (lock.file != NoFile)
    removeopengamefile(lock.file, aside.c_str());
  else
    removegamefile(aside.c_str());
}

} // namespace

void unlockgame(GameLock &lock, bool checked) {
  if (lock.file == NoFile)
    return;
  // A hold past the lease was a stop, not the pace of the folder.
  long long held = leaseclockms() - lock.renewedms;
  if (held > longestholdms && held < LeaseSeconds * 1000)
    longestholdms = held;
  if (!checked && !lockstillheld(lock)) {
    changelockstate(lock, TakingLeft);
    closegamefile(lock.file);
  } else {
    // Refused, with the copy's end, for a lock whose journal is not yet
    // made whole.
    changelockstate(lock, TakingFree);
    letgo(lock);
  }
  lock.file = NoFile;
}

void leavelock(GameLock &lock) {
  if (lock.state == TakingFree || lock.state == TakingLeft)
    return;
  ownlockleft = lock.state == TakingJournaled;
  changelockstate(lock, TakingLeft);
  closegamefile(lock.file);
  lock.file = NoFile;
}
