// `newgame`: puts the current folder into the starting state of a game.
//
// Exit statuses: 0 when the game is set up; 2 when it is refused (bad
// arguments, a game already in the folder without --force, a game file that
// is not a regular file); 1 when the files could not be written or the game
// lock could not be had. Whenever the status is not 0, no game file has
// changed, but for the one case that the message says (a file that could
// not be put in place after others were).
#include <cstdio>

#include "client.h"
#include "files.h"
#include "newgame.h"

namespace {

// Gives up the files written aside but not yet in place.
void dropstaged(char staged[][4096], int from, int to) {
  for (int f = from; f < to; f++)
    removegamefile(staged[f]);
}

// A game file already in the folder; with `force` it is replaced, but only
// a regular file ever is.
int refuseexisting(bool force) {
  for (const char *name : GameFiles) {
    if (!gamefileexists(name))
      continue;
    if (!force) {
      std::fprintf(stderr,
                   "newgame: this folder already holds a game (\"%s\" is "
                   "here); add --force to start a new one over it\n",
                   name);
      return 2;
    }
    FileCheck why = FileOk;
    char none[1];
    if (readgamefile(name, none, 0, &why) < 0 && why == FileNotRegular) {
      std::fprintf(stderr,
                   "newgame: \"%s\" is not a regular file (a link, a folder, "
                   "a FIFO...); nothing written\n",
                   name);
      return 2;
    }
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  GameSetup setup;
  char message[512];
  switch (checkarguments(argc, argv, setup, message, sizeof message)) {
  case ArgumentsHelp:
    std::fputs(HelpText, stdout);
    return 0;
  case ArgumentsBad:
    std::fprintf(stderr, "newgame: %s\n%s\n", message, UsageLine);
    return 2;
  case ArgumentsFine:
    break;
  }

  int refused = refuseexisting(setup.force);
  if (refused)
    return refused;

  // Every file is written aside first, so that a failure (a full disk, a
  // folder that may not be written) changes nothing.
  char staged[GameFileCount][4096];
  for (int f = 0; f < GameFileCount; f++) {
    char text[GameTextSize];
    std::size_t size = gamefiletext(setup, f, text);
    if (!stagegamefile(GameFiles[f], text, size, staged[f], sizeof staged[f])) {
      dropstaged(staged, 0, f);
      std::fprintf(stderr,
                   "newgame: could not write \"%s\" in this folder; nothing "
                   "changed\n",
                   GameFiles[f]);
      return 1;
    }
  }

  // The files then take their places in order under the game lock, so that
  // a copy of the client never mixes the old game's maps with the new one,
  // and two set-ups at once do not mix theirs.
  FileFault lock = lockgame("newgame");
  if (lock.problem != FileFine) {
    dropstaged(staged, 0, GameFileCount);
    std::fprintf(stderr,
                 "newgame: the game lock \"%s\" is held by another program; "
                 "nothing changed\n",
                 LockFile);
    return 1;
  }
  refused = refuseexisting(setup.force);
  if (refused) {
    unlockgame();
    dropstaged(staged, 0, GameFileCount);
    return refused;
  }
  for (int f = 0; f < GameFileCount; f++) {
    if (!commitgamefile(staged[f], GameFiles[f])) {
      unlockgame();
      dropstaged(staged, f, GameFileCount);
      std::fprintf(stderr,
                   "newgame: could not put \"%s\" in place; the game in this "
                   "folder is incomplete: run newgame --force again\n",
                   GameFiles[f]);
      return 1;
    }
  }
  unlockgame();

  std::printf("newgame: a game for %d player%s is set up; player %d moves "
              "first\n",
              setup.playerCount, setup.playerCount == 1 ? "" : "s",
              setup.first);
  return 0;
}
