// The layout of a game folder, in one place: the names of the five game
// files and of the game lock, what each holds and in which text form, and
// the starting contents that set up a new game.
//
// "username.txt"  the players' iDs, three characters each, nothing between
// "lop.txt"       the number of players, 1 to 8
// "mat.txt"       the ship map: 100 digits, 0 water, k a ship of player k
// "hit.txt"       the bomb map: 100 digits, 0 not bombed, 9 a miss,
//                 k a destroyed ship of player k
// "chance.txt"    the number of the player whose turn it is, one digit
// "game.id"       the identity of the set-up, a random token and a line
//                 break, written by newgame with the five (gameid.h)
// "game.moves"    the record of the bombs, one line each (RecordSize): the
//                 turn is the last line's (recordturn), chance.txt's only
//                 until the first bomb; made empty by newgame
// "game.lock"     there only while a copy reads or changes the maps, for a
//                 few milliseconds: the game lock (lock.h)
#pragma once

#include <cstddef>

#include "common.h"

// The characters of a map, one per cell of a Maze.
const int MapSize = 100;

// The characters of one player's iD, and of a record of the player list.
const int IdSize = 3;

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
// The identity of the set-up (gameid.h), beside the five game files.
extern const char *const GameIdFile;
// The record of the bombs (recordturn), beside the game files.
extern const char *const MovesFile;
// The game lock, the file that only the copy breaking a stale lock holds,
// and the gate: the empty folder that a copy holds for the moment it makes
// either of them (lock.cpp).
extern const char *const LockFile;
extern const char *const BreakFile;
extern const char *const GateFolder;

// The five game files, in the order in which a new game writes them.
const int GameFileCount = 5;
extern const char *const GameFileNames[GameFileCount];

// The files of a set-up, in the order in which newgame puts them in place:
// the set-up's identity first, so that a copy of the old game stops at its
// next look even when the set-up is cut short, then the record of the
// bombs and the five game files. The names by setupfilename (0 to
// SetUpFileCount - 1).
const int SetUpFileCount = GameFileCount + 2;
const char *setupfilename(int f);

// The largest starting contents of a game file: a map.
const std::size_t GameTextSize = MapSize;

// Each character of a map is a cell whose value is the character's code
// minus 48 (so '0' to '9' give 0 to 9, anything else its own odd value);
// A move writes a cell as the character with code 48 plus its value.
void mazefromtext(const char *text, Maze maze);

// Reads a decimal number the way "%d" does from the start of `text`:
// blanks and line breaks skipped, an optional sign, digits. False when
// there are no digits. Numbers too large for an int are clamped.
bool numberfromtext(const char *text, long length, int &value);

// The one character that a player count, a player number or a turn number
// (1 to MaxPlayers) is written as.
char numbertotext(int number);

// Puts the starting contents of game file `file` (an index into GameFileNames)
// for a game of `playerCount` players whose iDs are `ids`, in player-number
// order, with player `first` to move first, into `text` (GameTextSize
// characters at least) and returns their length.
std::size_t startingtext(int file, const char (*ids)[IdSize], int playerCount,
                         int first, char *text);

// The record of the bombs: the k-th bomb of the game (from 0) is the line
// at k * RecordSize of "game.moves", "P-CC-V-N" and a line break: player
// P dropped it on cell CC (row and column), which got the value V (a
// player's number, or 9 for a miss), and passed the turn to player N. A
// bomb's line has a place of its own, so a write that lands late (a
// stalled network) only writes again the bytes that are there: the turn
// can never go back, as a late write of chance.txt's one digit would set
// it back.
const int RecordSize = 9;
// A bomb takes a cell never bombed before, so a game has at most a
// hundred.
const int MaxRecords = MapSize;
const long RecordsSize = static_cast<long>(MaxRecords) * RecordSize;

// The record as a new game starts it: a line of blanks at each bomb's
// place (RecordsSize characters), so that a bomb writes its line over
// them and never lengthens the file: a full disk cannot stop a move after
// its cell is written, and no write lands beyond the lines.
void recordstart(char *text);

// The line of a bomb (RecordSize characters, the last a line break).
void recordtext(int player, int cell, int value, int next, char *text);

// True when `text` (RecordSize characters) is a bomb's line of a game of up
// to MaxPlayers players.
bool recordvalid(const char *text);

// How many whole lines of bombs the first `size` characters of
// "game.moves" hold, up to the first that is not one; `turn` gets the turn
// that the last of them passed to (0 when there is none).
int recordcount(const char *text, long size, int &turn);
