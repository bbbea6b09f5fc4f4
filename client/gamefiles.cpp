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
#include "common.h"
#include "move.h"

namespace {

// Enough for a count or a turn number with some blanks before it; the
// layout holds one digit.
const long NumberSize = 32;

const FileFault Fine = {FileFine, nullptr};

// Reads up to `size` characters from the start of `name`; `got` is how
// many there were. A file missing for a moment is looked for again
// (lookagain), here and wherever a game file is opened.
FileFault readstart(const char *name, char *buffer, long size, long &got) {
  FileProblem why = FileFine;
  int looks = 0;
  do
    got = readgamefile(name, buffer, static_cast<std::size_t>(size), &why);
  while (got < 0 && lookagain(why, looks));
  if (got < 0)
    return FileFault{why, name};
  return Fine;
}

// The number at the start of `name`.
FileFault readfilenumber(const char *name, int &value) {
  char text[NumberSize];
  long got = 0;
  FileFault result = readstart(name, text, NumberSize, got);
  if (result.problem != FileFine)
    return result;
  if (!numberfromtext(text, got, value))
    return FileFault{FileNoNumber, name};
  return Fine;
}

// The turn in the `got` characters of "chance.txt" read into `text`.
// Passing the turn writes the next number over the first character alone,
// so the number must stand there as one digit: " 1" or "01" would become
// "21", a turn that no player has.
FileFault turnfromtext(const char *text, long got, int playerCount, int &turn) {
  if (!numberfromtext(text, got, turn))
    return FileFault{FileNoNumber, TurnFile};
  if (turn < 1 || turn > playerCount)
    return FileFault{FileBadNumber, TurnFile};
  if (text[0] != numbertotext(turn))
    return FileFault{FileBadLayout, TurnFile};
  return Fine;
}

// Both maps as the files hold them now.
FileFault loadfresh(Maze hitMaze, Maze shipMaze) {
  FileFault result = loadmaze(HitFile, hitMaze);
  if (result.problem == FileFine)
    result = loadmaze(ShipFile, shipMaze);
  return result;
}

// The turn and the count of bombs as the record tells them, through the
// opening that the bomb writes its line in: the turn the last line passed
// to, or while there is none, the turn of "chance.txt" (`turntext`, its
// first `turnsize` characters).
FileFault turnofmove(const char *records, long recordsize, const char *turntext,
                     long turnsize, int playerCount, int &count, int &turn) {
  count = recordcount(records, recordsize, turn);
  if (count == 0)
    return turnfromtext(turntext, turnsize, playerCount, turn);
  if (turn > playerCount)
    return FileFault{FileBadNumber, MovesFile};
  return Fine;
}

// Makes the record of the bombs where a folder set up by hand has none:
// its first bomb starts it.
FileFault makerecord() {
  FileProblem why = FileFine;
  char blank[RecordsSize];
  recordstart(blank);
  if (createexclusive(MovesFile, blank, RecordsSize, &why) || why == FileFine)
    return Fine;
  return FileFault{why, MovesFile};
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

FileFault readplayerid(int playerNumber, char *id) {
  char list[IdSize * MaxPlayers];
  long got = 0;
  if (playerNumber < 1 || playerNumber > MaxPlayers)
    return FileFault{FileBadNumber, PlayerListFile};
  FileFault result =
      readstart(PlayerListFile, list, IdSize * playerNumber, got);
  if (result.problem == FileFine && got < IdSize * playerNumber)
    result = FileFault{FileShort, PlayerListFile};
  if (result.problem == FileFine)
    std::memcpy(id, list + (playerNumber - 1) * IdSize, IdSize);
  return result;
}

// The record is read first: once it holds a bomb, chance.txt is only its
// view, which a write that landed late may have set back. `bombs` gets the
// number of bombs in the record, `records` (RecordsSize characters) the
// record and `got` its size (0 when there is none).
FileFault readturnandbombs(int playerCount, int &turn, int &bombs,
                           char *records, long &got) {
  FileProblem why = FileFine;
  got = readgamefile(MovesFile, records, RecordsSize, &why);
  if (got < 0 && why != FileGone)
    return FileFault{why, MovesFile};
  if (got < 0)
    got = 0;
  char text[NumberSize];
  long turnsize = 0;
  if (recordcount(records, got, turn) == 0) {
    FileFault result = readstart(TurnFile, text, NumberSize, turnsize);
    if (result.problem != FileFine)
      return result;
  }
  return turnofmove(records, got, text, turnsize, playerCount, bombs, turn);
}

FileFault readturnof(int playerCount, int &turn) {
  int bombs = 0;
  char records[RecordsSize];
  long got = 0;
  return readturnandbombs(playerCount, turn, bombs, records, got);
}

// A move writes its bomb before it passes the turn, and a copy that breaks
// the lock of one that died in its move makes the move in the same order,
// so a look that reads the turn first and the bomb map after sees every
// bomb of every turn it sees passed, and needs no lock while no copy holds
// it; with none taken, a look costs a network folder half the round trips.
// When the lock is there (a move under way, or the lock of a copy that
// died in its move, whose move the next taker makes), the look takes it,
// waiting for it or breaking it as every taking does.
FileFault lookatturnonce(int playerNumber, int playerCount, TurnSeen &seen,
                         Maze hitMaze, Maze shipMaze) {
  auto look = [&] {
    int turn = 0, bombs = 0;
    long got = 0;
    FileFault fault =
        readturnandbombs(playerCount, turn, bombs, seen.records, got);
    // The bomb map is read again unless the turn and the count of bombs
    // are both as last seen. A count not seen yet (the first look after
    // this copy's own move) counts as changed: another copy signed in as
    // this player may have bombed since, and the turn come round to where
    // it was.
    if (fault.problem == FileFine &&
        (turn != seen.turn || turn == playerNumber || seen.bombs < 0 ||
         bombs != seen.bombs))
      fault = loadmaze(HitFile, hitMaze);
    if (fault.problem == FileFine && turn == playerNumber)
      fault = loadmaze(ShipFile, shipMaze);
    seen.recordsize = fault.problem == FileFine ? got : 0;
    if (fault.problem == FileFine) {
      seen.turn = turn;
      seen.bombs = bombs;
    }
    return fault;
  };
  if (gamelockthere())
    return withgamelock(look);
  FileFault fault = samegamebylook();
  return fault.problem == FileFine ? look() : fault;
}

FileFault checkgamefiles(int &playerCount, Maze hitMaze) {
  FileFault result = readplayercount(playerCount);
  if (result.problem != FileFine)
    return result;
  // The player list and the ship map only need their length here: sign-in
  // reads the list and placement the ship map, and a read costs round trips
  // on a network folder. The bomb map is read whole, which tells its length
  // too: the start needs it to find a game that is over.
  for (const char *name : {PlayerListFile, ShipFile}) {
    FileProblem why = FileFine;
    int looks = 0;
    long long length = -1;
    do
      length = gamefilelength(name, &why);
    while (length < 0 && lookagain(why, looks));
    long long needed = name == PlayerListFile ? IdSize * playerCount : MapSize;
    if (length < 0)
      return FileFault{why, name};
    if (length < needed)
      return FileFault{FileShort, name};
  }
  result = loadmaze(HitFile, hitMaze);
  if (result.problem != FileFine)
    return result;
  int turn = 0;
  return readturnof(playerCount, turn);
}

FileFault loadboth(Maze hitMaze, Maze shipMaze) {
  return withgamelock([&] { return loadfresh(hitMaze, shipMaze); });
}

FileFault peekships(Maze shipMaze) {
  if (!gamelockthere())
    return loadmaze(ShipFile, shipMaze);
  return withgamelock([&] { return loadmaze(ShipFile, shipMaze); });
}

// The ships go onto the ship map as it is at this moment, not as it was
// when the player began, so ships that other copies placed meanwhile stay.
// Only the three cells of the ships are written (a file longer than its
// map is then cut after it, as a whole map written would leave it).
// Nothing is placed once the game is over (a player went out while this
// one was choosing), nor when the player's fleet is on the map as it is
// under the lock: two copies signed in as one player that place at the
// same moment make one fleet, the first to take the lock.
FileFault placeships(const int ships[3][2], int playerNumber, int playerCount,
                     Maze hitMaze, Maze shipMaze, Placing &placing) {
  for (;;) {
    placing = Placing{-1, 0, -1, false, false};
    FileFault fault = Fine;
    MoveEnd end = commitmove(
        "placing of the ships",
        [&](Move &move) {
          char text[MapSize + 1];
          long got = 0;
          FileFault result = loadmaze(HitFile, hitMaze);
          if (result.problem == FileFine)
            result = openformove(move, ShipFile, text, MapSize + 1, got);
          if (result.problem == FileFine && got < MapSize)
            result = FileFault{FileShort, ShipFile};
          if (result.problem != FileFine)
            return result;
          mazefromtext(text, shipMaze);
          placing.over = checkendm(hitMaze, playerCount) != 0;
          placing.fleetthere =
              !placing.over && fleetsize(shipMaze, playerNumber) >= FleetSize;
          for (int i = 0; i < 3 && !placing.over && !placing.fleetthere &&
                          placing.taken < 0;
               i++)
            if (shipMaze[ships[i][0]][ships[i][1]] != 0 ||
                hitMaze[ships[i][0]][ships[i][1]] != 0)
              placing.taken = i;
          if (placing.over || placing.fleetthere || placing.taken >= 0)
            return result;
          // The turn as it is under this lock spares the wait that follows
          // its first look, and the count of bombs starts the player's
          // news.
          char records[RecordsSize];
          long recordsize = 0;
          result = readturnandbombs(playerCount, placing.turn, placing.bombs,
                                    records, recordsize);
          if (result.problem != FileFine)
            return result;
          if (got > MapSize)
            cutopenfile(movefile(move, ShipFile), MapSize);
          for (int i = 0; i < 3; i++) {
            int cell = ships[i][0] * 10 + ships[i][1];
            addchange(move,
                      cellchange(ShipFile, cell, numbertotext(playerNumber)));
          }
          return result;
        },
        fault);
    // A move cut off is made later, by the next copy that takes the lock.
    if (end == MoveMade || end == MoveMadeLate || end == MoveCutOff)
      for (int i = 0; i < 3; i++)
        shipMaze[ships[i][0]][ships[i][1]] = playerNumber;
    if (end != MoveMade) {
      placing.turn = 0;
      placing.bombs = -1;
    }
    if (end != MoveLost)
      return fault;
  }
}

// The bomb is judged against the maps as they are at this moment, and
// only while the game is on and the turn is still this player's: another
// copy signed in with the same iD may have bombed since this one showed its
// prompt, and the last bomb of another player may have ended the game.
// The bombed cell of "hit.txt", the bomb's line of the record and the turn
// in "chance.txt" are written, in that order, so a ship placed by another
// copy during this player's pass is neither lost nor missed, and the ship
// map is not written at all. The turn is read from the record through the
// opening that writes the bomb's line.
FileFault dropbomb(int row, int column, int playerNumber, int playerCount,
                   Maze hitMaze, Maze shipMaze, BombEnd &bombed, int &turn) {
  bombed = BombNotDropped;
  turn = 0;
  int value = 0;
  FileFault fault = Fine;
  MoveEnd end = commitmove(
      "bomb",
      [&](Move &move) {
        char text[MapSize];
        char records[RecordsSize];
        char turntext[NumberSize];
        long got = 0, recordsize = 0, turnsize = 0;
        int count = 0;
        FileFault result = openformove(move, HitFile, text, MapSize, got);
        if (result.problem == FileFine && got < MapSize)
          result = FileFault{FileShort, HitFile};
        if (result.problem == FileFine)
          result = loadmaze(ShipFile, shipMaze);
        if (result.problem == FileFine)
          result = openformove(move, MovesFile, records, RecordsSize,
                               recordsize, true);
        if (result.problem == FileGone && result.file == MovesFile) {
          result = makerecord();
          if (result.problem == FileFine)
            result =
                openformove(move, MovesFile, records, RecordsSize, recordsize);
        }
        if (result.problem == FileFine)
          result = openformove(
              move, TurnFile, turntext,
              recordcount(records, recordsize, turn) == 0 ? NumberSize : 0,
              turnsize);
        if (result.problem == FileFine)
          result = turnofmove(records, recordsize, turntext, turnsize,
                              playerCount, count, turn);
        if (result.problem != FileFine)
          return result;
        mazefromtext(text, hitMaze);
        if (checkendm(hitMaze, playerCount) != 0)
          bombed = BombGameOver;
        else if (turn != playerNumber)
          bombed = BombTurnPassed;
        if (bombed != BombNotDropped || hitMaze[row][column] != 0)
          return result;
        if (count >= MaxRecords)
          return FileFault{FileBadLayout, MovesFile};
        int owner = shipMaze[row][column];
        value = owner >= 1 && owner <= playerCount ? owner : Miss;
        int next = playerNumber == playerCount ? 1 : playerNumber + 1;
        int cell = row * 10 + column;
        char line[RecordSize];
        recordtext(playerNumber, cell, value, next, line);
        addchange(move,
                  cellchange(HitFile, cell, static_cast<char>('0' + value)));
        addchange(move, recordchange(count, line));
        addchange(move, cellchange(TurnFile, 0, numbertotext(next)));
        turn = next;
        return result;
      },
      fault);
  // A move cut off is made later, by the next copy that takes the lock:
  // the turn is then looked at anew.
  if (end == MoveMade || end == MoveMadeLate || end == MoveCutOff) {
    hitMaze[row][column] = value;
    bombed = BombDropped;
  }
  // The turn is known only from a move made under this lock, or declined.
  if (end != MoveMade && end != MoveDeclined)
    turn = 0;
  return fault;
}
