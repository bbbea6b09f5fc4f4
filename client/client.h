// The multiplayer game: several players, each at a copy of this program,
// share one sea through five small text files in the game folder (their
// layout: layout.h).
//
// When a game file goes missing or becomes unreadable or too short while a
// copy runs (some other program removed or cut it), the copy stops at the
// first read that fails: it writes one line on standard error naming the
// file and the problem, writes no game file, and ends with exit status 2.
// That holds for every load of the maps, every read of the count and of the
// turn number, and the reads made under the lock before any write, so
// nothing is ever written on the strength of a value that was not read.
// (A player list that ends early is the one exception: its missing records
// simply match no iD, as for any list.)
//
// Exit statuses: 0 when a player is out or the player quits at the help
// screen, 1 when standard input ends, 2 when the game files are not set up,
// are broken, or the game lock cannot be had, or the game folder cannot be
// reached (a network share cut off) for ShareGiveUpSeconds.
#pragma once

#include "files.h"
#include "layout.h"
#include "lock.h"

// ---- The game files (gamefiles.cpp) ----

// Loads the first 100 characters of a map file.
FileFault loadmaze(const char *name, Maze maze);

// Reads the player count ("lop.txt"); it must be from 1 to MaxPlayers.
FileFault readplayercount(int &playerCount);

// Finds `id` (three characters) among the first `playerCount` records of
// the player list. `playerNumber` is its position from 1, or 0 when no
// record matches (also when the list ends before a whole record).
FileFault findplayer(const char *id, int playerCount, int &playerNumber);

// The iD (IdSize characters, not terminated) of player `playerNumber`.
FileFault readplayerid(int playerNumber, char *id);

// Reads the turn number as a game of `playerCount` players can keep it:
// from 1 to the count (FileBadNumber otherwise), written as one digit at
// the very start of the file (FileBadLayout otherwise). Every look at the
// turn makes these checks, at the start and during the game alike.
FileFault readturnof(int playerCount, int &turn);

// What a waiting copy saw at its last look: the turn, the number of bombs
// in the record (-1: not known), and the record.
struct TurnSeen {
  int turn;
  int bombs;
  // The record of the bombs as the look read it (recordsize characters).
  long recordsize;
  char records[RecordsSize];
};

// One look at the turn, of the copy of player `playerNumber`: the turn
// into `seen`, and the bomb map when it may have changed since the last
// look (another turn, or more bombs: two copies of one player can let a
// whole round pass between two looks with the turn the same), both maps
// when the turn is this player's. Under the game lock when it is there.
FileFault lookatturnonce(int playerNumber, int playerCount, TurnSeen &seen,
                         Maze hitMaze, Maze shipMaze);

// The checks made before a copy shows anything: all five files present,
// regular, and long enough; the count from 1 to MaxPlayers, which
// `playerCount` gets, and the turn as readturnof takes it. The bomb map,
// read without the lock (nothing is written on its strength), goes into
// `hitMaze`.
FileFault checkgamefiles(int &playerCount, Maze hitMaze);

// ---- Operations on the game that run under the game lock (gamefiles.cpp) --

// Loads "hit.txt" and "mat.txt".
FileFault loadboth(Maze hitMaze, Maze shipMaze);

// Loads "mat.txt" without the game lock while no copy holds it, for the
// placement from which the player chooses: what is chosen is checked again
// under the lock before anything is written, so a map read in the middle
// of another copy's placing only shows it a moment late. When the lock is
// there, loads it under the lock, which makes the move of a copy that died
// holding it, or refuses a lock that is not a file.
FileFault peekships(Maze shipMaze);

// What became of a placing of the ships.
struct Placing {
  int taken;       // the first ship whose cell was taken or bombed since the
                   // player chose it (0 to 2), or -1
  int turn;        // the turn when the ships were written (readturnof), or 0
                   // when it was not read (a lost lock)
  int bombs;       // the bombs in the record then (-1: not read)
  bool over;       // some player is out: nothing was written
  bool fleetthere; // the player's ships were on the map already (another
                   // copy signed in as this player placed them first):
                   // nothing was written
};

// Adds this player's ships (three cells, [ship][row or column]) to the
// ship map as it is now, unless the game is over (some player is out in
// the bomb map as it is now), or the player has FleetSize ships on the
// map already: then nothing is written and `placing` says why. When a
// cell has been taken by another ship or bombed since the player chose
// it, nothing is written and `placing.taken` names the first such ship;
// otherwise the three cells are written. Either way the maps come back as
// they are in the files now, with this player's ships added when they
// were written. A placing whose lock was lost (this copy was held up) is
// told on standard error and, when it was not made, made again on the
// maps as they are then.
FileFault placeships(const int ships[3][2], int playerNumber, int playerCount,
                     Maze hitMaze, Maze shipMaze, Placing &placing);

// What became of a bomb.
enum BombEnd {
  BombDropped,    // written, and the turn passed
  BombNotDropped, // the cell had been bombed already, or the lock was lost
                  // before the move was made (told on standard error)
  BombTurnPassed, // the turn is no longer this player's (another copy
                  // signed in with this iD has moved)
  BombGameOver    // a player is out: nothing more is written
};

// Drops this player's bomb on (row, column) of the maps as they are now:
// a miss (9), or the number of the player whose ship was there. Writes
// that one cell of the bomb map and passes the turn, as one move (lock.h),
// only while the game is on and the turn, read under the lock, is this
// player's. The maps come back as read, with the bomb when it was dropped,
// and `turn` as it is after the move (0 when it was not read).
FileFault dropbomb(int row, int column, int playerNumber, int playerCount,
                   Maze hitMaze, Maze shipMaze, BombEnd &bombed, int &turn);

// Writes one line on standard error about `fault` and ends the program
// with exit status 2. `starting` adds how to set up a game.
[[noreturn]] void gamefilefailure(FileFault fault, bool starting);

// Goes on when `fault` is FileFine; otherwise ends the program in the middle
// of a game (gamefilefailure).
void stopunlessfine(FileFault fault);

// ---- Boards (board.cpp) ----

// Draws the player's ships (left) and every bomb so far (right), in the
// form of the screen (frameform).
void displaym(const Maze shipMaze, const Maze hitMaze, int playerNumber);

// The ships of one player's fleet.
const int FleetSize = 3;

// Clears the screen and draws the boards of the bombing screen and of the
// first wait.
void boardscreen(const Maze shipMaze, const Maze hitMaze, int playerNumber);

// The bombing prompt, in bright white, in the form of the screen.
void bombingprompt();

// Clears the screen and draws the boards and the text of a wait for the
// turn: the first wait, after placement (`first`), or the wait after a
// bomb. A resize of the terminal during the key wait draws it again.
void waitscreen(const Maze shipMaze, const Maze hitMaze, int playerNumber,
                bool first);

// The lowest-numbered player with three or more destroyed cells, or 0.
int checkendm(const Maze hitMaze, int playerCount);

// How many cells of the ship map hold a ship of `player`.
int fleetsize(const Maze shipMaze, int player);

// How many ships of `player` have not been bombed.
int shipsleft(const Maze shipMaze, const Maze hitMaze, int player);

// True when every cell but the ships of `player` has been bombed: that
// player has nothing left to bomb.
bool nocellleft(const Maze shipMaze, const Maze hitMaze, int player);

// ---- Sign-in and placement (signin.cpp) ----

// Signs a player in by iD among the `playerCount` players of the list;
// returns the player's number.
int signin(int playerCount);

// What placement returns when it wrote no ships: the game was over before
// they were written; the player's ships were on the map when placement
// began (a copy started again for a player who had placed them); another
// copy signed in as this player placed them while this one was choosing.
const int PlacedTooLate = -1;
const int FleetFound = -2;
const int FleetPlacedMeanwhile = -3;

// Lets the player place three ships and writes them to the ship map,
// unless the player's three ships are there. Returns the turn as it was
// read when they were written (0: not known), or one of the three above.
int placement(int playerNumber, int playerCount, Maze shipMaze, Maze hitMaze);

// Says on standard error that the copy goes on with the ships that the
// map holds (`how`: FleetFound or FleetPlacedMeanwhile), and makes the
// bombs since the player's last one the news of its first look.
void rejoin(int playerNumber, const Maze shipMaze, int how);

// ---- The turn cycle (turns.cpp) ----

enum WaitResult { WaitMyTurn, WaitGameOver };

// How often a copy started with --watch looks at the turn by itself.
const int WatchLookMs = 2000;

// Waits for this player's turn: one look at "chance.txt" at once (unless
// `knownturn`, when not 0, is the turn as this copy has just read or
// written it under the lock, with the maps in `hitMaze` and `shipMaze`)
// and one after each key press, and with `watch` one every WatchLookMs
// without a key as well. Between looks it checks "hit.txt" and reports the
// game over when some player is out. The maps come back as the look that
// found this player's turn read them.
WaitResult turnwait(int playerNumber, int playerCount, bool watch,
                    int knownturn, Maze hitMaze, Maze shipMaze);

// Ends the copy because the game is over: says on standard error which
// player (number and iD) is out and, in a game this copy played, how many
// ships each other player has left; returns the exit status, 0. Nothing
// more goes to standard output. `started`: the game was over before this
// copy signed in.
int gameover(const Maze hitMaze, int playerCount, bool started = false);

// Runs passes until a player is out or the player quits; returns the exit
// status. `watch` is passed on to every turnwait. `fresh`: the maps are
// those that turnwait has just come back with, and the first bombing
// screen shows them as they are.
int turncycle(int playerNumber, int playerCount, Maze shipMaze, Maze hitMaze,
              bool watch = false, bool fresh = false);

// ---- What the player is told of the others' bombs (news.cpp) ----

// "player N (iD)", or "player N" when the list does not name the player;
// a byte of the iD that the terminal would act on shows as "?". The list
// is read once per player.
const char *playername(int player, char *text, int size);

// The news starts at line `line` of the record of the bombs: the lines
// from there on are told at the next look.
void newsfrom(int line);

// The line after the last bomb of `player` in the record of the bombs as
// the folder holds it now (0 when the player has dropped none).
int afterlastbomb(int player);

// Tells on standard error, one line each, the bombs of the record
// (`records`, `size` characters) that this copy has not told yet, its own
// bombs left out; `player` is this copy's player.
void tellnews(const char *records, long size, int player);

// Marks the cell of this copy's own bomb, which is not told.
void ownbomb(int row, int column);

// ---- The player called back (attention.cpp) ----

// The turn has come to this player after a wait: the terminal rings its
// bell and its title says whose turn it is, when the player was kept
// waiting (announceturn).
void turncame(int playerNumber, int playerCount);

// ---- The help screen (help.cpp) ----

enum HelpResult { HelpContinue, HelpBack, HelpQuit };

// Shows the rules and the colour legend and asks the two questions.
HelpResult helpscreen();
