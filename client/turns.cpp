// The turn cycle: load, draw, bomb, pass the turn, wait for it to come back.
#include <iostream>

#include "client.h"
#include "common.h"
#include "terminal.h"

namespace {

// The bombing prompt, repeated until an entry is accepted: the help entry
// 10 10, or a cell of the board that holds none of this player's ships.
void readtarget(const Maze shipMaze, int playerNumber, int &row, int &column) {
  for (;;) {
    bombingprompt();
    readcell(row, column);
    if (row == 10 && column == 10)
      return;
    if (onboard(row, column) && shipMaze[row][column] != playerNumber)
      return;
    std::cout << "\n\n\t You Have entered wrong or invalid co-ordinates \n\t "
                 "(press 10 10 on next input for help )";
  }
}

} // namespace

// Waits for this player's turn and comes back with both maps as they were
// when it came. The turn number is looked at once as the wait begins, then
// once per key press; no timer runs in between, unless `watch` adds a look
// every WatchLookMs. When the turn is known (`knownturn`: this player has
// just passed it, or read it under the lock, and the maps are as read or
// written then), the first look is left out: on a network folder every
// look costs round trips.
WaitResult turnwait(int playerNumber, int playerCount, bool watch,
                    int knownturn, Maze hitMaze, Maze shipMaze) {
  // The maps as read or written at the known turn; the bombs not counted.
  TurnSeen seen = {knownturn, -1};
  bool look = knownturn == 0;
  for (;;) {
    if (look)
      stopunlessfine(
          lookatturnonce(playerNumber, playerCount, seen, hitMaze, shipMaze));
    look = true;
    int turn = seen.turn;
    // A game that is over gives nobody a turn, the player who has it
    // included: the end is looked at first.
    if (checkendm(hitMaze, playerCount) != 0)
      return WaitGameOver;
    if (turn == playerNumber) {
      turncame(playerNumber, playerCount);
      return WaitMyTurn;
    }
    if ((watch ? waitkeyfor(WatchLookMs) : waitkey()) == -1)
      endofinput();
  }
}

int gameover(const Maze hitMaze, int playerCount, bool started) {
  int out = checkendm(hitMaze, playerCount);
  char id[IdSize + 1] = {};
  bool named = readplayerid(out, id).problem == FileFine;
  // The list is outside input: a byte that the terminal would act on is
  // not passed to it.
  for (int i = 0; named && i < IdSize; i++)
    if (static_cast<unsigned char>(id[i]) < 0x20 || id[i] == 0x7f)
      id[i] = '?';
  const char *said = started ? "this game is over already" : "the game is over";
  // Started in a finished game, the copy has shown nothing: the line
  // needs no line break before it.
  if (named)
    complain(!started, "%s: player %d (%s) is out", said, out, id);
  else
    complain(!started, "%s: player %d is out", said, out);
  return 0;
}

// The frame of a copy whose bomb has passed the turn, or whose turn another
// copy of the same player has taken: the boards as written or read under
// the lock, and the waiting text in the colour that the boards left.
// The turn has passed, so the title that called the player back goes.
void waitingframe(const Maze shipMaze, const Maze hitMaze, int playerNumber) {
  restoretitle();
  waitscreen(shipMaze, hitMaze, playerNumber, false);
}

// Each pass starts from the maps as they are now (or as the look that
// found the turn read them) and ends the copy when a player is out in
// them, before any prompt: no bomb is offered in a game that is over.
int turncycle(int playerNumber, int playerCount, Maze shipMaze, Maze hitMaze,
              bool watch, bool fresh) {
  for (;;) {
    if (!fresh)
      stopunlessfine(loadboth(hitMaze, shipMaze));
    fresh = false;
    if (checkendm(hitMaze, playerCount) != 0)
      return gameover(hitMaze, playerCount);
    boardscreen(shipMaze, hitMaze, playerNumber);
    int row = 0;
    int column = 0;
    readtarget(shipMaze, playerNumber, row, column);
    if (row == 10) {
      if (helpscreen() == HelpQuit)
        return 0;
      continue;
    }
    // A cell bombed before changes nothing: the next pass shows the maps
    // as they are.
    if (hitMaze[row][column] != 0)
      continue;
    BombEnd bombed = BombNotDropped;
    int turn = 0;
    stopunlessfine(dropbomb(row, column, playerNumber, playerCount, hitMaze,
                            shipMaze, bombed, turn));
    if (bombed == BombGameOver)
      return gameover(hitMaze, playerCount);
    if (bombed == BombNotDropped)
      continue;
    waitingframe(shipMaze, hitMaze, playerNumber);
    if (bombed == BombTurnPassed)
      complain(true,
               "the turn has passed: another copy signed in as player %d "
               "has moved; this bomb was not dropped",
               playerNumber);
    if (turnwait(playerNumber, playerCount, watch, turn, hitMaze, shipMaze) ==
        WaitGameOver)
      return gameover(hitMaze, playerCount);
    fresh = true;
  }
}
