// A move of the game as one call: commitmove takes the game lock, checks
// that the folder still holds this copy's game, runs the caller's plan on
// the game files as they are under the lock (the rules: whose turn it is,
// whether the game is over, whether the cells are free), journals the
// changes that the plan chose, writes them, and lets go. The order of
// these steps, which the lock's argument (lock.cpp) rests on, is kept
// here and nowhere else.
#pragma once

#include "gameid.h"
#include "journal.h"
#include "lock.h"

// What became of a move.
enum MoveEnd {
  MoveMade,     // all its changes written
  MoveMadeLate, // the lock was lost after the journal, and the copy that
                // broke it made the move: what the plan read may be old
  MoveDeclined, // the plan chose no change: nothing written
  MoveLost,     // the lock was lost before the journal was read by anyone:
                // the move was not made, and may be tried again
  MoveFailed    // it could not be made: the lock could not be had, a file
                // could not be read, or a write failed (and was undone)
};

// A move while it is planned and made: its changes, what was there before
// each (to undo a write that failed), and the game files opened for it.
struct Move {
  CellChange changes[MaxCellChanges];
  CellChange before[MaxCellChanges];
  int count;
  const char *names[MaxCellChanges];
  HeldFile files[MaxCellChanges];
  int opened;
};

// Opens the game file `name` for the move, for reading and writing:
// opening it so is the proof that it can be written, and the move then
// reads and writes it through this one opening. `text` gets up to `size`
// characters from its start and `got` their number (`size` 0: nothing is
// read). A file missing for a moment is looked for again (lookagain),
// unless `missingcounts`: a file that may well not be there is told
// missing (FileGone) at once.
FileFault openformove(Move &move, const char *name, char *text, long size,
                      long &got, bool missingcounts = false);

// The opening of `name` that the move made (NoFile when none).
HeldFile movefile(const Move &move, const char *name);

// Adds a change to the move; `before` is what the plan read at its place.
void addchange(Move &move, const CellChange &change, const CellChange &before);

// Journals the move's changes in the lock, writes them through the move's
// openings, and closes them. `fault` tells a failure.
MoveEnd makemove(GameLock &lock, Move &move, FileFault &fault);

// Closes the move's openings; FileNotWritten when a write made through
// one may not have reached its file.
FileFault closemove(Move &move);

// After a lost lock: takes it again and looks whether the move's first
// change is in its file (a copy that broke the lock after the journal was
// written made the move), and says on standard error what became of the
// move called `what`. MoveMadeLate or MoveLost.
MoveEnd findmove(const char *what, const CellChange &first, FileFault &fault);

// The move: `plan` is a callable taking a Move& that reads the game files
// under the lock, opens those it changes (openformove) and adds the
// changes (addchange); it returns a FileFault, and adding no change
// declines the move. `what` names the move in a message.
template <typename Plan>
MoveEnd commitmove(const char *what, Plan plan, FileFault &fault) {
  Move move = {};
  GameLock lock;
  fault = lockgame(lock);
  if (fault.problem != FileFine)
    return MoveFailed;
  fault = samegame();
  if (fault.problem == FileFine)
    fault = plan(move);
  MoveEnd end = fault.problem == FileFine ? MoveDeclined : MoveFailed;
  if (end == MoveDeclined && move.count > 0)
    end = makemove(lock, move, fault);
  closemove(move);
  unlockgame(lock, end == MoveMade);
  if (end == MoveLost)
    end = findmove(what, move.changes[0], fault);
  return end;
}
