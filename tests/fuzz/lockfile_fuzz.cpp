// Feeds arbitrary bytes to the readers of what another copy wrote into the
// game folder: a lock's journal, a lock holder's identity fields and the
// record of the bombs.
// Input: up to four parts separated by the byte 0xFF: a lock's contents, a
// holder's host name, a holder's place, the contents of "game.moves".
// What must hold:
// - a journal is taken only whole, and each of its changes stays within
//   its file's layout: a digit within a map, a digit at the turn's place,
//   a whole bomb's line at a line's place of the record; what is taken,
//   journaled again by a holder, reads back the same;
// - a set-up's journal is taken only whole, as bare temporary names of
//   its own files, and reads back the same when journaled again;
// - a holder is judged by its process (alive or gone) only when its host
//   name is this machine's and its place's tag this process's; any other
//   is left to the age of its lock;
// - the record counts only whole lines of bombs from its start, at most a
//   hundred, and the turn is the one that the last of them passed to.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "journal.h"
#include "lock.h"
#include "temporary.h"

namespace {

// A change as the layout allows it.
bool withinlayout(const CellChange &change) {
  if (change.file == MovesFile)
    return change.size == RecordSize && change.offset % RecordSize == 0 &&
           change.offset < RecordsSize && recordvalid(change.text);
  bool digit =
      change.size == 1 && change.text[0] >= '0' && change.text[0] <= '9';
  if (change.file == TurnFile)
    return digit && change.offset == 0;
  bool map = change.file == ShipFile || change.file == HitFile;
  return digit && map && change.offset >= 0 && change.offset < MapSize;
}

bool samechange(const CellChange &a, const CellChange &b) {
  return a.file == b.file && a.offset == b.offset && a.size == b.size &&
         std::memcmp(a.text, b.text, static_cast<std::size_t>(a.size)) == 0;
}

// The changes journaled again by a holder of the lock read back the same.
void journalsagain(const CellChange *changes, int count) {
  GameLock lock;
  std::remove(LockFile);
  check(lockgame(lock).problem == FileFine);
  check(journalmove(lock, changes, count));
  char text[LockTextSize];
  long got = readopenfile(lock.file, text, sizeof text);
  CellChange again[MaxCellChanges];
  check(readjournal(text, got, again) == count);
  for (int i = 0; i < count; i++)
    check(samechange(changes[i], again[i]));
  // The changes are not this target's to make: it lets go as a holder that
  // has written them (a journal is never let go unmade).
  changelockstate(lock, TakingWritten);
  unlockgame(lock);
  check(!gamefileexists(LockFile));
}

void journal(const std::string &lock) {
  CellChange changes[MaxCellChanges];
  int count = readjournal(lock.data(), static_cast<long>(lock.size()), changes);
  check(count >= 0 && count <= MaxCellChanges);
  check(count == 0 || lock.find("end") != std::string::npos);
  for (int i = 0; i < count; i++)
    check(withinlayout(changes[i]));
  if (count > 0)
    journalsagain(changes, count);
}

// A set-up's journal is taken only whole, and each name it gives is a
// bare temporary name of its own file (no folder, no other file's name);
// what is taken, journaled again by a holder, reads back the same.
void setupjournal(const std::string &lock) {
  char staged[SetUpFileCount][MaxStagedName];
  int count =
      readsetupjournal(lock.data(), static_cast<long>(lock.size()), staged);
  check(count == 0 || count == SetUpFileCount);
  if (count == 0)
    return;
  const char *names[SetUpFileCount];
  for (int f = 0; f < SetUpFileCount; f++) {
    check(std::strchr(staged[f], '/') == nullptr);
    check(temporaryowner(staged[f], setupfilename(f)) >= 0);
    names[f] = staged[f];
  }
  GameLock held;
  std::remove(LockFile);
  check(lockgame(held).problem == FileFine);
  check(journalsetup(held, names));
  char text[LockTextSize];
  long got = readopenfile(held.file, text, sizeof text);
  char again[SetUpFileCount][MaxStagedName];
  check(readsetupjournal(text, got, again) == SetUpFileCount);
  for (int f = 0; f < SetUpFileCount; f++)
    check(std::strcmp(again[f], staged[f]) == 0);
  changelockstate(held, TakingWritten);
  unlockgame(held);
  check(!gamefileexists(LockFile));
}

void holder(const std::string &host, const std::string &place) {
  const ProcessIdentity &me = processidentity();
  ProcessState state =
      processstate(host.data(), static_cast<long>(host.size()), 1, place.data(),
                   static_cast<long>(place.size()));
  bool ourhost = host == me.host;
  bool ourtag = place.size() >= 9 && std::strcmp(me.place, "-") != 0 &&
                place.compare(0, 9, me.place, 9) == 0;
  check(state == ProcessElsewhere || (ourhost && ourtag));
}

void record(const std::string &text) {
  int turn = -1;
  int count = recordcount(text.data(), static_cast<long>(text.size()), turn);
  check(count >= 0 && count <= MaxRecords);
  check(static_cast<std::size_t>(count) * RecordSize <= text.size());
  for (int k = 0; k < count; k++)
    check(recordvalid(text.data() + k * RecordSize));
  check(count == 0 ? turn == 0
                   : turn == text[(count - 1) * RecordSize + 7] - '0');
  check(turn >= 0 && turn <= MaxPlayers);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  enterscratchfolder();
  std::vector<std::string> parts = splitbytes(data, size, 0xFF);
  parts.resize(4);
  journal(parts[0]);
  setupjournal(parts[0]);
  holder(parts[1], parts[2]);
  record(parts[3]);
  return 0;
}
