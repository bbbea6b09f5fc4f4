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

// Opens a game file that a move writes, for reading and writing: opening
// it so is the proof that it can be written, and the move then reads and
// writes it through this one opening. `text` gets its first `size`
// characters (`size` 0: nothing is read); `longer` tells whether there are
// more.
FileFault openformove(const char *name, HeldFile &file, char *text, long size,
                      bool *longer = nullptr) {
  FileProblem why = FileFine;
  int looks = 0;
  do
    file = opengamefile(name, true, &why);
  while (file == NoFile && lookagain(why, looks));
  if (file == NoFile)
    return FileFault{why, name};
  if (size == 0)
    return Fine;
  char buffer[MapSize + 1];
  long got = readopenfile(file, buffer, static_cast<std::size_t>(size) + 1);
  if (got < size)
    return FileFault{FileShort, name};
  std::memcpy(text, buffer, static_cast<std::size_t>(size));
  if (longer)
    *longer = got > size;
  return Fine;
}

// The turn, read through the open "chance.txt" that a move passes it in.
FileFault turnofopen(HeldFile file, int playerCount, int &turn) {
  char text[NumberSize];
  long got = readopenfile(file, text, NumberSize);
  if (got < 0)
    return FileFault{FileBlocked, TurnFile};
  return turnfromtext(text, got, playerCount, turn);
}

// The files that a move holds open, closed in one place.
struct MoveFiles {
  const char *names[2];
  HeldFile files[2];
};

// Closes a move's files; FileNotWritten when a write made through one may
// not have reached it.
FileFault closemove(MoveFiles &open) {
  FileFault result = Fine;
  for (int i = 0; i < 2; i++) {
    if (!closegamefile(open.files[i]) && result.problem == FileFine)
      result = FileFault{FileNotWritten, open.names[i]};
    open.files[i] = NoFile;
  }
  return result;
}

// The open file of a move's files that holds `name`.
HeldFile heldfile(const MoveFiles &open, const char *name) {
  return open.names[0] == name ? open.files[0] : open.files[1];
}

// What became of a move.
enum MoveEnd {
  MoveMade,   // all its changes written under the lock
  MoveLost,   // the lock was lost (this copy was held up for long): what
              // was made must be found out under a new lock
  MoveFailed, // a write failed: nothing of it is left
  MoveCutOff  // the folder was cut off after the journal: the next copy
              // that takes the lock makes the move from it
};

// Makes the changes of a move through the files it holds open. The changes
// go into the lock's journal first; a write that fails takes the journal
// back and puts back what was there (`before`), so the move is not made.
MoveEnd makemove(GameLock &lock, MoveFiles &open, const CellChange *changes,
                 const char *before, int count, FileFault &fault) {
  if (!journalmove(lock, changes, count)) {
    if (lock.written != lock.size)
      return MoveLost;
    fault = FileFault{FileNotWritten, LockFile};
    return MoveFailed;
  }
  bool written = true;
  int done = 0;
  for (; done < count && written; done++) {
    if (!keeplease(lock))
      return MoveLost;
    written = writeopenfile(heldfile(open, changes[done].file),
                            changes[done].offset, &changes[done].value, 1);
  }
  if (written) {
    fault = closemove(open);
    written = fault.problem == FileFine;
  } else {
    fault = FileFault{FileNotWritten, changes[done - 1].file};
  }
  // Cut off from the folder after the journal: nothing can be put back
  // there, and the move is not lost: the next copy that takes the lock,
  // this one too once the folder answers again, makes it from the journal.
  // So the lock is left where it is, whatever happens to the connection
  // meanwhile: its file is closed here, and letting go removes nothing.
  if (!written && sharecutoff()) {
    complain(true,
             "the game folder was cut off in the middle of this copy's move, "
             "after its journal: the next copy that takes the lock %s makes "
             "the move",
             LockFile);
    closegamefile(lock.file);
    lock.file = NoFile;
    fault = Fine;
    return MoveCutOff;
  }
  if (!written) {
    // No copy must make this move now: the journal goes, then the old
    // characters come back.
    cutopenfile(lock.file, lock.size);
    lock.written = lock.size;
    for (int i = 0; i < done; i++) {
      HeldFile file = opengamefile(changes[i].file, true, nullptr);
      writeopenfile(file, changes[i].offset, &before[i], 1);
      closegamefile(file);
    }
    return MoveFailed;
  }
  return keeplease(lock) ? MoveMade : MoveLost;
}

// Says on standard error that this copy lost the game lock in the middle of
// a move (it was stopped, or its network stalled, for longer than a lock
// is kept), and whether the move was made after all.
void tellmovelost(const char *move, bool made) {
  complain(true,
           "this copy was held up and lost the game lock during its move: "
           "the %s %s",
           move, made ? "was made" : "was not made");
}

// After a lost lock: takes it again and looks at the files, which show the
// move whole or not at all: a copy that broke the lock after this copy
// wrote its journal made the journal's changes, and one that broke it
// before left the move unmade (and this copy then wrote none of it). The
// move's first change tells which; nothing is written here, since the
// other files may have changed since by other copies' moves.
FileFault findmove(const CellChange &first, bool &made) {
  made = false;
  return withgamelock([&] {
    char text[MapSize];
    long got = 0;
    FileFault result = readstart(first.file, text, MapSize, got);
    if (result.problem == FileFine && got <= first.offset)
      result = FileFault{FileShort, first.file};
    made = result.problem == FileFine && text[first.offset] == first.value;
    return result;
  });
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

FileFault readturnof(int playerCount, int &turn) {
  char text[NumberSize];
  long got = 0;
  FileFault result = readstart(TurnFile, text, NumberSize, got);
  if (result.problem != FileFine)
    return result;
  return turnfromtext(text, got, playerCount, turn);
}

FileFault checkgamefiles(int &playerCount) {
  FileFault result = readplayercount(playerCount);
  if (result.problem != FileFine)
    return result;
  // The player list and the maps only need their length here: sign-in
  // reads the list and every load reads the maps, and a read costs round
  // trips on a network folder.
  for (const char *name : {PlayerListFile, ShipFile, HitFile}) {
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
  int turn = 0;
  return readturnof(playerCount, turn);
}

FileFault loadboth(Maze hitMaze, Maze shipMaze) {
  return withgamelock([&] { return loadfresh(hitMaze, shipMaze); });
}

FileFault peekboth(Maze hitMaze, Maze shipMaze) {
  return gamelockthere() ? loadboth(hitMaze, shipMaze)
                         : loadfresh(hitMaze, shipMaze);
}

// The ships go onto the ship map as it is at this moment, not as it was
// when the player began, so ships that other copies placed meanwhile stay.
// Only the three cells of the ships are written (a file longer than its
// map is then cut after it, as a whole map written would leave it).
// Nothing is placed once the game is over: a player went out while this
// one was choosing.
FileFault placeships(const int ships[3][2], int playerNumber, int playerCount,
                     Maze hitMaze, Maze shipMaze, int &taken, int &turn,
                     bool &over) {
  for (;;) {
    taken = -1;
    turn = 0;
    over = false;
    CellChange changes[3];
    char before[3] = {'0', '0', '0'};
    MoveEnd end = MoveFailed;
    FileFault result = withgamelockheld([&](GameLock &lock, bool &checked) {
      MoveFiles open = {{ShipFile, ShipFile}, {NoFile, NoFile}};
      char text[MapSize];
      bool longer = false;
      FileFault fault = loadmaze(HitFile, hitMaze);
      if (fault.problem == FileFine)
        fault = openformove(ShipFile, open.files[0], text, MapSize, &longer);
      if (fault.problem == FileFine)
        mazefromtext(text, shipMaze);
      over = fault.problem == FileFine && checkendm(hitMaze, playerCount) != 0;
      for (int i = 0; i < 3 && fault.problem == FileFine && taken < 0 && !over;
           i++) {
        int row = ships[i][0];
        int column = ships[i][1];
        if (shipMaze[row][column] != 0 || hitMaze[row][column] != 0)
          taken = i;
        changes[i] =
            CellChange{ShipFile, row * 10 + column, numbertotext(playerNumber)};
      }
      // The turn as it is under this lock spares the wait that follows
      // its first look.
      if (fault.problem == FileFine && taken < 0 && !over)
        fault = readturnof(playerCount, turn);
      if (fault.problem == FileFine && taken < 0 && !over) {
        if (longer)
          cutopenfile(open.files[0], MapSize);
        end = makemove(lock, open, changes, before, 3, fault);
        // A move cut off is made later: the turn is then looked at anew.
        if (end == MoveCutOff)
          turn = 0;
        if (end != MoveFailed)
          for (int i = 0; i < 3; i++)
            shipMaze[ships[i][0]][ships[i][1]] = playerNumber;
      }
      closemove(open);
      checked = end == MoveMade;
      return fault;
    });
    if (result.problem != FileFine || taken >= 0 || over || end != MoveLost)
      return result;
    turn = 0;
    bool made = false;
    result = findmove(changes[0], made);
    tellmovelost("placing of the ships", made);
    if (result.problem != FileFine || made)
      return result;
  }
}

// The bomb is judged against the maps as they are at this moment, and
// only while the game is on and the turn is still this player's: another
// copy signed in with the same iD may have bombed since this one showed its
// prompt, and the last bomb of another player may have ended the game.
// Only the bombed cell of "hit.txt" and the turn are written, so a ship
// placed by another copy during this player's pass is neither lost nor
// missed, and the ship map is not written at all. The turn is read through
// the opening that passes it, which costs a network folder no round trip
// more.
FileFault dropbomb(int row, int column, int playerNumber, int playerCount,
                   Maze hitMaze, Maze shipMaze, BombEnd &bombed, int &turn) {
  bombed = BombNotDropped;
  turn = 0;
  CellChange changes[2];
  MoveEnd end = MoveFailed;
  FileFault result = withgamelockheld([&](GameLock &lock, bool &checked) {
    MoveFiles open = {{HitFile, TurnFile}, {NoFile, NoFile}};
    char text[MapSize];
    FileFault fault = openformove(HitFile, open.files[0], text, MapSize);
    if (fault.problem == FileFine)
      mazefromtext(text, hitMaze);
    if (fault.problem == FileFine)
      fault = loadmaze(ShipFile, shipMaze);
    if (fault.problem == FileFine)
      fault = openformove(TurnFile, open.files[1], nullptr, 0);
    if (fault.problem == FileFine)
      fault = turnofopen(open.files[1], playerCount, turn);
    if (fault.problem == FileFine) {
      if (checkendm(hitMaze, playerCount) != 0)
        bombed = BombGameOver;
      else if (turn != playerNumber)
        bombed = BombTurnPassed;
    }
    if (fault.problem == FileFine && bombed == BombNotDropped &&
        hitMaze[row][column] == 0) {
      int owner = shipMaze[row][column];
      int value = owner >= 1 && owner <= playerCount ? owner : Miss;
      int next = playerNumber == playerCount ? 1 : playerNumber + 1;
      changes[0] = CellChange{HitFile, row * 10 + column,
                              static_cast<char>('0' + value)};
      changes[1] = CellChange{TurnFile, 0, numbertotext(next)};
      const char before[2] = {'0', numbertotext(playerNumber)};
      end = makemove(lock, open, changes, before, 2, fault);
      if (end != MoveFailed) {
        hitMaze[row][column] = value;
        bombed = BombDropped;
        // A move cut off is made later: the turn is then looked at anew.
        turn = end == MoveCutOff ? 0 : next;
      }
    }
    closemove(open);
    checked = end == MoveMade;
    return fault;
  });
  if (result.problem != FileFine || end != MoveLost)
    return result;
  bool made = false;
  result = findmove(changes[0], made);
  tellmovelost("bomb", made);
  bombed = made ? BombDropped : BombNotDropped;
  if (!made)
    hitMaze[row][column] = 0;
  return result;
}
