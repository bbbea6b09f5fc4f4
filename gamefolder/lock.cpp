// The game lock.
//
// The lock is the file "game.lock", made with an exclusive create: of all
// copies that try at once, on this machine or on others sharing the folder
// over the network, exactly one creates it. It holds the holder's host
// name, process number and a number that no other taking of the lock
// shares, so that its contents tell one taking from another.
//
// A lock whose holder died must not block the game. It is stale when its
// holder ran on this machine and that process no longer exists, or, for a
// holder elsewhere (or a process number used again), when the file is older
// than StaleAge seconds by the clock of the file system: a holder keeps it
// for milliseconds only.
//
// Breaking a stale lock must not remove a live one. Two copies may both
// find the same stale lock; if both simply removed "game.lock", the second
// could remove the new lock that a third copy made in between. So breaking
// has its own exclusive file, "game.lock.break": only its holder breaks,
// and it first reads "game.lock" again and removes it only when it still
// holds exactly the stale contents judged before. Since each taking of the
// lock has its own contents, a lock made after that judgement never
// matches. The one gap left, between that second read and the removal, can
// only be used by the stale holder itself letting go, which a dead holder
// cannot do; only a holder that was stopped (not killed) for StaleAge
// seconds in the middle of its few milliseconds could, and it too lets go
// only of a lock that still holds its own contents. A breaker that dies
// holding "game.lock.break" is itself judged stale the same way, and its
// file removed only after the same re-check. A lock file left empty (its
// maker stopped between creating and writing it) names no process, so it
// is judged by its age alone.
#include "lock.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common.h"
#include "layout.h"

namespace {

const long StaleAge = 10;
const long EmptyStaleAge = 1;
const long GiveUpMs = LockGiveUpSeconds * 1000;
const long TellMs = 1000;
const int UnmadeTries = 100;

// "HOST PID NUMBER\n", with a NUMBER that no other taking shares: the clock
// and a count of this process's takings.
void maketoken(GameLock &lock) {
  static unsigned long takings = 0;
  long pid = 0;
  processidentity(lock.host, sizeof lock.host, pid);
  takings++;
  unsigned long long now = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  int size = std::snprintf(lock.token, sizeof lock.token, "%s %ld %llu-%lu\n",
                           lock.host, pid, now, takings);
  lock.size = size < 0 ? 0 : (size < LockTextSize ? size : LockTextSize - 1);
}

// A lock whose holder is gone: its process on this machine has ended, or
// the file has been there far longer than any holder keeps it.
bool stale(const GameLock &lock, const char *name, const char *text,
           long size) {
  long at = 0;
  while (at < size && text[at] != ' ')
    at++;
  bool here = at < size &&
              static_cast<std::size_t>(at) == std::strlen(lock.host) &&
              std::memcmp(text, lock.host, static_cast<std::size_t>(at)) == 0;
  if (here) {
    int pid = 0;
    if (numberfromtext(text + at, size - at, pid) && pid > 0 &&
        !processalive(pid))
      return true;
  }
  // A holder writes its name into the lock as soon as it has made it, so a
  // lock that names nobody, and is not brand new, was left by a copy that
  // died in between; no process can be asked about it.
  long age = gamefileage(name);
  return age > (size == 0 ? EmptyStaleAge : StaleAge);
}

// Removes `name` when it still holds `text`.
bool removeifsame(const char *name, const char *text, long size) {
  char now[LockTextSize];
  long got = readgamefile(name, now, sizeof now);
  if (got != size || std::memcmp(now, text, static_cast<std::size_t>(size)))
    return false;
  return removegamefile(name);
}

// Reads a lock file; false when it is not there (or not a file).
bool readlock(const char *name, char *text, long &size, bool &gone) {
  FileProblem why = FileFine;
  size = readgamefile(name, text, LockTextSize, &why);
  gone = size < 0 && why == FileGone;
  return size >= 0;
}

// Tries to clear the way to the lock. True when the lock is gone (let go
// or broken), so that taking it is worth another try at once.
bool clearstale(const GameLock &lock) {
  char seen[LockTextSize];
  long size = 0;
  bool gone = false;
  if (!readlock(LockFile, seen, size, gone))
    return gone;
  if (!stale(lock, LockFile, seen, size))
    return false;
  if (!createexclusive(BreakFile, lock.token,
                       static_cast<std::size_t>(lock.size))) {
    // Someone else is breaking it, or died breaking it.
    char breaker[LockTextSize];
    long breakersize = 0;
    if (readlock(BreakFile, breaker, breakersize, gone) &&
        stale(lock, BreakFile, breaker, breakersize))
      removeifsame(BreakFile, breaker, breakersize);
    return false;
  }
  bool broken = removeifsame(LockFile, seen, size);
  removeifsame(BreakFile, lock.token, lock.size);
  if (broken) {
    long shown = 0;
    while (shown < size && seen[shown] != '\n' && seen[shown] >= ' ')
      shown++;
    complain(true, "removed the lock %s of a copy that stopped (%.*s)",
             LockFile, static_cast<int>(shown), seen);
  }
  return broken;
}

// A lock that could not be made for a cause that no holder's letting go
// mends. A full disk is waited out, a second between tries and said once,
// since space may be freed at any moment; a folder that may not be written,
// a read-only file system or a folder that has gone end the taking at once.
// True for these; false when the lock is simply held, or no cause is told.
bool lockunmadefor(FileProblem why, bool &spacetold) {
  if (why == FileNoSpace) {
    waitforspace(spacetold);
    return true;
  }
  return why == FileNoPermission || why == FileReadOnlyDisk ||
         why == FileFolderGone;
}

long elapsedms(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - since)
          .count());
}

} // namespace

FileFault lockgame(GameLock &lock) {
  maketoken(lock);
  std::chrono::steady_clock::time_point start =
      std::chrono::steady_clock::now();
  bool told = false;
  bool spacetold = false;
  long pausems = 1;
  // Times in a row that the lock was not there and yet could not be made.
  int unmade = 0;
  for (;;) {
    FileProblem why = FileFine;
    if (createexclusive(LockFile, lock.token,
                        static_cast<std::size_t>(lock.size), &why))
      return FileFault{FileFine, nullptr};
    if (lockunmadefor(why, spacetold)) {
      if (why != FileNoSpace)
        return FileFault{why, LockFile};
      start = std::chrono::steady_clock::now();
      continue;
    }
    if (clearstale(lock)) {
      // Another copy may have let go between the two looks, but not a
      // hundred times running: the folder (or the file size limit) lets
      // no file be made, and trying on would only burn the processor.
      if (++unmade >= UnmadeTries)
        return FileFault{FileNotWritten, LockFile};
      continue;
    }
    unmade = 0;
    long waited = elapsedms(start);
    if (waited >= GiveUpMs)
      return FileFault{FileLockHeld, LockFile};
    if (!told && waited >= TellMs) {
      complain(true, "waiting for the game lock %s...", LockFile);
      told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pausems));
    if (pausems < 50)
      pausems *= 2;
  }
}

void unlockgame(const GameLock &lock) {
  removeifsame(LockFile, lock.token, lock.size);
}
