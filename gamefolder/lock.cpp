// The game lock, and the argument that a move is never lost, faked or
// made twice by copies that meet in one folder. This file holds the frame
// of the argument (the files, the states of the lock's name, the
// assumptions, why a move is made once, the hazards that remain) and the
// waiting of a copy that takes the lock; every other piece of the argument
// stands beside its code:
//
//   holder.cpp       the holder's line, and the one verdict on a holder
//   gate.cpp         the gate: the one step that must be exclusive
//   breaker.cpp      breaking a stale lock, its journal made first
//   lease.cpp        the lease, letting go, and leaving a lock with its
//                    journal
//   lockstate.cpp    the moves of a taking's state (lock.h), checked
//   journal.cpp      the journal of a move or a set-up, and its redo
//   move.cpp         the steps of a move in their order (commitmove)
//   commitsetup.cpp  the steps of a set-up in their order (commitsetup)
//   lockparts.h      what those pieces share: the ages, the tries by name
//
// FILES. "game.lock" is the lock: made with an exclusive create inside the
// gate (gate.cpp), it holds its holder's line and, once the move is chosen,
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
// (temporaryname) before it is removed. "game.lock.gate" is the gate.
//
// STATES of the name "game.lock", and who may move it on (the holder's own
// view of its taking has its checked table in lock.h):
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
//   journaled  the line and the journal     the holder: writes every
//                                           change, then lets go -> free;
//                                           or, when a write, a sync, a
//                                           closing or a renewal fails
//                                           after the journal, leaves it
//                                           under the name as it is
//                                           (leavelock) and takes it
//                                           again, as a breaker ->
//                                           breaking; any breaker once it
//                                           is stale -> breaking
//   breaking   the judged lock, marked      the holder of the break file:
//              (made BrokenSize long; a     makes every change of its
//              lock of the breaker's own    journal, then moves it aside
//              process may stay unmarked)   -> free, and removes it; when
//                                           a change cannot be written,
//                                           leaves it under the name ->
//                                           breaking, by the next breaker
//
// A holder is stale when, judged by its process (only where host name,
// boot and process-number space are the looker's own: processstate), its
// process has ended or its number belongs to a process that started at
// another time; otherwise (another machine, a container or a Linux system
// inside Windows under the same host name, a lock that names no place or
// nobody) when the file has not changed for StaleAge seconds. A holder on
// this machine whose process is alive is never stale, however old its
// lock: it may be in a debugger or a laptop's sleep, and will go on. A lock
// that names the looker's own process is always stale to it: the process
// takes one lock at a time, so that lock is one it left (holder.cpp).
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
//     its lease (or its hold of the break file, or at a name it then moves
//     or removes) and the call that relies on it, nor in the gate, for
//     longer than StaleAge - LeaseSeconds - 2 seconds. Where this fails,
//     the damage is bounded as hazards 1 to 3 and 7 say.
//  5. A holder is judged by its process only where its host name and the
//     tag of its place (boot identity and process-number space, hashed)
//     equal the looker's, and then only alive when the process with its
//     number started when its place says.
//  6. The journal reaches the file server before any change does
//     (journalmove and journalsetup sync it, and no change is written
//     unless that sync answered): a breaker that finds a whole journal
//     (ended by "end") makes all of it, one that finds none or a part
//     makes nothing, and no change was sent then.
//  7. Every change goes to a place that the layout fixes: a cell goes from
//     0 to its value once, and the k-th bomb's line of the record is
//     written only with the k-th bomb; the turn is read from the record.
//     So a write that lands late (a stalled network, a slept laptop)
//     writes again the bytes that the breaker wrote from its journal:
//     chance.txt's digit is the one place a late write can set back, and
//     it is only a view of the record once a bomb is in it. Nothing that a
//     move writes takes anything back: before the journal nothing is
//     written, and after it no change is undone, so no late write can cut
//     the record or put an old cell back (the one cut of a game file, of a
//     ship map longer than its layout, to that length before the journal,
//     removes nothing that the layout holds).
//
// WHY A MOVE IS MADE ONCE. A copy reads, decides and writes only while it
// holds the lock (commitmove); a breaker makes a journaled move before it
// frees the name, so the next holder reads it whole (6), and a breaker
// that dies in the middle of it, or cannot write one of its changes, leaves
// the journal under the name for the next breaker, whose changes are the
// same bytes again (7); a holder looks at its lease before each write and,
// past it, renews the lease and looks whether its lock is still its own
// (lockstillheld: not removed, not marked), so once its lock may have been
// judged stale it writes nothing more (3, 4); a write already on its way
// repeats bytes that are there (7); and a holder whose journal was sent
// either writes every change or leaves the lock with its journal, never
// letting it go (the taking's states refuse journaled -> free: lockstate.cpp),
// and then breaks it itself at once, as a lock of its own process, so that
// the journal makes the move whole within the moment. A holder that lost
// or left its lock looks, under a new lock, whether every lasting change of
// its move is in its file (findmove), and says which.
//
// WHY A SET-UP IS PUT IN PLACE WHOLE: commitsetup.cpp.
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
//     1000000), about one seed in a thousand meets it (seeds 100022 and
//     100221 of the runs in docs/RELIABILITY.md): a copy held up seconds
//     between its look and its making writes its move beside the lock's
//     other holder. The simulation finds the gate left out at once
//     (tests/sim/mutations/no-gate.patch).
//  2. A breaker's rename in flight (or held up after its look at the
//     break file, or at the name before a try again) past assumption 4,
//     while the name changes hands: it moves a live lock aside. It puts it
//     back (tested: Stall/HeldBreaker) with a rename that replaces nothing;
//     where that fails (the name taken meanwhile, on any folder; or a folder
//     that has no such rename, SMB), it marks the moved lock broken and
//     removes it, and its holder, within its lease, may write its move
//     while the next holder makes another on maps that miss it (two bombs
//     can then take one line of the record); a journal in the lock so
//     removed goes with it. Where the folder refuses to rename the marked
//     lock (SMB while an opening of it stays), it is removed by name, each
//     try after a fresh look by the name (removejudged): held up past
//     assumption 4 between a look and its try, the removal takes a lock
//     made meanwhile (the simulation on SMB meets it).
//  3. Letting go moves the name aside and then reads what it moved: a
//     holder held up past assumption 4 before its rename moves a lock
//     made meanwhile, and puts it back; the name is free between the two
//     renames, and a copy that takes it then makes the put-back fail: the
//     moved lock is marked broken and removed, as in hazard 2. Where the
//     folder refuses that rename (SMB, the file open elsewhere), the name
//     is removed after a look by name before each try, and a holder held
//     up between a look and its try removes a lock made meanwhile. A holder
//     killed between its rename and its removal leaves its lock under the
//     temporary name, with the name game.lock free; the next copy that
//     ends, or the next set-up, removes it (clearlockleftovers). Tested by
//     the simulation (a removal of another process's unmarked lock, under
//     any name, breaks an invariant); no real-process test can hold a copy
//     between two calls on a name and keep a stale break from running
//     before it.
//  4. A lock left with its journal by a copy that cannot write the
//     journal's changes itself either (a file that keeps failing its
//     writes) stays under its name until they can be written: its copy
//     ends (status 2) saying which file could not be written, every copy
//     that takes the lock meanwhile tries the journal again and ends so
//     too, and the first that can write makes the move whole.
//  5. A set-up killed after its journal and before its lock is broken
//     leaves the folder half set up until the next copy takes the lock,
//     which finishes it.
//  6. A folder edited by hand: once the record holds a bomb, an edited
//     chance.txt changes nothing (the record wins; the README says so),
//     and a record removed in the middle of a game lets a late write of
//     an old line become the last one.
//  7. The break file of a breaker judged stopped is removed by its name
//     after a look through an opening (removeifsame): a breaker that made a
//     new break file between that look and the removal loses it, and a
//     second breaker can start beside it. Each judges and marks only the
//     very lock it read, and makes the same bytes of its journal, so one
//     frees the name; the other's rename then finds the name free, or moves
//     a lock made meanwhile and puts it back, as in hazard 2.
//
// WAITING. A copy that finds the lock taken waits for it (below): it looks
// at the name only, one call, until the lock has stayed the same for
// longer than a holder keeps it, and only then opens it and judges its
// holder (clearstale); it gives up after LockGiveUpSeconds.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "journal.h"
#include "layout.h"
#include "lockparts.h"
#include "temporary.h"

namespace {

const long GiveUpMs = LockGiveUpSeconds * 1000;

const long TellMs = 1000;

const int UnmadeTries = 100;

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

} // namespace

thread_local long long longestholdms = 0;

thread_local bool ownlockleft = false;

namespace {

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
  // The last try found the gate taken: what stands in the way, when no
  // lock is there, is the gate, and a give-up names it.
  bool gatebusy = false;
  for (;;) {
    LockLook look = held ? lookfromoutside(lock, sight) : LockGone;
    if (look == LockGone) {
      FileProblem why = FileFine;
      MakeTry made = makelock(lock, sight.gatebusyms, why);
      gatebusy = made == MakeBusy;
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
      return FileFault{FileLockHeld,
                       gatebusy && !gamelockthere() ? GateFolder : LockFile};
    if (!told && waited >= TellMs) {
      complain(true, "waiting for the game lock %s...", LockFile);
      told = true;
    }
    pausems(waitms);
    if (waitms < 50)
      waitms *= 2;
  }
}

bool gamelockthere() {
  FileStamp stamp = {};
  return stampgamefile(LockFile, stamp) != FileGone;
}
