// The computer's turn: choosing a cell (random search or follow-up from the
// last hit) and recording the shot, with the trace that it prints and the
// pauses in which it waits for a number.
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "solo.h"
#include "terminal.h"

namespace {

// What follow-up looks at for each direction code at the last hit: the
// probe (the neighbour tried next), the two cells behind it, the code given
// to the first back cell on stepping back, and the code after a missed
// probe (-1: none left, random search instead).
struct Direction {
  int proberow, probecolumn;
  int backrow, backcolumn;
  int steppedback;
  int turned;
};

const Direction directions[4] = {
    {-1, 0, 1, 0, 2, 1}, // above
    {0, 1, 0, -1, 3, 2}, // right
    {1, 0, -1, 0, 0, 3}, // below
    {0, -1, 0, 1, 1, -1} // left
};

// A cell beyond the edge of the sea holds no hit.
bool computerhitat(const Maze hitMaze, int row, int column) {
  return onboard(row, column) && hitMaze[row][column] == ComputerHit;
}

// A probe counts as missed where a shot there is known to find nothing, on
// one of the computer's own ships (never shot at), or beyond the edge.
bool probemissed(const Maze computerMaze, const Maze hitMaze, int row,
                 int column) {
  return !onboard(row, column) || hitMaze[row][column] == Bombed ||
         computerMaze[row][column] == 1;
}

// Draws cells from rows and columns 1 to 8 until one is neither bombed nor
// a ship of the computer's. The generator is seeded from the clock before
// every try, so tries within one second draw the same cell again.
void randomsearch(const Maze computerMaze, const Maze hitMaze,
                  Coordinate target) {
  bool accepted = false;
  while (!accepted) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    target[0] = std::rand() % 8 + 1;
    target[1] = std::rand() % 8 + 1;
    accepted = hitMaze[target[0]][target[1]] == NotBombed &&
               computerMaze[target[0]][target[1]] != 1;
    std::cout << "  " << target[0] << target[1] << "= x,y"
              << "  condition = " << (accepted ? 1 : 0);
    pausefornumber();
  }
}

} // namespace

void pausefornumber() {
  int ignored;
  ReadResult result = readnumber(ignored);
  while (result == ReadNotNumber)
    result = readnumber(ignored);
  if (result == ReadEnd)
    endofinput();
}

void compchance(const Maze computerMaze, const Maze hitMaze, Maze xy,
                Coordinate target, Coordinate l, int searchMode) {
  if (l[0] == 0 && l[1] == 0) {
    target[0] = 1;
    target[1] = 1;
    return;
  }
  if (searchMode == 1) {
    randomsearch(computerMaze, hitMaze, target);
    return;
  }
  for (;;) {
    int d = xy[l[0]][l[1]];
    if (d < 0 || d > 3) {
      // Only a finished line carries 4, and then the search is random.
      randomsearch(computerMaze, hitMaze, target);
      return;
    }
    const Direction &way = directions[d];
    int proberow = l[0] + way.proberow, probecolumn = l[1] + way.probecolumn;
    int backrow = l[0] + way.backrow, backcolumn = l[1] + way.backcolumn;
    int farrow = backrow + way.backrow, farcolumn = backcolumn + way.backcolumn;

    if (computerhitat(hitMaze, backrow, backcolumn) &&
        computerhitat(hitMaze, farrow, farcolumn)) {
      xy[l[0]][l[1]] = LineFinished;
      xy[backrow][backcolumn] = LineFinished;
      xy[farrow][farcolumn] = LineFinished;
      if (d == 1)
        std::cout << "came here" << xy[l[0]][l[1]];
      randomsearch(computerMaze, hitMaze, target);
      return;
    }
    if (!probemissed(computerMaze, hitMaze, proberow, probecolumn)) {
      target[0] = proberow;
      target[1] = probecolumn;
      return;
    }
    if (computerhitat(hitMaze, backrow, backcolumn)) {
      l[0] = backrow;
      l[1] = backcolumn;
      xy[l[0]][l[1]] = way.steppedback;
    } else if (way.turned >= 0) {
      xy[l[0]][l[1]] = way.turned;
    } else {
      randomsearch(computerMaze, hitMaze, target);
      return;
    }
  }
}

void computershot(const Maze playerMaze, Maze hitMaze, Maze xy,
                  const Coordinate target, Coordinate l, int &searchMode) {
  int code = xy[l[0]][l[1]];
  if (playerMaze[target[0]][target[1]] == 1) {
    std::cout << "the xy[l[0]][l[1]] = " << code;
    pausefornumber();
    if (code != LineFinished)
      xy[target[0]][target[1]] = code;
    hitMaze[target[0]][target[1]] = ComputerHit;
    searchMode = 0;
    l[0] = target[0];
    l[1] = target[1];
  } else {
    hitMaze[target[0]][target[1]] = Bombed;
    if (code == LineFinished)
      searchMode = 1;
  }
}
