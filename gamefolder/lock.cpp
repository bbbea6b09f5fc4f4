// The game lock, and the argument that a move is never lost, faked or
// made twice by copies that meet in one folder.
//
// FILES. "game.lock" is the lock: made with an exclusive create inside the
// gate (below), it holds its holder's line and, once the move is chosen,
// the move's journal, or newgame's, once its files are written aside, the
// set-up's (journal.h):
//
//     HOST PID NUMBER PLACE
//     redo FILE OFFSET TEXT [FILE OFFSET TEXT]... end
//     setup STAGED... end
//
// NUMBER is this taking's own (leaseclockms and a count of the process's
// takings), so the contents tell one taking from every other; PLACE tells
// the process from every other with that host name and number
// (processidentity). "game.lock.break" is held by the one copy that
// breaks a stale lock; a broken lock is moved aside under a temporary name
// (temporaryname) before it is removed.
//
// THE GATE. "game.lock.gate" is an empty folder that a copy makes with
// mkdir before it makes the lock or the break file, and removes right
// after: either file is made only by the one copy in the gate. A folder is
// made exclusively on every kind of folder measured, where a file's
// exclusive create is not (assumption 1), so the gate is what keeps two
// copies from both making the lock. A copy that finds the gate taken waits
// as for a held lock; a gate older than GateStaleAge was left by a copy
// that stopped in it, and is removed by the next copy that finds it.
//
// STATES of the name "game.lock", and who may move it on:
//
//   state      what the name holds          moved on by
//   ---------  ---------------------------  ----------------------------
//   free       nothing                      the copy in the gate:
//                                           exclusive create -> made
//   made       an empty file (for an        its maker: writes its line
//              instant)                     -> held; a breaker once it is
//                                           EmptyStaleAge old -> breaking
//   held       the holder's line            the holder: journal ->
//                                           journaled; lets go (moves
//                                           the name aside, removes it
//                                           only when it holds its
//                                           token: letgo) -> free; a
//                                           breaker once it is stale ->
//                                           breaking
//   journaled  the line and the journal     the holder: writes the
//                                           changes, lets go -> free; a
//                                           breaker once it is stale ->
//                                           breaking
//   breaking   the judged lock, marked      the holder of the break file:
//              (made BrokenSize long)       makes its journal's changes,
//                                           moves it aside -> free, and
//                                           removes it
//
// A holder is stale when, judged by its process (only where host name,
// boot and process-number space are the looker's own: processstate), its
// process has ended or its number belongs to a process that started at
// another time; otherwise (another machine, a container or a Linux system
// inside Windows under the same host name, a lock that names no place or
// nobody) when the file has not changed for StaleAge seconds. A holder on
// this machine whose process is alive is never stale, however old its
// lock: it may be in a debugger or a laptop's sleep, and will go on.
//
// ASSUMPTIONS. The argument holds where these do; docs/RELIABILITY.md has
// the measured table of the kinds of folder.
//  1. A mkdir is exclusive for every copy of the folder: on a local disk,
//     over sshfs, on SMB through a FUSE client (0 double winners in 200
//     races, folderprobe_test) and on Windows (CreateDirectory). So is an
//     exclusive create of a file, except on SMB through a FUSE client,
//     which looks the name up and then makes it (8 to 39 double winners in
//     50 races): there only the gate keeps two copies from both making the
//     lock, and the lookup made inside the gate sees a lock made before
//     the gate was taken (a mount without a name cache, as the README
//     says; hazard 1).
//  2. A lock's age is told by the file server's clock (gamefileage reads a
//     fresh probe file's time), in whole seconds, so no copy's own clock
//     and no difference between machines' clocks enters it. It may be one
//     second over (the server keeps whole seconds) and a second stale (a
//     mount's attribute cache: 1 s on SMB with its defaults; sshfs is
//     mounted with its caches off, as the README says).
//  3. A holder's lease runs on leaseclockms, which counts a machine's
//     sleep (CLOCK_BOOTTIME, GetTickCount64), at the rate of the server's
//     clock. It runs for LeaseSeconds from before the lock was made, or
//     from before the last renewal (keeplease writes the lock again, which
//     moves its time). A breaker breaks only after StaleAge seconds
//     without a change, and StaleAge >= 2 * LeaseSeconds: the five
//     seconds between a lease's end and the earliest break cover the two
//     seconds of assumption 2 and a renewal's write in flight for up to
//     three seconds.
//  4. No request stays in flight, and no copy is stopped between a look at
//     its lease (or its hold of the break file) and the call that relies
//     on it, nor in the gate, for longer than StaleAge - LeaseSeconds - 2
//     seconds. Where this fails, the damage is bounded as hazards 1 to 4
//     say.
//  5. A holder is judged by its process only where its host name and the
//     tag of its place (boot identity and process-number space, hashed)
//     equal the looker's, and then only alive when the process with its
//     number started when its place says.
//  6. The journal reaches the file server before any change does
//     (journalmove and journalsetup sync it): a breaker that finds a
//     journal finds all of it, and one that finds none knows that no
//     change was sent.
//  7. Every change goes to a place that the layout fixes: a cell goes from
//     0 to its value once, and the k-th bomb's line of the record is
//     written only with the k-th bomb; the turn is read from the record.
//     So a write that lands late (a stalled network, a slept laptop)
//     writes again the bytes that the breaker wrote from its journal:
//     chance.txt's digit is the one place a late write can set back, and
//     it is only a view of the record once a bomb is in it.
//
// WHY A MOVE IS MADE ONCE. A copy reads, decides and writes only while it
// holds the lock (commitmove); a breaker makes a journaled move before it
// frees the name, so the next holder reads it whole (6), and a breaker
// that dies in the middle of it leaves the journal under the name for the
// next breaker, whose changes are the same bytes again (7); a holder looks at
// its lease before each write and, past it, renews the lease and looks
// whether its lock is still its own (lockstillheld: not removed, not
// marked), so once its lock may have been judged stale it writes nothing
// more (3, 4); and a write already on its way repeats bytes that are
// there (7). A holder that lost its lock looks, under a new lock, whether
// its move was made (findmove), and says which.
//
// WHY A SET-UP IS PUT IN PLACE WHOLE. newgame writes its files aside under
// temporary names, journals those names, and only then renames them into
// place in their order (6). A breaker that finds a set-up's journal renames
// each staged file still there into place, in the same order, before it
// frees the name (redosetup); a file already renamed is no longer there
// under its staged name, so the set-up is finished, not made twice, and a
// rename of newgame's that lands late finds nothing to move. A set-up that
// lost its lock around its journal takes the lock again and tells by the
// staged files still there whether a breaker made it (settlelost in
// newgame).
//
// WHY BREAKING AND LETTING GO REMOVE NO LIVE LOCK. Only the holder of the break
// file breaks, and it breaks only the very file it judged: opened by name, it
// must still hold exactly the contents judged (a lock made since has a
// NUMBER of its own), and it is marked through that opening. Before the
// rename that frees the name, the breaker looks that its hold of the break
// file is younger than a lease (a breaker held up longer may have had the
// break file judged stale and broken): otherwise it gives up and judges
// anew. After the rename it reads what it moved by its new name
// (judgedlock); another copy's lock is put back by a rename that replaces
// nothing (putbackgamefile). A holder lets go the same way, renaming first
// and removing what it moved only when it holds its own token (letgo), so
// a holder that comes back late from a stop frees no lock but its own.
//
// HAZARDS that remain:
//  1. The gate of a copy stopped in it past GateStaleAge (killed, or held
//     up past assumption 4) is removed by the next copy, and two copies can
//     then be in the gate at once: the stopped one when it goes on, or two that
//     judged the same old gate at the same moment, one removing the gate
//     that a third made meanwhile. Where the exclusive create is exclusive
//     that costs nothing; on SMB through a FUSE client both may make the
//     lock. A copy held up in the gate for longer than EmptyStaleAge takes
//     the lock only when the file holds its token afterwards (lockgame),
//     which a create that went over another copy's new lock still passes.
//     With every create split in two on SMB (simulate --smb --notexclusive
//     1000000), one of 3,600 seeds met it: a copy held up 23 s between its
//     look and its making wrote its move beside the lock's other holder.
//     The simulation finds the gate left out at once
//     (tests/sim/mutations/no-gate.patch).
//  2. A breaker's rename in flight (or held up after its look at the
//     break file) past assumption 4, while the name changes hands: it
//     moves a live lock aside. It puts it back (tested:
//     Stall/HeldBreaker); where no rename can replace nothing (SMB) and
//     the name was taken meanwhile, it marks the moved lock broken and
//     removes it, and its holder, within its lease, may write its move
//     while the next holder makes another on maps that miss it (two bombs
//     can then take one line of the record). Where the folder refuses to
//     rename the marked lock (SMB while an opening of it stays), it is
//     removed by name after a look, and retried while refused: held up
//     past assumption 4 between the two, the removal takes a lock made
//     meanwhile (the simulation with newgame and SMB meets it).
//  3. Letting go moves the name aside and then reads what it moved: a
//     holder held up past assumption 4 before its rename moves a lock
//     made meanwhile, and puts it back; the name is free between the two
//     renames, and a copy that takes it then makes the put-back fail: the
//     moved lock is marked broken and removed, as in hazard 2. Where the
//     folder refuses that rename (SMB, the file open elsewhere), the name
//     is removed after a look by name, and a holder held up between the
//     two removes a lock made meanwhile. A holder killed between its
//     rename and its removal leaves its lock under the temporary name,
//     with the name game.lock free; the next copy that ends, or the next
//     set-up, removes it (clearlockleftovers). Tested by the simulation
//     (a removal of another process's unmarked lock, under any name,
//     breaks an invariant); no real-process test can hold a copy between
//     two calls on a name and keep a stale break from running before it.
//  4. A write that failed is undone (makemove) only after a look at the
//     lease; held up past assumption 4 between that look and the undo,
//     the old character can land over the move of a copy that broke the
//     lock and made it from the journal.
//  5. A staged file of a set-up that a breaker could not rename into
//     place (refused, or the folder cut off) stays, and is put in place by
//     the next breaker of a lock with that journal, or by nobody once the
//     lock has been let go: the folder is then half set up, as a set-up
//     that failed says, until newgame runs again. A set-up killed after
//     its journal and before its lock is broken leaves the folder half set
//     up until the next copy takes the lock.
//  6. A folder edited by hand: once the record holds a bomb, an edited
//     chance.txt changes nothing (the record wins; the README says so),
//     and a record removed in the middle of a game lets a late write of
//     an old line become the last one.

#include "lock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "journal.h"
#include "layout.h"
#include "temporary.h"

namespace {

const long StaleAge = 10;
static_assert(2 * LeaseSeconds <= StaleAge,
              "a holder's lease ends well before its lock can be judged old");
const long EmptyStaleAge = 1;
// A lock under a temporary name of a copy elsewhere is judged left once
// it is this old: a copy moves it aside for a moment only.
const long LeftoverSeconds = 60;
const long GiveUpMs = LockGiveUpSeconds * 1000;
const long TellMs = 1000;
const int UnmadeTries = 100;

// How old the gate must be before a copy judges that its holder stopped in
// it. A copy holds it for one create (milliseconds on a local disk, a
// fraction of a second on a slow network), but may be held up in it as in
// any call: for as long as assumption 4 allows a copy to be stopped between
// a look and the call that relies on it (StaleAge - LeaseSeconds - 2), with
// the second that a time in whole seconds may be over and the second that
// an attribute cache may be stale (assumption 2). A copy killed in the gate
// costs the others that wait.
const long GateStaleAge = StaleAge - LeaseSeconds;

// A broken lock is made this long: more than any holder writes into it, so
// that the holder's look at its open lock file sees the change.
const long BrokenSize = 4 * LockTextSize;

// "HOST PID NUMBER PLACE\n", with a NUMBER that no other taking shares
// (the clock and a count of this process's takings) and the PLACE that
// tells this process from any other of the same host name and number
// (processidentity).
void maketoken(GameLock &lock) {
  thread_local unsigned long takings = 0;
  const ProcessIdentity &me = processidentity();
  takings++;
  unsigned long long now = static_cast<unsigned long long>(leaseclockms());
  int size =
      std::snprintf(lock.token, sizeof lock.token, "%s %ld %llu-%lu %s\n",
                    me.host, me.pid, now, takings, me.place);
  lock.size = size < 0 ? 0 : (size < LockTextSize ? size : LockTextSize - 1);
  lock.file = NoFile;
  lock.written = 0;
  lock.state = TakingFree;
}

// The holder that a lock's first line names, as this machine can judge its
// process (processstate): ProcessElsewhere too when the line names no
// process. `holder` gets its process number (0: none); `shown`, when
// given, the length of "HOST PID" at the start of the line, as far as it
// is printable.
ProcessState holderstate(const char *text, long size, int &holder,
                         long *shown = nullptr) {
  long line = 0;
  while (line < size && text[line] != '\n')
    line++;
  long at = 0;
  const char *host = nullptr, *pid = nullptr, *number = nullptr,
             *place = nullptr;
  long hostsize = 0, pidsize = 0, numbersize = 0, placesize = 0;
  bool named = nextword(text, line, at, host, hostsize) &&
               nextword(text, line, at, pid, pidsize);
  if (shown) {
    *shown = 0;
    while (named && *shown < pid + pidsize - text && text[*shown] >= ' ')
      ++*shown;
  }
  named = named && nextword(text, line, at, number, numbersize) &&
          nextword(text, line, at, place, placesize);
  holder = 0;
  if (!named || !numberfromtext(pid, pidsize, holder) || holder <= 0)
    return ProcessElsewhere;
  return processstate(host, hostsize, holder, place, placesize);
}

// True when the lock's contents name this very process as its holder.
bool ownlock(const char *text, long size) {
  int holder = 0;
  return holderstate(text, size, holder) == ProcessAlive && holder == ownpid();
}

// A lock whose holder is gone: its process has ended, where the lock's
// place says that it ran in this process-number space; or the file has
// been there far longer than any holder keeps it. A lock of the earlier
// form, which names no place, is judged by its age.
bool stale(const char *name, const char *text, long size) {
  int holder = 0;
  ProcessState state = holderstate(text, size, holder);
  // A lock of this very process, which takes one lock at a time, is one
  // that it left: held when the folder was cut off (gone with the
  // connection, its file was never let go), or left with its journal when
  // a write or a renewal failed after it (leavelock). Its journal is made
  // now as that of any holder that stopped.
  if (state == ProcessAlive && holder == ownpid())
    return true;
  if (state != ProcessElsewhere)
    return state == ProcessGone;
  // A holder writes its name into the lock as soon as it has made it, so a
  // lock that names nobody, and is not brand new, was left by a copy that
  // died in between; no process can be asked about it.
  long age = gamefileage(name);
  return age > (size == 0 ? EmptyStaleAge : StaleAge);
}

// What a try at the gate found.
enum GateState {
  GateTaken, // made: this copy alone makes the lock or the break file now
  GateBusy,  // another copy holds it (or held it and stopped: then removed)
  GateUnmade // it could not be made, for the cause in `why`
};

// Takes the gate, the empty folder GateFolder, which a copy holds for the
// moment it makes the lock or the break file: a folder is made exclusively
// on every kind of folder, where an exclusive create of a file is not (an
// SMB share through a FUSE client). A gate older than GateStaleAge is one
// whose holder stopped in it; it is removed, and the caller tries again.
// Its age is looked at (a clock probe made and removed: several round
// trips on a network folder) only once this copy has found the gate taken
// for a second by its own clock, since `busysince` (-1: not found taken),
// and then at most once a second again.
GateState takegate(FileProblem &why, long long &busysince) {
  bool existed = false;
  why = FileFine;
  bool made = makegatefolder(GateFolder, existed, &why);
  if (made || !existed) {
    busysince = -1;
    return made ? GateTaken : GateUnmade;
  }
  long long now = leaseclockms();
  if (busysince < 0)
    busysince = now;
  if (now - busysince < EmptyStaleAge * 1000)
    return GateBusy;
  busysince = now;
  FileProblem look = FileFine;
  long age = gatefolderage(GateFolder, &look);
  if (look == FileOdd) {
    why = FileOdd;
    return GateUnmade;
  }
  if (age > GateStaleAge && removegatefolder(GateFolder))
    complain(true, "removed the gate %s of a copy that stopped in it",
             GateFolder);
  return GateBusy;
}

// Leaves the gate, at once after the create it was taken for. A gate that
// cannot be removed (the folder cut off) is removed by the next copy once
// it is GateStaleAge old.
void leavegate() { removegatefolder(GateFolder); }

// True when the file named `name` holds this taking's token first (a lock
// holds its journal after it).
bool holdsmytoken(const GameLock &lock, const char *name) {
  char text[LockTextSize];
  long got = readgamefile(name, text, sizeof text, nullptr);
  return got >= lock.size &&
         std::memcmp(text, lock.token, static_cast<std::size_t>(lock.size)) ==
             0;
}

// Opens `name` when it still holds exactly `text` (`size` characters), for
// writing too when it may be written (`writable`); NoFile otherwise. What
// is judged by its contents is then the very file that is changed or
// removed through this opening.
HeldFile openifsame(const char *name, const char *text, long size,
                    bool &writable) {
  HeldFile file = opengamefile(name, true, nullptr);
  writable = file != NoFile;
  if (!writable)
    file = opengamefile(name, false, nullptr);
  if (file == NoFile)
    return NoFile;
  char now[LockTextSize];
  long got = readopenfile(file, now, sizeof now);
  if (got != size || std::memcmp(now, text, static_cast<std::size_t>(size))) {
    closegamefile(file);
    return NoFile;
  }
  return file;
}

// How long a removal that another opening of the file stands in the way
// of is tried again (SMB refuses to remove a file while anyone has it
// open: a copy reading the lock, a closing that lands a moment late).
const long RemoveBusyMs = 2000;

// Removes `name`, the file that `same` (a read by the name) looks for, in
// single tries, each after a fresh look by the name: a removal goes by
// name, and the name may change hands between two tries, so a try made
// blind after a refusal could remove a lock made meanwhile. With `judged`,
// `file` is an opening by the name that has just shown the very file, and
// the first try needs no look; it is tried while that opening stays (a
// network mount keeps a file removed while open under a hidden name only
// until its closing, which follows the removal), and closed when it is
// what stands in the way (SMB). Closes `file`.
template <typename Same>
bool removejudged(HeldFile file, const char *name, bool judged, Same same) {
  long waited = 0;
  long waitms = 1;
  for (bool look = !judged;; look = true) {
    if (look && !same())
      break;
    RemoveTry tried = removegamefileonce(name);
    if (tried == RemoveDone) {
      closegamefile(file);
      return true;
    }
    if (tried != RemoveBusy || waited >= RemoveBusyMs)
      break;
    if (file != NoFile) {
      closegamefile(file);
      file = NoFile;
      continue;
    }
    pausems(waitms);
    waited += waitms;
    waitms = waitms < 50 ? waitms * 2 : 50;
  }
  closegamefile(file);
  return false;
}

// Moves the lock `name` aside to `to` in single tries: the first through
// `file`'s opening (renameopengamefile closes it where the folder renames
// no open file), each later one, after a refusal because an opening of the
// file stood (SMB), only once `still` (a fresh look) holds: a rename goes
// by name, and a try made blind after a pause, held up past the look
// before it, could move a lock made meanwhile.
template <typename Still>
bool moveaside(HeldFile &file, const char *name, const char *to, Still still) {
  long waited = 0;
  long waitms = 1;
  bool busy = false;
  while (!renameopengamefile(file, name, to, busy)) {
    if (!busy || waited >= RemoveBusyMs)
      return false;
    pausems(waitms);
    waited += waitms;
    waitms = waitms < 50 ? waitms * 2 : 50;
    if (!still())
      return false;
  }
  return true;
}

// True when a read of `name` by its name shows exactly `text`.
bool holdsexactly(const char *name, const char *text, long size) {
  char now[LockTextSize];
  long got = readgamefile(name, now, sizeof now, nullptr);
  return got == size &&
         std::memcmp(now, text, static_cast<std::size_t>(size)) == 0;
}

// Removes `name` when it still holds `text`.
bool removeifsame(const char *name, const char *text, long size) {
  bool writable = false;
  HeldFile file = openifsame(name, text, size, writable);
  return file != NoFile && removejudged(file, name, true, [&] {
           return holdsexactly(name, text, size);
         });
}

// True when the file now named `aside` is the lock that was judged and
// marked (`marked`: made BrokenSize long through the judging opening), by
// its contents read by name: a rename goes by name, and a breaker held up
// between judging and renaming may have moved another copy's fresh lock.
bool judgedlock(const char *aside, const char *seen, long size, bool marked) {
  char now[LockTextSize];
  long got = readgamefile(aside, now, sizeof now, nullptr);
  return got == (marked ? LockTextSize : size) &&
         std::memcmp(now, seen, static_cast<std::size_t>(size)) == 0;
}

// Puts back under the lock's name another copy's lock that a rename by
// name moved aside (`by`: what moved it, for the message), with a rename
// that replaces nothing (putbackgamefile): a lock made under the name
// meanwhile stays. Where no such rename is possible and the name has been
// taken meanwhile, the moved lock is marked broken and removed, so that
// its holder sees at its next look that it lost it.
void putbackmoved(const char *aside, const char *by) {
  if (!putbackgamefile(aside, LockFile)) {
    HeldFile moved = opengamefile(aside, true, nullptr);
    cutopenfile(moved, BrokenSize);
    removeopengamefile(moved, aside);
  }
  complain(true,
           "put back the game lock %s of another copy, which %s had "
           "moved aside",
           LockFile, by);
}

// Breaks the stale lock that held `seen` (opened by name again: it must
// still hold exactly that): marks it broken for a holder that may still
// look at it, makes the move in its journal, moves it out of the way under
// a temporary name (which frees the game lock's name at once), and
// removes it. It stays open until it is removed (removeopengamefile): a
// holder that has just died may not yet have let go of it on a network
// mount, and a removal racing that would leave it there under a hidden
// name. A folder that renames no open file (SMB) has it closed before the
// move (renameopengamefile); the mark made through this opening stays,
// and that file system keeps no hidden names.
//
// Only a breaker whose hold of the break file is recent renames: one held
// up since it took it (`gatems`, on leaseclockms) for as long as a lease
// may have had the break file judged stale and broken, and the lock it
// judged broken and made again by another copy. It gives up and judges
// anew. What its rename moved is checked after it (judgedlock): another
// copy's lock is put back under the lock's name by a rename that replaces
// nothing (putbackgamefile), or, where no such rename is possible and the
// name has been taken meanwhile, marked broken so that its holder sees at
// its next look that it lost it.
//
// It makes the journal only after the same look and a look that the lock's
// name still holds the lock it judged, through openings of the journal's
// files made before both (openredo): writes held up past them land in the
// files of the journal's own game, never in those of a game that newgame
// has set up since.
bool breaklock(const char *seen, long size, long long gatems, bool own,
               const char *&unmade) {
  bool writable = false;
  HeldFile file = openifsame(LockFile, seen, size, writable);
  if (file == NoFile)
    return false;
  bool marked = writable && cutopenfile(file, BrokenSize);
  // A lock that can be written but not marked (a full disk) is left for a
  // later look: broken unmarked, its holder, stopped on a mount that keeps
  // a removed file under a hidden name, could not see that it lost it. A
  // lock of this very process has no holder left to see it: this process
  // takes one lock at a time, and closed the one it left.
  if (writable && !marked && !own) {
    closegamefile(file);
    return false;
  }
  CellChange changes[MaxCellChanges];
  int count = readjournal(seen, size, changes);
  char staged[SetUpFileCount][MaxStagedName];
  int setups = count > 0 ? 0 : readsetupjournal(seen, size, staged);
  std::string aside = temporaryname(LockFile, ownpid());
  // The journal's files are opened before the looks at the hold and, when
  // there is a journal to make, at the name: the name leaves the judged
  // lock once another copy has broken it (this hold lost) or its holder,
  // back with its move made, has let go of it. While the name holds it no
  // set-up can have put files in place, so a write held up past the looks
  // lands in the files of the journal's own game (replaced ones then, never
  // a new game's).
  HeldFile files[MaxCellChanges];
  unmade = openredo(changes, count, files);
  bool recent =
      leaseclockms() - gatems < LeaseSeconds * 1000 &&
      ((count == 0 && setups == 0) || judgedlock(LockFile, seen, size, marked));
  // The move first, while the lock still has the name: a copy that takes
  // the lock once the name is free reads the move made, and a breaker that
  // dies in the middle of it leaves the journal where the next breaker
  // finds it. A set-up's journal alike: its files still aside are put in
  // place, so that no copy plays on a set-up cut short.
  // A journal whose changes could not all be made (a write failed, a file
  // could not be opened) keeps the lock under its name, marked: the move
  // must not be half made for the next holder, and the next breaker makes
  // it again (the same bytes).
  const char *written = redo(changes, count, files, recent);
  if (!unmade)
    unmade = written;
  if (recent && !unmade)
    unmade = redosetup(staged, setups);
  if (!recent || unmade) {
    if (!recent)
      unmade = nullptr;
    closegamefile(file);
    return false;
  }
  // Each later try of the rename only while the hold is recent and the name
  // still holds the marked lock: a look without an opening, which on SMB
  // would stand in the way of the rename itself.
  auto still = [&] {
    FileStamp now = {};
    return leaseclockms() - gatems < LeaseSeconds * 1000 &&
           stampgamefile(LockFile, now) == FileFine &&
           (marked ? now.size == BrokenSize
                   : judgedlock(LockFile, seen, size, marked));
  };
  if (!moveaside(file, LockFile, aside.c_str(), still)) {
    // A folder that renames no file that anyone has open (the Windows build
    // under Wine on SMB opens a file to rename it, so it renames nothing
    // there): the marked lock is removed by its name, each try after a read
    // by that name that shows the very lock judged and marked. Only the
    // holder of the break file breaks a marked lock, and its holder, seeing
    // the mark, writes nothing more into it.
    if (!marked) {
      closegamefile(file);
      return false;
    }
    return removejudged(file, LockFile, false, [&] {
      return judgedlock(LockFile, seen, size, marked);
    });
  }
  if (!judgedlock(aside.c_str(), seen, size, marked)) {
    closegamefile(file);
    putbackmoved(aside.c_str(), "a late break");
    return false;
  }
  if (file != NoFile)
    removeopengamefile(file, aside.c_str());
  else
    removegamefile(aside.c_str());
  return true;
}

// What a look at a lock found.
enum LockLook {
  LockGone,   // not there (let go, or broken now): worth another try at once
  LockHeld,   // held by a live holder, or someone else is breaking it
  LockNotFile // a link, a FIFO, a folder: never a lock that anyone lets go
};

// Reads a lock file; false when it is not there or not a file (`why`).
bool readlock(const char *name, char *text, long &size, FileProblem &why) {
  why = FileFine;
  size = readgamefile(name, text, LockTextSize, &why);
  return size >= 0;
}

// Tries to clear the way to the lock. `unmade` gets the file that a
// journal's change could not be written to, when the lock is stale but its
// journal cannot be made now: it stays (breaklock), and waiting for it
// helps nothing.
LockLook clearstale(GameLock &lock, long long &gatebusysince,
                    const char *&unmade) {
  char seen[LockTextSize];
  long size = 0;
  FileProblem why = FileFine;
  if (!readlock(LockFile, seen, size, why))
    return why == FileGone ? LockGone
                           : (why == FileOdd ? LockNotFile : LockHeld);
  if (!stale(LockFile, seen, size))
    return LockHeld;
  long long gatems = leaseclockms();
  // Another copy in the gate is making the lock or the break file: the
  // lock is looked at again after a pause.
  FileProblem gatewhy = FileFine;
  if (takegate(gatewhy, gatebusysince) != GateTaken)
    return LockHeld;
  bool breaking = createexclusive(BreakFile, lock.token,
                                  static_cast<std::size_t>(lock.size));
  leavegate();
  if (!breaking) {
    // Someone else is breaking it, or died breaking it.
    char breaker[LockTextSize];
    long breakersize = 0;
    if (readlock(BreakFile, breaker, breakersize, why) &&
        stale(BreakFile, breaker, breakersize))
      removeifsame(BreakFile, breaker, breakersize);
    return why == FileOdd ? LockNotFile : LockHeld;
  }
  changelockstate(lock, TakingBreaking);
  bool broken = breaklock(seen, size, gatems, ownlock(seen, size), unmade);
  removeifsame(BreakFile, lock.token, lock.size);
  changelockstate(lock, TakingFree);
  if (broken && size == 0) {
    complain(true,
             "removed the lock %s of a copy that stopped before it wrote "
             "its name (the lock was empty)",
             LockFile);
  } else if (broken) {
    // The holder's host name, number and taking; its place is for copies,
    // not for the player.
    long shown = 0;
    int blanks = 0;
    while (shown < size && seen[shown] != '\n' && seen[shown] >= ' ' &&
           (seen[shown] != ' ' || ++blanks < 3))
      shown++;
    complain(true, "removed the lock %s of a copy that stopped (%.*s)",
             LockFile, static_cast<int>(shown), seen);
  }
  return broken ? LockGone : LockHeld;
}

// A lock that could not be made for a cause that no holder's letting go
// mends. A full disk is waited out, a second between tries and said once,
// since space may be freed at any moment; a read-only file system or a
// folder that has gone end the taking at once. True for these; false when
// the lock is simply held, or no such cause is told. (A refusal for want of
// permission is no such cause on its own: over sshfs a create that finds
// the name taken fails so, and the lock may go in between; it ends the
// taking only when it comes every time, as any lock that cannot be made.)
// A folder that cannot be reached has been waited for by the create
// itself (waitforshare) and ends the taking too.
bool lockunmadefor(FileProblem why, bool &spacetold) {
  if (why == FileNoSpace) {
    waitforspace(spacetold);
    return true;
  }
  return why == FileReadOnlyDisk || why == FileFolderGone ||
         why == FileShareGone;
}

// The lock as a waiting copy last saw it from outside, and since when.
struct LockSight {
  bool seen;
  FileStamp stamp;
  long long sincems;
  long long gatebusyms; // since when the gate was found taken (-1: not)
  const char *unmade;   // a file that a stale journal could not be made in
};

// How long a lock must stay the same before a waiting copy opens it to see
// who holds it: longer than a holder keeps it, so that nearly every wait
// ends before and the lock is only looked at by its name, never opened:
// on a network folder a look by name is one round trip where opening and
// reading is three, and a copy that has the lock open when its holder
// removes it makes that mount keep it under a hidden name until the copy
// has closed it. A holder keeps
// it for milliseconds on a local disk, for a second on a slow network: the
// time is three times the longest that this copy has held it itself, and
// at least LookInsideMs. An empty lock names nobody to wait for and is
// opened at once.
const long LookInsideMs = 700;
const long LookInsideMostMs = 10000;
thread_local long long longestholdms = 0;

// This copy left its lock under the name with its journal (leavelock): its
// next taking breaks it at once, without the wait for a holder, since it
// knows there is none (stale: a lock of this process).
thread_local bool ownlockleft = false;

long long lookinsidems() {
  long long ms = 3 * longestholdms;
  return ms < LookInsideMs ? LookInsideMs
                           : (ms > LookInsideMostMs ? LookInsideMostMs : ms);
}

// Looks at the lock from outside, and only when it has stayed the same for
// lookinsidems(), inside (clearstale); at once when it is one that this
// copy left.
LockLook lookfromoutside(GameLock &lock, LockSight &sight) {
  if (ownlockleft) {
    ownlockleft = false;
    return clearstale(lock, sight.gatebusyms, sight.unmade);
  }
  FileStamp now = {};
  FileProblem why = stampgamefile(LockFile, now);
  if (why == FileGone)
    return LockGone;
  if (why == FileOdd)
    return LockNotFile;
  long long nowms = leaseclockms();
  if (why != FileFine || !sight.seen || !samestamp(now, sight.stamp)) {
    sight.seen = why == FileFine;
    sight.stamp = now;
    sight.sincems = nowms;
    if (why == FileFine)
      return LockHeld;
  }
  if (now.size > 0 && nowms - sight.sincems < lookinsidems())
    return LockHeld;
  return clearstale(lock, sight.gatebusyms, sight.unmade);
}

long elapsedms(long long since) {
  return static_cast<long>(leaseclockms() - since);
}

// What one try at making the lock found.
enum MakeTry {
  MakeTaken,       // made, and this copy's: the lock is held
  MakeAgain,       // made, but held up so long that it may not be this
                   // copy's: closed, to be tried anew
  MakeBusy,        // the gate is another copy's this moment
  MakeGateRefused, // the gate could not be made (`why`)
  MakeRefused      // the lock could not be made: there already (`why`
                   // FileFine), or for the cause in `why`
};

// Takes the gate, makes the lock inside it and leaves the gate. The lease
// counts from before the gate is taken, so that it ends before any copy
// can judge the lock old.
MakeTry makelock(GameLock &lock, long long &gatebusyms, FileProblem &why) {
  long long before = leaseclockms();
  GateState gate = takegate(why, gatebusyms);
  if (gate != GateTaken)
    return gate == GateBusy ? MakeBusy : MakeGateRefused;
  bool existed = false;
  lock.file = createheld(LockFile, lock.token,
                         static_cast<std::size_t>(lock.size), existed, &why);
  leavegate();
  if (lock.file == NoFile)
    return MakeRefused;
  changelockstate(lock, TakingMade);
  lock.written = lock.size;
  lock.renewedms = before;
  // Held up between making the lock and writing into it for longer than an
  // empty lock is left alone (and so much sooner than a gate is): the lock
  // may have been broken, or, the gate removed under a longer stop, made by
  // another copy too where a create is not exclusive. It is this copy's
  // only when it still holds this taking's token.
  if (leaseclockms() - before < EmptyStaleAge * 1000 ||
      (lockstillheld(lock) && holdsmytoken(lock, LockFile))) {
    changelockstate(lock, TakingHeld);
    return MakeTaken;
  }
  changelockstate(lock, TakingLeft);
  closegamefile(lock.file);
  lock.file = NoFile;
  return MakeAgain;
}

} // namespace

FileFault lockgame(GameLock &lock) {
  maketoken(lock);
  long long start = leaseclockms();
  bool told = false;
  bool spacetold = false;
  long waitms = 1;
  // Times in a row that the lock was not there and yet could not be made.
  int unmade = 0;
  LockSight sight = {false, {}, 0, -1, nullptr};
  // The last look found the lock held: it is looked at by its name (one
  // call) until it goes, before the gate and the create are tried again.
  bool held = false;
  for (;;) {
    LockLook look = held ? lookfromoutside(lock, sight) : LockGone;
    if (look == LockGone) {
      FileProblem why = FileFine;
      MakeTry made = makelock(lock, sight.gatebusyms, why);
      if (made == MakeTaken)
        return FileFault{FileFine, nullptr};
      held = false;
      if (made == MakeAgain) {
        maketoken(lock);
        continue;
      }
      if (made == MakeBusy) {
        // Another copy is making the lock or its break file this moment.
        look = LockHeld;
      } else {
        if (lockunmadefor(why, spacetold)) {
          if (why != FileNoSpace)
            return FileFault{why, LockFile};
          start = leaseclockms();
          continue;
        }
        if (made == MakeGateRefused && why == FileOdd)
          return FileFault{FileOdd, GateFolder};
        look = lookfromoutside(lock, sight);
        // Another copy may have let go between the two looks, but not a
        // hundred times running: the folder (or the file size limit) lets
        // no file be made, and trying on would only burn the processor.
        if (look == LockGone && ++unmade >= UnmadeTries)
          return FileFault{why == FileFine ? FileNotWritten : why, LockFile};
        if (look == LockGone)
          continue;
      }
    }
    if (look == LockNotFile)
      return FileFault{FileOdd, LockFile};
    if (sight.unmade)
      return FileFault{FileNotWritten, sight.unmade};
    held = true;
    unmade = 0;
    long waited = elapsedms(start);
    if (waited >= GiveUpMs)
      return FileFault{FileLockHeld, LockFile};
    if (!told && waited >= TellMs) {
      complain(true, "waiting for the game lock %s...", LockFile);
      told = true;
    }
    pausems(waitms);
    if (waitms < 50)
      waitms *= 2;
  }
}

void clearlockleftovers() {
  const char *const bases[] = {LockFile, BreakFile};
  removeleftovers(bases, 2, LeftoverSeconds);
  // A gate whose holder was killed in it.
  if (gatefolderage(GateFolder) > GateStaleAge)
    removegatefolder(GateFolder);
}

void clearstalebreak() {
  char breaker[LockTextSize];
  long size = 0;
  FileProblem why = FileFine;
  if (readlock(BreakFile, breaker, size, why) &&
      stale(BreakFile, breaker, size))
    removeifsame(BreakFile, breaker, size);
}

bool gamelockthere() {
  FileStamp stamp = {};
  return stampgamefile(LockFile, stamp) != FileGone;
}

bool lockstillheld(const GameLock &lock) {
  return lock.file != NoFile && heldunchanged(lock.file, lock.written);
}

namespace {

// True while the lease taken with the lock, or renewed since, runs: no
// copy can have judged the lock old and broken it then.
bool leasecurrent(const GameLock &lock) {
  return leaseclockms() - lock.renewedms < LeaseSeconds * 1000;
}

} // namespace

bool keeplease(GameLock &lock) {
  long long now = leaseclockms();
  if (leasecurrent(lock))
    return true;
  // The lock's contents written again over themselves: nothing changes but
  // the file's time, which every other copy judges the lock's age by.
  char text[LockTextSize];
  long got =
      readopenfile(lock.file, text, static_cast<std::size_t>(lock.written));
  if (got != lock.written ||
      !writeopenfile(lock.file, 0, text, static_cast<std::size_t>(got)) ||
      !lockstillheld(lock))
    return false;
  lock.renewedms = now;
  return true;
}

namespace {

// Lets go of a lock that this copy still holds, as far as its last look
// tells. The name may have changed hands since that look (a copy held up
// past its lease, whose lock was broken and made anew), and a removal goes
// by name: so the name is first moved aside under a temporary name, in one
// step, and what was moved is read by that name. This taking's lock is
// removed; any other copy's is put back (putbackmoved). Where the folder
// cannot rename it (a file open elsewhere on SMB, still after the
// retries), it is removed by its name after a look that it is this
// taking's, as the one way left to free the name.
void letgo(GameLock &lock) {
  std::string aside = temporaryname(LockFile, ownpid());
  if (!moveaside(lock.file, LockFile, aside.c_str(),
                 [&] { return holdsmytoken(lock, LockFile); })) {
    removejudged(lock.file, LockFile, false,
                 [&] { return holdsmytoken(lock, LockFile); });
    return;
  }
  if (!holdsmytoken(lock, aside.c_str())) {
    closegamefile(lock.file);
    putbackmoved(aside.c_str(), "a late letting go");
    return;
  }
  if (lock.file != NoFile)
    removeopengamefile(lock.file, aside.c_str());
  else
    removegamefile(aside.c_str());
}

} // namespace

void unlockgame(GameLock &lock, bool checked) {
  if (lock.file == NoFile)
    return;
  // A hold past the lease was a stop, not the pace of the folder.
  long long held = leaseclockms() - lock.renewedms;
  if (held > longestholdms && held < LeaseSeconds * 1000)
    longestholdms = held;
  if (!checked && !lockstillheld(lock)) {
    changelockstate(lock, TakingLeft);
    closegamefile(lock.file);
  } else {
    // Refused, with the copy's end, for a lock whose journal is not yet
    // made whole.
    changelockstate(lock, TakingFree);
    letgo(lock);
  }
  lock.file = NoFile;
}

void leavelock(GameLock &lock) {
  if (lock.state == TakingFree || lock.state == TakingLeft)
    return;
  ownlockleft = lock.state == TakingJournaled;
  changelockstate(lock, TakingLeft);
  closegamefile(lock.file);
  lock.file = NoFile;
}

const char *lockstatename(LockState state) {
  switch (state) {
  case TakingFree:
    return "free";
  case TakingMade:
    return "made";
  case TakingHeld:
    return "held";
  case TakingJournaled:
    return "journaled";
  case TakingWritten:
    return "written";
  case TakingLeft:
    return "left";
  case TakingBreaking:
    return "breaking";
  }
  return "unknown";
}

namespace {

// The moves of the table in lock.h.
bool lockmoveallowed(LockState from, LockState to) {
  switch (from) {
  case TakingFree:
    return to == TakingMade || to == TakingBreaking;
  case TakingBreaking:
    return to == TakingFree;
  case TakingMade:
    return to == TakingHeld || to == TakingLeft;
  case TakingHeld:
    return to == TakingJournaled || to == TakingFree || to == TakingLeft;
  case TakingJournaled:
    return to == TakingWritten || to == TakingLeft;
  case TakingWritten:
    return to == TakingFree || to == TakingLeft;
  case TakingLeft:
    return false;
  }
  return false;
}

} // namespace

void changelockstate(GameLock &lock, LockState to) {
  if (lockmoveallowed(lock.state, to)) {
    lock.state = to;
    return;
  }
  // Nothing more is written: the lock file stays open until the end, and
  // its journal, if any, is made by the next copy that takes the lock.
  complain(true,
           "the game lock %s went from %s to %s, which it never may; this "
           "copy stops here and leaves the lock as it is",
           LockFile, lockstatename(lock.state), lockstatename(to));
  std::exit(2);
}

ProcessState lockholder(char *holder, std::size_t size, FileProblem *why) {
  char text[LockTextSize];
  FileProblem read = FileFine;
  long got = readgamefile(LockFile, text, sizeof text, &read);
  if (why)
    *why = got == 0
               ? FileShort
               : (got < 0 && (read == FileBlocked || read == FileNoPermission)
                      ? FileBlocked
                      : FileFine);
  int pid = 0;
  long shown = 0;
  ProcessState state =
      got > 0 ? holderstate(text, got, pid, &shown) : ProcessElsewhere;
  std::snprintf(holder, size, "%.*s", static_cast<int>(shown), text);
  return state;
}
