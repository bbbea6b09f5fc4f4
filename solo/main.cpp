// The turn loop of the single-player game: frame, the player's shot, the
// computer's answer, the end test; until one fleet is destroyed.
#include <iostream>

#include "common.h"
#include "solo.h"
#include "terminal.h"

int main() {
  setprogramname("solo");
  consoleinit();

  Maze playerMaze = {};
  Maze computerMaze = {};
  Maze hitMaze = {};
  Maze xy = {};
  Coordinate target = {0, 0};
  Coordinate l = {0, 0};
  int searchMode = 1;
  mazegeneraterplayer(playerMaze);
  mazegeneratercomputer(computerMaze);
  int row = 0;
  int column = 0;
  int endcode = 0;

  while (endcode == 0) {
    clearscreen();
    display(playerMaze, hitMaze);
    std::cout << " \n\n     Please, Enter your choice of co-ordinates for "
                 "bombing  :  ";
    readcell(row, column);
    if (!onboard(row, column))
      continue;
    if (hitMaze[row][column] == NotBombed && playerMaze[row][column] != 1) {
      hitMaze[row][column] =
          computerMaze[row][column] == 1 ? PlayerHit : Bombed;
      compchance(computerMaze, hitMaze, xy, target, l, searchMode);
      computershot(playerMaze, hitMaze, xy, target, l, searchMode);
    }
    endcode = checkend(hitMaze);
  }
  std::cout << "\n\n GAME OVER ";
  return 0;
}
