// The journal of a move: before a move's first write its holder writes
// every change the move makes into the game lock it holds (journalmove),
// and has the file server acknowledge it; a copy that breaks the lock of
// a holder that died, or was stopped for long, makes those changes
// (redo) before it frees the lock's name. So every copy that reads the
// game files under the lock sees a move whole or not at all.
//
// The journal is the lock's second line:
//
//     redo FILE OFFSET TEXT [FILE OFFSET TEXT]... end
//
// TEXT is one digit for a cell of a map or the turn, and a bomb's line
// without its line break for "game.moves" (layout.h).
//
// A set-up has a journal of its own: newgame writes its files aside under
// temporary names, and before it puts the first in place it writes those
// names into the lock it holds, in the order of setupfilename:
//
//     setup STAGED... end
//
// A breaker puts in place, in that order, each of them that is still there
// (redosetup): one already moved by newgame is not, so a set-up that
// stopped in the middle is finished whole, and the late rename of a
// set-up held up past its lock finds nothing left to move.
#pragma once

#include "layout.h"
#include "lock.h"

// One change of a move: `text` (`size` characters) at `offset` of the
// game file `file` (one of GameFileNames, or MovesFile).
struct CellChange {
  const char *file;
  int offset;
  char text[RecordSize];
  int size;
};

// The most changes of one move: three ships, or a bomb, its line and the
// turn.
const int MaxCellChanges = 4;

// The change of one character: a cell of a map, or the turn.
CellChange cellchange(const char *file, int offset, char value);

// The change that writes the `index`-th bomb's line `line` (RecordSize
// characters) of "game.moves".
CellChange recordchange(int index, const char *line);

// Writes the changes of a move into the held lock, after its first line
// and before any of them is made, and has the file server acknowledge
// them. False when the journal could not be written or made sure of: then
// none of the changes may be written by this copy. The caller keeps the
// lease (keeplease) before each change, as before any write. Once the journal
// is sent the lock is journaled (lock.state), even when the write failed: it
// may be on the file server, and is never taken back.
bool journalmove(GameLock &lock, const CellChange *changes, int count);

// Reads the journal of a lock's contents. Only the game files and the
// record, only offsets within their layout and only the characters that
// their layout allows are taken, so that a lock written by anything else
// cannot make a copy write anywhere else. Returns how many changes there
// are, or 0 when there is no whole journal.
int readjournal(const char *text, long size, CellChange *changes);

// The next word of a lock's line `text` from `at` (blanks between words),
// with its length; false at the end of the line.
bool nextword(const char *text, long size, long &at, const char *&word,
              long &length);

// Opens the game files of a journal's changes for writing, each file once:
// `files[i]` gets the opening of `changes[i].file` (NoFile when it cannot
// be opened), shared by the changes of one file. A breaker opens them
// before its last looks at its hold of the break file and at the lock's
// name, so that writes held up past those looks land in the files of the
// journal's own set-up, never in those of a game that newgame has put in
// place since.
// Returns the name of a file that is there and could not be opened (its
// change cannot be made now), or nullptr.
const char *openredo(const CellChange *changes, int count, HeldFile *files);

// Makes the changes of a journal through the openings of openredo when
// `make`, and closes them. Returns the name of a file that a change could
// not be written to, or nullptr when every change was written (a file that
// is not there has no change to take) or none was to be made.
const char *redo(const CellChange *changes, int count, const HeldFile *files,
                 bool make);

// The longest name of a staged file that a set-up's journal takes: the
// names that temporaryname gives are shorter.
const std::size_t MaxStagedName = 128;

// Writes the journal of a set-up into the held lock, as journalmove does:
// `staged` names the set-up's files written aside, SetUpFileCount of them
// in the order of setupfilename. False when the journal could not be
// written or made sure of; lock.state tells whether it may be on the
// file server all the same (journaled: it was sent).
bool journalsetup(GameLock &lock, const char *const *staged);

// Reads the journal of a set-up from a lock's contents into `staged`:
// SetUpFileCount names, each a temporary name that temporaryname gives
// for its file of setupfilename, so that a lock written by anything else
// cannot make a copy move any other file. Returns SetUpFileCount, or 0
// when there is no whole set-up journal.
int readsetupjournal(const char *text, long size,
                     char (*staged)[MaxStagedName]);

// Puts in place, in order, each staged file of a set-up's journal that is
// still there (`count` of them: 0 or SetUpFileCount). Returns the name of
// the game file that one still there could not be put in place as, or
// nullptr.
const char *redosetup(const char (*staged)[MaxStagedName], int count);
