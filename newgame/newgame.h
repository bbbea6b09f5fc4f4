// Setting up a game folder: the command line of `newgame`, and the starting
// contents (layout.h) of the game that it asks for.
#pragma once

#include <cstddef>
#include <cstdio>

#include "layout.h"

// What the command line asks for.
struct GameSetup {
  char ids[MaxPlayers][IdSize]; // the players' iDs, in player-number order
  int playerCount;
  int first;  // the number of the player who moves first
  bool force; // replace the game files already in the folder
};

enum ArgumentCheck { ArgumentsFine, ArgumentsBad };

// The options of the usage line, after the name the program was started
// as.
extern const char *const UsageOptions;

// Writes the text that --help prints to `to`.
void writehelp(std::FILE *to);

// Checks the command line (argv[1] to argv[argc - 1]) and fills `setup`.
// On ArgumentsBad, `message` holds one line (no line break) that says what
// is wrong, cut to `messagesize`. Writes nothing anywhere else.
ArgumentCheck checkarguments(int argc, const char *const *argv,
                             GameSetup &setup, char *message,
                             std::size_t messagesize);

// Puts the starting contents of game file `file` (an index into GameFileNames)
// for `setup` into `text` (GameTextSize characters at least) and returns
// their length (startingtext).
std::size_t gamefiletext(const GameSetup &setup, int file, char *text);

// Sets the current folder up for `setup`, as newgame does once its
// arguments are checked: refuses a game already there unless `force`,
// removes what earlier programs left, writes every file aside, then puts
// them in place under the game lock, the game's identity first. Returns the
// exit status (0: set up; see main.cpp), having said on standard error why
// when it is not 0.
int setupfolder(const GameSetup &setup);
