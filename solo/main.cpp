// The turn loop of the single-player game: frame, the player's shot, the
// computer's answer, the end test; until one fleet is destroyed.
#include <cstdio>
#include <iostream>

#include "common.h"
#include "options.h"
#include "solo.h"
#include "terminal.h"

namespace {

// The options, after the name the program was started as.
const char *const Usage =
    "[--frame=full | --frame=compact] [--help | --version]";

const char *const Help =
    "Sea battle against the computer on a 10 x 10 sea: your four ships and\n"
    "the computer's four are hidden on one sea, and you bomb cells in turn\n"
    "until one side has lost all twelve of its ship cells.\n"
    "At the prompt type a cell as its row and then its column, 0 to 9 each\n"
    "(for example 4 4), and press Enter. Ctrl-D ends the game at a prompt.\n"
    "After each line in which the computer shows its move, the game waits:\n"
    "type any number and press Enter to go on. Numbers typed ahead are taken\n"
    "by the next reads in turn: 3 4 typed at a wait answers it with the 3,\n"
    "and the 4 answers the next wait or becomes the row of your next shot.\n"
    "After GAME OVER a line on standard error says who won.\n"
    "  --frame=full, --frame=compact\n"
    "           draw the boards in that form only; without it the boards\n"
    "           are drawn full (25 lines of 66 columns) where that fits, and\n"
    "           compact, without the lines between the rows, on a smaller\n"
    "           terminal, such as 80 x 24\n"
    "NO_COLOR (set, not empty) leaves the colours out; TERM=dumb, or an\n"
    "output that is not a terminal, leaves every escape sequence out.\n";

// The room that a frame takes, as measured on the frames drawn: the
// boards and the prompt (24 lines full, 14 compact), the line of the
// computer's first answer, where it pauses (the 25th, the 15th), and the
// prompt with a cell typed (66 columns). The computer's further tries then
// each add a line, as many as it makes, on any terminal.
const FrameRoom FullRoom = {25, 66};
const FrameRoom CompactRoom = {15, 66};

// The options that only solo takes.
const char *const Own[] = {"--frame=full", "--frame=compact"};

void writehelp(std::FILE *to) {
  writeusage(to, Usage);
  std::fputs(Help, to);
}

} // namespace

int main(int argc, char **argv) {
  setprogramname(argv[0], "solo");
  bool given[2] = {};
  int status = readoptions(argc, argv, writehelp, Usage, Own, given, 2);
  if (status < 0)
    status = refusetogether(given[0], given[1],
                            "--frame=full and --frame=compact", Usage);
  if (status >= 0)
    return status;
  consoleinit();
  chooseframes(framechoice(given[0], given[1]), FullRoom, CompactRoom);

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
  sayresult(hitMaze);
  holdconsolewindow();
  return 0;
}
