// The set-up of a game folder that `newgame` makes once its arguments are
// checked: its files written aside, then put in place under the game lock.
// Apart from main.cpp so that the simulation of a shared folder (tests/sim)
// runs the very same set-up over a game that is being played.
#include <cstdio>

#include "common.h"
#include "files.h"
#include "gameid.h"
#include "journal.h"
#include "lock.h"
#include "newgame.h"

namespace {

// Room for the name of a file written aside, next to its game file.
const std::size_t StagedNameSize = 4096;

// The largest starting contents of a set-up's file: the record of the
// bombs.
const std::size_t SetUpTextSize = static_cast<std::size_t>(RecordsSize);

// The identity first, then the record of the bombs, its lines blank, then
// the five. `text` holds SetUpTextSize characters.
std::size_t setupfiletext(const GameSetup &setup, int f, char *text) {
  if (f > 1)
    return gamefiletext(setup, f - 2, text);
  if (f == 1) {
    recordstart(text);
    return RecordsSize;
  }
  newgameid(text);
  return GameIdSize;
}

// A copy that played within this last minute (the folder changes whenever
// the game lock is taken or let go) may still be running: it stops at its
// next look, but its player should hear why.
const long RecentPlaySeconds = 60;

void warnifplayed() {
  long age = folderage();
  if (age >= 0 && age < RecentPlaySeconds)
    complain(false, "warning: the game in this folder was played within "
                    "the last minute; a copy of client still running it ends "
                    "at its next move");
}

// The files that the programs of the game make in the folder, by the names
// their temporary files stand in for.
void clearleftovers() {
  const char *bases[GameFileCount + 4] = {GameIdFile, LockFile, BreakFile,
                                          MovesFile};
  for (int f = 0; f < GameFileCount; f++)
    bases[4 + f] = GameFileNames[f];
  removeleftovers(bases, GameFileCount + 4, RecentPlaySeconds);
}

// Why a file could not be written, for the end of a message.
const char *causetext(FileProblem why) {
  switch (why) {
  case FileNoSpace:
    return ": the disk is full";
  case FileReadOnlyDisk:
    return ": the disk is mounted read-only";
  case FileNoPermission:
    return ": permissions forbid it";
  case FileFolderGone:
    return ": the folder is gone";
  case FileShareGone:
    return ": the folder cannot be reached (its share's connection is lost)";
  case FileOdd:
    return ": it is not a regular file (a link, a folder, a FIFO...)";
  default:
    return "";
  }
}

// Gives up the files written aside but not yet in place.
void dropstaged(char staged[][StagedNameSize], int from, int to) {
  for (int f = from; f < to; f++)
    removegamefile(staged[f]);
}

// A game file already in the folder; with `force` it is replaced, but only
// a regular file ever is.
int refuseexisting(bool force) {
  for (const char *name : GameFileNames) {
    if (!gamefileexists(name))
      continue;
    if (!force) {
      complain(false,
               "this folder already holds a game (\"%s\" is here); add "
               "--force to start a new one over it",
               name);
      return 2;
    }
    FileProblem why = FileFine;
    char none[1];
    if (readgamefile(name, none, 0, &why) < 0 && why == FileOdd) {
      complain(false,
               "\"%s\" is not a regular file (a link, a folder, a FIFO...); "
               "nothing written",
               name);
      return 2;
    }
  }
  return 0;
}

// Tells why a set-up that lost its game lock before its journal was made
// changed nothing.
int tellnothingchanged() {
  complain(false,
           "this set-up was held up and lost the game lock \"%s\"; "
           "nothing changed: run newgame again",
           LockFile);
  return 1;
}

int lostbeforejournal(char staged[][StagedNameSize]) {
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
int settlelost(char staged[][StagedNameSize], bool heldup) {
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
           "in this folder is incomplete: run newgame --force again",
           LockFile);
  return 1;
}

// After its journal was sent, the set-up could not be made whole by this
// copy: the journal's write or sync, or a rename, failed (`heldup` false),
// or the lease could not be kept (`heldup`). Nothing is dropped and the
// lock is not let go: it is left with its journal, so that whoever takes
// it next, this copy at once (settlelost), puts the staged files still
// there in place. Cut off from the folder, the next copy that takes the
// lock does.
int leavesetup(char staged[][StagedNameSize], GameLock &lock, bool heldup) {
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
// game that may not be replaced, or the set-up has lost the game `lock`
// before its journal; the exit status. The journal (journalsetup) names
// the staged files first, so that a set-up stopped between two files is
// finished by the copy that breaks its lock, and never left half made.
int commitall(char staged[][StagedNameSize], bool force, GameLock &lock) {
  int refused = refuseexisting(force);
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

int setupfolder(const GameSetup &setup) {
  int refused = refuseexisting(setup.force);
  if (refused)
    return refused;
  if (gamefileexists(GameFileNames[0]))
    warnifplayed();
  clearleftovers();

  // Every file is written aside first, so that a failure (a full disk, a
  // folder that may not be written) changes nothing.
  char staged[SetUpFileCount][StagedNameSize];
  for (int f = 0; f < SetUpFileCount; f++) {
    char text[SetUpTextSize];
    std::size_t size = setupfiletext(setup, f, text);
    FileProblem why = FileNotWritten;
    if (!stagegamefile(setupfilename(f), text, size, staged[f],
                       sizeof staged[f], &why)) {
      dropstaged(staged, 0, f);
      complain(false,
               "could not write \"%s\" in this folder%s; nothing changed",
               setupfilename(f), causetext(why));
      return 1;
    }
  }

  // The files then take their places in order under the game lock, so that
  // a copy of the client never mixes the old game's maps with the new one,
  // and two set-ups at once do not mix theirs.
  int status = 0;
  FileFault lock = withgamelockheld([&](GameLock &held, bool &) {
    clearstalebreak();
    status = commitall(staged, setup.force, held);
    return FileFault{FileFine, nullptr};
  });
  if (lock.problem != FileFine) {
    dropstaged(staged, 0, SetUpFileCount);
    // Held, or not to be made: a full disk, a share cut off, a folder or
    // link where the lock or its gate belongs.
    if (lock.problem == FileLockHeld)
      complain(false,
               "the game lock \"%s\" is held by another program; nothing "
               "changed",
               LockFile);
    else
      complain(false,
               "the game lock \"%s\" could not be made in this folder%s; "
               "nothing changed",
               lock.file ? lock.file : LockFile, causetext(lock.problem));
    return 1;
  }
  return status;
}
