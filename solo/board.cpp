// The fixed fleets, the frame of two boards, and the end test.
#include <iostream>

#include "common.h"
#include "solo.h"
#include "terminal.h"

namespace {

// Sets the three cells of a ship that starts at (row, column) and runs
// `rowstep` rows and `columnstep` columns per cell.
void placeship(Maze maze, int row, int column, int rowstep, int columnstep) {
  for (int i = 0; i < 3; i++)
    maze[row + i * rowstep][column + i * columnstep] = 1;
}

// The player's fleet as green arrows on a field of grey zeros.
void leftcell(int value) {
  std::cout << "|";
  if (value == 1) {
    setColor(ColourBrightGreen);
    putglyph(GlyphShip);
    setColor(ColourGrey);
  } else {
    setColor(ColourGrey);
    std::cout << 0;
  }
}

// The shots of both sides: blue sun for a miss, red diamond for the
// player's hit, green diamond for the computer's hit.
void rightcell(int value) {
  std::cout << "|";
  if (value == NotBombed) {
    std::cout << 0;
    return;
  }
  switch (value) {
  case Bombed:
    setColor(ColourBrightBlue);
    putglyph(GlyphSun);
    break;
  case PlayerHit:
    setColor(ColourBrightRed);
    putglyph(GlyphDiamond);
    break;
  default:
    setColor(ColourBrightGreen);
    putglyph(GlyphDiamond);
    break;
  }
  setColor(ColourGrey);
}

} // namespace

void mazegeneraterplayer(Maze maze) {
  placeship(maze, 1, 1, 0, 1);
  placeship(maze, 4, 6, 0, 1);
  placeship(maze, 8, 1, 0, 1);
  placeship(maze, 8, 6, 0, 1);
}

void mazegeneratercomputer(Maze maze) {
  placeship(maze, 2, 2, 1, 0);
  placeship(maze, 2, 4, 1, 0);
  placeship(maze, 6, 2, 0, 1);
  placeship(maze, 5, 6, 1, 0);
}

// The compact frame starts with the column numbers on the screen's first
// line and draws the rule above the first row only: the boards then take
// 12 lines.
void display(const Maze left, const Maze right) {
  bool compact = frameform() == FrameCompact;
  if (!compact)
    std::cout << "\n";
  std::cout << "      0 1 2 3 4 5 6 7 8 9                  0 1 2 3 4 5 6 7 8 9";
  for (int r = 0; r < 10; r++) {
    if (!compact || r == 0)
      std::cout << "\n     ____________________                 "
                   "_____________________";
    std::cout << "\n  " << r << "  ";
    for (int c = 0; c < 10; c++)
      leftcell(left[r][c]);
    std::cout << "              " << r << "  ";
    for (int c = 0; c < 10; c++)
      rightcell(right[r][c]);
    std::cout << "|";
  }
}

void counthits(const Maze maze, int &playerhits, int &computerhits) {
  playerhits = 0;
  computerhits = 0;
  for (int r = 0; r < 10; r++)
    for (int c = 0; c < 10; c++) {
      if (maze[r][c] == PlayerHit)
        playerhits++;
      else if (maze[r][c] == ComputerHit)
        computerhits++;
    }
}

int checkend(const Maze maze) {
  int playerhits = 0;
  int computerhits = 0;
  counthits(maze, playerhits, computerhits);
  if (playerhits == FleetCells)
    return 2;
  if (computerhits == FleetCells)
    return 3;
  return 0;
}

// The screen keeps the seed's one GAME OVER for both outcomes and does not
// draw the last shots, so the player learns the result here, on standard
// error, under it.
void sayresult(const Maze maze) {
  int playerhits = 0;
  int computerhits = 0;
  counthits(maze, playerhits, computerhits);
  if (playerhits == FleetCells)
    complain(true,
             "you won: you hit all %d cells of the computer's ships, and it "
             "hit %d of yours",
             FleetCells, computerhits);
  else
    complain(true,
             "the computer won: it hit all %d of your ship cells, and you "
             "hit %d of its",
             FleetCells, playerhits);
}
