// The scheduler of the simulation, its copies, its faults and the
// invariants it checks (sim.h).
//
// Each copy of the client is a thread that runs the client's own game
// calls (sign-in, placing, bombing, the looks at the turn: client.h) as its
// main() does, with a player who chooses from the seed instead of the
// screens and keys. A copy runs only while it holds the baton: every call
// of the game-folder layer gives it back to the scheduler (simstep), which
// then picks the next copy to run by the seed, so that one copy runs at a
// time and the seed fixes the whole run. Time is simulated: a copy that
// pauses, or is held up, runs again when the scheduler's clock has come to
// its time.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "client.h"
#include "newgame.h"
#include "simworld.h"

SimWorld *simworld = nullptr;

const char *const FaultNames[FaultKindCount] = {"stall",
                                                "kill",
                                                "sleep",
                                                "clock jump",
                                                "disk full",
                                                "busy refusal",
                                                "create not exclusive",
                                                "stray lock",
                                                "name missing for a moment",
                                                "closing landed late",
                                                "newgame --force",
                                                "lock read or write failed",
                                                "write failed",
                                                "sync failed",
                                                "opening failed",
                                                "look at an open file failed",
                                                "look by name failed",
                                                "write kept in a cache",
                                                "mount died"};

namespace {

const std::size_t TraceSteps = 60;

// The invariants' memory of the game files as last checked.
struct GameView {
  std::string ship;
  std::string hit;
  std::string moves; // the whole bombs' lines
  char turn;
  int passes;   // turns passed since the start
  bool settled; // the game is over and its last move made whole
  // The player whose copy said it bombed each cell (0: none).
  int reported[MapSize];
  int game; // the game.id (a SimFile) of the game followed
  // Followed as they are, unchecked, since a holder put back what its move
  // wrote or a mount lost writes, until no move is under way.
  bool loose;
};

GameView view;

SimWorld &world() { return *simworld; }

long draw(long below) {
  return below <= 0 ? 0
                    : static_cast<long>(world().draw() %
                                        static_cast<unsigned long>(below));
}

bool roll(FaultKind kind) {
  return draw(1000000) < world().settings.rate[kind];
}

// The same for a fault that runs before it did not draw for: nothing is
// drawn where its rate is 0, so that they stay as they were.
bool rolled(FaultKind kind) {
  return world().settings.rate[kind] > 0 && roll(kind);
}

// The SimFile named `name` now, or -1.
int namedfile(const char *name) {
  auto at = world().names.find(name);
  return at == world().names.end() ? -1 : at->second;
}

// ---- The copies ----

SimCopy &self() { return world().copies[static_cast<std::size_t>(simself())]; }

// A copy ends only at a fault that is true here: the folder is never
// removed, nor a game file, and a new game is set up over the copy's own
// only by newgame.
void checkending(FileFault fault) {
  std::string copy = "copy " + std::to_string(self().index);
  std::string file = fault.file ? fault.file : "?";
  if (fault.problem == FileFolderGone)
    simbreak(copy + " ends saying that the folder is gone (at " + file + ")");
  else if (fault.problem == FileGone)
    simbreak(copy + " ends saying that " + file + " is missing");
  else if (fault.problem == FileReplaced &&
           namedfile(GameIdFile) == self().game)
    simbreak(copy + " ends saying that a new game was set up, but none was");
}

// True when the copy goes on after a call that came back with `fault`:
// it has not been killed, and nothing failed (a copy ends at a fault, as
// the client does with a line on standard error, and its player starts
// it again).
bool fine(FileFault fault) {
  if (self().killed)
    return false;
  if (fault.problem != FileFine) {
    simnote("  copy " + std::to_string(self().index) + " ends: fault " +
            std::to_string(fault.problem) + " of " +
            (fault.file ? fault.file : "?"));
    checkending(fault);
    return false;
  }
  return true;
}

// The copy ends because the game is over, naming the player who is out.
void endgame(const Maze hitMaze, int playerCount) {
  char id[IdSize] = {};
  int out = checkendm(hitMaze, playerCount);
  FileFault fault = readplayerid(out, id);
  if (self().killed)
    return;
  (void)fault;
  self().done = true;
  simnote("  copy " + std::to_string(self().index) + " ends: player " +
          std::to_string(out) + " is out");
}

// A free cell drawn by the player: no ship, no bomb, not in `chosen`.
bool freecell(const Maze shipMaze, const Maze hitMaze, int *cell) {
  std::vector<int> cells;
  for (int i = 0; i < MapSize; i++)
    if (shipMaze[i / 10][i % 10] == 0 && hitMaze[i / 10][i % 10] == 0)
      cells.push_back(i);
  if (cells.empty())
    return false;
  int pick = cells[self().draw() % cells.size()];
  cell[0] = pick / 10;
  cell[1] = pick % 10;
  return true;
}

// Where the player bombs: a cell not bombed and not of its own ships; half
// the time one of another player's ships, so that games end soon.
bool target(const Maze shipMaze, const Maze hitMaze, int playerNumber,
            int *cell) {
  std::vector<int> any;
  std::vector<int> ships;
  for (int i = 0; i < MapSize; i++) {
    int ship = shipMaze[i / 10][i % 10];
    if (hitMaze[i / 10][i % 10] != 0 || ship == playerNumber)
      continue;
    any.push_back(i);
    if (ship != 0)
      ships.push_back(i);
  }
  const std::vector<int> &from =
      !ships.empty() && self().draw() % 2 == 0 ? ships : any;
  if (from.empty())
    return false;
  int pick = from[self().draw() % from.size()];
  cell[0] = pick / 10;
  cell[1] = pick % 10;
  return true;
}

enum Waited { WaitedTurn, WaitedOver, WaitedEnd };

// Waits for the player's turn as the client's wait does with --watch: a
// look, then one more after each pause of the player's.
// A player whose turn comes sees every bomb made before it: the bomb map
// that the look gives holds at least as many bombs as the record it read
// the turn from (a bomb's cell is written before its line). A look that
// read the map before the record could give an older map.
void checkturnsmap(int playerNumber, int bombs, const Maze hitMaze) {
  // A copy whose game newgame has replaced since may read the new game's
  // map; it ends at its next step under the lock.
  if (self().game != view.game)
    return;
  int bombed = 0;
  for (int row = 0; row < 10; row++)
    for (int column = 0; column < 10; column++)
      bombed += hitMaze[row][column] != 0;
  if (bombs > bombed)
    simbreak("player " + std::to_string(playerNumber) +
             "'s turn came with a bomb map of " + std::to_string(bombed) +
             " bombs, where the record holds " + std::to_string(bombs));
}

Waited waitturn(int playerNumber, int playerCount, int knownturn, Maze hitMaze,
                Maze shipMaze) {
  TurnSeen seen = {knownturn, -1, 0, {}};
  bool look = knownturn == 0;
  for (;;) {
    if (look && !fine(lookatturnonce(playerNumber, playerCount, seen, hitMaze,
                                     shipMaze)))
      return WaitedEnd;
    look = true;
    int turn = seen.turn;
    if (checkendm(hitMaze, playerCount) != 0)
      return WaitedOver;
    if (turn == playerNumber) {
      checkturnsmap(playerNumber, seen.bombs, hitMaze);
      return WaitedTurn;
    }
    pausems(200 + static_cast<long>(self().draw() % 1800));
    if (self().killed)
      return WaitedEnd;
  }
}

// The bomb that a copy says it made must be in the bomb map, once.
void checkreported(int row, int column, int value) {
  int cell = row * 10 + column;
  // A bomb of a game that newgame has replaced since is not in this one,
  // nor in the hit.txt of a set-up that is putting its files in place (the
  // invariants follow its game only once its last file is there).
  if (self().game != view.game)
    return;
  int file = -1;
  auto at = world().names.find(HitFile);
  if (at != world().names.end())
    file = at->second;
  if (file >= 0 &&
      world().files[static_cast<std::size_t>(file)].game != self().game)
    return;
  char now =
      file >= 0 && world().files[static_cast<std::size_t>(file)].data.size() >
                       static_cast<std::size_t>(cell)
          ? world()
                .files[static_cast<std::size_t>(file)]
                .data[static_cast<std::size_t>(cell)]
          : '?';
  if (now != '0' + value)
    simbreak("copy " + std::to_string(self().index) + " says it bombed cell " +
             std::to_string(cell) + " (" +
             std::string(1, static_cast<char>('0' + value)) +
             "), but hit.txt holds " + std::string(1, now) + " there");
  // Two copies signed in as one player (--twins) may both choose a cell in
  // one turn: one makes the bomb, and the other, whose lock was lost, finds
  // that bomb made, its line alike to the letter, and says so. One bomb
  // said twice by one player; two players never say one cell.
  int player = self().player;
  if (view.reported[cell] != 0 && view.reported[cell] != player)
    simbreak("cell " + std::to_string(cell) + " was said bombed by two moves");
  view.reported[cell] = player;
  world().result.moves++;
}

// A copy's whole run, as the client's main() goes: the start's checks,
// sign-in, placing, then bombing in turn until a player is out.
void playcopy() {
  SimCopy &c = self();
  int playerCount = 0;
  FileFault fault = learngameid();
  c.game = c.readfile;
  Maze shipMaze = {};
  Maze hitMaze = {};
  if (fault.problem == FileFine)
    fault = checkgamefiles(playerCount, hitMaze);
  if (!fine(fault))
    return;
  if (checkendm(hitMaze, playerCount) != 0)
    return endgame(hitMaze, playerCount);
  int playerNumber = 0;
  if (!fine(findplayer(c.id, playerCount, playerNumber)))
    return;
  if (playerNumber != c.player)
    return simbreak("copy " + std::to_string(c.index) + " signed in as " +
                    std::to_string(playerNumber) + ", not " +
                    std::to_string(c.player));
  // Placing, unless the player's fleet is on the map: a copy started again
  // rejoins with it, as the client does, and so does one whose twin placed
  // first.
  if (!fine(peekships(shipMaze)))
    return;
  int turn = 0;
  if (fleetsize(shipMaze, playerNumber) < FleetSize) {
    int ships[3][2];
    for (int i = 0; i < 3; i++) {
      if (!freecell(shipMaze, hitMaze, ships[i])) {
        c.gaveup = c.done = true;
        return;
      }
      shipMaze[ships[i][0]][ships[i][1]] = playerNumber;
    }
    for (;;) {
      Placing placing = {};
      if (!fine(placeships(ships, playerNumber, playerCount, hitMaze, shipMaze,
                           placing)))
        return;
      if (placing.over)
        return endgame(hitMaze, playerCount);
      if (placing.fleetthere)
        break;
      if (placing.taken < 0) {
        turn = placing.turn;
        world().result.moves++;
        break;
      }
      for (int i = 0; i < 3; i++)
        if (i != placing.taken)
          shipMaze[ships[i][0]][ships[i][1]] = playerNumber;
      if (!freecell(shipMaze, hitMaze, ships[placing.taken])) {
        c.gaveup = c.done = true;
        return;
      }
    }
  }
  // Bombing in turn.
  Waited waited = waitturn(playerNumber, playerCount, turn, hitMaze, shipMaze);
  bool fresh = true;
  for (;;) {
    if (waited == WaitedEnd)
      return;
    if (waited == WaitedOver)
      return endgame(hitMaze, playerCount);
    if (!fresh && !fine(loadboth(hitMaze, shipMaze)))
      return;
    fresh = false;
    if (checkendm(hitMaze, playerCount) != 0)
      return endgame(hitMaze, playerCount);
    int cell[2];
    if (!target(shipMaze, hitMaze, playerNumber, cell)) {
      c.gaveup = c.done = true;
      return;
    }
    BombEnd bombed = BombNotDropped;
    if (!fine(dropbomb(cell[0], cell[1], playerNumber, playerCount, hitMaze,
                       shipMaze, bombed, turn)))
      return;
    if (bombed == BombGameOver)
      return endgame(hitMaze, playerCount);
    if (bombed == BombNotDropped) {
      waited = WaitedTurn;
      continue;
    }
    if (bombed == BombDropped)
      checkreported(cell[0], cell[1], hitMaze[cell[0]][cell[1]]);
    waited = waitturn(playerNumber, playerCount, turn, hitMaze, shipMaze);
    fresh = true;
  }
}

// True when a call of this copy's process has failed once.
bool myprocessfaulted() {
  return world().processes[static_cast<std::size_t>(self().process)].faulted;
}

// The next set-up in the folder, as newgame clears it: it takes the game
// lock (breaking a dead copy's) and removes the temporary files of ours
// whose makers have ended or that are older than a minute. It comes two
// minutes after the last change to any file by the file server's clock,
// as a new set-up would (the clock may have jumped back during the game),
// and a minute more: it may jump back a minute again, twice, while the
// set-up takes the lock, and a leftover must still be more than a minute
// old then.
void clearfolder() {
  long long latest = simserverms();
  for (const SimFile &file : world().files)
    latest = file.changedms > latest ? file.changedms : latest;
  long long until = latest + 185000;
  while (simserverms() < until)
    pausems(static_cast<long>(until - simserverms()));
  // A set-up that could not take the lock after a call of its failed
  // (a breaker that keeps a journal it could not make) is run again, as
  // its user would.
  FileFault fault = {FileLockHeld, LockFile};
  for (int tries = 0; tries < 20 && fault.problem != FileFine &&
                      (tries == 0 || myprocessfaulted());
       tries++)
    fault = withgamelock([] {
      clearstalebreak();
      return FileFault{FileFine, nullptr};
    });
  const char *bases[GameFileCount + 4] = {GameIdFile, LockFile, BreakFile,
                                          MovesFile};
  for (int f = 0; f < GameFileCount; f++)
    bases[4 + f] = GameFileNames[f];
  removeleftovers(bases, GameFileCount + 4, 60);
  self().done = true;
}

// newgame --force over the game, by the very set-up that newgame makes
// (setupfolder): the same players, the first drawn afresh.
void setupanew() {
  GameSetup setup = {};
  for (int p = 0; p < world().players; p++)
    std::memset(setup.ids[p], 'a' + p, IdSize);
  setup.playerCount = world().players;
  setup.first = 1 + static_cast<int>(self().draw() %
                                     static_cast<unsigned>(world().players));
  setup.force = true;
  int status = setupfolder(setup);
  if (self().killed)
    return;
  self().done = true;
  simnote("  copy " + std::to_string(self().index) + ": newgame ends with " +
          std::to_string(status));
}

void copymain(int index) {
  simself() = index;
  SimWorld &w = world();
  SimCopy &c = w.copies[static_cast<std::size_t>(index)];
  {
    std::unique_lock<std::mutex> hold(w.mutex);
    c.wake.wait(hold, [&] { return w.running == index; });
  }
  if (!c.killed && c.player < 0)
    setupanew();
  else if (!c.killed && c.player == 0)
    clearfolder();
  else if (!c.killed)
    playcopy();
  std::unique_lock<std::mutex> hold(w.mutex);
  c.ended = true;
  w.running = -1;
  w.schedulerwake.notify_one();
}

// Hands the baton to copy `c` and waits until it gives it back.
void give(SimCopy &c) {
  SimWorld &w = world();
  std::unique_lock<std::mutex> hold(w.mutex);
  w.running = c.index;
  c.wake.notify_one();
  w.schedulerwake.wait(hold, [&] { return w.running == -1; });
}

// A new process on `host`: a number of the host's small range that no live
// process has (numbers are reused, as on a real machine), and its start by
// the host's clock in ticks.
int newprocess(int host) {
  SimWorld &w = world();
  SimHost &h = w.hosts[static_cast<std::size_t>(host)];
  long pid = 0;
  for (;;) {
    pid = h.nextpid;
    h.nextpid = h.nextpid >= 399 ? 300 : h.nextpid + 1;
    bool taken = false;
    for (const SimProcess &p : w.processes)
      taken = taken || (p.host == host && p.pid == pid && p.alive);
    if (!taken)
      break;
  }
  long long ticks = static_cast<long long>(
      static_cast<double>(w.now - h.bootat) * h.rate / 10);
  w.processes.push_back(SimProcess{host, pid, ticks, true, false, -1});
  return static_cast<int>(w.processes.size()) - 1;
}

void startcopy(int player, int host) {
  SimWorld &w = world();
  w.copies.emplace_back();
  SimCopy &c = w.copies.back();
  c.index = static_cast<int>(w.copies.size()) - 1;
  c.player = player;
  for (int i = 0; i < IdSize; i++)
    c.id[i] = static_cast<char>('a' + player - 1);
  c.host = host;
  c.process = newprocess(host);
  c.draw.seed(w.draw());
  c.wakeat = w.now;
  c.killed = c.ended = c.done = c.gaveup = false;
  c.call = "start";
  c.zombieclock = 0;
  c.game = c.readfile = -1;
  simnote("  copy " + std::to_string(c.index) + " starts " +
          (player < 0 ? std::string("newgame --force")
                      : "for player " + std::to_string(player)) +
          " on host " + std::to_string(host) + " as pid " +
          std::to_string(w.processes[static_cast<std::size_t>(c.process)].pid));
  c.thread = std::thread(copymain, c.index);
}

// The process of copy `c` ends, and the system closes what it held open.
void endprocess(SimCopy &c) {
  SimWorld &w = world();
  // The machine has the file server hold what it did not of the process's
  // writes yet: its cache outlives the process.
  simwritebackall(c);
  w.processes[static_cast<std::size_t>(c.process)].alive = false;
  c.closings.clear();
  for (SimOpening &open : w.openings)
    if (open.open && open.process == c.process) {
      open.open = false;
      w.files[static_cast<std::size_t>(open.file)].opens--;
      simclosed(open.file);
    }
}

// Kills copy `c`.
void kill(SimCopy &c) {
  c.killed = true;
  world().processes[static_cast<std::size_t>(c.process)].killed = true;
  endprocess(c);
}

// ---- The invariants ----

std::string contents(const char *name) {
  auto at = world().names.find(name);
  if (at == world().names.end())
    return "";
  return world().files[static_cast<std::size_t>(at->second)].data;
}

int bombs(const std::string &hit) {
  return static_cast<int>(std::count_if(hit.begin(), hit.begin() + MapSize,
                                        [](char ch) { return ch != '0'; }));
}

bool over(const std::string &hit) {
  Maze maze;
  mazefromtext(hit.c_str(), maze);
  return checkendm(maze, world().players) != 0;
}

// Checks the game files after a step that may have changed them: no cell
// with a ship or a bomb changes again, and no bomb's line; a bomb's line is
// added only after the line before, by the player whose turn it was, for
// the bomb in hit.txt, passing the turn to the next player; the turn
// (the last line's, chance.txt's before the first bomb) passes only so,
// with exactly one new bomb; nothing changes once the game is over and its
// last move made.
// The invariants follow the game whose files are in the folder now, from
// its start.
void followgame() {
  view = GameView{};
  view.ship = contents(ShipFile);
  view.hit = contents(HitFile);
  view.turn = contents(TurnFile)[0];
  view.game = namedfile(GameIdFile);
}

// After newgame has set a game up: the players whose copies have all
// ended start one again, on the machine of their last.
void startplayersagain() {
  SimWorld &w = world();
  for (int p = 1; p <= w.players; p++) {
    int last = -1;
    bool running = false;
    for (const SimCopy &c : w.copies)
      if (c.player == p) {
        last = c.index;
        // One that ended at a fault and is not joined yet is started
        // again as the others are.
        running = running || !c.ended ||
                  (c.thread.joinable() && !c.killed && !c.done);
      }
    for (const auto &restart : w.restarts)
      running = running ||
                w.copies[static_cast<std::size_t>(restart.second)].player == p;
    if (last >= 0 && !running)
      w.restarts.emplace_back(w.now + 1000 + draw(9000), last);
  }
}

// True when every game file in the folder is one of the set-up whose
// game.id is there.
bool setupinplace() {
  int game = namedfile(GameIdFile);
  bool placed =
      namedfile(MovesFile) >= 0 &&
      world().files[static_cast<std::size_t>(namedfile(MovesFile))].game ==
          game;
  for (const char *name : GameFileNames)
    placed =
        placed && namedfile(name) >= 0 &&
        world().files[static_cast<std::size_t>(namedfile(name))].game == game;
  return placed;
}

bool moveunderway();
void checkwhole(const std::string &ship, const std::string &hit,
                const std::string &moves, int records, char turn);

// After a holder put back what its move wrote, or a mount died and what the
// file server did not hold yet was lost: the files as they are now, the
// turns passed those of the record, and so at every change until no move
// is under way; then the moves must be whole.
void followfiles() {
  world().refollow = false;
  std::string moves = contents(MovesFile);
  int next = 0;
  int records =
      recordcount(moves.c_str(), static_cast<long>(moves.size()), next);
  view.ship.assign(contents(ShipFile), 0, MapSize);
  view.hit.assign(contents(HitFile), 0, MapSize);
  view.moves.assign(moves, 0, static_cast<std::size_t>(records) * RecordSize);
  view.turn =
      records > 0 ? static_cast<char>('0' + next) : contents(TurnFile)[0];
  view.passes = records;
  view.settled = over(view.hit) && bombs(view.hit) == view.passes;
  view.loose = moveunderway();
  if (!view.loose)
    checkwhole(contents(ShipFile), contents(HitFile), moves, records,
               view.turn);
}

// True while some move may be half made on purpose: the lock's name is
// taken (a holder in the middle of its move, a breaker making a journal),
// or a game lock that holds a move's journal is there under any name.
bool moveunderway() {
  if (namedfile(LockFile) >= 0)
    return true;
  for (const auto &entry : world().names) {
    const SimFile &file = world().files[static_cast<std::size_t>(entry.second)];
    if (file.lock && file.data.find("\nredo ") != std::string::npos)
      return true;
  }
  return false;
}

// Once no move is under way, every move is whole: each bomb of hit.txt has
// its line in the record and each line its bomb, each player's ships are
// whole placings of three, and the turn (the last line's, chance.txt's
// before the first bomb) is a player's. A move that a copy left half made
// with its journal gone (a lock let go with its journal after a renewal
// failed, a journal lost with its mount) is caught here.
void checkwhole(const std::string &ship, const std::string &hit,
                const std::string &moves, int records, char turn) {
  if (moveunderway())
    return;
  int count = bombs(hit);
  if (count != records)
    return simbreak("a half move: " + std::to_string(count) +
                    " bombs in hit.txt, " + std::to_string(records) +
                    " lines in game.moves, and no journal left");
  for (int k = 0; k < records; k++) {
    const char *line = moves.c_str() + k * RecordSize;
    std::size_t cell =
        static_cast<std::size_t>((line[2] - '0') * 10 + (line[3] - '0'));
    if (hit[cell] != line[5])
      return simbreak(
          "a half move: the line of bomb " + std::to_string(k + 1) +
          " has no bomb in hit.txt: " + std::string(line, RecordSize - 1));
  }
  for (int p = 1; p <= world().players; p++) {
    long ships = std::count(ship.begin(), ship.begin() + MapSize,
                            static_cast<char>('0' + p));
    if (ships % 3 != 0)
      return simbreak("a half move: player " + std::to_string(p) + " has " +
                      std::to_string(ships) + " ships on mat.txt");
  }
  if (turn < '1' || turn > '0' + world().players)
    return simbreak(std::string("the turn passed to no player: ") + turn);
}

void checkgame() {
  // A set-up puts its files in place one by one: the game that it sets up
  // is followed once the last is in place.
  if (namedfile(GameIdFile) != view.game) {
    if (setupinplace()) {
      followgame();
      startplayersagain();
    }
    return;
  }
  if (world().refollow || view.loose)
    return followfiles();
  std::string ship = contents(ShipFile);
  std::string hit = contents(HitFile);
  std::string turn = contents(TurnFile);
  std::string moves = contents(MovesFile);
  if (ship.size() < MapSize || hit.size() < MapSize || turn.empty())
    return simbreak("a game file is gone or cut short");
  int next = 0;
  int records =
      recordcount(moves.c_str(), static_cast<long>(moves.size()), next);
  char now = records > 0 ? static_cast<char>('0' + next) : turn[0];
  std::size_t recorded = static_cast<std::size_t>(records) * RecordSize;
  bool changed = ship.compare(0, MapSize, view.ship) != 0 ||
                 hit.compare(0, MapSize, view.hit) != 0 || now != view.turn ||
                 moves.compare(0, recorded, view.moves) != 0;
  if (!changed)
    return checkwhole(ship, hit, moves, records, now);
  if (view.settled)
    return simbreak("a game file was written after the game was over");
  for (int i = 0; i < MapSize; i++) {
    std::size_t at = static_cast<std::size_t>(i);
    if (view.ship[at] != '0' && ship[at] != view.ship[at])
      return simbreak("cell " + std::to_string(i) + " of mat.txt went from " +
                      view.ship[at] + " to " + ship[at]);
    if (view.hit[at] != '0' && hit[at] != view.hit[at])
      return simbreak("cell " + std::to_string(i) + " of hit.txt went from " +
                      view.hit[at] + " to " + hit[at]);
  }
  if (moves.compare(0, view.moves.size(), view.moves) != 0)
    return simbreak("a bomb's line in game.moves changed");
  if (ship.compare(0, MapSize, view.ship) != 0 && over(view.hit))
    return simbreak("ships were placed after the game was over");
  // One fleet a player, however many copies sign in as that player, and
  // whenever they do.
  for (int k = 1; k <= world().players; k++) {
    long cells = std::count(ship.begin(), ship.begin() + MapSize,
                            static_cast<char>('0' + k));
    if (cells > FleetSize)
      return simbreak("player " + std::to_string(k) + " has " +
                      std::to_string(cells) + " ship cells");
  }
  int count = bombs(hit);
  if (count > view.passes + 1)
    return simbreak("two bombs in one turn (" + std::to_string(count) +
                    " bombs, " + std::to_string(view.passes) +
                    " turns passed)");
  if (records > view.passes + 1)
    return simbreak("two bombs' lines in one turn");
  if (now != view.turn || records > view.passes) {
    int from = view.turn - '0';
    int after = from == world().players ? 1 : from + 1;
    if (now != '0' + after)
      return simbreak(std::string("the turn went from ") + view.turn + " to " +
                      now + ", not to the next player");
    if (count != view.passes + 1)
      return simbreak(std::string("the turn passed from ") + view.turn +
                      " without a bomb");
    if (records > 0) {
      const char *line = moves.c_str() + (records - 1) * RecordSize;
      int cell = (line[2] - '0') * 10 + (line[3] - '0');
      if (line[0] != view.turn ||
          hit[static_cast<std::size_t>(cell)] != line[5])
        return simbreak("the line of bomb " + std::to_string(records) +
                        " is not the bomb of player " + view.turn + ": " +
                        std::string(line, RecordSize - 1));
    }
    view.passes++;
  }
  view.ship.assign(ship, 0, MapSize);
  view.hit.assign(hit, 0, MapSize);
  view.moves.assign(moves, 0, recorded);
  view.turn = now;
  view.settled = over(view.hit) && count == view.passes;
  checkwhole(ship, hit, moves, records, now);
}

// Nothing of the game lock's is left once every copy has ended, but what
// a killed copy left, which the next set-up clears (clearfolder): true when
// that is to be done.
bool checkleftovers(bool cleared) {
  bool left = false;
  for (const auto &entry : world().names) {
    const std::string &name = entry.first;
    if (name != LockFile && name != BreakFile &&
        name.compare(0, 12, ".fuse_hidden") != 0 &&
        (name.size() <= 4 || name.compare(name.size() - 4, 4, ".tmp") != 0))
      continue;
    // A temporary name is the lock moved aside by a breaker, whoever made
    // it: the next set-up judges it. The lock and the breaker's file are
    // left only by a copy that was killed holding them, or one whose call
    // failed.
    int maker = world().files[static_cast<std::size_t>(entry.second)].maker;
    const SimProcess &process =
        world().processes[static_cast<std::size_t>(maker)];
    bool lockfile = name == LockFile || name == BreakFile;
    if (cleared || (lockfile && !process.killed && !process.faulted)) {
      simbreak(std::string("left in the folder after the game") +
               (cleared ? ", and the next set-up" : "") + ": " +
               simshown(name));
      return false;
    }
    left = true;
  }
  // The gate is held for a moment only: left by a copy killed in it, until
  // the next copy that takes the lock finds it old.
  for (const auto &entry : world().gates) {
    int maker = entry.second.maker;
    if (cleared || !world().processes[static_cast<std::size_t>(maker)].killed) {
      simbreak(std::string("left in the folder after the game") +
               (cleared ? ", and the next set-up" : "") + ": the gate " +
               entry.first);
      return false;
    }
    left = true;
  }
  return left;
}

// Who still runs, and what the game files say, for a game that does not
// end.
std::string waiting() {
  std::string text = "turn " + contents(TurnFile).substr(0, 1) + ", player " +
                     std::to_string(over(contents(HitFile)) ? [] {
                       Maze maze;
                       mazefromtext(contents(HitFile).c_str(), maze);
                       return checkendm(maze, world().players);
                     }()
                                                            : 0) +
                     " out;";
  for (const SimCopy &c : world().copies)
    if (!c.ended)
      text += " copy " + std::to_string(c.index) + " (player " +
              std::to_string(c.player) + ") runs, at " + c.call;
  return text;
}

// ---- Set-up ----

void makehosts() {
  SimWorld &w = world();
  int count = 2 + static_cast<int>(draw(3));
  for (int i = 0; i < count; i++) {
    SimHost h;
    h.name = std::string("host") + static_cast<char>('a' + i);
    char boot[40];
    std::snprintf(boot, sizeof boot, "%08lx-%04lx",
                  static_cast<unsigned long>(w.draw() & 0xffffffff),
                  static_cast<unsigned long>(w.draw() & 0xffff));
    h.boot = boot;
    h.space = std::to_string(4026531836L + draw(1000));
    // Two machines under one name, or a container beside its machine
    // (the same name and boot, a process-number space of its own).
    if (i > 0 && w.settings.sharednames && draw(2) == 0) {
      h.name = w.hosts[0].name;
      if (draw(2) == 0)
        h.boot = w.hosts[0].boot;
    }
    h.rate = 1.0 + static_cast<double>(draw(2001) - 1000) / 1000000.0;
    h.bootat = -draw(100000000);
    h.asleepuntil = 0;
    h.nextpid = 300 + draw(100);
    w.hosts.push_back(h);
  }
}

void makegame() {
  SimWorld &w = world();
  char ids[MaxPlayers][IdSize];
  for (int p = 0; p < w.players; p++)
    std::memset(ids[p], 'a' + p, IdSize);
  for (int file = 0; file < GameFileCount; file++) {
    char text[GameTextSize];
    std::size_t size = startingtext(
        file, ids, w.players, 1 + static_cast<int>(draw(w.players)), text);
    w.files.push_back(
        SimFile{std::string(text, size), 0, true, 0, -1, 0, 0, "", ""});
    w.names[GameFileNames[file]] = static_cast<int>(w.files.size()) - 1;
  }
  w.files.push_back(SimFile{"0123456789abcdef0123456789abcdef\n", 0, true, 0,
                            -1, 0, 0, "", ""});
  w.names[GameIdFile] = static_cast<int>(w.files.size()) - 1;
  // The record of the bombs, its lines blank, as newgame makes it.
  char blank[RecordsSize];
  recordstart(blank);
  w.files.push_back(
      SimFile{std::string(blank, RecordsSize), 0, true, 0, -1, 0, 0, "", ""});
  w.names[MovesFile] = static_cast<int>(w.files.size()) - 1;
  for (SimFile &file : w.files)
    file.game = w.names[GameIdFile];
  followgame();
}

// A game lock that no copy made, left a minute ago by a program that is
// gone (an earlier version, another tool, a damaged disk), whose journal
// no copy may act on: a cell outside a map, a character that is no digit,
// a file that is not a game file, more changes than a move has, or no end.
void straylock() {
  static const char *const Journals[] = {
      "redo hit.txt 100 5 end",
      "redo mat.txt -1 1 end",
      "redo hit.txt 5 x end",
      "redo game.id 0 1 end",
      "redo hit.txt 4294967301 1 end",
      "redo hit.txt 1 1 hit.txt 2 1 hit.txt 3 1 hit.txt 4 1 chance.txt 0 1 "
      "end",
      "redo hit.txt 5 1",
      "redo ../hit.txt 5 1 end"};
  SimWorld &w = world();
  std::string journal = Journals[draw(sizeof Journals / sizeof *Journals)];
  std::string text = "elsewhere 4242 1-1 -\n" + journal + "\n";
  w.files.push_back(
      SimFile{text, simserverms() - 60000, true, 0, -1, w.now, 0, "", ""});
  w.names[LockFile] = static_cast<int>(w.files.size()) - 1;
  w.files.back().lock = true;
  simnote("  fault: a stray lock: " + journal);
}

// True when the file server does not hold yet some write of copy `c`: a
// mount that dies only then loses something, and dies otherwise as its
// copies are killed. Drawn at that copy's own steps, so that its rate
// says how soon after such a write the mount dies.
bool unsentof(const SimCopy &c) {
  for (const SimUnsent &write : world().unsent)
    if (write.copy == c.index)
      return true;
  return false;
}

// The mount of copy `c`'s machine dies (the machine stops, or the process
// of its network mount ends): every copy on it is killed, and what the
// file server did not hold of their writes is lost. Each is started again
// later, as a killed copy is.
void mountdies(SimCopy &c) {
  SimWorld &w = world();
  const std::string boot = w.hosts[static_cast<std::size_t>(c.host)].boot;
  w.result.faults[FaultMountDies]++;
  simnote("  fault: the mount of host " + std::to_string(c.host) +
          " dies with its copies");
  simloseunsent(boot);
  if (w.changed) {
    w.changed = false;
    checkgame();
  }
  for (SimCopy &other : w.copies) {
    if (other.ended || other.killed ||
        w.hosts[static_cast<std::size_t>(other.host)].boot != boot)
      continue;
    kill(other);
    w.restarts.emplace_back(w.now + 1000 + draw(9000), other.index);
    give(other);
  }
}

bool settingup();

// A fault for the copy picked to run next; true when it does not run now.
bool injectfault(SimCopy &c) {
  SimWorld &w = world();
  SimResult &r = w.result;
  long longest = w.settings.longeststallms;
  if (roll(FaultStall)) {
    // Most stalls are short, some as long as any.
    long ms = draw(4) == 0 ? draw(longest) : draw(300);
    c.wakeat = w.now + ms;
    r.faults[FaultStall]++;
    simnote("  fault: copy " + std::to_string(c.index) + " held up " +
            std::to_string(ms) + " ms before " + c.call);
    return true;
  }
  if (c.player >= 0 && roll(FaultKill)) {
    kill(c);
    r.faults[FaultKill]++;
    simnote("  fault: copy " + std::to_string(c.index) + " killed at " +
            c.call);
    w.restarts.emplace_back(w.now + 1000 + draw(9000), c.index);
    give(c);
    return true;
  }
  if (c.player >= 0 && unsentof(c) && rolled(FaultMountDies) && !settingup()) {
    mountdies(c);
    return true;
  }
  if (roll(FaultSleep)) {
    long ms = 1000 + draw(longest);
    w.hosts[static_cast<std::size_t>(c.host)].asleepuntil = w.now + ms;
    r.faults[FaultSleep]++;
    simnote("  fault: host " + std::to_string(c.host) + " sleeps " +
            std::to_string(ms) + " ms");
    return true;
  }
  if (roll(FaultClockJump)) {
    // Back by up to a minute, or on by less than a holder's lease.
    long ms = draw(2) == 0 ? -draw(60000) : draw(LeaseSeconds * 1000 - 1000);
    w.serverjumpms += ms;
    r.faults[FaultClockJump]++;
    simnote("  fault: the file server's clock jumps " + std::to_string(ms) +
            " ms");
  }
  if (roll(FaultStrayLock) && w.names.count(LockFile) == 0) {
    straylock();
    r.faults[FaultStrayLock]++;
  }
  if (roll(FaultDiskFull)) {
    long ms = draw(5000);
    w.diskfulluntil = w.now + ms;
    r.faults[FaultDiskFull]++;
    simnote("  fault: the disk is full for " + std::to_string(ms) + " ms");
  }
  return false;
}

std::uint64_t mix(std::uint64_t hash, const std::string &text) {
  for (char ch : text)
    hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ULL;
  return hash;
}

// Ends every copy still running (after a broken invariant): each is
// killed, and runs through to its end without changing anything.
void endall() {
  SimWorld &w = world();
  for (SimCopy &c : w.copies)
    if (!c.ended) {
      kill(c);
      give(c);
    }
}

// Starts the copies whose players start them again now.
void restartdue() {
  SimWorld &w = world();
  for (std::size_t i = 0; i < w.restarts.size();) {
    if (w.restarts[i].first > w.now) {
      i++;
      continue;
    }
    SimCopy &old = w.copies[static_cast<std::size_t>(w.restarts[i].second)];
    int player = old.player;
    int host = old.host;
    w.restarts.erase(w.restarts.begin() + static_cast<long>(i));
    startcopy(player, host);
  }
}

// Whether a newgame runs.
bool settingup() {
  for (const SimCopy &c : world().copies)
    if (c.player < 0 && !c.ended)
      return true;
  return false;
}

void schedule() {
  SimWorld &w = world();
  long long faultsms = w.settings.faultseconds * 1000LL;
  long long limit = faultsms + w.settings.endseconds * 1000LL;
  std::vector<int> ready;
  bool cleared = false;
  for (;;) {
    if (!w.broken.empty())
      return;
    simwriteback();
    restartdue();
    // Copies that ended: killed ones were put on the list of restarts;
    // ones that ended at a fault are started again by their players.
    bool running = !w.restarts.empty();
    for (SimCopy &c : w.copies) {
      if (c.ended && c.thread.joinable()) {
        c.thread.join();
        endprocess(c);
        // A copy that saw the end of a game that a new one has replaced
        // since is started again for the new one.
        bool again =
            !c.killed && (!c.done || (c.player > 0 && c.game != view.game &&
                                      view.game == namedfile(GameIdFile)));
        if (again)
          w.restarts.emplace_back(w.now + 1000 + draw(9000), c.index);
        running = running || again;
      }
      running = running || !c.ended;
    }
    if (!running && !cleared && checkleftovers(false)) {
      // The folder is cleared by the next set-up, on the first machine.
      cleared = true;
      startcopy(0, 0);
      continue;
    }
    if (!running) {
      checkleftovers(true);
      return;
    }
    if (w.now > limit)
      return simbreak("the game did not end " +
                      std::to_string(w.settings.endseconds) +
                      " s after the faults stopped: " + waiting());
    if (w.now < faultsms && rolled(FaultNewGame) && !settingup()) {
      w.result.faults[FaultNewGame]++;
      startcopy(-1, static_cast<int>(draw(static_cast<long>(w.hosts.size()))));
    }
    ready.clear();
    long long next = -1;
    for (const SimCopy &c : w.copies) {
      if (c.ended)
        continue;
      long long at = std::max(
          c.wakeat, w.hosts[static_cast<std::size_t>(c.host)].asleepuntil);
      if (at <= w.now)
        ready.push_back(c.index);
      else if (next < 0 || at < next)
        next = at;
    }
    for (const auto &restart : w.restarts)
      if (next < 0 || restart.first < next)
        next = restart.first;
    if (ready.empty()) {
      w.now = next > w.now ? next : w.now + 1;
      continue;
    }
    SimCopy &c =
        w.copies[static_cast<std::size_t>(ready[static_cast<std::size_t>(
            draw(static_cast<long>(ready.size())))])];
    if (w.now < faultsms && injectfault(c))
      continue;
    const SimProcess &p = w.processes[static_cast<std::size_t>(c.process)];
    char head[96];
    std::snprintf(
        head, sizeof head, "%9.3fs copy %d (player %d, host %d pid %ld): ",
        static_cast<double>(w.now) / 1000, c.index, c.player, c.host, p.pid);
    simnote(head + std::string(c.call) + " " + c.what);
    w.result.steps++;
    give(c);
    if (w.changed) {
      w.changed = false;
      checkgame();
    }
  }
}

} // namespace

int &simself() {
  thread_local int self = -1;
  return self;
}

bool simstep(const char *call, const std::string &what, long delayms) {
  SimWorld &w = world();
  SimCopy &c = w.copies[static_cast<std::size_t>(simself())];
  if (c.killed)
    return false;
  simlandclosings();
  c.call = call;
  c.what = what;
  bool share = w.settings.smb || w.settings.mountnumbers;
  long latency = share ? 1 + draw(8) : draw(2);
  c.wakeat = w.now + latency + delayms;
  std::unique_lock<std::mutex> hold(w.mutex);
  w.running = -1;
  w.schedulerwake.notify_one();
  c.wake.wait(hold, [&] { return w.running == c.index; });
  return !c.killed;
}

void simnote(const std::string &line) {
  SimWorld &w = world();
  w.result.fingerprint = mix(w.result.fingerprint, line);
  if (w.settings.verbose)
    std::printf("%s\n", line.c_str());
  if (w.trace.size() < TraceSteps) {
    w.trace.push_back(line);
  } else {
    w.trace[w.traceat] = line;
    w.traceat = (w.traceat + 1) % TraceSteps;
  }
}

void simbreak(const std::string &what) {
  SimWorld &w = world();
  if (!w.broken.empty())
    return;
  w.broken = what;
  simnote("  BROKEN: " + what);
}

long long simserverms() { return world().now + world().serverjumpms; }

namespace {

// True when the change is one of the journal in the game lock `lockfile`
// (a SimFile, or -1).
bool injournal(int lockfile, const std::string &name, long offset,
               const std::string &text) {
  if (lockfile < 0)
    return false;
  const std::string &lock =
      world().files[static_cast<std::size_t>(lockfile)].data;
  std::size_t redo = lock.find("\nredo ");
  // A bomb's line is journaled without its line break.
  std::string written = text;
  if (name == MovesFile && !written.empty() && written.back() == '\n')
    written.pop_back();
  std::string change =
      " " + name + " " + std::to_string(offset) + " " + written + " ";
  return redo != std::string::npos &&
         lock.find(change, redo) != std::string::npos;
}

} // namespace

bool simbrokenjournal(int process, const std::string &name, long offset,
                      const std::string &text, int game) {
  SimWorld &w = world();
  int marked = w.processes[static_cast<std::size_t>(process)].marked;
  if (!injournal(marked, name, offset, text))
    return false;
  int maker = w.files[static_cast<std::size_t>(marked)].maker;
  for (const SimCopy &c : w.copies)
    if (c.process == maker)
      return c.game == game;
  return false;
}

bool simmaywrite(int process, const std::string &name, long offset,
                 const std::string &text) {
  SimWorld &w = world();
  const SimProcess &writer = w.processes[static_cast<std::size_t>(process)];
  // A breaker held up in its redo past its hold of the break file writes
  // the journal of the lock it marked late: the same bytes that it or the
  // breaker after it made before the lock's name was freed, cells and
  // bombs' lines written once, but chance.txt's digit, which is only a view
  // of the record once a bomb is in it (the journal that writes it holds
  // its bomb's line first). Its writes go through the openings made before
  // its last looks at its hold and at the lock's name (openredo), so into
  // the journal's own set-up: landwrite checks that apart.
  if (injournal(writer.lock, name, offset, text) ||
      injournal(writer.marked, name, offset, text))
    return true;
  auto lock = w.names.find(LockFile);
  if (lock != w.names.end()) {
    const SimFile &file = w.files[static_cast<std::size_t>(lock->second)];
    if (file.maker == process &&
        file.data.size() < static_cast<std::size_t>(4 * LockTextSize))
      return true;
  }
  auto breaking = w.names.find(BreakFile);
  return breaking != w.names.end() &&
         w.files[static_cast<std::size_t>(breaking->second)].maker == process;
}

void simclosed(int file) {
  SimWorld &w = world();
  SimFile &f = w.files[static_cast<std::size_t>(file)];
  if (f.hidden.empty() || f.hiddenforgood)
    return;
  for (const SimOpening &o : w.openings)
    if (o.open && o.file == file &&
        w.hosts[static_cast<std::size_t>(
                    w.processes[static_cast<std::size_t>(o.process)].host)]
                .boot == f.hiddenmount)
      return;
  w.names.erase(f.hidden);
  f.hidden.clear();
  f.named = false;
  w.folderchangedms = simserverms();
  w.changed = true;
}

std::string simshown(const std::string &name) {
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".tmp") != 0)
    return name;
  std::size_t clock = name.rfind('.', name.size() - 5);
  return clock == std::string::npos ? name : name.substr(0, clock) + ".N.tmp";
}

SimSettings defaultsettings() {
  SimSettings s = {};
  s.rate[FaultStall] = 10000;
  s.rate[FaultKill] = 1000;
  s.rate[FaultSleep] = 300;
  s.rate[FaultClockJump] = 300;
  s.rate[FaultDiskFull] = 300;
  s.rate[FaultBusy] = 0;
  s.rate[FaultNotExclusive] = 0;
  s.rate[FaultStrayLock] = 300;
  s.longeststallms = 30000;
  s.mountnumbers = false;
  s.smb = false;
  s.sharednames = true;
  s.faultseconds = 120;
  s.endseconds = 1200;
  s.players = 0;
  s.twins = false;
  s.verbose = false;
  return s;
}

SimResult simulate(std::uint64_t seed, const SimSettings &settings) {
  SimWorld w;
  simworld = &w;
  w.settings = settings;
  w.draw.seed(seed);
  w.now = 0;
  w.serverjumpms = 1700000000000LL;
  w.diskfulluntil = 0;
  w.folderchangedms = 0;
  w.running = -1;
  w.result = SimResult{};
  w.result.passed = false;
  w.result.fingerprint = 1469598103934665603ULL;
  w.traceat = 0;
  w.changed = false;
  // Some seeds play on a share of each kind.
  if (settings.smb || settings.mountnumbers) {
    w.settings.smb = settings.smb && draw(2) == 0;
    w.settings.mountnumbers = settings.mountnumbers && !w.settings.smb;
  }
  w.players =
      settings.players > 0 ? settings.players : 2 + static_cast<int>(draw(3));
  // Process 0 is no copy's: the maker of the files of the set-up and of
  // stray locks.
  w.processes.push_back(SimProcess{-1, 4242, 0, false, true, -1});
  makehosts();
  makegame();
  for (int p = 1; p <= w.players; p++)
    startcopy(p, static_cast<int>(draw(static_cast<long>(w.hosts.size()))));
  // Now and then a player plays from two machines at once.
  if (w.settings.twins && draw(3) == 0)
    startcopy(1 + static_cast<int>(draw(w.players)),
              static_cast<int>(draw(static_cast<long>(w.hosts.size()))));
  schedule();
  endall();
  for (SimCopy &c : w.copies)
    if (c.thread.joinable())
      c.thread.join();
  SimResult result = w.result;
  result.passed = w.broken.empty();
  result.broken = w.broken;
  result.simulatedms = w.now;
  for (std::size_t i = 0; i < w.trace.size(); i++)
    result.trace += w.trace[(w.traceat + i) % w.trace.size()] + "\n";
  simworld = nullptr;
  return result;
}
