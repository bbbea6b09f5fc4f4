// The client's reads and writes of the five game files, and its moves:
// placing the ships and dropping a bomb, each under the game lock.
//
// Every file is opened by its bare name, only as a regular file, and only
// the characters its layout needs are read: 100 of a map, three per player
// of the player list, a short run for a count. Writes go over the start of
// a file in place, so nothing after the layout is lost and no file is ever
// left shorter than its layout, whenever a copy is stopped.
#include <cstring>
#include <initializer_list>

#include "client.h"

namespace {

// Enough for a count or a turn number with some blanks before it; the
// layout holds one digit.
const long NumberSize = 32;

const FileFault Fine = {FileFine, nullptr};

// Reads up to `size` characters from the start of `name`; `got` is how
// many there were.
FileFault readstart(const char *name, char *buffer, long size, long &got) {
  FileProblem why = FileFine;
  got = readgamefile(name, buffer, static_cast<std::size_t>(size), &why);
  if (got < 0)
    return FileFault{why, name};
  return Fine;
}

// The number at the start of `name`; `first`, when given, gets the file's
// first character.
FileFault readfilenumber(const char *name, int &value, char *first = nullptr) {
  char text[NumberSize];
  long got = 0;
  FileFault result = readstart(name, text, NumberSize, got);
  if (result.problem != FileFine)
    return result;
  if (!numberfromtext(text, got, value))
    return FileFault{FileNoNumber, name};
  if (first)
    *first = text[0];
  return Fine;
}

FileFault overwrite(const char *name, const char *data, long size, bool cut) {
  FileProblem why = FileNotWritten;
  if (!overwritegamefile(name, data, static_cast<std::size_t>(size), cut, &why))
    return FileFault{why == FileFine ? FileNotWritten : why, name};
  return Fine;
}

// Writes the first character of `name` over itself: nothing changes, but a
// file that cannot be written is found out.
FileFault provewritable(const char *name) {
  char first = 0;
  long got = 0;
  FileFault result = readstart(name, &first, 1, got);
  if (result.problem != FileFine)
    return result;
  if (got < 1)
    return FileFault{FileShort, name};
  return overwrite(name, &first, 1, false);
}

// Both maps as the files hold them now; called with the lock held.
FileFault loadfresh(Maze hitMaze, Maze shipMaze) {
  FileFault result = loadmaze(HitFile, hitMaze);
  if (result.problem == FileFine)
    result = loadmaze(ShipFile, shipMaze);
  return result;
}

} // namespace

FileFault loadmaze(const char *name, Maze maze) {
  char text[MapSize];
  long got = 0;
  FileFault result = readstart(name, text, MapSize, got);
  if (result.problem != FileFine)
    return result;
  if (got < MapSize)
    return FileFault{FileShort, name};
  mazefromtext(text, maze);
  return Fine;
}

FileFault readplayercount(int &playerCount) {
  int count = 0;
  FileFault result = readfilenumber(PlayerCountFile, count);
  if (result.problem != FileFine)
    return result;
  if (count < 1 || count > MaxPlayers)
    return FileFault{FileBadNumber, PlayerCountFile};
  playerCount = count;
  return Fine;
}

FileFault findplayer(const char *id, int playerCount, int &playerNumber) {
  char list[IdSize * MaxPlayers];
  int records = playerCount < MaxPlayers ? playerCount : MaxPlayers;
  long got = 0;
  playerNumber = 0;
  if (records < 1)
    return Fine;
  FileFault result = readstart(PlayerListFile, list, IdSize * records, got);
  if (result.problem != FileFine)
    return result;
  for (int k = 0; k < records && (k + 1) * IdSize <= got; k++)
    if (std::memcmp(list + k * IdSize, id, IdSize) == 0) {
      playerNumber = k + 1;
      break;
    }
  return Fine;
}

FileFault readturn(int &turn) { return readfilenumber(TurnFile, turn); }

// Passing the turn writes the next number over the first character alone,
// so the number must stand there as one digit: " 1" or "01" would become
// "21", a turn that no player has.
FileFault readturnof(int playerCount, int &turn) {
  char first = 0;
  FileFault result = readfilenumber(TurnFile, turn, &first);
  if (result.problem != FileFine)
    return result;
  if (turn < 1 || turn > playerCount)
    return FileFault{FileBadNumber, TurnFile};
  if (first != numbertotext(turn))
    return FileFault{FileBadLayout, TurnFile};
  return Fine;
}

FileFault checkgamefiles() {
  int playerCount = 0;
  FileFault result = readplayercount(playerCount);
  if (result.problem != FileFine)
    return result;
  char list[IdSize * MaxPlayers];
  long got = 0;
  result = readstart(PlayerListFile, list, IdSize * playerCount, got);
  if (result.problem != FileFine)
    return result;
  if (got < IdSize * playerCount)
    return FileFault{FileShort, PlayerListFile};
  Maze maze;
  for (const char *map : {ShipFile, HitFile}) {
    result = loadmaze(map, maze);
    if (result.problem != FileFine)
      return result;
  }
  int turn = 0;
  return readturnof(playerCount, turn);
}

FileFault rewriteshipfile(const Maze shipMaze) {
  char text[MapSize];
  mazetotext(shipMaze, text);
  return overwrite(ShipFile, text, MapSize, true);
}

FileFault savemazes(const Maze hitMaze, const Maze shipMaze) {
  char text[MapSize];
  mazetotext(hitMaze, text);
  FileFault result = overwrite(HitFile, text, MapSize, false);
  if (result.problem != FileFine)
    return result;
  mazetotext(shipMaze, text);
  return overwrite(ShipFile, text, MapSize, false);
}

FileFault passturn(int playerNumber, int playerCount) {
  char digit = numbertotext(playerNumber == playerCount ? 1 : playerNumber + 1);
  return overwrite(TurnFile, &digit, 1, false);
}

FileFault loadboth(Maze hitMaze, Maze shipMaze) {
  return withgamelock([&] { return loadfresh(hitMaze, shipMaze); });
}

// The ships go onto the ship map as it is at this moment, not as it was
// when the player began, so ships that other copies placed meanwhile stay.
FileFault placeships(const int ships[3][2], int playerNumber, Maze hitMaze,
                     Maze shipMaze, int &taken) {
  taken = -1;
  return withgamelock([&] {
    FileFault result = loadfresh(hitMaze, shipMaze);
    for (int i = 0; i < 3 && result.problem == FileFine && taken < 0; i++) {
      int row = ships[i][0];
      int column = ships[i][1];
      if (shipMaze[row][column] != 0 || hitMaze[row][column] != 0)
        taken = i;
    }
    if (result.problem == FileFine && taken < 0) {
      for (int i = 0; i < 3; i++)
        shipMaze[ships[i][0]][ships[i][1]] = playerNumber;
      result = rewriteshipfile(shipMaze);
    }
    return result;
  });
}

// The bomb is judged against the maps as they are at this moment, and the
// ship map written back is the one just read, so a ship placed by another
// copy during this player's pass is neither lost nor missed.
FileFault dropbomb(int row, int column, int playerNumber, int playerCount,
                   Maze hitMaze, Maze shipMaze, bool &bombed) {
  bombed = false;
  return withgamelock([&] {
    FileFault result = loadfresh(hitMaze, shipMaze);
    if (result.problem == FileFine && hitMaze[row][column] == 0) {
      // A move writes three files; each is tried first, so that one that
      // cannot be written stops the move before any file has changed, and
      // a bomb is never recorded without the turn being passed.
      for (const char *name : {HitFile, ShipFile, TurnFile})
        if (result.problem == FileFine)
          result = provewritable(name);
    }
    if (result.problem == FileFine && hitMaze[row][column] == 0) {
      int owner = shipMaze[row][column];
      hitMaze[row][column] = owner >= 1 && owner <= playerCount ? owner : Miss;
      bombed = true;
      result = savemazes(hitMaze, shipMaze);
      if (result.problem == FileFine)
        result = passturn(playerNumber, playerCount);
    }
    return result;
  });
}
