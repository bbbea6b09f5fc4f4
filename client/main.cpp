// The multiplayer game: sign in, place three ships, then bomb in turn until
// some player has lost all three.
#include <cstdio>
#include <iostream>

#include "client.h"
#include "common.h"
#include "lock.h"
#include "options.h"
#include "terminal.h"

namespace {

// The options, after the name the program was started as.
const char *const Usage =
    "[--watch] [--frame=full | --frame=compact] [--help | --version]";

// %s: the name newgame goes by beside this program.
const char *const Help =
    "Sea battle for 1 to 8 players who share one game folder, set up by\n"
    "%s: run it in that folder, one copy per player. Sign in\n"
    "with your iD, place three ships (a row and a column, 0 to 9 each, per\n"
    "ship), then bomb a cell when your turn comes; 10 10 at the bombing\n"
    "prompt shows the help screen. While another player has the turn, press\n"
    "any key to look whether your turn has come.\n"
    "  --watch  while waiting, look by itself every 2 seconds as well\n"
    "  --frame=full, --frame=compact\n"
    "           draw the boards in that form only; without it the boards\n"
    "           are drawn full (47 lines of 95 columns) where that fits, and\n"
    "           compact, without the lines between the rows, on a smaller\n"
    "           terminal, such as 80 x 24\n"
    "NO_COLOR (set, not empty) leaves the colours out; TERM=dumb, or an\n"
    "output that is not a terminal, leaves every escape sequence out.\n";

// The room that the game's screen takes, as measured on the frames drawn.
// Full: the bombing screen, boards and prompt, is 47 lines, and the last
// board row with the first wait's text after it 95 columns (the prompt
// with a cell typed takes 66). Compact: the boards and the prompt with a
// cell typed take 18 lines, and a refusal under them 3 more; the prompt
// with a cell typed is the widest line, the first wait's text standing on
// a line of its own. The help screen, shown on demand, is taller (55
// lines up to its last question) and may scroll: a terminal that shows
// the boards whole is not told to grow for it.
const FrameRoom FullRoom = {47, 95};
const FrameRoom CompactRoom = {21, 66};

// The options that only the client takes.
const char *const Own[] = {"--watch", "--frame=full", "--frame=compact"};

// The help names the set-up program as it is named beside this one, so
// that an installed client sends its players to the installed newgame.
void writehelp(std::FILE *to) {
  writeusage(to, Usage);
  char newgame[128];
  siblingname("newgame", newgame, sizeof newgame);
  std::fprintf(to, Help, newgame);
}

// The way out of a game that has run: what a killed copy left of the lock
// is cleared, and a console window opened for this copy alone waits for
// Enter, so that the last screen can be read.
int finish(int status) {
  clearlockleftovers();
  holdconsolewindow();
  return status;
}

} // namespace

int main(int argc, char **argv) {
  setprogramname(argv[0], "client");
  bool given[3] = {};
  int status = readoptions(argc, argv, writehelp, Usage, Own, given, 3);
  if (status < 0)
    status = refusetogether(given[1], given[2],
                            "--frame=full and --frame=compact", Usage);
  if (status >= 0)
    return status;
  bool watch = given[0];
  consoleinit();
  // The game played is the one whose identity is read first, before the
  // count and the list: a new set-up after this is found out before this
  // copy writes anything, and nothing of the two games is mixed.
  int playerCount = 0;
  Maze shipMaze = {};
  Maze hitMaze = {};
  FileFault fault = learngameid();
  if (fault.problem == FileFine)
    fault = checkgamefiles(playerCount, hitMaze);
  if (fault.problem != FileFine)
    gamefilefailure(fault, true);
  if (stickyfolderforbids()) {
    complain(false, "%s", StickyFolderText);
    return finish(2);
  }
  chooseframes(framechoice(given[1], given[2]), FullRoom, CompactRoom);

  // A finished game takes no more players: a copy started in it says so
  // and leaves the folder as it is. The bomb map was read by the checks,
  // without the lock: a move writes its bomb before anything else, so a
  // move under way shows its bomb already, and one left in the lock's
  // journal by a copy that died is found by placement's first look, made
  // under the lock. Nothing is written on the strength of this read.
  if (checkendm(hitMaze, playerCount) != 0)
    return finish(gameover(hitMaze, playerCount, true));

  clearscreen();
  setColor(ColourBrightRed);
  clearscreen();
  int playerNumber = signin(playerCount);
  int turn = placement(playerNumber, playerCount, shipMaze, hitMaze);
  if (turn == PlacedTooLate)
    return finish(gameover(hitMaze, playerCount));

  waitscreen(shipMaze, hitMaze, playerNumber, true);
  // A player who rejoins with the ships on the map is told so below the
  // boards; the first look finds the turn, and tells the bombs since the
  // player's last.
  if (turn == FleetFound || turn == FleetPlacedMeanwhile) {
    rejoin(playerNumber, shipMaze, turn);
    turn = 0;
  }
  if (turnwait(playerNumber, playerCount, watch, turn, hitMaze, shipMaze) ==
      WaitGameOver)
    return finish(gameover(hitMaze, playerCount));
  return finish(
      turncycle(playerNumber, playerCount, shipMaze, hitMaze, watch, true));
}
