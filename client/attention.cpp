// What calls a waiting player back to the game's terminal.
#include <cstdio>

#include "client.h"
#include "terminal.h"

// The title names the player as the player list numbers them, so that
// among several windows (or the panes of one) the one whose turn it is
// can be told at a glance.
void turncame(int playerNumber, int playerCount) {
  char title[64];
  std::snprintf(title, sizeof title, "Your turn: player %d of %d", playerNumber,
                playerCount);
  announceturn(title);
}
