// The game-folder layer's platform part on a simulated folder, for the
// simulation only: the calls that files_posix.cpp and files_windows.cpp
// make on a real folder, made on the files of the simulated world
// (simworld.h) by the copy that holds the baton. Every call first hands the
// baton to the scheduler (simstep), so that the scheduler chooses where
// each copy's call falls among the others' and may hold it up, kill its
// copy or change the world before it lands. Where the folder is a share,
// it behaves as the shares measured do: an SMB share refuses to remove or
// rename a file that is open and, when asked to, lets another machine's
// exclusive create win as well; an sshfs mount numbers files itself and,
// when asked to, lands a closing late; and, when asked to, a share shows
// a name that one machine renames or removes as missing, for a moment, to
// the others.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "layout.h"
#include "lock.h"
#include "processes.h"
#include "simworld.h"
#include "temporary.h"

std::size_t folderlength(const char *name) {
  const char *slash = std::strrchr(name, '/');
  return slash ? static_cast<std::size_t>(slash - name) + 1 : 0;
}

namespace {

SimWorld &world() { return *simworld; }
SimCopy &me() { return world().copies[static_cast<std::size_t>(simself())]; }
SimHost &myhost() { return world().hosts[static_cast<std::size_t>(me().host)]; }
SimProcess &myprocess() {
  return world().processes[static_cast<std::size_t>(me().process)];
}

void tell(FileProblem *why, FileProblem problem) {
  if (why)
    *why = problem;
}

// The file that has `name` now, or -1.
int named(const std::string &name) {
  auto at = world().names.find(name);
  return at == world().names.end() ? -1 : at->second;
}

bool diskfull() { return world().now < world().diskfulluntil; }

bool shared() { return world().settings.smb || world().settings.mountnumbers; }

// A draw against the rate of a fault of the folder's: nothing is drawn
// where the rate is 0, so that runs without the fault stay as they were.
bool rolled(FaultKind kind) {
  long rate = world().settings.rate[kind];
  return rate > 0 && static_cast<long>(world().draw() % 1000000) < rate;
}

// A call that fails once (the FaultFail kinds), its effect not landed:
// an I/O error of a share or a disk for one call, the next as usual.
bool failsonce(FaultKind kind, const std::string &what) {
  if (!rolled(kind))
    return false;
  world().result.faults[kind]++;
  myprocess().faulted = true;
  simnote("  fault: " + what + " fails once");
  return true;
}

// The machine that a host's mount belongs to: containers of one machine
// share its mount.
const std::string &mountof(int host) {
  return world().hosts[static_cast<std::size_t>(host)].boot;
}

// A rename over `name` or a removal of it, through this copy's mount, that
// a share shows the other mounts as a moment with no file at all (over SMB
// a read made during renames on the other mount finds none now and then):
// for up to 50 ms a look, an opening or a read of the name there finds
// nothing, and an exclusive create of it fails as a name that is not there.
void opengap(const std::string &name) {
  SimWorld &w = world();
  if (!shared() || !rolled(FaultGap))
    return;
  long ms = 1 + static_cast<long>(w.draw() % 50);
  w.gaps[name] = SimGap{w.now + ms, mountof(me().host)};
  w.result.faults[FaultGap]++;
  simnote("  fault: " + simshown(name) + " missing to other machines for " +
          std::to_string(ms) + " ms");
}

// True while `name` is missing for a moment to this copy's mount.
bool ingap(const std::string &name) {
  SimWorld &w = world();
  auto at = w.gaps.find(name);
  return at != w.gaps.end() && w.now < at->second.until &&
         at->second.mount != mountof(me().host);
}

// What the platform part tells of an exclusive create that the system
// answers with "no such file" (ENOENT) while the folder is there, as
// files_posix.cpp's causeof does: a file missing for a moment.
FileProblem missingwhilemaking() { return FileGone; }

// A new file of `name` with `data`, made by this copy's process.
int makefile(const std::string &name, const char *data, std::size_t size) {
  SimWorld &w = world();
  SimFile file = {std::string(data, size),
                  simserverms(),
                  true,
                  me().process,
                  me().host,
                  w.now,
                  0,
                  "",
                  ""};
  w.files.push_back(file);
  int index = static_cast<int>(w.files.size()) - 1;
  w.names[name] = index;
  w.folderchangedms = simserverms();
  w.changed = true;
  return index;
}

HeldFile openfile(int file) {
  SimWorld &w = world();
  w.openings.push_back(SimOpening{file, me().process, true});
  w.files[static_cast<std::size_t>(file)].opens++;
  return static_cast<HeldFile>(w.openings.size() - 1);
}

SimOpening *opening(HeldFile held) {
  SimWorld &w = world();
  if (held < 0 || held >= static_cast<HeldFile>(w.openings.size()))
    return nullptr;
  SimOpening &open = w.openings[static_cast<std::size_t>(held)];
  return open.open && open.process == me().process ? &open : nullptr;
}

void closeopening(HeldFile held) {
  SimOpening *open = opening(held);
  if (!open)
    return;
  open->open = false;
  world().files[static_cast<std::size_t>(open->file)].opens--;
  simclosed(open->file);
}

// A closing that lands late, after the copy's next call: over sshfs the
// closing reaches the file server after close() has returned, so a
// removal sent just after it can find the file still open.
void closelate(HeldFile held) {
  SimOpening *open = opening(held);
  if (!open)
    return;
  open->closing = true;
  me().closings.emplace_back(held, 2);
  world().result.faults[FaultLateClose]++;
}

// A file that newgame writes aside for a game file belongs to the game
// whose game.id it writes first.
void tagsetup(const char *name, int file) {
  if (me().player >= 0)
    return;
  std::string base = name;
  if (base == GameIdFile)
    me().game = file;
  bool gamefile = base == GameIdFile || base == MovesFile;
  for (const char *game : GameFileNames)
    gamefile = gamefile || base == game;
  if (gamefile)
    world().files[static_cast<std::size_t>(file)].game = me().game;
}

// The name of the game file that `file` is now, or "".
std::string gamename(int file) {
  for (const char *name : GameFileNames)
    if (named(name) == file)
      return name;
  return named(MovesFile) == file ? MovesFile : "";
}

// The name of `file` in the trace: the game file it is, or its number.
std::string filetold(int file) {
  std::string name = gamename(file);
  if (!name.empty())
    return name;
  return world().files[static_cast<std::size_t>(file)].lock
             ? "a game lock"
             : "file " + std::to_string(file);
}

// The game.id that the files a copy makes belong to.
int gameofmine() { return me().game; }

// A change to a game file by a holder that cut its own journal away puts
// back what its move wrote, which no other copy can see while it holds the
// lock: the invariants follow the files from there. Once it no longer
// holds the lock, the change is a write of a copy that does not hold it.
void notedputback() {
  SimWorld &w = world();
  int lock = named(LockFile);
  if (myprocess().undoing && lock >= 0 &&
      w.files[static_cast<std::size_t>(lock)].maker == me().process &&
      w.files[static_cast<std::size_t>(lock)].data.size() <
          static_cast<std::size_t>(4 * LockTextSize))
    w.refollow = true;
}

// Writes `size` bytes at `at` of `file` as the file server lands them:
// checked first against the invariant that only the lock's holder changes
// a game file.
bool landwrite(int file, long at, const char *data, std::size_t size) {
  SimWorld &w = world();
  SimFile &f = w.files[static_cast<std::size_t>(file)];
  std::size_t end = static_cast<std::size_t>(at) + size;
  if (end > f.data.size() && diskfull())
    return false;
  std::string name = gamename(file);
  // A move writes cells of a map, or the turn's one digit.
  std::size_t layout =
      name == TurnFile
          ? 1
          : (name == MovesFile ? static_cast<std::size_t>(RecordsSize)
                               : static_cast<std::size_t>(MapSize));
  if (!name.empty() && end > layout)
    simbreak("a write outside the layout of " + name + " (at " +
             std::to_string(at) + ", copy " + std::to_string(me().index) + ")");
  if (!name.empty()) {
    bool changes = end > f.data.size() ||
                   f.data.compare(static_cast<std::size_t>(at), size,
                                  std::string(data, size)) != 0;
    if (changes)
      notedputback();
    bool allowed = !changes ||
                   simmaywrite(me().process, name, at, std::string(data, size));
    if (!allowed)
      simbreak("a write to " + name +
               " by a copy that does not hold the "
               "game lock (copy " +
               std::to_string(me().index) + " at " + std::to_string(at) + ")");
    // Nothing is written into a game that newgame set up over the one
    // that the copy signed in to, but the move of a lock's journal by its
    // breaker (the journal's game is the lock's maker's, which the
    // breaker has not looked at yet), and a breaker's late write of the
    // journal of the lock it marked, into that lock's maker's set-up.
    int breaking = named(BreakFile);
    bool breaker =
        (breaking >= 0 &&
         w.files[static_cast<std::size_t>(breaking)].maker == me().process) ||
        simbrokenjournal(me().process, name, at, std::string(data, size),
                         f.game);
    if (changes && me().player > 0 && !breaker && f.game >= 0 &&
        f.game != me().game)
      simbreak("copy " + std::to_string(me().index) + " wrote into " + name +
               " of another set-up than the one it signed in to (at " +
               std::to_string(at) + ")");
  }
  if (end > f.data.size())
    f.data.resize(end, '\0');
  f.data.replace(static_cast<std::size_t>(at), size, data, size);
  f.changedms = simserverms();
  w.changed = true;
  return true;
}

// A write that lands now but is held by the file server only later (a
// write-back cache): what it writes over is kept, to be put back if the
// machine's mount dies first.
void keepunsent(int file, long at, const char *data, std::size_t size) {
  SimWorld &w = world();
  const std::string &now = w.files[static_cast<std::size_t>(file)].data;
  std::size_t from = static_cast<std::size_t>(at);
  std::string before = from < now.size()
                           ? now.substr(from, std::min(size, now.size() - from))
                           : "";
  w.unsent.push_back(SimUnsent{
      me().index, file, at, std::string(data, size), before, now.size(),
      w.now + 1 + static_cast<long long>(w.draw() % 3000), false});
  w.result.faults[FaultWriteBack]++;
  simnote("  fault: the file server does not hold " + filetold(file) + " @" +
          std::to_string(at) + " yet");
}

// A write that the file server holds now, over what unsent writes made
// before it (the first `count`) wrote: that is what they would put back.
void coverunsent(int file, long at, const char *data, std::size_t size,
                 std::size_t count = static_cast<std::size_t>(-1)) {
  std::vector<SimUnsent> &all = world().unsent;
  for (std::size_t k = 0; k < all.size() && k < count; k++) {
    SimUnsent &unsent = all[k];
    if (unsent.file != file)
      continue;
    for (std::size_t i = 0; i < unsent.before.size(); i++) {
      long place = unsent.at + static_cast<long>(i);
      if (place >= at && place < at + static_cast<long>(size))
        unsent.before[i] = data[place - at];
    }
  }
}

// The unsent writes of `copy` to `file` (-1: to any file) that come
// before the `count`-th unsent write of the world (or all) are now held:
// a sync, a closing, the cache's own write-back (one file's writes in
// their order), or the end of the process. Or, `doom`, never will be: a
// sync or a closing that failed.
void holdunsentof(int copy, int file, bool doom,
                  std::size_t count = static_cast<std::size_t>(-1)) {
  std::vector<SimUnsent> &unsent = world().unsent;
  for (std::size_t i = 0; i < unsent.size() && i < count;) {
    SimUnsent &write = unsent[i];
    if (write.copy != copy || (file >= 0 && write.file != file) ||
        write.doomed) {
      i++;
    } else if (doom) {
      write.doomed = true;
      i++;
    } else {
      SimUnsent held = write;
      unsent.erase(unsent.begin() + static_cast<long>(i));
      coverunsent(held.file, held.at, held.data.data(), held.data.size(), i);
      count--;
    }
  }
}

// The same for this copy's.
void holdunsent(int file, bool doom) { holdunsentof(me().index, file, doom); }

// A cut leaves nothing of an unsent write beyond it to put back.
void cutunsent(int file, long size) {
  std::vector<SimUnsent> &unsent = world().unsent;
  std::size_t to = static_cast<std::size_t>(size);
  for (std::size_t i = 0; i < unsent.size();) {
    SimUnsent &write = unsent[i];
    if (write.file == file && write.at >= size) {
      unsent.erase(unsent.begin() + static_cast<long>(i));
      continue;
    }
    if (write.file == file) {
      std::size_t keep = to - static_cast<std::size_t>(write.at);
      if (write.before.size() > keep)
        write.before.resize(keep);
      if (write.data.size() > keep)
        write.data.resize(keep);
      write.oldsize = std::min(write.oldsize, to);
    }
    i++;
  }
}

// A write through an opening, as a machine with a write-back cache makes
// it: it lands now, and now and then (FaultWriteBack) is held by the file
// server only at its sync or its closing, or when the cache writes it
// back on its own a moment on.
bool writethrough(SimOpening &open, long at, const char *data,
                  std::size_t size) {
  SimFile &f = world().files[static_cast<std::size_t>(open.file)];
  if (static_cast<std::size_t>(at) + size > f.data.size() && diskfull())
    return false;
  open.wrote = true;
  if (rolled(FaultWriteBack))
    keepunsent(open.file, at, data, size);
  else
    coverunsent(open.file, at, data, size);
  return landwrite(open.file, at, data, size);
}

// A game file is cut only by the holder of the lock or the copy breaking
// it (a move's undo): a cut that lands after the lock was broken cuts
// away what other copies wrote since.
void checkcut(int file, long size) {
  std::string name = gamename(file);
  const SimFile &f = world().files[static_cast<std::size_t>(file)];
  if (name.empty() || static_cast<std::size_t>(size) == f.data.size())
    return;
  notedputback();
  if (!simmaywrite(me().process, name, size, ""))
    simbreak("a cut of " + name + " to " + std::to_string(size) +
             " by a copy that does not hold the game lock (copy " +
             std::to_string(me().index) + ")");
}

// An SMB share refuses to remove or rename a file that any program has
// open; true when it refuses now.
bool refusedbusy(int file) {
  if (!world().settings.smb ||
      world().files[static_cast<std::size_t>(file)].opens == 0)
    return false;
  world().result.faults[FaultBusy]++;
  return true;
}

void unname(const std::string &name) {
  SimWorld &w = world();
  int file = named(name);
  if (file < 0)
    return;
  w.files[static_cast<std::size_t>(file)].named = false;
  w.names.erase(name);
  w.folderchangedms = simserverms();
  w.changed = true;
}

// An sshfs mount keeps a file removed while it has it open under a hidden
// name until the last closing through it: the file then still has a name,
// and a look at it through an opening cannot tell that it was removed.
bool hideifopen(const std::string &name, int file) {
  SimWorld &w = world();
  if (!w.settings.mountnumbers)
    return false;
  bool open = false;
  bool closing = true;
  for (const SimOpening &o : w.openings)
    if (o.open && o.file == file &&
        mountof(w.processes[static_cast<std::size_t>(o.process)].host) ==
            mountof(me().host)) {
      open = true;
      closing = closing && o.closing;
    }
  if (!open)
    return false;
  SimFile &f = w.files[static_cast<std::size_t>(file)];
  f.hidden = ".fuse_hidden" + std::to_string(file);
  f.hiddenmount = mountof(me().host);
  // A removal that overtakes the last closing on its way leaves the hidden
  // name for good.
  f.hiddenforgood = closing;
  if (closing)
    simnote("  the removal of " + simshown(name) +
            " overtook a closing: kept as " + f.hidden);
  w.names.erase(name);
  w.names[f.hidden] = file;
  w.folderchangedms = simserverms();
  w.changed = true;
  return true;
}

// True while `process` has `file` open.
bool heldopenby(int file, int process) {
  for (const SimOpening &open : world().openings)
    if (open.open && open.file == file && open.process == process)
      return true;
  return false;
}

// Removes `name` as unlink does: 0 done, 1 refused (busy), 2 not there.
int unlinkname(const std::string &name) {
  int file = named(name);
  if (file < 0)
    return 2;
  if (refusedbusy(file))
    return 1;
  // A game lock, under its name or moved aside, is removed only by its
  // maker, once marked broken (made 4 * LockTextSize long) by a breaker or
  // by a copy whose letting go moved it and could not put it back, or as
  // what a killed maker left (the next set-up clears it), or one that its
  // maker left, closed, when a call failed.
  const SimFile &f = world().files[static_cast<std::size_t>(file)];
  if (f.lock && f.maker != me().process &&
      !world().processes[static_cast<std::size_t>(f.maker)].killed &&
      !(world().processes[static_cast<std::size_t>(f.maker)].faulted &&
        !heldopenby(file, f.maker)) &&
      f.data.size() < static_cast<std::size_t>(4 * LockTextSize))
    simbreak("copy " + std::to_string(me().index) +
             " removed a game lock that another process made (process " +
             std::to_string(f.maker) + ") and nobody marked broken, as " +
             simshown(name));
  opengap(name);
  if (hideifopen(name, file))
    return 0;
  unname(name);
  return 0;
}

// Renames as rename does, replacing `to`: 0 done, 1 busy, 2 failed.
int renamename(const std::string &name, const std::string &to) {
  int file = named(name);
  if (file < 0)
    return 2;
  int over = named(to);
  if (refusedbusy(file) || (over >= 0 && refusedbusy(over)))
    return 1;
  if (over >= 0)
    unname(to);
  opengap(to);
  world().names.erase(name);
  world().names[to] = file;
  world().folderchangedms = simserverms();
  world().changed = true;
  return 0;
}

// As files_posix.cpp does: a call refused because the file is open is
// made again, after pauses, for two seconds at most. `call` makes its own
// step each time.
template <typename Call> int unlessbusy(Call call) {
  const long BusyMs = 2000;
  long waited = 0;
  long waitms = 1;
  int result = call();
  while (result == 1 && waited < BusyMs) {
    pausems(waitms);
    waited += waitms;
    waitms = waitms < 50 ? waitms * 2 : 50;
    result = call();
  }
  return result;
}

FileStamp stampof(const std::string &name, int file) {
  SimWorld &w = world();
  const SimFile &f = w.files[static_cast<std::size_t>(file)];
  unsigned long long id = static_cast<unsigned long long>(file) + 1;
  if (w.settings.mountnumbers) {
    // The mount numbers a name the first time it sees it and keeps the
    // number for the name, whatever file has it later.
    auto &numbers = myhost().numbers;
    auto at = numbers.find(name);
    if (at == numbers.end())
      at = numbers.emplace(name, numbers.size() + 2).first;
    id = at->second;
  }
  // A share tells times to the second.
  long long ms = shared() ? f.changedms / 1000 * 1000 : f.changedms;
  return FileStamp{id, static_cast<long long>(f.data.size()), ms * 1000000LL};
}

long agesince(long long thenms) {
  long long age = simserverms() / 1000 - thenms / 1000;
  return age > 0 ? static_cast<long>(age) : 0;
}

HeldFile create(const char *name, const char *data, std::size_t size,
                bool &existed, FileProblem *why) {
  SimWorld &w = world();
  existed = false;
  if (ingap(name)) {
    tell(why, missingwhilemaking());
    return NoFile;
  }
  int there = named(name);
  // An SMB client that passes no exclusive create on to its server looks
  // the name up and then makes it, with the server's "open or make": a
  // file that another machine makes between the two is opened as if this
  // copy had made it. Within one mount the kernel keeps the two together.
  if (there < 0 && w.settings.smb && rolled(FaultNotExclusive)) {
    if (!simstep("create, after its look", simshown(name))) {
      tell(why, FileNotWritten);
      return NoFile;
    }
    there = named(name);
    // A stray lock stands for one left a minute ago, which the look saw:
    // only a copy's create can land between.
    int maker =
        there >= 0 ? w.files[static_cast<std::size_t>(there)].makerhost : -1;
    if (maker >= 0 && mountof(maker) != mountof(me().host)) {
      w.result.faults[FaultNotExclusive]++;
      simnote("  fault: " + simshown(name) +
              " made by another machine between the look and the making");
      HeldFile held = openfile(there);
      landwrite(there, 0, data, size);
      return held;
    }
  }
  if (there >= 0) {
    existed = true;
    tell(why, FileFine);
    return NoFile;
  }
  if (failsonce(FaultFailWrite, "the create of " + simshown(name))) {
    tell(why, w.draw() % 2 == 0 ? FileNoSpace : FileNotWritten);
    return NoFile;
  }
  if (diskfull()) {
    tell(why, FileNoSpace);
    return NoFile;
  }
  int file = makefile(name, "", 0);
  if (name == std::string(MovesFile))
    w.files[static_cast<std::size_t>(file)].game = gameofmine();
  if (name == std::string(LockFile)) {
    w.files[static_cast<std::size_t>(file)].lock = true;
    w.result.lockings++;
    w.processes[static_cast<std::size_t>(me().process)].lock = file;
    w.processes[static_cast<std::size_t>(me().process)].undoing = false;
  }
  HeldFile held = openfile(file);
  landwrite(file, 0, data, size);
  return held;
}

} // namespace

long readgamefile(const char *name, char *buffer, std::size_t size,
                  FileProblem *why, FileStamp *stamp) {
  if (!simstep("readgamefile", simshown(name))) {
    tell(why, FileBlocked);
    return -1;
  }
  int file = ingap(name) ? -1 : named(name);
  if (file >= 0 && failsonce(FaultFailName, "the read of " + simshown(name)))
    file = -2;
  me().readfile = file < 0 ? -1 : file;
  if (file < 0) {
    tell(why, file == -1 ? FileGone : FileBlocked);
    return -1;
  }
  // The read opens the file and closes it; over sshfs the closing may land
  // late.
  if (world().settings.mountnumbers && rolled(FaultLateClose))
    closelate(openfile(file));
  const std::string &data = world().files[static_cast<std::size_t>(file)].data;
  std::size_t got = std::min(size, data.size());
  std::memcpy(buffer, data.data(), got);
  if (stamp)
    *stamp = stampof(name, file);
  tell(why, FileFine);
  return static_cast<long>(got);
}

bool overwritegamefile(const char *name, const char *data, std::size_t size,
                       bool cut, FileProblem *why) {
  if (!simstep("overwritegamefile", simshown(name))) {
    tell(why, FileNotWritten);
    return false;
  }
  int file = named(name);
  if (file < 0) {
    tell(why, FileGone);
    return false;
  }
  if (failsonce(FaultFailWrite, "the write of " + simshown(name))) {
    tell(why, FileNotWritten);
    return false;
  }
  if (!landwrite(file, 0, data, size)) {
    tell(why, FileNoSpace);
    return false;
  }
  if (cut)
    world().files[static_cast<std::size_t>(file)].data.resize(size);
  return true;
}

bool stagegamefile(const char *name, const char *data, std::size_t size,
                   char *staged, std::size_t stagedsize, FileProblem *why) {
  std::string temporary = temporaryname(name, ownpid());
  bool existed = false;
  HeldFile held = NoFile;
  if (simstep("stagegamefile", simshown(temporary)))
    held = create(temporary.c_str(), data, size, existed, why);
  if (held == NoFile)
    return false;
  tagsetup(name, opening(held)->file);
  closeopening(held);
  return finishstaging(temporary, true, staged, stagedsize);
}

bool commitgamefile(const char *staged, const char *name) {
  return renamegamefile(staged, name);
}

HeldFile opengamefile(const char *name, bool write, FileProblem *why) {
  (void)write;
  if (!simstep("opengamefile", simshown(name))) {
    tell(why, FileBlocked);
    return NoFile;
  }
  int file = ingap(name) ? -1 : named(name);
  if (file < 0) {
    tell(why, FileGone);
    return NoFile;
  }
  if (failsonce(FaultFailOpen, "the opening of " + simshown(name))) {
    tell(why, FileBlocked);
    return NoFile;
  }
  tell(why, FileFine);
  return openfile(file);
}

long readopenfile(HeldFile file, char *buffer, std::size_t size) {
  if (!simstep("readopenfile", ""))
    return -1;
  SimOpening *open = opening(file);
  if (!open)
    return -1;
  const SimFile &f = world().files[static_cast<std::size_t>(open->file)];
  if (failsonce(f.lock ? FaultFailRenewal : FaultFailLook,
                "the read of " + filetold(open->file)))
    return -1;
  const std::string &data = f.data;
  std::size_t got = std::min(size, data.size());
  std::memcpy(buffer, data.data(), got);
  return static_cast<long>(got);
}

bool writeopenfile(HeldFile file, long at, const char *data, std::size_t size) {
  // The trace shows what is written, and where.
  SimOpening *open = opening(file);
  std::string name = open ? gamename(open->file) : "";
  std::string what = (name.empty() ? std::string("file") : name) + " @" +
                     std::to_string(at) + " '" +
                     std::string(data, std::min<std::size_t>(size, 12)) +
                     (size > 12 ? "...'" : "'");
  for (char &ch : what)
    if (ch == '\n')
      ch = '|';
  if (!simstep("writeopenfile", what))
    return false;
  open = opening(file);
  if (!open ||
      failsonce(world().files[static_cast<std::size_t>(open->file)].lock
                    ? FaultFailRenewal
                    : FaultFailWrite,
                "the write of " + what))
    return false;
  return writethrough(*open, at, data, size);
}

bool closegamefile(HeldFile file) {
  if (file == NoFile)
    return true;
  if (!simstep("closegamefile", ""))
    return true;
  SimOpening *open = opening(file);
  if (!open)
    return true;
  // A closing has the file server hold what was written through it: an
  // error there is the closing's, and what was written is not held.
  bool failed =
      open->wrote &&
      failsonce(FaultFailWrite, "the closing of " + filetold(open->file));
  holdunsent(open->file, failed);
  if (world().settings.mountnumbers && rolled(FaultLateClose) && !failed)
    closelate(file);
  else
    closeopening(file);
  return !failed;
}

bool removeopengamefile(HeldFile file, const char *name) {
  if (!simstep("removeopengamefile", simshown(name)))
    return false;
  int result = unlinkname(name);
  closeopening(file);
  if (result != 1)
    return true;
  return removegamefile(name);
}

HeldFile createheld(const char *name, const char *data, std::size_t size,
                    bool &existed, FileProblem *why) {
  existed = false;
  if (!simstep("createheld", simshown(name))) {
    tell(why, FileNotWritten);
    return NoFile;
  }
  return create(name, data, size, existed, why);
}

bool heldunchanged(HeldFile file, long size) {
  if (!simstep("heldunchanged", ""))
    return false;
  SimOpening *open = opening(file);
  if (!open || failsonce(FaultFailLook, "the look at " + filetold(open->file)))
    return false;
  const SimFile &f = world().files[static_cast<std::size_t>(open->file)];
  return f.named && static_cast<long>(f.data.size()) == size;
}

bool cutopenfile(HeldFile file, long size) {
  if (!simstep("cutopenfile", std::to_string(size)))
    return false;
  SimOpening *open = opening(file);
  if (!open || failsonce(FaultFailWrite, "the cut of " + filetold(open->file) +
                                             " to " + std::to_string(size)))
    return false;
  SimFile &f = world().files[static_cast<std::size_t>(open->file)];
  if (static_cast<std::size_t>(size) > f.data.size() && diskfull())
    return false;
  checkcut(open->file, size);
  cutunsent(open->file, size);
  f.data.resize(static_cast<std::size_t>(size), '\0');
  f.changedms = simserverms();
  world().changed = true;
  // A game lock made BrokenSize long is marked broken by this process; one
  // of its own cut shorter has lost its journal, and what follows puts
  // back what the move wrote.
  if (f.lock && size == 4 * LockTextSize)
    myprocess().marked = open->file;
  else if (f.lock && f.maker == me().process)
    myprocess().undoing = true;
  return true;
}

FileProblem stampgamefile(const char *name, FileStamp &stamp) {
  if (!simstep("stampgamefile", simshown(name)))
    return FileGone;
  int file = ingap(name) ? -1 : named(name);
  if (file < 0)
    return FileGone;
  if (failsonce(FaultFailName, "the look at " + simshown(name)))
    return FileBlocked;
  stamp = stampof(name, file);
  return FileFine;
}

bool renamegamefile(const char *name, const char *to) {
  return unlessbusy([&] {
           if (!simstep("renamegamefile", simshown(name) + " " + simshown(to)))
             return 2;
           return renamename(name, to);
         }) == 0;
}

bool renameopengamefile(HeldFile &file, const char *name, const char *to,
                        bool &busy) {
  busy = false;
  if (!simstep("renameopengamefile", simshown(name) + " " + simshown(to)))
    return false;
  int result = renamename(name, to);
  busy = result == 1;
  if (busy && file != NoFile) {
    closeopening(file);
    file = NoFile;
  }
  return result == 0;
}

bool putbackgamefile(const char *name, const char *to) {
  if (!simstep("putbackgamefile", simshown(name) + " " + simshown(to)))
    return false;
  // SMB has no rename that replaces nothing.
  if (world().settings.smb || named(to) >= 0)
    return false;
  return renamename(name, to) == 0;
}

bool syncopenfile(HeldFile file) {
  if (!simstep("syncopenfile", ""))
    return false;
  SimOpening *open = opening(file);
  if (!open)
    return false;
  // A sync that fails leaves what it was to hold never held, as Linux
  // marks the pages clean after a failed write-back.
  bool failed = failsonce(FaultFailSync, "the sync of " + filetold(open->file));
  holdunsent(open->file, failed);
  return !failed;
}

// The simulated folder is never cut off from its copies: a copy that stops
// answering is a stall or a kill.
bool sharecutoff() { return false; }

long ownpid() { return myprocess().pid; }

FolderSharing sharewithfoldergroup(char *group, std::size_t size) {
  if (group && size > 0)
    group[0] = '\0';
  return FolderByAccessList;
}

// The simulated machines share one account.
bool stickyforbids(const char *name) {
  (void)name;
  return false;
}

bool gamefileexists(const char *name) {
  if (!simstep("gamefileexists", simshown(name)))
    return true;
  return !ingap(name) && named(name) >= 0;
}

bool createexclusive(const char *name, const char *data, std::size_t size,
                     FileProblem *why) {
  bool existed = false;
  if (!simstep("createexclusive", simshown(name))) {
    tell(why, FileNotWritten);
    return false;
  }
  HeldFile held = create(name, data, size, existed, why);
  if (held == NoFile)
    return false;
  closeopening(held);
  return true;
}

bool removegamefile(const char *name) {
  int result = unlessbusy([&] {
    if (!simstep("removegamefile", simshown(name)))
      return 3;
    return unlinkname(name);
  });
  return result == 0 || result == 2;
}

RemoveTry removegamefileonce(const char *name) {
  if (!simstep("removegamefileonce", simshown(name)))
    return RemoveRefused;
  int result = unlinkname(name);
  return result == 1 ? RemoveBusy : RemoveDone;
}

bool makegatefolder(const char *name, bool &existed, FileProblem *why) {
  existed = false;
  if (!simstep("makegatefolder", simshown(name))) {
    tell(why, FileNotWritten);
    return false;
  }
  SimWorld &w = world();
  if (w.gates.count(name) || named(name) >= 0) {
    existed = true;
    tell(why, FileFine);
    return false;
  }
  if (diskfull()) {
    tell(why, FileNoSpace);
    return false;
  }
  w.gates[name] = SimGate{simserverms(), me().process};
  w.folderchangedms = simserverms();
  return true;
}

bool removegatefolder(const char *name) {
  if (!simstep("removegatefolder", simshown(name)))
    return false;
  SimWorld &w = world();
  if (w.gates.erase(name))
    w.folderchangedms = simserverms();
  return true;
}

long gatefolderage(const char *name, FileProblem *why) {
  if (!simstep("gatefolderage", simshown(name))) {
    tell(why, FileBlocked);
    return -1;
  }
  auto at = world().gates.find(name);
  if (at == world().gates.end()) {
    tell(why, named(name) >= 0 ? FileOdd : FileGone);
    return -1;
  }
  tell(why, FileFine);
  return agesince(at->second.madems);
}

long gamefileage(const char *name) {
  if (!simstep("gamefileage", simshown(name)))
    return -1;
  int file = ingap(name) ? -1 : named(name);
  if (file < 0 || failsonce(FaultFailName, "the look at " + simshown(name)))
    return -1;
  return agesince(world().files[static_cast<std::size_t>(file)].changedms);
}

long folderage() {
  if (!simstep("folderage", ""))
    return -1;
  return agesince(world().folderchangedms);
}

void listtemporaries(void (*found)(const char *name, long age, void *context),
                     void *context) {
  if (!simstep("listtemporaries", ""))
    return;
  // In the order the files were made: the names hold the real clock's
  // nanoseconds, which must not decide the order of a replay.
  std::vector<std::pair<int, std::string>> temporaries;
  for (const auto &entry : world().names) {
    const std::string &name = entry.first;
    if (name.size() >= 5 && name[0] == '.' &&
        name.compare(name.size() - 4, 4, ".tmp") == 0)
      temporaries.emplace_back(entry.second, name);
  }
  std::sort(temporaries.begin(), temporaries.end());
  for (const auto &temporary : temporaries)
    found(
        temporary.second.c_str(),
        agesince(
            world().files[static_cast<std::size_t>(temporary.first)].changedms),
        context);
}

std::string ownplace() {
  return myhost().boot + "/" + myhost().space + "/" +
         std::to_string(myprocess().start);
}

void ownhostname(char *host, std::size_t size) {
  std::snprintf(host, size, "%s", myhost().name.c_str());
}

ProcessState processstarted(long pid, const std::string &started) {
  if (!simstep("processstarted", std::to_string(pid)))
    return ProcessElsewhere;
  for (const SimProcess &process : world().processes)
    if (process.host == me().host && process.pid == pid && process.alive)
      return std::to_string(process.start) == started ? ProcessAlive
                                                      : ProcessGone;
  return ProcessGone;
}

void simlandclosings() {
  std::vector<std::pair<long long, int>> &closings = me().closings;
  for (std::size_t i = 0; i < closings.size();) {
    if (--closings[i].second > 0) {
      i++;
      continue;
    }
    closeopening(closings[i].first);
    closings.erase(closings.begin() + static_cast<long>(i));
  }
}

void pausems(long ms) { simstep("pausems", std::to_string(ms), ms); }

// The host's clock that goes on in its sleep: its ticks since its boot.
long long leaseclockms() {
  if (!simstep("leaseclockms", "")) {
    me().zombieclock += 1000;
    return me().zombieclock;
  }
  const SimHost &host = myhost();
  return static_cast<long long>(static_cast<double>(world().now - host.bootat) *
                                host.rate);
}

void simwriteback() {
  std::vector<SimUnsent> &unsent = world().unsent;
  for (std::size_t i = 0; i < unsent.size(); i++) {
    const SimUnsent &write = unsent[i];
    if (write.doomed || write.due > world().now)
      continue;
    holdunsentof(write.copy, write.file, false, i + 1);
    i = static_cast<std::size_t>(-1);
  }
}

void simwritebackall(SimCopy &copy) { holdunsentof(copy.index, -1, false); }

void simloseunsent(const std::string &boot) {
  SimWorld &w = world();
  for (std::size_t i = w.unsent.size(); i-- > 0;) {
    const SimUnsent &write = w.unsent[i];
    const SimCopy &copy = w.copies[static_cast<std::size_t>(write.copy)];
    if (w.hosts[static_cast<std::size_t>(copy.host)].boot != boot)
      continue;
    SimFile &f = w.files[static_cast<std::size_t>(write.file)];
    std::size_t at = static_cast<std::size_t>(write.at);
    std::size_t end = at + write.data.size();
    for (std::size_t k = 0; k < write.before.size() && at + k < f.data.size();
         k++)
      f.data[at + k] = write.before[k];
    if (f.data.size() == end && write.oldsize < end)
      f.data.resize(write.oldsize);
    simnote("  lost: " + filetold(write.file) + " @" +
            std::to_string(write.at) + " (" +
            std::to_string(write.data.size()) + " bytes)");
    w.unsent.erase(w.unsent.begin() + static_cast<long>(i));
    w.changed = true;
    w.refollow = true;
  }
}
