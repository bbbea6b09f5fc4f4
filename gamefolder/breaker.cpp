// Breaking a stale lock.
//
// WHY BREAKING REMOVES NO LIVE LOCK. Only the holder of the break file
// breaks, and it breaks only the very file it judged: opened by name, it
// must still hold exactly the contents judged (a lock made since has a
// NUMBER of its own), and it is marked through that opening. Before the
// rename that frees the name, the breaker looks that its hold of the break
// file is younger than a lease (a breaker held up longer may have had the
// break file judged stale and broken): otherwise it gives up and judges
// anew; a rename that the folder refuses while an opening stands is tried
// again only after the same look and a look that the name still holds the
// marked lock (moveaside). After the rename it reads what it moved by its
// new name (judgedlock); another copy's lock is put back by a rename that
// replaces nothing (putbackgamefile). A removal by name, where no rename
// can be made, is tried only right after a look by the name (removejudged).
// Hazard 2 in lock.cpp is what remains.
//
// WHY A BROKEN JOURNAL IS MADE WHOLE. The breaker makes every change of the
// lock's journal (or puts every staged file of a set-up in place) before it
// frees the name, while the name still holds the lock it judged; when one
// change cannot be written or one file that is there cannot be opened, it
// keeps the lock under its name, so that no copy reads a move half made,
// and tells the taker which file (a copy waiting for it ends: waiting helps
// nothing while the file cannot be written).

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "journal.h"
#include "layout.h"
#include "lockparts.h"
#include "temporary.h"

HeldFile openifsame(const char *name, const char *text, long size,
                    bool &writable) {
  // Opened for reading only where it may not be written (its permissions,
  // a disk mounted read-only); an opening that failed otherwise (an I/O
  // error of a share) leaves it for a later look, since a lock broken
  // unmarked could not be seen lost by its holder.
  FileProblem why = FileFine;
  HeldFile file = opengamefile(name, true, &why);
  writable = file != NoFile;
  if (!writable && (why == FileNoPermission || why == FileReadOnlyDisk))
    file = opengamefile(name, false, nullptr);
  if (file == NoFile)
    return NoFile;
  char now[LockTextSize];
  long got = readopenfile(file, now, sizeof now);
  if (got != size || std::memcmp(now, text, static_cast<std::size_t>(size))) {
    closegamefile(file);
    return NoFile;
  }
  return file;
}

bool holdsexactly(const char *name, const char *text, long size) {
  char now[LockTextSize];
  long got = readgamefile(name, now, sizeof now, nullptr);
  return got == size &&
         std::memcmp(now, text, static_cast<std::size_t>(size)) == 0;
}

bool removeifsame(const char *name, const char *text, long size) {
  bool writable = false;
  HeldFile file = openifsame(name, text, size, writable);
  return file != NoFile && removejudged(file, name, true, [&] {
           return holdsexactly(name, text, size);
         });
}

bool judgedlock(const char *aside, const char *seen, long size, bool marked) {
  char now[LockTextSize];
  long got = readgamefile(aside, now, sizeof now, nullptr);
  return got == (marked ? LockTextSize : size) &&
         std::memcmp(now, seen, static_cast<std::size_t>(size)) == 0;
}

void putbackmoved(const char *aside, const char *by) {
  if (!putbackgamefile(aside, LockFile)) {
    HeldFile moved = opengamefile(aside, true, nullptr);
    cutopenfile(moved, BrokenSize);
    removeopengamefile(moved, aside);
  }
  complain(true,
           "put back the game lock %s of another copy, which %s had "
           "moved aside",
           LockFile, by);
}

bool breaklock(const char *seen, long size, long long gatems, bool own,
               const char *&unmade) {
  bool writable = false;
  HeldFile file = openifsame(LockFile, seen, size, writable);
  if (file == NoFile)
    return false;
  bool marked = writable && cutopenfile(file, BrokenSize);
  // A lock that can be written but not marked (a full disk) is left for a
  // later look: broken unmarked, its holder, stopped on a mount that keeps
  // a removed file under a hidden name, could not see that it lost it. A
  // lock of this very process has no holder left to see it: this process
  // takes one lock at a time, and closed the one it left.
  if (writable && !marked && !own) {
    closegamefile(file);
    return false;
  }
  CellChange changes[MaxCellChanges];
  int count = readjournal(seen, size, changes);
  char staged[SetUpFileCount][MaxStagedName];
  int setups = count > 0 ? 0 : readsetupjournal(seen, size, staged);
  std::string aside = temporaryname(LockFile, ownpid());
  // The journal's files are opened before the looks at the hold and, when
  // there is a journal to make, at the name: the name leaves the judged
  // lock once another copy has broken it (this hold lost) or its holder,
  // back with its move made, has let go of it. While the name holds it no
  // set-up can have put files in place, so a write held up past the looks
  // lands in the files of the journal's own game (replaced ones then, never
  // a new game's).
  HeldFile files[MaxCellChanges];
  unmade = openredo(changes, count, files);
  bool recent =
      leaseclockms() - gatems < LeaseSeconds * 1000 &&
      ((count == 0 && setups == 0) || judgedlock(LockFile, seen, size, marked));
  // The move first, while the lock still has the name: a copy that takes
  // the lock once the name is free reads the move made, and a breaker that
  // dies in the middle of it leaves the journal where the next breaker
  // finds it. A set-up's journal alike: its files still aside are put in
  // place, so that no copy plays on a set-up cut short.
  // A journal whose changes could not all be made (a write failed, a file
  // could not be opened) keeps the lock under its name, marked: the move
  // must not be half made for the next holder, and the next breaker makes
  // it again (the same bytes). With a file that could not be opened none
  // is written, so that no later change lands before its own.
  const char *written = redo(changes, count, files, recent && !unmade);
  if (!recent) {
    unmade = nullptr;
    closegamefile(file);
    return false;
  }
  if (!unmade)
    unmade = written ? written : redosetup(staged, setups);
  if (unmade) {
    closegamefile(file);
    return false;
  }
  // Each later try of the rename only while the hold is recent and the name
  // still holds the marked lock: a look without an opening, which on SMB
  // would stand in the way of the rename itself.
  auto still = [&] {
    FileStamp now = {};
    return leaseclockms() - gatems < LeaseSeconds * 1000 &&
           stampgamefile(LockFile, now) == FileFine &&
           (marked ? now.size == BrokenSize
                   : judgedlock(LockFile, seen, size, marked));
  };
  if (!moveaside(file, LockFile, aside.c_str(), still)) {
    // A folder that renames no file that anyone has open (the Windows build
    // under Wine on SMB opens a file to rename it, so it renames nothing
    // there): the marked lock is removed by its name, each try after a read
    // by that name that shows the very lock judged and marked. Only the
    // holder of the break file breaks a marked lock, and its holder, seeing
    // the mark, writes nothing more into it.
    if (!marked) {
      closegamefile(file);
      return false;
    }
    return removejudged(file, LockFile, false, [&] {
      return judgedlock(LockFile, seen, size, marked);
    });
  }
  if (!judgedlock(aside.c_str(), seen, size, marked)) {
    closegamefile(file);
    putbackmoved(aside.c_str(), "a late break");
    return false;
  }
  if (file != NoFile)
    removeopengamefile(file, aside.c_str());
  else
    removegamefile(aside.c_str());
  return true;
}

LockLook clearstale(GameLock &lock, long long &gatebusysince,
                    const char *&unmade) {
  char seen[LockTextSize];
  long size = 0;
  FileProblem why = FileFine;
  if (!readlock(LockFile, seen, size, why))
    return why == FileGone ? LockGone
                           : (why == FileOdd ? LockNotFile : LockHeld);
  bool own = false;
  if (!stale(LockFile, seen, size, &own))
    return LockHeld;
  long long gatems = leaseclockms();
  // Another copy in the gate is making the lock or the break file: the
  // lock is looked at again after a pause.
  FileProblem gatewhy = FileFine;
  if (takegate(gatewhy, gatebusysince) != GateTaken)
    return LockHeld;
  bool breaking = createexclusive(BreakFile, lock.token,
                                  static_cast<std::size_t>(lock.size));
  leavegate();
  if (!breaking) {
    // Someone else is breaking it, or died breaking it.
    char breaker[LockTextSize];
    long breakersize = 0;
    if (readlock(BreakFile, breaker, breakersize, why) &&
        stale(BreakFile, breaker, breakersize))
      removeifsame(BreakFile, breaker, breakersize);
    return why == FileOdd ? LockNotFile : LockHeld;
  }
  changelockstate(lock, TakingBreaking);
  bool broken = breaklock(seen, size, gatems, own, unmade);
  removeifsame(BreakFile, lock.token, lock.size);
  changelockstate(lock, TakingFree);
  if (broken && size == 0) {
    complain(true,
             "removed the lock %s of a copy that stopped before it wrote "
             "its name (the lock was empty)",
             LockFile);
  } else if (broken) {
    // The holder's host name, number and taking; its place is for copies,
    // not for the player.
    long shown = 0;
    int blanks = 0;
    while (shown < size && seen[shown] != '\n' && seen[shown] >= ' ' &&
           (seen[shown] != ' ' || ++blanks < 3) && shown < ShownMost)
      shown++;
    complain(true, "removed the lock %s of a copy that stopped (%.*s)",
             LockFile, static_cast<int>(shown), seen);
  }
  return broken ? LockGone : LockHeld;
}

void clearlockleftovers() {
  const char *const bases[] = {LockFile, BreakFile};
  removeleftovers(bases, 2, LeftoverSeconds);
  // A gate whose holder was killed in it.
  if (gatefolderage(GateFolder) > GateStaleAge)
    removegatefolder(GateFolder);
}

void clearstalebreak() {
  char breaker[LockTextSize];
  long size = 0;
  FileProblem why = FileFine;
  if (readlock(BreakFile, breaker, size, why) &&
      stale(BreakFile, breaker, size))
    removeifsame(BreakFile, breaker, size);
}
