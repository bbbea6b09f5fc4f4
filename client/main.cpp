// The multiplayer game: sign in, place three ships, then bomb in turn until
// some player has lost all three.
#include <iostream>

#include "client.h"
#include "common.h"
#include "terminal.h"

int main() {
  setprogramname("client");
  consoleinit();
  FileFault fault = checkgamefiles();
  if (fault.problem != FileFine)
    gamefilefailure(fault, true);

  Maze shipMaze = {};
  Maze hitMaze = {};
  int playerCount = 0;

  clearscreen();
  setColor(ColourBrightRed);
  clearscreen();
  int playerNumber = signin(playerCount);
  placement(playerNumber, shipMaze, hitMaze);

  clearscreen();
  std::cout << "\n\n\n\n\n";
  displaym(shipMaze, hitMaze, playerNumber);
  std::cout << " Wait for your chance...............";
  if (turnwait(playerNumber, playerCount) == WaitGameOver)
    return 0;
  return turncycle(playerNumber, playerCount, shipMaze, hitMaze);
}
