// The holder of the game lock: the line that names it, and the one verdict
// on a holder that every other piece uses (stale). A holder is judged by
// its process only where its host name and place are the looker's own
// (assumption 5 in lock.cpp), and by the lock's age on the file server's
// clock everywhere else (assumption 2).

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "journal.h"
#include "layout.h"
#include "lockparts.h"
#include "temporary.h"

void maketoken(GameLock &lock) {
  thread_local unsigned long takings = 0;
  const ProcessIdentity &me = processidentity();
  takings++;
  unsigned long long now = static_cast<unsigned long long>(leaseclockms());
  int size =
      std::snprintf(lock.token, sizeof lock.token, "%s %ld %llu-%lu %s\n",
                    me.host, me.pid, now, takings, me.place);
  lock.size = size < 0 ? 0 : (size < LockTextSize ? size : LockTextSize - 1);
  lock.file = NoFile;
  lock.written = 0;
  lock.state = TakingFree;
}

ProcessState holderstate(const char *text, long size, int &holder,
                         long *shown) {
  long line = 0;
  while (line < size && text[line] != '\n')
    line++;
  long at = 0;
  const char *host = nullptr, *pid = nullptr, *number = nullptr,
             *place = nullptr;
  long hostsize = 0, pidsize = 0, numbersize = 0, placesize = 0;
  bool named = nextword(text, line, at, host, hostsize) &&
               nextword(text, line, at, pid, pidsize);
  if (shown) {
    *shown = 0;
    while (named && *shown < pid + pidsize - text && text[*shown] >= ' ')
      ++*shown;
  }
  named = named && nextword(text, line, at, number, numbersize) &&
          nextword(text, line, at, place, placesize);
  holder = 0;
  if (!named || !numberfromtext(pid, pidsize, holder) || holder <= 0)
    return ProcessElsewhere;
  return processstate(host, hostsize, holder, place, placesize);
}

bool stale(const char *name, const char *text, long size, bool *own) {
  int holder = 0;
  ProcessState state = holderstate(text, size, holder);
  bool mine = state == ProcessAlive && holder == ownpid();
  if (own)
    *own = mine;
  // A lock of this very process, which takes one lock at a time, is one
  // that it left: held when the folder was cut off (gone with the
  // connection, its file was never let go), or left with its journal when
  // a write or a renewal failed after it (leavelock). Its journal is made
  // now as that of any holder that stopped.
  if (mine)
    return true;
  if (state != ProcessElsewhere)
    return state == ProcessGone;
  // A holder writes its name into the lock as soon as it has made it, so a
  // lock that names nobody, and is not brand new, was left by a copy that
  // died in between; no process can be asked about it.
  long age = gamefileage(name);
  return age > (size == 0 ? EmptyStaleAge : StaleAge);
}

bool holdsmytoken(const GameLock &lock, const char *name) {
  char text[LockTextSize];
  long got = readgamefile(name, text, sizeof text, nullptr);
  return got >= lock.size &&
         std::memcmp(text, lock.token, static_cast<std::size_t>(lock.size)) ==
             0;
}

bool readlock(const char *name, char *text, long &size, FileProblem &why) {
  why = FileFine;
  size = readgamefile(name, text, LockTextSize, &why);
  return size >= 0;
}

ProcessState lockholder(char *holder, std::size_t size, FileProblem *why) {
  char text[LockTextSize];
  FileProblem read = FileFine;
  long got = readgamefile(LockFile, text, sizeof text, &read);
  if (why)
    *why = got == 0
               ? FileShort
               : (got < 0 && (read == FileBlocked || read == FileNoPermission)
                      ? FileBlocked
                      : FileFine);
  int pid = 0;
  long shown = 0;
  ProcessState state =
      got > 0 ? holderstate(text, got, pid, &shown) : ProcessElsewhere;
  std::snprintf(holder, size, "%.*s",
                static_cast<int>(shown < ShownMost ? shown : ShownMost), text);
  return state;
}
