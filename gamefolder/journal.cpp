#include "journal.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "temporary.h"

bool nextword(const char *text, long size, long &at, const char *&word,
              long &length) {
  while (at < size && text[at] == ' ')
    at++;
  word = text + at;
  while (at < size && text[at] != ' ' && text[at] != '\n')
    at++;
  length = static_cast<long>(text + at - word);
  return length > 0;
}

namespace {

bool wordis(const char *word, long length, const char *expected) {
  return static_cast<std::size_t>(length) == std::strlen(expected) &&
         std::memcmp(word, expected, static_cast<std::size_t>(length)) == 0;
}

// The file of the journal's word, by its own name (so that a change
// compares its file by address): one of those that a move writes, the
// two maps, the turn and the record. The player list and count are never
// a move's to change.
const char *journalfile(const char *word, long length) {
  for (const char *name : {ShipFile, HitFile, TurnFile, MovesFile})
    if (wordis(word, length, name))
      return name;
  return nullptr;
}

// Takes the change of `file` at `offset` from the journal's word: a digit
// within a map or at the turn's place, or a whole bomb's line at a line's
// place of the record.
bool takechange(const char *file, int offset, const char *word, long length,
                CellChange &change) {
  if (file == MovesFile) {
    char line[RecordSize];
    if (length != RecordSize - 1 || offset % RecordSize != 0 ||
        offset >= RecordsSize)
      return false;
    std::memcpy(line, word, RecordSize - 1);
    line[RecordSize - 1] = '\n';
    if (!recordvalid(line))
      return false;
    change = recordchange(offset / RecordSize, line);
    return true;
  }
  int limit = file == TurnFile ? 1 : MapSize;
  if (offset >= limit || length != 1 || word[0] < '0' || word[0] > '9')
    return false;
  change = cellchange(file, offset, word[0]);
  return true;
}

} // namespace

CellChange cellchange(const char *file, int offset, char value) {
  CellChange change = {file, offset, {value}, 1};
  return change;
}

CellChange recordchange(int index, const char *line) {
  CellChange change = {MovesFile, index * RecordSize, {}, RecordSize};
  std::memcpy(change.text, line, RecordSize);
  return change;
}

namespace {

// Ends the journal line in `text` (`size` characters so far, or a size out
// of bounds when it did not fit; LockTextSize of room) with " end", writes
// it into the held lock after what is there, and has the file server
// acknowledge it.
//
// From the moment the journal is sent the lock is journaled: a write that
// failed may still have reached the file server, whole or in part, and
// nothing takes it back (a cut of the lock held up on its way could land
// after a copy that broke the lock had made the journal). The copy that
// breaks the lock next makes the journal when it finds it whole, and
// nothing when it does not. A false return with the lock still held (not
// journaled) means that nothing was sent: the journal did not fit.
bool writejournal(GameLock &lock, char *text, int size) {
  if (size > 0 && size < LockTextSize)
    size += std::snprintf(
        text + size, static_cast<std::size_t>(LockTextSize - size), " end\n");
  if (size <= 0 || size >= LockTextSize || lock.written + size > LockTextSize)
    return false;
  changelockstate(lock, TakingJournaled);
  bool sent = writeopenfile(lock.file, lock.written, text,
                            static_cast<std::size_t>(size));
  lock.written += size;
  // No change may reach a file before the journal that makes it again has
  // reached the file server: a network folder may send writes on and
  // answer before the server has them.
  return sent && syncopenfile(lock.file);
}

// Skips the holder's line of a lock's contents; the journal follows it.
long journalstart(const char *text, long size) {
  long at = 0;
  while (at < size && text[at] != '\n')
    at++;
  return at + 1;
}

} // namespace

bool journalmove(GameLock &lock, const CellChange *changes, int count) {
  char text[LockTextSize];
  int size = std::snprintf(text, sizeof text, "redo");
  // A bomb's line goes in without its line break, which ends the journal.
  for (int i = 0; i < count && size > 0 && size < LockTextSize; i++)
    size += std::snprintf(
        text + size, sizeof text - static_cast<std::size_t>(size),
        " %s %d %.*s", changes[i].file, changes[i].offset,
        changes[i].file == MovesFile ? changes[i].size - 1 : changes[i].size,
        changes[i].text);
  return writejournal(lock, text, size);
}

bool journalsetup(GameLock &lock, const char *const *staged) {
  char text[LockTextSize];
  int size = std::snprintf(text, sizeof text, "setup");
  for (int f = 0; f < SetUpFileCount && size > 0 && size < LockTextSize; f++) {
    if (std::strlen(staged[f]) >= MaxStagedName)
      return false;
    size +=
        std::snprintf(text + size, sizeof text - static_cast<std::size_t>(size),
                      " %s", staged[f]);
  }
  return writejournal(lock, text, size);
}

int readsetupjournal(const char *text, long size,
                     char (*staged)[MaxStagedName]) {
  long at = journalstart(text, size);
  const char *word = nullptr;
  long length = 0;
  if (!nextword(text, size, at, word, length) || !wordis(word, length, "setup"))
    return 0;
  for (int f = 0; f < SetUpFileCount; f++) {
    if (!nextword(text, size, at, word, length) ||
        static_cast<std::size_t>(length) >= MaxStagedName)
      return 0;
    std::memcpy(staged[f], word, static_cast<std::size_t>(length));
    staged[f][length] = '\0';
    if (temporaryowner(staged[f], setupfilename(f)) < 0)
      return 0;
  }
  if (!nextword(text, size, at, word, length) || !wordis(word, length, "end"))
    return 0;
  return at < size && text[at] == '\n' ? SetUpFileCount : 0;
}

// A staged file that newgame put in place already is not there any more,
// and its rename fails: no look at it first, only after a rename that
// failed, to tell one already moved from one that could not be.
const char *redosetup(const char (*staged)[MaxStagedName], int count) {
  const char *unmade = nullptr;
  for (int f = 0; f < count; f++)
    if (!commitgamefile(staged[f], setupfilename(f)) &&
        gamefileexists(staged[f]) && !unmade)
      unmade = setupfilename(f);
  return unmade;
}

int readjournal(const char *text, long size, CellChange *changes) {
  long at = journalstart(text, size);
  const char *word = nullptr;
  long length = 0;
  if (!nextword(text, size, at, word, length) || !wordis(word, length, "redo"))
    return 0;
  int count = 0;
  for (;;) {
    if (!nextword(text, size, at, word, length))
      return 0;
    if (wordis(word, length, "end"))
      return at < size && text[at] == '\n' ? count : 0;
    if (count == MaxCellChanges)
      return 0;
    const char *file = journalfile(word, length);
    int offset = -1;
    if (!file || !nextword(text, size, at, word, length) ||
        !numberfromtext(word, length, offset) || offset < 0 ||
        !nextword(text, size, at, word, length) ||
        !takechange(file, offset, word, length, changes[count]))
      return 0;
    count++;
  }
}

const char *openredo(const CellChange *changes, int count, HeldFile *files) {
  const char *unopened = nullptr;
  for (int i = 0; i < count; i++) {
    int first = 0;
    while (changes[first].file != changes[i].file)
      first++;
    FileProblem why = FileFine;
    files[i] =
        first < i ? files[first] : opengamefile(changes[i].file, true, &why);
    if (first == i && files[i] == NoFile && why != FileGone && !unopened)
      unopened = changes[i].file;
  }
  return unopened;
}

const char *redo(const CellChange *changes, int count, const HeldFile *files,
                 bool make) {
  // After a change that could not be written no later one is: the changes
  // land in the journal's order, a bomb's cell before its line and its
  // turn, as a look without the lock relies on.
  const char *unmade = nullptr;
  for (int i = 0; make && !unmade && i < count; i++)
    if (files[i] != NoFile &&
        !writeopenfile(files[i], changes[i].offset, changes[i].text,
                       static_cast<std::size_t>(changes[i].size)))
      unmade = changes[i].file;
  for (int i = 0; i < count; i++) {
    bool first = true;
    for (int k = 0; k < i; k++)
      first = first && changes[k].file != changes[i].file;
    if (first && !closegamefile(files[i]) && make && !unmade)
      unmade = changes[i].file;
  }
  return unmade;
}
