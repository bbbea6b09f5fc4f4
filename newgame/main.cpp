// `newgame`: puts the current folder into the starting state of a game.
//
// Exit statuses: 0 when the game is set up; 2 when it is refused (bad
// arguments, a game already in the folder without --force, a game file that
// is not a regular file); 1 when the files could not be written or the game
// lock could not be had. Whenever the status is not 0, no game file has
// changed, but for the one case that the message says (a file that could
// not be put in place after others were).
#include <cstdio>

#include "common.h"
#include "files.h"
#include "lock.h"
#include "newgame.h"

namespace {

// Room for the name of a file written aside, next to its game file.
const std::size_t StagedNameSize = 4096;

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

// Puts the staged files in place in order, unless the folder now holds a
// game that may not be replaced; the exit status.
int commitall(char staged[][StagedNameSize], bool force) {
  int refused = refuseexisting(force);
  if (refused) {
    dropstaged(staged, 0, GameFileCount);
    return refused;
  }
  for (int f = 0; f < GameFileCount; f++) {
    if (!commitgamefile(staged[f], GameFileNames[f])) {
      dropstaged(staged, f, GameFileCount);
      complain(false,
               "could not put \"%s\" in place; the game in this folder is "
               "incomplete: run newgame --force again",
               GameFileNames[f]);
      return 1;
    }
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  setprogramname("newgame");
  GameSetup setup;
  char message[512];
  switch (checkarguments(argc, argv, setup, message, sizeof message)) {
  case ArgumentsHelp:
    writehelp(stdout);
    return 0;
  case ArgumentsBad:
    complain(false, "%s\n%s", message, UsageLine);
    return 2;
  case ArgumentsFine:
    break;
  }

  int refused = refuseexisting(setup.force);
  if (refused)
    return refused;

  // Every file is written aside first, so that a failure (a full disk, a
  // folder that may not be written) changes nothing.
  char staged[GameFileCount][StagedNameSize];
  for (int f = 0; f < GameFileCount; f++) {
    char text[GameTextSize];
    std::size_t size = gamefiletext(setup, f, text);
    if (!stagegamefile(GameFileNames[f], text, size, staged[f],
                       sizeof staged[f])) {
      dropstaged(staged, 0, f);
      complain(false, "could not write \"%s\" in this folder; nothing changed",
               GameFileNames[f]);
      return 1;
    }
  }

  // The files then take their places in order under the game lock, so that
  // a copy of the client never mixes the old game's maps with the new one,
  // and two set-ups at once do not mix theirs.
  int status = 0;
  FileFault lock = withgamelock([&] {
    status = commitall(staged, setup.force);
    return FileFault{FileFine, nullptr};
  });
  if (lock.problem != FileFine) {
    dropstaged(staged, 0, GameFileCount);
    complain(false,
             "the game lock \"%s\" is held by another program; nothing "
             "changed",
             LockFile);
    return 1;
  }
  if (status != 0)
    return status;

  std::printf("%s: a game for %d player%s is set up; player %d moves first\n",
              programname(), setup.playerCount,
              setup.playerCount == 1 ? "" : "s", setup.first);
  return 0;
}
