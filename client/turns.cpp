// The turn cycle: load, draw, bomb, pass the turn, wait for it to come back.
#include <cstdio>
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

namespace {

// The end is found on the bomb map, which a look reads after the record:
// the last bomb, whose writes go to the map first, may be on the map and
// not yet in the record that the look read. The record is read once more,
// under the lock, so that the bomb's move is whole, and what it holds
// since the last news is told.
void telllastbombs(int playerNumber) {
  char records[RecordsSize];
  long got = 0;
  FileFault fault = withgamelock([&] {
    got = readgamefile(MovesFile, records, RecordsSize, nullptr);
    return FileFault{FileFine, nullptr};
  });
  if (fault.problem == FileFine && got > 0)
    tellnews(records, got, playerNumber);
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
  TurnSeen seen = {knownturn, -1, 0, {}};
  bool look = knownturn == 0;
  for (;;) {
    if (look) {
      stopunlessfine(
          lookatturnonce(playerNumber, playerCount, seen, hitMaze, shipMaze));
      tellnews(seen.records, seen.recordsize, playerNumber);
    }
    look = true;
    int turn = seen.turn;
    // A game that is over gives nobody a turn, the player who has it
    // included: the end is looked at first.
    if (checkendm(hitMaze, playerCount) != 0) {
      telllastbombs(playerNumber);
      return WaitGameOver;
    }
    if (turn == playerNumber) {
      turncame(playerNumber, playerCount);
      return WaitMyTurn;
    }
    if ((watch ? waitkeyfor(WatchLookMs) : waitkey()) == -1)
      endofinput();
  }
}

namespace {

// The others' ships are counted on the ship map as it is now: the copy
// that waited may hold one from before another player placed. When it
// cannot be read, the line names the player who is out alone.
void othersleft(const Maze hitMaze, int playerCount, int out, char *text,
                int size) {
  Maze shipMaze = {};
  text[0] = '\0';
  if (loadmaze(ShipFile, shipMaze).problem != FileFine)
    return;
  int at = 0;
  for (int k = 1; k <= playerCount && at < size; k++) {
    if (k == out)
      continue;
    char name[32];
    int left = shipsleft(shipMaze, hitMaze, k);
    playername(k, name, sizeof name);
    if (at == 0)
      at += std::snprintf(text, static_cast<std::size_t>(size),
                          "; %s has %d %s left", name, left,
                          left == 1 ? "ship" : "ships");
    else
      at += std::snprintf(text + at, static_cast<std::size_t>(size - at),
                          ", %s %d", name, left);
  }
}

} // namespace

int gameover(const Maze hitMaze, int playerCount, bool started) {
  int out = checkendm(hitMaze, playerCount);
  char name[32];
  playername(out, name, sizeof name);
  // Started in a finished game, the copy has shown nothing: the line
  // needs no line break before it. In a game, it goes below the last
  // frame, or below the last bomb told.
  if (started) {
    complain(false, "this game is over already: %s is out", name);
    return 0;
  }
  char others[MaxPlayers * 32];
  othersleft(hitMaze, playerCount, out, others, sizeof others);
  complain(!cursoratlinestart(), "the game is over: %s is out%s", name, others);
  return 0;
}

namespace {

// A game of one player has nobody to put out: it is over once that player
// has nothing left to bomb.
bool nothingtobomb(const Maze shipMaze, const Maze hitMaze, int playerNumber,
                   int playerCount) {
  return playerCount == 1 && nocellleft(shipMaze, hitMaze, playerNumber);
}

} // namespace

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
    if (nothingtobomb(shipMaze, hitMaze, playerNumber, playerCount)) {
      complain(!cursoratlinestart(),
               "the game is over: no cell is left to bomb");
      return 0;
    }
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
    if (bombed == BombDropped)
      ownbomb(row, column);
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
