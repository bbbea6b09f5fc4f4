// The two boards of a frame, and the elimination test.
#include <cstring>
#include <iostream>

#include "client.h"
#include "terminal.h"

namespace {

// One cell of the left board: this player's own ships, yellow.
void leftpiece(int value, int playerNumber) {
  setColor(ColourGrey);
  std::cout << "|";
  if (value == playerNumber) {
    setColor(ColourYellow);
    std::cout << playerNumber;
  } else {
    std::cout << " ";
  }
}

// One cell of the right board: a miss is a red x, a destroyed ship its
// owner's number in yellow. Both leave yellow current.
void rightpiece(int value) {
  setColor(ColourGrey);
  std::cout << "|";
  if (value == 0) {
    std::cout << " ";
  } else if (value == Miss) {
    setColor(ColourBrightRed);
    std::cout << "x";
    setColor(ColourYellow);
  } else {
    setColor(ColourYellow);
    std::cout << value;
  }
}

} // namespace

// The compact frame starts with the titles on the screen's first line and
// draws the rule above the first row only: the boards then take 15 lines.
void displaym(const Maze shipMaze, const Maze hitMaze, int playerNumber) {
  bool compact = frameform() == FrameCompact;
  setColor(ColourBrightCyan);
  if (!compact)
    std::cout << "\n\n";
  std::cout << "             Players Maze                     Hits         ";
  std::cout << "\n\n            0 1 2 3 4 5 6 7 8 9         0 1 2 3 4 5 6 7 "
               "8 9";
  for (int r = 0; r < 10; r++) {
    setColor(ColourGrey);
    if (!compact || r == 0)
      std::cout << "\n\n           _____________________      "
                   "_____________________";
    std::cout << "\n        ";
    setColor(ColourBrightCyan);
    std::cout << r << "  ";
    for (int c = 0; c < 10; c++)
      leftpiece(shipMaze[r][c], playerNumber);
    setColor(ColourGrey);
    std::cout << "|   ";
    setColor(ColourBrightCyan);
    std::cout << r << "  ";
    for (int c = 0; c < 10; c++)
      rightpiece(hitMaze[r][c]);
    // The closing bar keeps the colour of the row's last cell.
    std::cout << "|";
  }
}

// The full form leads to the boards with five blank lines.
void boardscreen(const Maze shipMaze, const Maze hitMaze, int playerNumber) {
  clearscreen();
  if (frameform() == FrameFull)
    std::cout << "\n\n\n\n\n";
  displaym(shipMaze, hitMaze, playerNumber);
}

// The full form stands seven lines below the boards; the compact one
// leaves one blank line, so that a refusal and the prompt again still fit
// under it.
void bombingprompt() {
  setColor(ColourBrightWhite);
  std::cout << (frameform() == FrameFull ? " \n\n\n\n\n\n\n" : " \n\n");
  std::cout
      << "     Please, Enter your choice of co-ordinates for bombing  :  ";
}

namespace {

// What a waiting screen shows, kept as it was drawn while the key wait
// may draw it again.
struct WaitScreen {
  Maze shipMaze;
  Maze hitMaze;
  int playerNumber;
  bool first;
};

// The first wait's text follows the last board row; in the compact frame,
// which is drawn where 95 columns may be too many, it stands on a line of
// its own.
void drawwait(const void *what) {
  const WaitScreen &screen = *static_cast<const WaitScreen *>(what);
  if (screen.first) {
    boardscreen(screen.shipMaze, screen.hitMaze, screen.playerNumber);
    std::cout << (frameform() == FrameFull ? "" : "\n")
              << " Wait for your chance...............";
  } else {
    clearscreen();
    displaym(screen.shipMaze, screen.hitMaze, screen.playerNumber);
    std::cout << "\n\n\t Waiting For others to play...............";
  }
}

} // namespace

void waitscreen(const Maze shipMaze, const Maze hitMaze, int playerNumber,
                bool first) {
  static WaitScreen shown;
  std::memcpy(shown.shipMaze, shipMaze, sizeof shown.shipMaze);
  std::memcpy(shown.hitMaze, hitMaze, sizeof shown.hitMaze);
  shown.playerNumber = playerNumber;
  shown.first = first;
  drawwaitscreen(drawwait, &shown);
}

// A player is out once three or more cells hold its number: a copy started
// again for a player who had placed ships adds three more, and a count that
// had to be exactly three would then miss the end when a fourth is hit in
// the same round. A miss counts for nobody, whatever the count. One pass over
// the board counts the cells of each player; cell values can be anything a
// hostile file gives, so only the values of players of this game, at most
// MaxPlayers, are counted.
int checkendm(const Maze hitMaze, int playerCount) {
  int counts[MaxPlayers + 1] = {};
  int players = playerCount < MaxPlayers ? playerCount : MaxPlayers;
  for (int r = 0; r < 10; r++)
    for (int c = 0; c < 10; c++) {
      int k = hitMaze[r][c];
      if (k >= 1 && k <= players && k != Miss)
        counts[k]++;
    }
  for (int k = 1; k <= players; k++)
    if (counts[k] >= FleetSize)
      return k;
  return 0;
}

// Counted on the whole map: a folder of an older build may hold six ships
// of a player who was started again, and a hostile file any number.
int fleetsize(const Maze shipMaze, int player) {
  int cells = 0;
  for (int r = 0; r < 10; r++)
    for (int c = 0; c < 10; c++)
      cells += shipMaze[r][c] == player;
  return cells;
}

// A bomb on a ship cell leaves its owner's number there; a cell bombed
// before the ship was placed cannot hold one, so any bomb counts.
int shipsleft(const Maze shipMaze, const Maze hitMaze, int player) {
  int left = 0;
  for (int r = 0; r < 10; r++)
    for (int c = 0; c < 10; c++)
      left += shipMaze[r][c] == player && hitMaze[r][c] == 0;
  return left;
}

bool nocellleft(const Maze shipMaze, const Maze hitMaze, int player) {
  for (int r = 0; r < 10; r++)
    for (int c = 0; c < 10; c++)
      if (hitMaze[r][c] == 0 && shipMaze[r][c] != player)
        return false;
  return true;
}
