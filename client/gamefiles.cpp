// The five game files: their layouts, every read and write of them, and the
// game lock that keeps copies from writing over each other's moves.
//
// Every file is opened by its bare name, only as a regular file, and only
// the characters its layout needs are read: 100 of a map, three per player
// of the player list, a short run for a count. Writes go over the start of
// a file in place, so nothing after the layout is lost and no file is ever
// left shorter than its layout, whenever a copy is stopped.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "client.h"
#include "files.h"

const char *const PlayerListFile = "username.txt";
const char *const PlayerCountFile = "lop.txt";
const char *const ShipFile = "mat.txt";
const char *const HitFile = "hit.txt";
const char *const TurnFile = "chance.txt";
const char *const LockFile = "game.lock";

namespace {

const long MapSize = 100;
const int IdSize = 3;

// Enough for a count or a turn number with some blanks before it; the
// layout holds one digit.
const long NumberSize = 32;

const FileFault Fine = {FileFine, nullptr};

FileFault fault(FileProblem problem, const char *file) {
  FileFault result = {problem, file};
  return result;
}

FileProblem problemof(FileCheck why) {
  switch (why) {
  case FileMissing:
    return FileGone;
  case FileNotRegular:
    return FileOdd;
  default:
    return FileBlocked;
  }
}

// Reads up to `size` characters from the start of `name`; `got` is how
// many there were.
FileFault readstart(const char *name, char *buffer, long size, long &got) {
  FileCheck why = FileOk;
  got = readgamefile(name, buffer, static_cast<std::size_t>(size), &why);
  if (got < 0)
    return fault(problemof(why), name);
  return Fine;
}

FileFault readfilenumber(const char *name, int &value) {
  char text[NumberSize];
  long got = 0;
  FileFault result = readstart(name, text, NumberSize, got);
  if (result.problem != FileFine)
    return result;
  if (!numberfromtext(text, got, value))
    return fault(FileNoNumber, name);
  return Fine;
}

FileFault overwrite(const char *name, const char *data, long size, bool cut) {
  if (!overwritegamefile(name, data, static_cast<std::size_t>(size), cut))
    return fault(gamefileexists(name) ? FileNotWritten : FileGone, name);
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
    return fault(FileShort, name);
  return overwrite(name, &first, 1, false);
}

// ---- The game lock ----
//
// The lock is the file "game.lock", made with an exclusive create: of all
// copies that try at once, on this machine or on others sharing the folder
// over the network, exactly one creates it. It holds the holder's host
// name, process number and a number that no other taking of the lock
// shares, so that its contents tell one taking from another.
//
// A lock whose holder died must not block the game. It is stale when its
// holder ran on this machine and that process no longer exists, or, for a
// holder elsewhere (or a process number used again), when the file is older
// than StaleAge seconds by the clock of the file system: a holder keeps it
// for milliseconds only.
//
// Breaking a stale lock must not remove a live one. Two copies may both
// find the same stale lock; if both simply removed "game.lock", the second
// could remove the new lock that a third copy made in between. So breaking
// has its own exclusive file, "game.lock.break": only its holder breaks,
// and it first reads "game.lock" again and removes it only when it still
// holds exactly the stale contents judged before. Since each taking of the
// lock has its own contents, a lock made after that judgement never
// matches. The one gap left, between that second read and the removal, can
// only be used by the stale holder itself letting go, which a dead holder
// cannot do; only a holder that was stopped (not killed) for StaleAge
// seconds in the middle of its few milliseconds could, and it too lets go
// only of a lock that still holds its own contents. A breaker that dies
// holding "game.lock.break" is itself judged stale the same way, and its
// file removed only after the same re-check. A lock file left empty (its
// maker stopped between creating and writing it) names no process, so it
// is judged by its age alone.

const char *const BreakFile = "game.lock.break";
const long StaleAge = 10;
const long EmptyStaleAge = 1;
const long GiveUpMs = 30000;
const long TellMs = 1000;
const long LockTextSize = 160;
const int UnmadeTries = 100;

char mytoken[LockTextSize];
long mytokensize = 0;
char myhost[128];
long mypid = 0;
unsigned long takings = 0;

// "HOST PID NUMBER\n", a new NUMBER at each taking.
void maketoken() {
  if (mypid == 0)
    processidentity(myhost, sizeof myhost, mypid);
  takings++;
  unsigned long long now = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  int size = std::snprintf(mytoken, sizeof mytoken, "%s %ld %llu-%lu\n", myhost,
                           mypid, now, takings);
  mytokensize = size < 0 ? 0 : (size < LockTextSize ? size : LockTextSize - 1);
}

// A lock whose holder is gone: its process on this machine has ended, or
// the file has been there far longer than any holder keeps it.
bool stale(const char *name, const char *text, long size) {
  long at = 0;
  while (at < size && text[at] != ' ')
    at++;
  bool here = at < size &&
              static_cast<std::size_t>(at) == std::strlen(myhost) &&
              std::memcmp(text, myhost, static_cast<std::size_t>(at)) == 0;
  if (here) {
    int pid = 0;
    if (numberfromtext(text + at, size - at, pid) && pid > 0 &&
        !processalive(pid))
      return true;
  }
  // A holder writes its name into the lock as soon as it has made it, so a
  // lock that names nobody, and is not brand new, was left by a copy that
  // died in between; no process can be asked about it.
  long age = gamefileage(name);
  return age > (size == 0 ? EmptyStaleAge : StaleAge);
}

// Removes `name` when it still holds `text`.
bool removeifsame(const char *name, const char *text, long size) {
  char now[LockTextSize];
  long got = readgamefile(name, now, sizeof now);
  if (got != size || std::memcmp(now, text, static_cast<std::size_t>(size)))
    return false;
  return removegamefile(name);
}

// Reads a lock file; false when it is not there (or not a file).
bool readlock(const char *name, char *text, long &size, bool &gone) {
  FileCheck why = FileOk;
  size = readgamefile(name, text, LockTextSize, &why);
  gone = size < 0 && why == FileMissing;
  return size >= 0;
}

// Tries to clear the way to the lock. True when the lock is gone (let go
// or broken), so that taking it is worth another try at once.
bool clearstale(const char *program) {
  char seen[LockTextSize];
  long size = 0;
  bool gone = false;
  if (!readlock(LockFile, seen, size, gone))
    return gone;
  if (!stale(LockFile, seen, size))
    return false;
  if (!createexclusive(BreakFile, mytoken,
                       static_cast<std::size_t>(mytokensize))) {
    // Someone else is breaking it, or died breaking it.
    char breaker[LockTextSize];
    long breakersize = 0;
    if (readlock(BreakFile, breaker, breakersize, gone) &&
        stale(BreakFile, breaker, breakersize))
      removeifsame(BreakFile, breaker, breakersize);
    return false;
  }
  bool broken = removeifsame(LockFile, seen, size);
  removeifsame(BreakFile, mytoken, mytokensize);
  if (broken) {
    long shown = 0;
    while (shown < size && seen[shown] != '\n' && seen[shown] >= ' ')
      shown++;
    std::cout.flush();
    std::fprintf(stderr,
                 "\n%s: removed the lock %s of a copy that stopped "
                 "(%.*s)\n",
                 program, LockFile, static_cast<int>(shown), seen);
  }
  return broken;
}

long elapsedms(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - since)
          .count());
}

} // namespace

void mazefromtext(const char *text, Maze maze) {
  for (int i = 0; i < MapSize; i++)
    maze[i / 10][i % 10] = static_cast<unsigned char>(text[i]) - 48;
}

void mazetotext(const Maze maze, char *text) {
  for (int i = 0; i < MapSize; i++)
    text[i] = static_cast<char>(maze[i / 10][i % 10] + 48);
}

bool numberfromtext(const char *text, long length, int &value) {
  long at = 0;
  while (at < length && std::strchr(" \t\n\v\f\r", text[at]) && text[at])
    at++;
  bool negative = false;
  if (at < length && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    at++;
  }
  if (at >= length || text[at] < '0' || text[at] > '9')
    return false;
  long long magnitude = 0;
  for (; at < length && text[at] >= '0' && text[at] <= '9'; at++)
    if (magnitude <= 2147483648LL)
      magnitude = magnitude * 10 + (text[at] - '0');
  if (negative)
    magnitude = -magnitude;
  if (magnitude > 2147483647LL)
    magnitude = 2147483647LL;
  if (magnitude < -2147483648LL)
    magnitude = -2147483648LL;
  value = static_cast<int>(magnitude);
  return true;
}

FileFault loadmaze(const char *name, Maze maze) {
  char text[MapSize];
  long got = 0;
  FileFault result = readstart(name, text, MapSize, got);
  if (result.problem != FileFine)
    return result;
  if (got < MapSize)
    return fault(FileShort, name);
  mazefromtext(text, maze);
  return Fine;
}

FileFault readplayercount(int &playerCount) {
  int count = 0;
  FileFault result = readfilenumber(PlayerCountFile, count);
  if (result.problem != FileFine)
    return result;
  if (count < 1 || count > MaxPlayers)
    return fault(FileBadNumber, PlayerCountFile);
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
    return fault(FileShort, PlayerListFile);
  Maze maze;
  for (const char *map : {ShipFile, HitFile}) {
    result = loadmaze(map, maze);
    if (result.problem != FileFine)
      return result;
  }
  int turn = 0;
  result = readturn(turn);
  if (result.problem != FileFine)
    return result;
  if (turn < 1 || turn > playerCount)
    return fault(FileBadNumber, TurnFile);
  return Fine;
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
  int next = playerNumber == playerCount ? 1 : playerNumber + 1;
  char digit = static_cast<char>('0' + next);
  return overwrite(TurnFile, &digit, 1, false);
}

FileFault lockgame(const char *program) {
  maketoken();
  std::chrono::steady_clock::time_point start =
      std::chrono::steady_clock::now();
  bool told = false;
  long pausems = 1;
  // Times in a row that the lock was not there and yet could not be made.
  int unmade = 0;
  for (;;) {
    if (createexclusive(LockFile, mytoken,
                        static_cast<std::size_t>(mytokensize)))
      return Fine;
    if (clearstale(program)) {
      // Another copy may have let go between the two looks, but not a
      // hundred times running: the folder (or the file size limit) lets
      // no file be made, and trying on would only burn the processor.
      if (++unmade >= UnmadeTries)
        return fault(FileNotWritten, LockFile);
      continue;
    }
    unmade = 0;
    long waited = elapsedms(start);
    if (waited >= GiveUpMs)
      return fault(FileLockHeld, LockFile);
    if (!told && waited >= TellMs) {
      std::cout.flush();
      std::fprintf(stderr, "\n%s: waiting for the game lock %s...\n", program,
                   LockFile);
      told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pausems));
    if (pausems < 50)
      pausems *= 2;
  }
}

// Lets go of the lock, unless it has been broken meanwhile and is now
// someone else's.
void unlockgame() { removeifsame(LockFile, mytoken, mytokensize); }

// Both maps as the files hold them now; called with the lock held.
FileFault loadfresh(Maze hitMaze, Maze shipMaze) {
  FileFault result = loadmaze(HitFile, hitMaze);
  if (result.problem == FileFine)
    result = loadmaze(ShipFile, shipMaze);
  return result;
}

FileFault loadboth(Maze hitMaze, Maze shipMaze) {
  FileFault result = lockgame();
  if (result.problem != FileFine)
    return result;
  result = loadfresh(hitMaze, shipMaze);
  unlockgame();
  return result;
}

// The ships go onto the ship map as it is at this moment, not as it was
// when the player began, so ships that other copies placed meanwhile stay.
FileFault placeships(const int ships[3][2], int playerNumber, Maze hitMaze,
                     Maze shipMaze, int &taken) {
  taken = -1;
  FileFault result = lockgame();
  if (result.problem != FileFine)
    return result;
  result = loadfresh(hitMaze, shipMaze);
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
  unlockgame();
  return result;
}

// The bomb is judged against the maps as they are at this moment, and the
// ship map written back is the one just read, so a ship placed by another
// copy during this player's pass is neither lost nor missed.
FileFault dropbomb(int row, int column, int playerNumber, int playerCount,
                   Maze hitMaze, Maze shipMaze, bool &bombed) {
  bombed = false;
  FileFault result = lockgame();
  if (result.problem != FileFine)
    return result;
  result = loadfresh(hitMaze, shipMaze);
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
  unlockgame();
  return result;
}

namespace {

const char *explain(FileFault fault) {
  bool map = fault.file == ShipFile || fault.file == HitFile;
  switch (fault.problem) {
  case FileGone:
    return "is missing";
  case FileOdd:
    return "is not a regular file";
  case FileBlocked:
    return "cannot be opened";
  case FileNotWritten:
    return fault.file == LockFile
               ? "could not be made: this folder cannot be written to"
               : "could not be written";
  case FileShort:
    return map ? "holds fewer than 100 characters"
               : "holds fewer three-character iDs than lop.txt counts players";
  case FileNoNumber:
    return "holds no number";
  case FileBadNumber:
    return fault.file == PlayerCountFile
               ? "must hold a number of players from 1 to 8"
               : "must hold a turn number from 1 to the number of players";
  case FileLockHeld:
    return "could not be had for 30 seconds (if no copy of client is playing "
           "in this folder, remove it)";
  default:
    return "is broken";
  }
}

} // namespace

void gamefilefailure(FileFault fault, bool starting) {
  std::cout.flush();
  std::fprintf(stderr, "%sclient: %s %s; %s\n", starting ? "" : "\n",
               fault.file, explain(fault),
               starting ? "newgame sets up a game in this folder"
                        : "the game cannot go on");
  std::exit(2);
}

void stopunlessfine(FileFault fault) {
  if (fault.problem != FileFine)
    gamefilefailure(fault, false);
}
