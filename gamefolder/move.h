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
  MoveMadeLate, // the lock was lost or left after the journal, and the copy
                // that broke it (this one, maybe) made the move from it:
                // what the plan read may be old
  MoveDeclined, // the plan chose no change: nothing written
  MoveLost,     // the lock was lost before the journal was read by anyone:
                // the move was not made, and may be tried again
  MoveFailed,   // it could not be made: the lock could not be had, a file
                // could not be read, or the journal did not fit; or, after
                // a write that failed, what became of it could not be
                // looked at (the journal, if whole, makes it)
  MoveCutOff,   // the folder was cut off after the journal: the next copy
                // that takes the lock makes the move from it
  MoveLeft      // (within commitmove only) a write failed after the
                // journal: the lock was left with it, to be broken and
                // made at once (findmove)
};

// A move while it is planned and made: its changes and the game files
// opened for it. Nothing is written before the journal, and nothing
// written after it is ever taken back: a failed move has nothing to undo.
struct Move {
  CellChange changes[MaxCellChanges];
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

// Adds a change to the move.
void addchange(Move &move, const CellChange &change);

// Journals the move's changes in the lock, writes them through the move's
// openings, and closes them. Once the journal is sent, every change is
// written or the lock is left with its journal (leavelock): MoveMade,
// MoveLost (lost, held up: findmove tells), MoveLeft or MoveCutOff.
// `fault` tells a failure.
MoveEnd makemove(GameLock &lock, Move &move, FileFault &fault);

// Closes the move's openings; FileNotWritten when a write made through
// one may not have reached its file.
FileFault closemove(Move &move);

// After a lock lost (`cause` MoveLost) or left (MoveLeft) during the
// move: takes it again (breaking the one this copy left, and so making its
// journal) and looks whether the move's changes are in their files, and
// says on standard error what became of the move called `what`.
// MoveMadeLate, MoveLost, or MoveFailed when it cannot be told.
MoveEnd findmove(const char *what, const Move &move, MoveEnd cause,
                 FileFault &fault);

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
  if (end == MoveLost || end == MoveLeft)
    end = findmove(what, move, end, fault);
  return end;
}
