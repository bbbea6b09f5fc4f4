// The identity of a game's set-up: a file of our own beside the five game
// files ("game.id", layout.h) holding a random token and a line break,
// written by newgame together with the five. Every copy of the client
// learns it at sign-in and looks at it again, under the game lock, before
// each operation on the game files, so that a copy whose game has been
// replaced by a new set-up in the same folder writes nothing into the new
// game. A folder set up without the file (by an older newgame) has the
// identity "none": it is played as before, and a new set-up over it is
// found out as well, since the file then appears.
#pragma once

#include <cstddef>

#include "files.h"

// The characters of an identity: 32 hexadecimal digits and a line break.
const std::size_t GameIdSize = 33;

// Puts a new identity, drawn at random, into `text` (GameIdSize
// characters).
void newgameid(char *text);

// Reads the folder's identity and remembers it as the game this copy
// plays. A fault when the file is there but cannot be read as a regular
// file.
FileFault learngameid();

// FileFine when no identity has been learned, or when the folder still
// holds the one learned; FileReplaced (with GameIdFile) when it holds
// another, or a fault of the file. One read of a small file.
FileFault samegame();

// The same for a step that writes nothing (a look at the turn): the file
// is looked at by its name, and read (samegame) only when it is not the
// very file, unchanged, that the identity was learned from. A new set-up
// puts a new file in its place, made while the old one still existed, so
// on a local disk it is never that file. A network folder may show the two
// with one file number and times to the second, alike only when both
// set-ups were made within one second; a look may then miss it, but no
// write does, since samegame reads the file before each. One look at a
// name, where a read is three or four round trips on a network folder.
FileFault samegamebylook();
