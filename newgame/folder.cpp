// The set-up of a game folder that `newgame` makes once its arguments are
// checked: its files written aside, then put in place under the game lock.
// Apart from main.cpp so that the simulation of a shared folder (tests/sim)
// runs the very same set-up over a game that is being played.
#include <cstdio>

#include "commitsetup.h"
#include "common.h"
#include "files.h"
#include "gameid.h"
#include "journal.h"
#include "lock.h"
#include "newgame.h"

namespace {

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
  char client[128];
  siblingname("client", client, sizeof client);
  if (age >= 0 && age < RecentPlaySeconds)
    complain(false,
             "warning: the game in this folder was played within the last "
             "minute; a copy of %s still running it ends at its next move",
             client);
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

} // namespace

int setupfolder(const GameSetup &setup) {
  if (stickyfolderforbids()) {
    complain(false, "%s", StickyFolderText);
    return 2;
  }
  int refused = refuseexisting(setup.force);
  if (refused)
    return refused;
  if (gamefileexists(GameFileNames[0]))
    warnifplayed();
  clearleftovers();

  // Every file is written aside first, so that a failure (a full disk, a
  // folder that may not be written) changes nothing.
  StagedNames staged;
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
  FileFault lock = {FileFine, nullptr};
  int status = commitsetup(staged, refuseexisting, setup.force, lock);
  if (lock.problem != FileFine) {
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
