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

} // namespace

// The turn number is looked at once as the wait begins, then once per key
// press; no timer runs in between. A look that finds another player's turn also
// looks at the bomb map, so that a copy does not wait for ever once the
// game is over.
WaitResult turnwait(int playerNumber, int playerCount) {
  for (;;) {
    // Both files are read under the game lock, so that a look never falls
    // between another copy's saving of the bomb map and its passing of the
    // turn: a copy whose turn that move passes always gets its pass.
    int turn = 0;
    Maze hitMaze;
    stopunlessfine(withgamelock([&] {
      FileFault fault = readturnof(playerCount, turn);
      if (fault.problem == FileFine && turn != playerNumber)
        fault = loadmaze(HitFile, hitMaze);
      return fault;
    }));
    if (turn == playerNumber)
      return WaitMyTurn;
    if (checkendm(hitMaze, playerCount) != 0)
      return WaitGameOver;
    if (waitkey() < 0)
      endofinput();
  }
}

int turncycle(int playerNumber, int playerCount, Maze shipMaze, Maze hitMaze) {
  int elimination = 0;
  for (;;) {
    if (elimination != 0)
      return 0;
    stopunlessfine(loadboth(hitMaze, shipMaze));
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
        clearscreen();
        displaym(shipMaze, hitMaze, playerNumber);
        std::cout << "\n\n\t Waiting For others to play...............";
        if (turnwait(playerNumber, playerCount) == WaitGameOver)
          return 0;
      }
    }
    elimination = checkendm(hitMaze, playerCount);
  }
}
