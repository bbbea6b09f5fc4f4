// Setting up a game folder: the command line of `newgame` and the starting
// contents of the five game files.
#pragma once

#include <cstddef>

#include "client.h"

// What the command line asks for.
struct GameSetup {
  char ids[MaxPlayers][3]; // the players' iDs, in player-number order
  int playerCount;
  int first;  // the number of the player who moves first
  bool force; // replace the game files already in the folder
};

enum ArgumentCheck { ArgumentsFine, ArgumentsHelp, ArgumentsBad };

// The usage line, and the text that --help prints.
extern const char *const UsageLine;
extern const char *const HelpText;

// Checks the command line (argv[1] to argv[argc - 1]) and fills `setup`.
// On ArgumentsBad, `message` holds one line (no line break) that says what
// is wrong, cut to `messagesize`. Writes nothing anywhere else.
ArgumentCheck checkarguments(int argc, const char *const *argv,
                             GameSetup &setup, char *message,
                             std::size_t messagesize);

// The five game files, in the order in which they are written.
const int GameFileCount = 5;
extern const char *const GameFiles[GameFileCount];

// The largest starting contents of a game file: a map.
const std::size_t GameTextSize = 100;

// Puts the starting contents of game file `file` (an index into GameFiles)
// for `setup` into `text` (GameTextSize characters at least) and returns
// their length.
std::size_t gamefiletext(const GameSetup &setup, int file, char *text);
