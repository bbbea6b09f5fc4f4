#include "move.h"

#include <cstring>

#include "common.h"

FileFault openformove(Move &move, const char *name, char *text, long size,
                      long &got, bool missingcounts) {
  FileProblem why = FileFine;
  int looks = 0;
  HeldFile file = NoFile;
  got = 0;
  do
    file = opengamefile(name, true, &why);
  while (file == NoFile && !missingcounts && lookagain(why, looks));
  if (file == NoFile)
    return FileFault{why, name};
  move.names[move.opened] = name;
  move.files[move.opened] = file;
  move.opened++;
  if (size > 0)
    got = readopenfile(file, text, static_cast<std::size_t>(size));
  if (got < 0)
    return FileFault{FileBlocked, name};
  return FileFault{FileFine, nullptr};
}

HeldFile movefile(const Move &move, const char *name) {
  for (int i = 0; i < move.opened; i++)
    if (move.names[i] == name)
      return move.files[i];
  return NoFile;
}

void addchange(Move &move, const CellChange &change, const CellChange &before) {
  move.changes[move.count] = change;
  move.before[move.count] = before;
  move.count++;
}

FileFault closemove(Move &move) {
  FileFault result = {FileFine, nullptr};
  for (int i = 0; i < move.opened; i++)
    if (!closegamefile(move.files[i]) && result.problem == FileFine)
      result = FileFault{FileNotWritten, move.names[i]};
  move.opened = 0;
  return result;
}

namespace {

// Puts back what the first `done` changes of a move replaced, through new
// openings (the move's are closed): a change of no size before it (a
// bomb's line where there was none) by cutting its file there. Only while
// the lock is still this copy's: once it may have been broken, the next
// taker decides from the journal, and a write of the old characters could
// undo its moves.
void undochanges(GameLock &lock, const Move &move, int done) {
  if (!keeplease(lock))
    return;
  for (int i = 0; i < done; i++) {
    const CellChange &before = move.before[i];
    HeldFile file = opengamefile(before.file, true, nullptr);
    if (before.size == 0)
      cutopenfile(file, before.offset);
    else
      writeopenfile(file, before.offset, before.text,
                    static_cast<std::size_t>(before.size));
    closegamefile(file);
  }
}

} // namespace

// A write that fails takes the journal back and puts back what was there,
// so the move is not made.
MoveEnd makemove(GameLock &lock, Move &move, FileFault &fault) {
  if (!journalmove(lock, move.changes, move.count)) {
    if (lock.written != lock.size)
      return MoveLost;
    fault = FileFault{FileNotWritten, LockFile};
    return MoveFailed;
  }
  bool written = true;
  int done = 0;
  for (; done < move.count && written; done++) {
    if (!keeplease(lock))
      return MoveLost;
    const CellChange &change = move.changes[done];
    written = writeopenfile(movefile(move, change.file), change.offset,
                            change.text, static_cast<std::size_t>(change.size));
  }
  if (written) {
    fault = closemove(move);
    written = fault.problem == FileFine;
  } else {
    fault = FileFault{FileNotWritten, move.changes[done - 1].file};
  }
  if (!written) {
    // No copy must make this move now: the journal goes, then the old
    // characters come back.
    closemove(move);
    cutopenfile(lock.file, lock.size);
    lock.written = lock.size;
    undochanges(lock, move, done);
    return MoveFailed;
  }
  return keeplease(lock) ? MoveMade : MoveLost;
}

namespace {

// Says on standard error that this copy lost the game lock in the middle of
// a move (it was stopped, or its network stalled, for longer than a lock
// is kept), and whether the move was made after all.
void tellmovelost(const char *what, bool made) {
  complain(true,
           "this copy was held up and lost the game lock during its move: "
           "the %s %s",
           what, made ? "was made" : "was not made");
}

} // namespace

// The files show the move whole or not at all: a copy that broke the lock
// after this copy wrote its journal made the journal's changes, and one
// that broke it before left the move unmade (and this copy then wrote none
// of it). The move's first change tells which; nothing is written here,
// since the other files may have changed since by other copies' moves.
MoveEnd findmove(const char *what, const CellChange &first, FileFault &fault) {
  bool made = false;
  fault = withgamelock([&] {
    char text[MapSize];
    FileProblem why = FileFine;
    int looks = 0;
    long got = 0;
    do
      got = readgamefile(first.file, text, sizeof text, &why);
    while (got < 0 && lookagain(why, looks));
    if (got < 0)
      return FileFault{why, first.file};
    if (got < first.offset + first.size)
      return FileFault{FileShort, first.file};
    made = std::memcmp(text + first.offset, first.text,
                       static_cast<std::size_t>(first.size)) == 0;
    return FileFault{FileFine, nullptr};
  });
  tellmovelost(what, made);
  if (fault.problem != FileFine)
    return MoveFailed;
  return made ? MoveMadeLate : MoveLost;
}
