/*
 * Runs a series of small experiments on one folder reached through two paths and turns the figures
 * into a row of a Markdown table. probefolder passes a single zeroed FolderProbe through the steps
 * in turn. A step makes its files through `one`, looks at them through `two` where a second
 * machine matters, and clears up through `served`, so that the next step finds the names free.
 * Races and the writer that works against a reader are forked processes, which report by exit
 * status or through a pipe. proberow and probehead must keep the same columns in the same order.
 */
#include "folderprobe.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int Races = 50;
// Used by both removeafterclose and closetoopen, so a change here alters the totals of two
// columns.
const int Rounds = 40;
const int RenameRounds = 100;
const long SettleMs = 2000;

std::string at(const std::string &folder, const char *name) {
  return folder + "/" + name;
}

// The steady clock does not jump when the time of day is set, so waits and delays measured with it
// hold.
long long nowms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The names in `folder`, hidden ones too, without . and ..
std::vector<std::string> names(const std::string &folder) {
  std::vector<std::string> found;
  DIR *dir = opendir(folder.c_str());
  // A folder that cannot be opened gives the same answer as an empty one.
  if (!dir)
    return found;
  while (const dirent *entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 &&
        std::strcmp(entry->d_name, "..") != 0)
      found.push_back(entry->d_name);
  closedir(dir);
  return found;
}

// Empties the folder on the server's side, folders inside it too.
void empty(const std::string &served) {
  // names has read the whole listing and closed the folder before the first removal, so nothing is
  // deleted under a running readdir.
  for (const std::string &name : names(served)) {
    std::string path = served + "/" + name;
    struct stat info;
    // lstat does not follow links: a link to a folder is unlinked itself, and what it points to is
    // left alone.
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      empty(path);
      // rmdir takes only an empty folder, so the call above has to clear the inside first.
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
}

// Waits (SettleMs at most) until the server holds nothing in the folder:
// a removal over a network can finish a moment after its call returned.
// Returns how many names are left.
int settled(const std::string &served) {
  long long until = nowms() + SettleMs;
  size_t left = names(served).size();
  while (left > 0 && nowms() < until) {
    // poll without descriptors is a plain sleep, here 10 ms between two listings. A folder that is
    // already empty never gets here.
    poll(nullptr, 0, 10);
    left = names(served).size();
  }
  return static_cast<int>(left);
}

bool makefile(const std::string &path, const char *text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    return false;
  // True only if the whole text went out and the close worked too, since a network folder may
  // report a failed write only at the close. The close stands first in the return so that it runs
  // even after a short write.
  bool done = write(fd, text, std::strlen(text)) ==
              static_cast<ssize_t>(std::strlen(text));
  return close(fd) == 0 && done;
}

// One race of a process on each machine to make `name` by `make`: how
// many of the two won.
int race(const std::string &one, const std::string &two, const char *name,
         bool (*make)(const std::string &)) {
  // The pipe is a starting gate: nobody writes to it, and a read ends only when every copy of its
  // write end is closed. The parent keeps its copy until both children exist, so the first child
  // cannot run ahead of the second. Without a pipe the result is -1, which doublewinners does not
  // count.
  int go[2];
  if (pipe(go) != 0)
    return -1;
  pid_t children[2];
  for (int i = 0; i < 2; i++) {
    children[i] = fork();
    if (children[i] == 0) {
      // The child's own copy of the write end would hold the gate shut, and its read below would
      // never end.
      close(go[1]);
      char none;
      while (read(go[0], &none, 1) > 0) {
      }
      // _exit leaves out the exit handlers and the buffered output that the child inherited from
      // its parent.
      _exit(make(at(i == 0 ? one : two, name)) ? 0 : 1);
    }
  }
  close(go[0]);
  close(go[1]);
  int winners = 0;
  for (pid_t child : children) {
    int status = 0;
    // A fork that failed left -1 here, and waitpid(-1) would wait for any child at all, so it is
    // passed over and counts as no winner.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0)
      winners++;
  }
  return winners;
}

bool createonly(const std::string &path) {
  // O_EXCL with O_CREAT makes the open fail when the name exists, so in a race only one of the two
  // should get a descriptor.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  return fd >= 0 && close(fd) == 0;
}

bool mkdironly(const std::string &path) {
  return mkdir(path.c_str(), 0755) == 0;
}

int doublewinners(const std::string &one, const std::string &two,
                  const std::string &served,
                  bool (*make)(const std::string &)) {
  int doubles = 0;
  for (int i = 0; i < Races; i++) {
    // Adds 1 only for two winners: results of 1, 0 or -1 add nothing.
    doubles += race(one, two, "race", make) == 2;
    empty(served);
  }
  return doubles;
}

// Must be given the call's result directly, as any later call may change errno.
int errorof(int result) { return result == 0 ? 0 : errno; }

// A rename over an existing name, alone.
void renameover(const std::string &one, const std::string &served,
                FolderProbe &probe) {
  makefile(at(one, "old"), "old");
  makefile(at(one, "new"), "new");
  probe.renameovererror =
      errorof(rename(at(one, "new").c_str(), at(one, "old").c_str()));
  empty(served);
}

// Renames over `target` on machine one, again and again, while machine two
// reads it: counts the renames refused, the reads, and those that found no
// file.
void renamesunderreader(const std::string &one, const std::string &two,
                        const std::string &served, FolderProbe &probe) {
  makefile(at(one, "target"), "first");
  // The writer is a process with its own memory, so its count of refusals comes back through this
  // pipe.
  int report[2];
  if (pipe(report) != 0)
    return;
  pid_t writer = fork();
  if (writer == 0) {
    close(report[0]);
    int refused = 0;
    for (int i = 0; i < RenameRounds; i++) {
      // The new text is written in full under another name before the rename. The file begins as
      // "first", round 0 puts "second" there, round 1 "first" again, and so on. A staged file that
      // could not be written counts as refused too.
      std::string staged = at(one, ".staged");
      if (!makefile(staged, i % 2 ? "first" : "second") ||
          rename(staged.c_str(), at(one, "target").c_str()) != 0)
        refused++;
    }
    _exit(write(report[1], &refused, sizeof refused) == sizeof refused ? 0 : 1);
  }
  // With this copy left open, the read of the count would wait forever if the writer ended without
  // sending one.
  close(report[1]);
  int status = 0;
  std::string target = at(two, "target");
  // WNOHANG gives 0 while the writer still runs, so the reader tries one open after another until
  // the writer has ended.
  while (waitpid(writer, &status, WNOHANG) == 0) {
    int fd = open(target.c_str(), O_RDONLY);
    probe.renamereads++;
    // Only ENOENT counts as a missing file; an open that fails otherwise is still one of the
    // reads.
    if (fd < 0)
      probe.renamemissing += errno == ENOENT;
    else
      close(fd);
  }
  probe.renamesunderread = RenameRounds;
  // Taken as all refused until the writer's count arrives, and set again below if the read falls
  // short.
  probe.renamesrefused = RenameRounds;
  if (read(report[0], &probe.renamesrefused, sizeof(int)) != sizeof(int))
    probe.renamesrefused = RenameRounds;
  close(report[0]);
  empty(served);
}

// Removes a file while it is open, then closes it.
void removeopen(const std::string &one, const std::string &served,
                FolderProbe &probe) {
  std::string path = at(one, "open");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  if (write(fd, "x", 1) != 1)
    probe.removeopenerror = errno;
  probe.removeopenerror = errorof(unlink(path.c_str()));
  close(fd);
  // Looked at after the close, because a network client may keep a removed file under a hidden
  // name while it is open. names lists hidden names too.
  probe.removeopenleft = settled(served) > 0;
  empty(served);
}

// Files closed and removed at once, as a holder lets go of a file.
void removeafterclose(const std::string &one, const std::string &served,
                      FolderProbe &probe) {
  probe.closeremoves = Rounds;
  probe.closeremoverefused = 0;
  for (int i = 0; i < Rounds; i++) {
    // A name of its own for each round, so that a leftover of one round cannot make the O_EXCL of
    // a later one fail.
    std::string path = at(one, ("closed" + std::to_string(i)).c_str());
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    bool written = fd >= 0 && write(fd, "x", 1) == 1;
    close(fd);
    if (written && unlink(path.c_str()) != 0)
      probe.closeremoverefused++;
  }
  // A refused removal leaves its name rightly, so those are taken off: with 3 names left and 2
  // removals refused, 1 is left by a removal that said it was done. After any refusal settled
  // waits its full time, as that name does not go away.
  probe.closeremoveleft = settled(served) - probe.closeremoverefused;
  empty(served);
}

// Renames of open things: a file, and a folder with a file open inside.
void renamesofopen(const std::string &one, const std::string &served,
                   FolderProbe &probe) {
  std::string path = at(one, "held");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  // The descriptor stays open across the rename, which is what is measured; it is closed only
  // afterwards.
  probe.renameopenerror =
      errorof(rename(path.c_str(), at(one, "aside").c_str()));
  close(fd);
  empty(served);
  std::string folder = at(one, "holder");
  mkdir(folder.c_str(), 0755);
  fd = open((folder + "/inside").c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  probe.renamedirerror =
      errorof(rename(folder.c_str(), at(one, "holder.aside").c_str()));
  close(fd);
  empty(served);
}

void otherswaps(const std::string &one, const std::string &served,
                FolderProbe &probe) {
  makefile(at(one, "linked"), "x");
  probe.linkerror =
      errorof(link(at(one, "linked").c_str(), at(one, "linked.too").c_str()));
  // Called by its system call number, with the flag written out as 1. No file is named "renamed"
  // here, so this tells whether the folder takes the flag at all, not whether it protects an
  // existing name.
  probe.noreplaceerror = errorof(static_cast<int>(
      syscall(SYS_renameat2, AT_FDCWD, at(one, "linked").c_str(), AT_FDCWD,
              at(one, "renamed").c_str(), 1 /* RENAME_NOREPLACE */)));
  empty(served);
}

// Writes in place on machine one and reads on machine two, the size kept:
// only the contents (and the time) change.
void closetoopen(const std::string &one, const std::string &two,
                 const std::string &served, FolderProbe &probe) {
  probe.rounds = Rounds;
  makefile(at(one, "shared"), "round000");
  for (int i = 0; i < Rounds; i++) {
    char text[16];
    // Eight characters each time, as in "round007" for round 7, the same length as the first text.
    // The pwrite of 8 bytes at offset 0 therefore leaves the size as it was, and a reader cannot
    // notice the change by the size.
    std::snprintf(text, sizeof text, "round%03d", i);
    int fd = open(at(one, "shared").c_str(), O_WRONLY);
    bool written = fd >= 0 && pwrite(fd, text, 8, 0) == 8;
    // The close has to come before the other machine's open, as close-to-open promises nothing
    // earlier.
    close(fd);
    char seen[16] = {};
    fd = open(at(two, "shared").c_str(), O_RDONLY);
    bool read = fd >= 0 && pread(fd, seen, 8, 0) == 8;
    close(fd);
    // A write or read that failed counts as stale too.
    probe.closeopenstale +=
        !written || !read || std::memcmp(seen, text, 8) != 0;
  }
  empty(served);
}

// Gives 0 when the look fails, so callers must rule out 0 before they compare two numbers.
ino_t numberof(const std::string &path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

void filenumbers(const std::string &one, const std::string &two,
                 const std::string &served, FolderProbe &probe) {
  makefile(at(one, "numbered"), "x");
  ino_t first = numberof(at(one, "numbered"));
  ino_t second = numberof(at(two, "numbered"));
  probe.samenumber = first != 0 && first == second;
  rename(at(one, "numbered").c_str(), at(one, "renumbered").c_str());
  // Compared with what machine two itself saw before the rename, so this can hold even where the
  // two machines number the file differently.
  probe.numberkept = second != 0 && numberof(at(two, "renumbered")) == second;
  empty(served);
}

// Gives -1 when the look fails, which no wait for a size can mistake for the size awaited.
long long sizeof_(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

void attributedelay(const std::string &one, const std::string &two,
                    const std::string &served, FolderProbe &probe) {
  makefile(at(one, "grows"), "x");
  std::string seen = at(two, "grows");
  // Looks before the change, so that any cache of machine two holds the old size of 1 and the
  // delay measured includes the time it is kept.
  sizeof_(seen);
  sizeof_(seen);
  // Written at the end by its offset: smbnetfs fails any opening with
  // O_APPEND (EIO).
  int fd = open(at(one, "grows").c_str(), O_WRONLY);
  // Two bytes at offset 1 bring the size from 1 to 3, the size awaited below.
  bool grown = fd >= 0 && pwrite(fd, "yz", 2, 1) == 2;
  close(fd);
  long long start = nowms();
  probe.attributedelayms = -1;
  // If the write failed, the loop is skipped and the figure stays -1, as it does after 3 seconds
  // without the new size. With looks 5 ms apart, the figure is no finer than that.
  while (grown && nowms() - start < 3000) {
    if (sizeof_(seen) == 3) {
      probe.attributedelayms = static_cast<long>(nowms() - start);
      break;
    }
    poll(nullptr, 0, 5);
  }
  empty(served);
}

// The file's time of change as `path` shows it, in ns (-1: no look).
long long changedns(const std::string &path) {
  // Uses the time of the contents (st_mtim) as one number: 2 s and 5 ns give 2000000005.
  struct stat info;
  return stat(path.c_str(), &info) == 0
             ? static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL +
                   info.st_mtim.tv_nsec
             : -1;
}

// A file whose time is set five seconds back on the server, so that a
// rewrite moves it past any whole second, is written again over itself
// through one machine; the other looks at it until its time moves.
void renewaldelay(const std::string &one, const std::string &two,
                  const std::string &served, FolderProbe &probe) {
  makefile(at(one, "renewed"), "holder 1 2 -\n");
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 5;
  times[1] = times[0];
  utimensat(AT_FDCWD, at(served, "renewed").c_str(), times, 0);
  std::string seen = at(two, "renewed");
  // Both machines look once, so that any cache of theirs holds the old
  // time, as a waiting copy's would.
  changedns(at(one, "renewed"));
  // Waits until machine two shows the time set on the server, for 300 looks about 10 ms apart.
  // Only whole seconds are compared, as a folder may not keep the finer part. The starting -1
  // divides to 0, which is not the time set, so the first look is always made.
  long long before = -1;
  for (int look = 0; look < 300 && before / 1000000000LL != times[0].tv_sec;
       look++) {
    before = changedns(seen);
    if (before / 1000000000LL != times[0].tv_sec)
      poll(nullptr, 0, 10);
  }
  char text[32];
  int fd = open(at(one, "renewed").c_str(), O_RDWR);
  ssize_t got = fd >= 0 ? pread(fd, text, sizeof text, 0) : -1;
  // Puts back exactly the bytes just read, here 13, so text and size stay and only the time moves.
  bool rewritten =
      got > 0 && pwrite(fd, text, static_cast<std::size_t>(got), 0) == got;
  if (fd >= 0)
    close(fd);
  long long start = nowms();
  probe.renewaldelayms = -1;
  while (rewritten && nowms() - start < 3000) {
    long long now = changedns(seen);
    // A failed look gives -1, which also differs from `before`, so it must not pass for a new
    // time.
    if (now != before && now >= 0) {
      probe.renewaldelayms = static_cast<long>(nowms() - start);
      break;
    }
    poll(nullptr, 0, 5);
  }
  empty(served);
}

std::string errorname(int error) {
  if (error == 0)
    return "yes";
  // The GNU C library gives the symbol, so a busy file reads "no (EBUSY)"; an error it does not
  // know gives null, and the bare number is shown.
  const char *name = strerrorname_np(error);
  return std::string("no (") + (name ? name : std::to_string(error)) + ")";
}

} // namespace

FolderProbe probefolder(const std::string &one, const std::string &two,
                        const std::string &served) {
  // The zeroes matter: some steps add to their counters without setting them first.
  FolderProbe probe = {};
  // Deletes whatever the folder holds, so it must never be given one with files worth keeping.
  empty(served);
  probe.races = Races;
  probe.createdouble = doublewinners(one, two, served, createonly);
  probe.mkdirdouble = doublewinners(one, two, served, mkdironly);
  renameover(one, served, probe);
  renamesunderreader(one, two, served, probe);
  removeopen(one, served, probe);
  removeafterclose(one, served, probe);
  renamesofopen(one, served, probe);
  otherswaps(one, served, probe);
  closetoopen(one, two, served, probe);
  filenumbers(one, two, served, probe);
  attributedelay(one, two, served, probe);
  renewaldelay(one, two, served, probe);
  return probe;
}

std::string probehead() {
  // Fifteen columns, with as many dashes in the second line; a new column needs its title, its
  // dashes and its cell in proberow.
  return "| Folder | Exclusive create: two winners | mkdir: two winners | "
         "Rename over a name | Renames over a name that the other side "
         "reads: refused | Reads finding no file during renames | "
         "Removal of an open file | Removals just after a close: left | "
         "Rename of an open file | Rename of a folder with a file open in it "
         "| link(), RENAME_NOREPLACE | Close-to-open: stale reads | "
         "File numbers: same on both, kept by a rename | "
         "A change of size seen on the other side after | "
         "A rewrite of the same bytes (a lease's renewal) seen after |\n"
         "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | "
         "--- | --- | --- | --- |\n";
}

namespace {

std::string within(long ms) {
  // The 3 s is the limit of the waits in attributedelay and renewaldelay, and has to change with
  // them.
  return ms < 0 ? std::string("not within 3 s") : std::to_string(ms) + " ms";
}

} // namespace

std::string proberow(const std::string &kind, const FolderProbe &probe) {
  auto ofall = [](int count, int all) {
    return std::to_string(count) + " of " + std::to_string(all);
  };
  std::string removal = errorname(probe.removeopenerror);
  // A removal can say it worked and still leave something, shown as "yes, a name left"; a refused
  // one shows as, say, "no (EBUSY), the name stays".
  if (probe.removeopenleft)
    removal += probe.removeopenerror ? ", the name stays" : ", a name left";
  // The cells follow the titles in probehead one by one. Refused removals are added in brackets
  // only when there are some, as in "0 of 40 (2 refused)".
  return "| " + kind + " | " + ofall(probe.createdouble, probe.races) + " | " +
         ofall(probe.mkdirdouble, probe.races) + " | " +
         errorname(probe.renameovererror) + " | " +
         ofall(probe.renamesrefused, probe.renamesunderread) + " | " +
         ofall(probe.renamemissing, probe.renamereads) + " | " + removal +
         " | " + ofall(probe.closeremoveleft, probe.closeremoves) +
         (probe.closeremoverefused > 0
              ? " (" + std::to_string(probe.closeremoverefused) + " refused)"
              : std::string()) +
         " | " + errorname(probe.renameopenerror) + " | " +
         errorname(probe.renamedirerror) + " | " + errorname(probe.linkerror) +
         ", " + errorname(probe.noreplaceerror) + " | " +
         ofall(probe.closeopenstale, probe.rounds) + " | " +
         (probe.samenumber ? "yes" : "no") + ", " +
         (probe.numberkept ? "yes" : "no") + " | " +
         within(probe.attributedelayms) + " | " + within(probe.renewaldelayms) +
         " |\n";
}
