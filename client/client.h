// The multiplayer game: several players, each at a copy of this program,
// share one sea through five small text files in the game folder.
//
// "username.txt"  the players' iDs, three characters each, nothing between
// "lop.txt"       the number of players, 1 to 8
// "mat.txt"       the ship map: 100 digits, 0 water, k a ship of player k
// "hit.txt"       the bomb map: 100 digits, 0 not bombed, 9 a miss,
//                 k a destroyed ship of player k
// "chance.txt"    the number of the player whose turn it is, one digit
// "game.lock"     there only while a copy reads or changes the maps, for a
//                 few milliseconds: the game lock (gamefiles.cpp)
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
// are broken, or the game lock cannot be had.
#pragma once

#include <cstdint>

// A board: [row][column], rows top to bottom, columns left to right.
typedef std::int32_t Maze[10][10];

// The most players a game can have: a player number must fit in one digit
// of a map, and 9 marks a miss.
const int MaxPlayers = 8;

// hitMaze code of a bombed cell that held no ship.
const int Miss = 9;

// The game files, by their bare names in the game folder.
extern const char *const PlayerListFile;
extern const char *const PlayerCountFile;
extern const char *const ShipFile;
extern const char *const HitFile;
extern const char *const TurnFile;
extern const char *const LockFile;

// ---- The game files (gamefiles.cpp) ----

// Why a game file could not be used.
enum FileProblem {
  FileFine,
  FileGone,       // missing
  FileOdd,        // not a regular file (a link, a folder, a FIFO...)
  FileBlocked,    // there, but cannot be opened
  FileNotWritten, // could not be written
  FileShort,      // shorter than its layout
  FileNoNumber,   // no number where a number belongs
  FileBadNumber,  // a number outside its range
  FileLockHeld    // the game lock could not be had
};

// What went wrong, and with which file.
struct FileFault {
  FileProblem problem;
  const char *file;
};

// Each character of a map is a cell whose value is the character's code
// minus 48 (so '0' to '9' give 0 to 9, anything else its own odd value);
// writing a cell gives back the character with code 48 plus its value.
void mazefromtext(const char *text, Maze maze);
void mazetotext(const Maze maze, char *text);

// Reads a decimal number the way "%d" does from the start of `text`:
// blanks and line breaks skipped, an optional sign, digits. False when
// there are no digits. Numbers too large for an int are clamped.
bool numberfromtext(const char *text, long length, int &value);

// Loads the first 100 characters of a map file.
FileFault loadmaze(const char *name, Maze maze);

// Reads the player count ("lop.txt"); it must be from 1 to MaxPlayers.
FileFault readplayercount(int &playerCount);

// Finds `id` (three characters) among the first `playerCount` records of
// the player list. `playerNumber` is its position from 1, or 0 when no
// record matches (also when the list ends before a whole record).
FileFault findplayer(const char *id, int playerCount, int &playerNumber);

// Reads the turn number ("chance.txt").
FileFault readturn(int &turn);

// The checks made before a copy shows anything: all five files present,
// regular, and long enough; the count from 1 to MaxPlayers and the turn
// from 1 to the count.
FileFault checkgamefiles();

// Writes the ship map whole: its 100 characters over the start of
// "mat.txt", then the file is cut after them.
FileFault rewriteshipfile(const Maze shipMaze);

// Writes the bomb map and the ship map over the first 100 characters of
// "hit.txt" and "mat.txt", in that order; what follows them stays.
FileFault savemazes(const Maze hitMaze, const Maze shipMaze);

// Writes the next player's number over the first character of
// "chance.txt"; what follows it stays.
FileFault passturn(int playerNumber, int playerCount);

// The game lock: held only for the few milliseconds of a read-modify-write
// of the maps, never across a prompt or a wait. Waits for a holder to let
// go, breaks the lock of a copy that died, and gives up after half a minute
// (FileLockHeld). Its messages on standard error begin with `program`.
FileFault lockgame(const char *program = "client");
void unlockgame();

// ---- Operations on the game that run under the game lock (gamefiles.cpp) --

// Loads "hit.txt" and "mat.txt".
FileFault loadboth(Maze hitMaze, Maze shipMaze);

// Adds this player's ships (three cells, [ship][row or column]) to the
// ship map as it is now. When a cell has been taken by another ship or
// bombed since the player chose it, nothing is written and `taken` is the
// first such ship (0 to 2); otherwise `taken` is -1 and the map is written.
// Either way the maps come back as they are in the files now, with this
// player's ships added when they were written.
FileFault placeships(const int ships[3][2], int playerNumber, Maze hitMaze,
                     Maze shipMaze, int &taken);

// Drops this player's bomb on (row, column) of the maps as they are now:
// a miss (9), or the number of the player whose ship was there. Saves both
// maps and passes the turn. `bombed` is false, and nothing is written, when
// the cell has been bombed already. The maps come back as saved.
FileFault dropbomb(int row, int column, int playerNumber, int playerCount,
                   Maze hitMaze, Maze shipMaze, bool &bombed);

// Writes one line on standard error about `fault` and ends the program
// with exit status 2. `starting` adds how to set up a game.
[[noreturn]] void gamefilefailure(FileFault fault, bool starting);

// Goes on when `fault` is FileFine; otherwise ends the program in the middle
// of a game (gamefilefailure).
void stopunlessfine(FileFault fault);

// ---- Boards (board.cpp) ----

// Draws the player's ships (left) and every bomb so far (right).
void displaym(const Maze shipMaze, const Maze hitMaze, int playerNumber);

// The lowest-numbered player with exactly three destroyed cells, or 0.
int checkendm(const Maze hitMaze, int playerCount);

// ---- Sign-in and placement (signin.cpp) ----

// True for a cell of the board.
bool onboard(int row, int column);

// Signs a player in by iD; returns the player's number and sets the count.
int signin(int &playerCount);

// Lets the player place three ships and writes them to the ship map.
void placement(int playerNumber, Maze shipMaze, Maze hitMaze);

// ---- The turn cycle (turns.cpp) ----

enum WaitResult { WaitMyTurn, WaitGameOver };

// Waits for this player's turn: one look at "chance.txt" at once and one
// after each key press. Between looks it checks "hit.txt" and reports the
// game over when some player is out.
WaitResult turnwait(int playerNumber, int playerCount);

// Runs passes until a player is out or the player quits; returns the exit
// status.
int turncycle(int playerNumber, int playerCount, Maze shipMaze, Maze hitMaze);

// ---- The help screen (help.cpp) ----

enum HelpResult { HelpContinue, HelpBack, HelpQuit };

// Shows the rules and the colour legend and asks the two questions.
HelpResult helpscreen();
