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

void addchange(Move &move, const CellChange &change) {
  move.changes[move.count] = change;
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

// After the journal was sent, the move could not be made whole by this
// copy: a write, its sync or a closing failed (`heldup` false, unless a
// look shows the lock lost: a write held up past the lease fails once its
// file has been replaced), or the lease could not be kept (`heldup`: held
// up past it, the lock may have been broken). Nothing is taken back and the
// lock is not let go: it is left under its name with its journal (leavelock),
// so whoever takes the lock next makes the move from the journal, whole; this
// copy does at once, in findmove. Cut off from the folder, the next copy that
// takes the lock, this one too once the folder answers again, makes it.
MoveEnd leaveaftermove(GameLock &lock, Move &move, bool heldup,
                       FileFault &fault) {
  closemove(move);
  bool cut = sharecutoff();
  heldup = heldup || (!cut && !lockstillheld(lock));
  leavelock(lock);
  fault = FileFault{FileFine, nullptr};
  if (cut) {
    complain(true,
             "the game folder was cut off in the middle of this copy's move, "
             "after its journal: the next copy that takes the lock %s makes "
             "the move",
             LockFile);
    return MoveCutOff;
  }
  return heldup ? MoveLost : MoveLeft;
}

} // namespace

MoveEnd makemove(GameLock &lock, Move &move, FileFault &fault) {
  bool sent = journalmove(lock, move.changes, move.count);
  if (lock.state != TakingJournaled) {
    fault = FileFault{FileNotWritten, LockFile};
    return MoveFailed;
  }
  if (!sent)
    return leaveaftermove(lock, move, false, fault);
  for (int i = 0; i < move.count; i++) {
    if (!keeplease(lock))
      return leaveaftermove(lock, move, true, fault);
    const CellChange &change = move.changes[i];
    if (!writeopenfile(movefile(move, change.file), change.offset, change.text,
                       static_cast<std::size_t>(change.size)))
      return leaveaftermove(lock, move, false, fault);
  }
  if (closemove(move).problem != FileFine)
    return leaveaftermove(lock, move, false, fault);
  if (!keeplease(lock))
    return leaveaftermove(lock, move, true, fault);
  changelockstate(lock, TakingWritten);
  fault = FileFault{FileFine, nullptr};
  return MoveMade;
}

namespace {

// Says on standard error that this copy lost or left the game lock in the
// middle of a move (it was stopped, or its network stalled, for longer
// than a lock is kept; or a write failed after the journal), and whether
// the move was made after all.
void tellmoveend(const char *what, MoveEnd cause, bool made) {
  if (cause == MoveLeft)
    complain(true,
             "a write of this copy's %s failed after its journal: the %s %s",
             what, what, made ? "was made from the journal" : "was not made");
  else
    complain(true,
             "this copy was held up and lost the game lock during its move: "
             "the %s %s",
             what, made ? "was made" : "was not made");
}

// Whether `change` is in `text`, the first `got` characters of its file.
bool changein(const CellChange &change, const char *text, long got) {
  return got >= change.offset + change.size &&
         std::memcmp(text + change.offset, change.text,
                     static_cast<std::size_t>(change.size)) == 0;
}

// Counts the move's lasting changes (`lasting`) and those of them that
// are in their files (`found`), reading each file once. The turn is no
// lasting change: it is a view of the record, and later moves change it.
FileFault countmade(const Move &move, int &lasting, int &found) {
  char text[RecordsSize];
  const char *read = nullptr;
  long got = 0;
  lasting = found = 0;
  for (int i = 0; i < move.count; i++) {
    const CellChange &change = move.changes[i];
    if (change.file == TurnFile)
      continue;
    if (change.file != read) {
      FileProblem why = FileFine;
      int looks = 0;
      do
        got = readgamefile(change.file, text, sizeof text, &why);
      while (got < 0 && lookagain(why, looks));
      if (got < 0)
        return FileFault{why, change.file};
      read = change.file;
    }
    lasting++;
    found += changein(change, text, got);
  }
  return FileFault{FileFine, nullptr};
}

} // namespace

// The files show the move whole or not at all: a copy that broke the lock
// after this copy wrote its journal made the journal's changes (this copy
// itself, as it takes the lock, when it left the lock), and one that broke
// it before left the move unmade (and this copy then wrote none of it).
// Every lasting change is looked at; nothing is written here, since the
// files may have changed since by other copies' moves. A move found in
// part is a folder changed by something else than the game: told, and
// the move counts as not to be told.
MoveEnd findmove(const char *what, const Move &move, MoveEnd cause,
                 FileFault &fault) {
  int lasting = 0, found = 0;
  fault = withgamelock([&] { return countmade(move, lasting, found); });
  if (fault.problem == FileNotWritten && cause == MoveLeft) {
    complain(true,
             "this copy's %s could not be made whole: it stays in the "
             "journal of the game lock %s, and the next copy that takes the "
             "lock makes it",
             what, LockFile);
    return MoveFailed;
  }
  if (fault.problem != FileFine) {
    complain(true,
             "what became of this copy's %s could not be looked at; the "
             "next copy that takes the lock %s makes it from its journal "
             "when the journal is whole",
             what, LockFile);
    return MoveFailed;
  }
  if (found > 0 && found < lasting) {
    complain(true, "only part of this copy's %s is in the game files", what);
    fault = FileFault{FileBadLayout, move.changes[0].file};
    return MoveFailed;
  }
  bool made = lasting > 0 && found == lasting;
  tellmoveend(what, cause, made);
  return made ? MoveMadeLate : MoveLost;
}
