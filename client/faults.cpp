// The texts that tell a player what is wrong with a game file, and the end
// of the program that follows.
#include <cstdio>
#include <cstdlib>

#include "client.h"
#include "common.h"

namespace {

// Why the game lock could not be had, named by its holder: removing the
// lock is said only where its holder is known to have ended (a process of
// this machine); a lock whose holder still runs, or runs where this
// machine cannot look, may be live, and a removal would let two copies
// write at once.
const char *lockheldtext(char *text, std::size_t size) {
  char holder[160];
  FileProblem why = FileFine;
  ProcessState state = lockholder(holder, sizeof holder, &why);
  const char *before = "; see which copy of ";
  const char *name = programname();
  const char *after = " in this folder holds it";
  // A lock that names nobody: one that cannot be read, or is empty.
  if (why == FileBlocked)
    before = ": it cannot be read (its permissions, or an I/O error), so "
             "its holder is not known; see which copy of ";
  else if (why == FileShort)
    before = ": it is empty (its maker stopped before it wrote its name) "
             "and could not be removed; see which copy of ";
  if (holder[0] != '\0') {
    name = holder;
    before = state == ProcessGone
                 ? ": the copy that holds it ("
                 : (state == ProcessAlive
                        ? ": it is held by a copy still running on this "
                          "machine ("
                        : ": it is held by ");
    after = state == ProcessGone
                ? ") has ended, and the lock could not be removed; remove it"
                : (state == ProcessAlive
                       ? "); see whether that copy is stopped"
                       : ", a copy on another machine or system; see "
                         "whether that copy still runs and still reaches "
                         "this folder");
  }
  std::snprintf(text, size, "could not be had for %ld seconds%s%s%s",
                LockGiveUpSeconds, before, name, after);
  return text;
}

// What is wrong with `fault.file`, as the end of a sentence that begins
// with the file's name; made in `text`.
const char *explain(FileFault fault, char *text, std::size_t size) {
  bool map = fault.file == ShipFile || fault.file == HitFile;
  bool gate = fault.file == GateFolder;
  bool lock = fault.file == LockFile || gate;
  switch (fault.problem) {
  case FileGone:
    return "is missing";
  case FileOdd:
    return gate ? "is not a folder (the game makes it, empty, for a moment)"
                : "is not a regular file";
  case FileBlocked:
    return "cannot be opened";
  case FileNotWritten:
    return lock ? "could not be made: this folder cannot be written to"
                : "could not be written";
  case FileNoSpace:
    return lock ? "could not be made: the disk is full"
                : "could not be written: the disk is full";
  case FileReadOnlyDisk:
    return lock ? "could not be made: the disk is mounted read-only"
                : "could not be written: the disk is mounted read-only";
  case FileNoPermission:
    return lock ? "could not be made: this folder may not be written to "
                  "(permissions)"
                : "may not be opened or written (permissions)";
  case FileBadLayout:
    // A bomb takes a cell never bombed before: a record with a line for
    // every cell belongs to no game that can go on.
    if (fault.file == MovesFile)
      return "holds more bombs than a game can have";
    return "must begin with the turn number as one digit";
  case FileShort:
    if (map)
      std::snprintf(text, size, "holds fewer than %d characters", MapSize);
    else
      std::snprintf(text, size,
                    "holds fewer three-character iDs than %s counts players",
                    PlayerCountFile);
    return text;
  case FileNoNumber:
    return "holds no number";
  case FileBadNumber:
    if (fault.file == PlayerCountFile)
      std::snprintf(text, size, "must hold a number of players from 1 to %d",
                    MaxPlayers);
    else
      return "must hold a turn number from 1 to the number of players";
    return text;
  case FileLockHeld:
    if (gate) {
      std::snprintf(text, size,
                    "stood in the way for %ld seconds and could not be "
                    "removed (it holds a folder, or its permissions forbid "
                    "it); if no copy of %s is playing in this folder, "
                    "remove it",
                    LockGiveUpSeconds, programname());
      return text;
    }
    return lockheldtext(text, size);
  default:
    return "is broken";
  }
}

} // namespace

void gamefilefailure(FileFault fault, bool starting) {
  // A file that could not be read or written while the folder cannot be
  // reached is the folder's fault, not the file's.
  if (fault.problem != FileReplaced && fault.problem != FileShareGone &&
      sharecutoff())
    fault.problem = FileShareGone;
  if (fault.problem == FileShareGone) {
    complain(!starting,
             "the game folder cannot be reached (the connection to the share "
             "that holds it is lost); %s",
             starting ? "start this copy again once it is mounted again"
                      : "the game cannot go on");
    std::exit(2);
  }
  if (fault.problem == FileReplaced) {
    complain(!starting, "a new game was set up in this folder; this copy's "
                        "game is over, and it wrote nothing into the new one");
    std::exit(2);
  }
  // At the start the player is sent to the set-up program, named as it
  // goes by beside this one.
  char ending[192] = "the game cannot go on";
  if (starting) {
    char newgame[128];
    siblingname("newgame", newgame, sizeof newgame);
    std::snprintf(ending, sizeof ending, "%s sets up a game in %s", newgame,
                  fault.problem == FileFolderGone ? "a folder" : "this folder");
  }
  // Whichever file was wanted, the folder is what is missing.
  if (fault.problem == FileFolderGone) {
    complain(!starting, "the game folder is gone (removed or renamed); %s",
             ending);
    std::exit(2);
  }
  char text[LockTextSize];
  complain(!starting, "%s %s; %s", fault.file,
           explain(fault, text, sizeof text), ending);
  std::exit(2);
}

void stopunlessfine(FileFault fault) {
  if (fault.problem != FileFine)
    gamefilefailure(fault, false);
}
