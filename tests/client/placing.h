// Eight copies of `client` placing their ships at the same moment.
#pragma once

#include <string>
#include <vector>

struct PlacingRound {
  std::string problem; // empty when every check held
  bool killedplaced;   // the killed copy's ships made it into the map
  bool killedholding;  // it was killed holding the lock (another copy
                       // removed it, or it is still there)
  int changes;         // the changes to files it made before its kill
};

// Sets up a game of eight players (aaa to hhh) and runs one copy for each,
// copy k in folders[k % folders.size()] (one folder, or several views of
// one shared folder). All sign in and load the empty map, then all type
// their ships at once: row k, columns 0 and 1, and a third cell that is
// (k, 2), or (9, 9) for all when `samecell` (the losers then take (9, k)).
// Copy `killed` (-1 for none) is followed, types first, and is killed with
// SIGKILL right after its `killpoint`-th change to a file (0: before any;
// past its placement, at its wait for a key, so that the changes of the
// whole placement are counted), so at a chosen point of its own placement. Then
// checks the ship map: every other player has its three ships, the killed one
// all three or none, nothing else is there.
PlacingRound placeeight(const std::vector<std::string> &folders, bool samecell,
                        int killed, int killpoint);
