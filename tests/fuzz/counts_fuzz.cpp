// Feeds arbitrary bytes to the count and turn readers and to the checks a
// copy makes before it shows anything.
// Input: up to five parts separated by the byte 0xFF, the contents of
// "lop.txt", "chance.txt", "username.txt", "mat.txt" and "hit.txt"; a part
// that is not there leaves its file missing.
// What must hold:
// - a turn is read exactly when formatted input reads a number from 1 to
//   8 from the first 32 characters of "chance.txt" and it stands as one
//   digit at the very start, and then it is that number;
// - the checks pass exactly when all five files are there, the count is
//   from 1 to 8, the list holds three characters per player, both maps
//   hold 100 characters and the turn is from 1 to the count and stands as
//   one digit at the very start of its file; a refusal names one of the
//   five files; the bomb map they hand on is the one "hit.txt" holds;
// - a bomb on a cell not yet bombed passes the turn: it writes the next
//   player's digit over the first character of "chance.txt" and keeps
//   every character after it; in a game that is over (a player out in
//   "hit.txt") nothing is written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "client.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  enterscratchfolder();
  const char *const names[] = {PlayerCountFile, TurnFile, PlayerListFile,
                               ShipFile, HitFile};
  std::vector<std::string> parts = splitbytes(data, size, 0xFF);
  // A game set up by hand: no record of the bombs, so chance.txt holds the
  // turn (the record's own reader is fuzzed by lockfile_fuzz).
  std::remove(MovesFile);
  for (std::size_t f = 0; f < 5; f++) {
    std::remove(names[f]);
    if (f < parts.size())
      putfile(names[f], parts[f]);
  }
  bool present = parts.size() >= 5;

  int turn = -7;
  FileFault read = readturnof(MaxPlayers, turn);
  long long expectedturn = 0;
  bool turnknown = parts.size() >= 2 && formattednumber(parts[1], expectedturn);
  bool turnfits = turnknown && expectedturn >= 1 &&
                  expectedturn <= MaxPlayers &&
                  parts[1][0] == '0' + expectedturn;
  check((read.problem == FileFine) == turnfits);
  check(read.problem != FileFine || turn == expectedturn);

  long long count = 0;
  bool countknown = formattednumber(parts[0], count);
  bool fit = present && countknown && count >= 1 && count <= MaxPlayers &&
             parts[2].size() >= static_cast<std::size_t>(3 * count) &&
             parts[3].size() >= 100 && parts[4].size() >= 100 && turnknown &&
             expectedturn >= 1 && expectedturn <= count &&
             parts[1][0] == '0' + expectedturn;
  int checkedcount = 0;
  Maze checkedhits = {};
  FileFault checked = checkgamefiles(checkedcount, checkedhits);
  check((checked.problem == FileFine) == fit);
  check(checked.problem != FileFine || checkedcount == count);
  if (!fit) {
    bool named = false;
    for (const char *name : names)
      named = named || checked.file == name;
    check(named);
    return 0;
  }

  std::size_t target = parts[4].find('0');
  if (target >= 100)
    return 0;
  std::string before = getfile(TurnFile);
  int playerCount = static_cast<int>(count);
  Maze hitMaze;
  Maze shipMaze;
  check(loadmaze(HitFile, hitMaze).problem == FileFine);
  // The checks hand on the bomb map that they read.
  for (int cell = 0; cell < MapSize; cell++)
    check(checkedhits[cell / 10][cell % 10] == hitMaze[cell / 10][cell % 10]);
  bool over = checkendm(hitMaze, playerCount) != 0;
  BombEnd bombed = BombNotDropped;
  int turnafter = 0;
  check(dropbomb(static_cast<int>(target / 10), static_cast<int>(target % 10),
                 turn, playerCount, hitMaze, shipMaze, bombed, turnafter)
            .problem == FileFine);
  if (over) {
    check(bombed == BombGameOver && getfile(TurnFile) == before);
    return 0;
  }
  check(bombed == BombDropped);
  std::string after = getfile(TurnFile);
  int next = turn == playerCount ? 1 : turn + 1;
  check(after.size() == (before.empty() ? 1 : before.size()));
  check(after[0] == '0' + next);
  check(after.compare(1, std::string::npos, before, before.empty() ? 0 : 1,
                      std::string::npos) == 0);
  return 0;
}
