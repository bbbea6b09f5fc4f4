// Signing in by iD, and placing the player's three ships.
#include <iostream>

#include "client.h"
#include "common.h"
#include "terminal.h"

namespace {

const char *const Retry = "\n\t Enter another co-ordinates  :  ";

// Reads entries until one names a cell that holds no ship and has not been
// bombed.
void choosecell(const Maze shipMaze, const Maze hitMaze, int *cell) {
  for (;;) {
    readcell(cell[0], cell[1]);
    if (onboard(cell[0], cell[1]) && shipMaze[cell[0]][cell[1]] == 0 &&
        hitMaze[cell[0]][cell[1]] == 0)
      return;
    std::cout << Retry;
  }
}

} // namespace

int signin(int playerCount) {
  for (;;) {
    std::cout << "\n\n\t  Enter Your iD :  ";
    char id[3];
    int length = 0;
    if (!readword(id, 3, length))
      endofinput();
    int playerNumber = 0;
    if (length == 3)
      stopunlessfine(findplayer(id, playerCount, playerNumber));
    if (playerNumber != 0)
      return playerNumber;
    std::cout << "\n\n\t Wrong iD entered , Enter again :  ";
  }
}

// The cells are checked against the ship map loaded when placement began
// and the bomb map of the start (both read without the lock: nothing is
// written on their strength), and again against the files under the lock
// when the ships are written: a cell that another copy has taken or bombed
// meanwhile is refused then, and that ship chosen anew. A game that is
// over by then takes no ships. The bomb map is not read again here: the
// start read it a moment ago, and each read costs round trips on a
// network folder. A player whose three ships are on the map (a window
// closed, a copy killed and started again) places none: a second fleet
// would leave that player in the game after three ships were hit.
int placement(int playerNumber, int playerCount, Maze shipMaze, Maze hitMaze) {
  stopunlessfine(peekships(shipMaze));
  if (fleetsize(shipMaze, playerNumber) >= FleetSize)
    return FleetFound;
  clearscreen();
  std::cout << "\n\n    Enter the co-ordinates where  you want to \n    place "
               "ships ( 3 ships of size 1 each )";
  int ships[3][2];
  for (int i = 0; i < 3; i++) {
    choosecell(shipMaze, hitMaze, ships[i]);
    shipMaze[ships[i][0]][ships[i][1]] = playerNumber;
  }
  for (;;) {
    Placing placing = {};
    stopunlessfine(placeships(ships, playerNumber, playerCount, hitMaze,
                              shipMaze, placing));
    if (placing.over)
      return PlacedTooLate;
    if (placing.fleetthere)
      return FleetPlacedMeanwhile;
    if (placing.taken < 0) {
      newsfrom(placing.bombs);
      return placing.turn;
    }
    std::cout << Retry;
    // The fresh maps do not hold this player's ships yet; the other two
    // must stay out of the way of the new choice.
    for (int i = 0; i < 3; i++)
      if (i != placing.taken)
        shipMaze[ships[i][0]][ships[i][1]] = playerNumber;
    choosecell(shipMaze, hitMaze, ships[placing.taken]);
  }
}

// The number of ships is said as the map holds them: a folder of an older
// build may hold six of a player who was started again there.
void rejoin(int playerNumber, const Maze shipMaze, int how) {
  char name[32];
  playername(playerNumber, name, sizeof name);
  int ships = fleetsize(shipMaze, playerNumber);
  if (how == FleetPlacedMeanwhile)
    complain(true,
             "another copy signed in as player %d placed the ships first; "
             "rejoined with them",
             playerNumber);
  else if (ships == FleetSize)
    complain(true, "rejoined as %s with your three ships", name);
  else
    complain(true, "rejoined as %s with your %d ships", name, ships);
  newsfrom(afterlastbomb(playerNumber));
}
