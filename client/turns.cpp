// The turn cycle: load, draw, bomb, pass the turn, wait for it to come back.
#include <iostream>

#include "client.h"
#include "terminal.h"

namespace {

// The bombing prompt, repeated until an entry is accepted: the help entry
// 10 10, or a cell of the board that holds none of this player's ships.
void readtarget(const Maze shipMaze, int playerNumber, int &row, int &column) {
  for (;;) {
    setColor(ColourBrightWhite);
    std::cout << " \n\n\n\n\n\n\n     Please, Enter your choice of "
                 "co-ordinates for bombing  :  ";
    readcell(row, column);
    if (row == 10 && column == 10)
      return;
    if (onboard(row, column) && shipMaze[row][column] != playerNumber)
      return;
    std::cout << "\n\n\t You Have entered wrong or invalid co-ordinates \n\t "
                 "(press 10 10 on next input for help )";
  }
}

// One look at the turn, under the game lock, so that a look never falls
// in the middle of another copy's move. A look that finds another player's
// turn also reads the bomb map, to see whether the game is over; one that
// finds this player's turn reads both maps, which the bombing screen then
// shows without another taking of the lock.
void lookatturn(int playerNumber, int playerCount, int &turn, Maze hitMaze,
                Maze shipMaze) {
  stopunlessfine(withgamelock([&] {
    FileFault fault = readturnof(playerCount, turn);
    if (fault.problem == FileFine)
      fault = loadmaze(HitFile, hitMaze);
    if (fault.problem == FileFine && turn == playerNumber)
      fault = loadmaze(ShipFile, shipMaze);
    return fault;
  }));
}

// Waits for this player's turn and comes back with both maps as they were
// when it came. The turn number is looked at once as the wait begins, then
// once per key press; no timer runs in between, unless `watch` adds a look
// every WatchLookMs. Right after this player passed the turn (`passed`),
// the turn is another player's unless this player is the only one, and the
// maps just written tell whether the game is over, so the first look is
// left out: on a network folder every look costs round trips.
WaitResult waitforturn(int playerNumber, int playerCount, bool watch,
                       bool passed, Maze hitMaze, Maze shipMaze) {
  bool look = !passed || playerCount == 1;
  for (;;) {
    int turn = 0;
    if (look)
      lookatturn(playerNumber, playerCount, turn, hitMaze, shipMaze);
    look = true;
    if (turn == playerNumber)
      return WaitMyTurn;
    if (checkendm(hitMaze, playerCount) != 0)
      return WaitGameOver;
    if ((watch ? waitkeyfor(WatchLookMs) : waitkey()) == -1)
      endofinput();
  }
}

} // namespace

WaitResult turnwait(int playerNumber, int playerCount, bool watch) {
  Maze hitMaze;
  Maze shipMaze;
  return waitforturn(playerNumber, playerCount, watch, false, hitMaze,
                     shipMaze);
}

int turncycle(int playerNumber, int playerCount, Maze shipMaze, Maze hitMaze,
              bool watch) {
  int elimination = 0;
  // True when the maps were read under the lock by the look that found
  // this player's turn: the bombing screen shows them as they are.
  bool fresh = false;
  for (;;) {
    if (elimination != 0)
      return 0;
    if (!fresh)
      stopunlessfine(loadboth(hitMaze, shipMaze));
    fresh = false;
    clearscreen();
    std::cout << "\n\n\n\n\n";
    displaym(shipMaze, hitMaze, playerNumber);
    int row = 0;
    int column = 0;
    readtarget(shipMaze, playerNumber, row, column);
    if (row == 10) {
      HelpResult help = helpscreen();
      if (help == HelpQuit)
        return 0;
      if (help == HelpContinue)
        continue;
    } else if (hitMaze[row][column] == 0) {
      bool bombed = false;
      stopunlessfine(dropbomb(row, column, playerNumber, playerCount, hitMaze,
                              shipMaze, bombed));
      if (bombed) {
        // The screen shows the maps as this copy wrote them under the lock.
        clearscreen();
        displaym(shipMaze, hitMaze, playerNumber);
        std::cout << "\n\n\t Waiting For others to play...............";
        if (waitforturn(playerNumber, playerCount, watch, true, hitMaze,
                        shipMaze) == WaitGameOver)
          return 0;
        // The turn has come back: the player has it even when the last
        // bomb has just ended the game, as every player has after it.
        fresh = true;
        continue;
      }
    }
    elimination = checkendm(hitMaze, playerCount);
  }
}
