// The game-folder file calls on POSIX systems.
//
// A game file is only ever opened as a regular file. The name is opened
// with O_NOFOLLOW, so a symbolic link in its place is refused by the
// kernel itself, with O_NONBLOCK, so a FIFO put there cannot hold the
// program up, and with O_NOCTTY, so a terminal put there cannot become the
// program's; what was opened is then checked by a look at the very file
// that the descriptor holds (knownstat), and only a regular file is kept.
// The name is not looked at before it is opened: that look would be one
// more round trip to the server on a network folder, and the check on the
// open descriptor is the one that counts.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "files.h"
#include "processes.h"
#include "temporary.h"

std::size_t folderlength(const char *name) {
  const char *slash = std::strrchr(name, '/');
  return slash ? static_cast<std::size_t>(slash - name) + 1 : 0;
}

namespace {

// The errors of a network share whose connection is lost: ENOTCONN from a
// FUSE mount (sshfs) whose process has ended, ESTALE from an NFS mount
// whose server no longer knows the folder, and the network's own errors
// from a mount that tries to reach its server again.
bool networkerror(int error) {
  switch (error) {
  case ENOTCONN:
  case ESTALE:
  case ENETDOWN:
  case ENETUNREACH:
  case ENETRESET:
  case ECONNABORTED:
  case ECONNRESET:
  case ECONNREFUSED:
  case EHOSTDOWN:
  case EHOSTUNREACH:
  case ETIMEDOUT:
    return true;
  default:
    return false;
  }
}

// True when a call failed with `error` because the game folder cannot be
// reached. An I/O error is that only when the folder itself cannot be
// looked at either: sshfs mounted to reconnect answers so while its server
// is away, while an I/O error from one file of a folder that answers is
// that file's own (a bad disk).
bool cutoff(int error) {
  if (networkerror(error))
    return true;
  struct stat folder;
  return error == EIO && stat(".", &folder) != 0 &&
         (errno == EIO || networkerror(errno));
}

// Makes `call` (a callable that returns -1 with errno when it fails, as a
// system call does) again while it fails because the folder cannot be
// reached, a second apart, for as long as waitforshare lets it; any other
// outcome is an answer from the folder. errno is the call's own after it.
template <typename Call> auto reaching(Call call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    int error = errno;
    bool cut = result == -1 && cutoff(error);
    if (!cut)
      sharereached();
    if (!cut || !waitforshare()) {
      errno = error;
      return result;
    }
  }
}

// True when the folder that holds `name` is there and not removed.
bool folderthere(const char *name) {
  std::string folder(name, folderlength(name));
  struct stat there;
  return stat(folder.empty() ? "." : folder.c_str(), &there) == 0 &&
         S_ISDIR(there.st_mode) && there.st_nlink > 0;
}

// The cause of a failed call by its error number. ENOENT while making a
// file means that the folder itself has gone; while opening one, only that
// the file is missing.
//
// An exclusive create of `name` passes the name: on a share it meets
// ENOENT too while another machine removes or renames that very name (over
// SMB, for a moment), and the folder that holds the name, looked at then,
// tells the two apart (FileGone: the file is missing for a moment).
FileProblem causeof(int error, bool making, const char *name = nullptr) {
  if (cutoff(error))
    return FileShareGone;
  switch (error) {
  case ENOSPC:
  case EDQUOT:
    return FileNoSpace;
  case EROFS:
    return FileReadOnlyDisk;
  case EACCES:
  case EPERM:
    return FileNoPermission;
  case ENOENT:
  case ENOTDIR:
    if (making && name && folderthere(name))
      return FileGone;
    return making ? FileFolderGone : FileGone;
  default:
    return making ? FileNotWritten : FileBlocked;
  }
}

void tell(FileProblem *why, FileProblem problem) {
  if (why)
    *why = problem;
}

// A file's type, length, identity and time of change, as the system knows
// them from the look that it has just made: opening a file, or a look at a
// name, fetches them from the server on a network folder, and asking the
// server again would cost one more round trip for the same answer (a
// file's type never changes; the rest was fetched a moment ago). Of the
// open file `fd` when `name` is null, else of `name` itself (a link is not
// followed). Where the system cannot answer from what it knows, an
// ordinary look.
struct Known {
  bool regular;
  long long size;
  unsigned long long id;
  long long changedns;
};

bool knownstat(int fd, const char *name, Known &known) {
#ifdef AT_STATX_DONT_SYNC
  struct statx info;
  int flags = AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW;
  if (statx(name ? AT_FDCWD : fd, name ? name : "",
            flags | (name ? 0 : AT_EMPTY_PATH),
            STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME, &info) != 0)
    return false;
  known.regular = S_ISREG(info.stx_mode);
  known.size = static_cast<long long>(info.stx_size);
  known.id = static_cast<unsigned long long>(info.stx_ino);
  known.changedns =
      static_cast<long long>(info.stx_mtime.tv_sec) * 1000000000LL +
      info.stx_mtime.tv_nsec;
#else
  struct stat info;
  if ((name ? lstat(name, &info) : fstat(fd, &info)) != 0)
    return false;
  known.regular = S_ISREG(info.st_mode);
  known.size = static_cast<long long>(info.st_size);
  known.id = static_cast<unsigned long long>(info.st_ino);
  known.changedns = static_cast<long long>(info.st_mtime) * 1000000000LL;
#endif
  return true;
}

// Asks for the contents of an open file to be fetched at once, without
// waiting for them: on a network folder the read that follows then waits
// only for the look at the file's size and time of change that the system
// makes before every read there, not for the contents too, one round trip
// instead of two. Nothing happens where the system takes no such hint.
void fetchahead(int fd) {
#ifdef POSIX_FADV_WILLNEED
  posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
#else
  (void)fd;
#endif
}

FileStamp stampof(const Known &known) {
  return FileStamp{known.id, known.size, known.changedns};
}

// Opens `name` with `flags` as a regular file and nothing else, as said at
// the top of this file. Returns the descriptor, in blocking mode again, or
// -1 with `why` telling why; `stamp`, when given, gets the stamp of the
// file opened, from the same look. The file is opened to be read: its
// contents are fetched ahead (fetchahead).
int openregular(const char *name, int flags, FileProblem *why,
                FileStamp *stamp = nullptr) {
  FileProblem result = FileFine;
  Known info;
  int fd = reaching([&] {
    int opened = -1;
    do
      opened =
          open(name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (opened < 0 && errno == EINTR);
    return opened;
  });
  if (fd < 0) {
    if (errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == ENODEV)
      result = FileOdd; // a link, a directory, a FIFO or device
    else
      result = causeof(errno, false);
    // A file missing because the folder itself has gone (removed or
    // renamed while the program ran in it) is told as that: looked at only
    // then, since the look costs a round trip on a network folder.
    struct stat folder;
    if (result == FileGone && (stat(".", &folder) != 0 || folder.st_nlink == 0))
      result = FileFolderGone;
  } else if (!knownstat(fd, nullptr, info)) {
    result = cutoff(errno) ? FileShareGone : FileBlocked;
  } else if (!info.regular) {
    result = FileOdd;
  } else {
    if (stamp)
      *stamp = stampof(info);
    fetchahead(fd);
    int status = fcntl(fd, F_GETFL);
    if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1)
      result = FileBlocked;
  }
  if (result != FileFine && fd >= 0) {
    close(fd);
    fd = -1;
  }
  if (why)
    *why = result;
  return fd;
}

// Reads up to `size` bytes from the start of the file; returns how many.
// A regular file gives fewer than asked only at its end, so a short read
// ends the reading: one more read would be one more round trip to the
// server on a network folder, only to be told that nothing follows.
// `error`, when given, gets the error of a read that failed (0: none).
std::size_t readall(int fd, char *buffer, std::size_t size,
                    int *error = nullptr) {
  std::size_t total = 0;
  if (error)
    *error = 0;
  while (total < size) {
    ssize_t done =
        pread(fd, buffer + total, size - total, static_cast<off_t>(total));
    if (done < 0 && errno == EINTR)
      continue;
    if (done < 0 && error)
      *error = errno;
    if (done <= 0)
      break;
    bool whole = static_cast<std::size_t>(done) == size - total;
    total += static_cast<std::size_t>(done);
    if (!whole)
      break;
  }
  return total;
}

// Writes all of `data` at `at`: one write, which for a regular file takes
// everything unless the disk is full or a signal comes.
bool writeall(int fd, const char *data, std::size_t size, off_t at = 0) {
  while (size > 0) {
    ssize_t done = pwrite(fd, data, size, at);
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0)
      return false;
    data += done;
    size -= static_cast<std::size_t>(done);
    at += done;
  }
  return true;
}

// Calls `call` (a callable that returns 0 or -1 with errno, as a system
// call does) again while it fails with EBUSY, for BusyMs at most: a folder
// shared over SMB refuses to remove or rename a file that any program has
// open, on this machine or another (a copy reading the lock, a holder whose
// close the file system finishes a moment after close() returned), and
// lets it go once that opening is closed.
template <typename Call> int unlessbusy(Call call) {
  const long BusyMs = 2000;
  long waited = 0;
  long waitms = 1;
  int result = call();
  while (result != 0 && errno == EBUSY && waited < BusyMs) {
    pausems(waitms);
    waited += waitms;
    waitms = waitms < 50 ? waitms * 2 : 50;
    result = call();
  }
  return result;
}

// Closes a descriptor that was written to. On a network folder the data
// may reach the server only now, so a failed close is a failed write.
bool closewritten(int fd) { return close(fd) == 0 || errno == EINTR; }

// Creates a new file of a unique temporary name next to `name`, with
// permissions `mode` (before the umask). Returns its descriptor or -1.
int createtemporary(const char *name, mode_t mode, std::string &temporary) {
  for (int attempt = 0; attempt < 100; attempt++) {
    temporary = temporaryname(name, static_cast<long>(getpid()));
    int fd = reaching([&] {
      return open(temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    });
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

} // namespace

// A read cut off by a share that lost its connection is made again from
// the opening on, as any call by the file's name.
long readgamefile(const char *name, char *buffer, std::size_t size,
                  FileProblem *why, FileStamp *stamp) {
  for (;;) {
    int fd = openregular(name, O_RDONLY, why, stamp);
    if (fd < 0)
      return -1;
    int error = 0;
    std::size_t total = readall(fd, buffer, size, &error);
    close(fd);
    if (error == 0)
      return static_cast<long>(total);
    if (!cutoff(error) || !waitforshare()) {
      tell(why, causeof(error, false));
      return -1;
    }
  }
}

bool stagegamefile(const char *name, const char *data, std::size_t size,
                   char *staged, std::size_t stagedsize, FileProblem *why) {
  struct stat old;
  bool existed = reaching([&] { return lstat(name, &old); }) == 0;
  if (existed && !S_ISREG(old.st_mode)) {
    tell(why, FileOdd);
    return false;
  }
  if (!existed && errno != ENOENT) {
    tell(why, causeof(errno, true));
    return false;
  }
  std::string temporary;
  int fd = createtemporary(name, 0666, temporary);
  if (fd < 0) {
    tell(why, causeof(errno, true));
    return false;
  }
  // The new file keeps the old one's permissions; a new game file gets the
  // usual ones, 0666 less the umask, as any file created here would.
  bool done = !existed || fchmod(fd, old.st_mode & 07777) == 0;
  done = done && writeall(fd, data, size) && fsync(fd) == 0;
  done = closewritten(fd) && done;
  if (!done)
    tell(why, causeof(errno, true));
  return finishstaging(temporary, done, staged, stagedsize);
}

// rename() puts the new file in place in one step, and replaces a link or
// a file of that name itself, never what a link points to; the look just
// before it keeps a link or a folder put there meanwhile from being
// silently replaced by a game file.
bool commitgamefile(const char *staged, const char *name) {
  struct stat now;
  if (reaching([&] { return lstat(name, &now); }) == 0 ? !S_ISREG(now.st_mode)
                                                       : errno != ENOENT)
    return false;
  return reaching([&] {
           return unlessbusy([&] { return rename(staged, name); });
         }) == 0;
}

HeldFile opengamefile(const char *name, bool write, FileProblem *why) {
  int fd = openregular(name, write ? O_RDWR : O_RDONLY, why);
  return fd < 0 ? NoFile : static_cast<HeldFile>(fd);
}

long readopenfile(HeldFile file, char *buffer, std::size_t size) {
  int error = 0;
  std::size_t got = readall(static_cast<int>(file), buffer, size, &error);
  return error != 0 ? -1 : static_cast<long>(got);
}

bool writeopenfile(HeldFile file, long at, const char *data, std::size_t size) {
  return writeall(static_cast<int>(file), data, size, static_cast<off_t>(at));
}

bool closegamefile(HeldFile file) {
  return file == NoFile || closewritten(static_cast<int>(file));
}

HeldFile createheld(const char *name, const char *data, std::size_t size,
                    bool &existed, FileProblem *why) {
  // O_EXCL with O_CREAT fails when the name exists in any form, a dangling
  // symbolic link included, and the server decides it on a network folder.
  int fd = reaching([&] {
    return open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  });
  int error = errno;
  existed = fd < 0 && error == EEXIST;
  // Over sshfs the server cannot say "exists" (its protocol has no such
  // answer), and a create that finds the name taken fails as "not
  // permitted": a look at the name tells the two apart.
  struct stat there;
  if (fd < 0 && (error == EPERM || error == EACCES) && lstat(name, &there) == 0)
    existed = true;
  if (fd < 0) {
    tell(why, existed ? FileFine : causeof(error, true, name));
    return NoFile;
  }
  if (!writeall(fd, data, size)) {
    tell(why, causeof(errno, true));
    removeopengamefile(static_cast<HeldFile>(fd), name);
    return NoFile;
  }
  return static_cast<HeldFile>(fd);
}

// Removed while open, as files.h says; where the folder refuses to remove
// an open file (SMB: EBUSY, the name stays), closed first and removed
// after, which there leaves nothing behind: that file system keeps no
// hidden copies.
bool removeopengamefile(HeldFile file, const char *name) {
  if (reaching([&] { return unlink(name); }) == 0 || errno == ENOENT) {
    closegamefile(file);
    return true;
  }
  bool busy = errno == EBUSY;
  closegamefile(file);
  return busy && removegamefile(name);
}

bool heldunchanged(HeldFile file, long size) {
  struct stat info;
  return fstat(static_cast<int>(file), &info) == 0 && info.st_nlink > 0 &&
         info.st_size == static_cast<off_t>(size);
}

bool cutopenfile(HeldFile file, long size) {
  return ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0;
}

FileProblem stampgamefile(const char *name, FileStamp &stamp) {
  Known info;
  if (reaching([&] { return knownstat(AT_FDCWD, name, info) ? 0 : -1; }) != 0)
    return errno == ENOENT || errno == ENOTDIR
               ? FileGone
               : (cutoff(errno) ? FileShareGone : FileBlocked);
  if (!info.regular)
    return FileOdd;
  stamp = stampof(info);
  return FileFine;
}

// Linux has the rename that replaces nothing; where the kernel or the file
// system lacks it, a second name made with link() and the first removed
// do the same, since link() refuses a name that exists (sshfs makes links;
// SMB makes neither).
bool putbackgamefile(const char *name, const char *to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, name, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return false;
#endif
  return link(name, to) == 0 && (unlink(name) == 0 || errno == ENOENT);
}

bool syncopenfile(HeldFile file) {
  return fsync(static_cast<int>(file)) == 0 || errno == EINVAL ||
         errno == ENOTSUP;
}

bool renamegamefile(const char *name, const char *to) {
  struct stat info;
  return reaching([&] { return lstat(name, &info); }) == 0 &&
         S_ISREG(info.st_mode) &&
         reaching(
             [&] { return unlessbusy([&] { return rename(name, to); }); }) == 0;
}

// No look at the name first (a round trip on a network folder): the
// callers read what they moved by its new name, and put back anything that
// is not the lock they hold or judged.
//
// A folder that has refused once to rename a file that is open (SMB, where
// any opening keeps a file in place) refuses it every time: from then on
// the file is closed first, which spares the refused call (several round
// trips through an SMB client).
bool renameopengamefile(HeldFile &file, const char *name, const char *to,
                        bool &busy) {
  thread_local bool refusesopen = false;
  if (refusesopen) {
    closegamefile(file);
    file = NoFile;
  }
  int result = reaching([&] { return rename(name, to); });
  busy = result != 0 && errno == EBUSY;
  if (busy && file != NoFile) {
    refusesopen = true;
    closegamefile(file);
    file = NoFile;
  }
  return result == 0;
}

long ownpid() { return static_cast<long>(getpid()); }

namespace {

// The name of the group numbered `gid`, from /etc/group (read directly: a
// statically linked program has no name service), or its number.
void groupname(gid_t gid, char *name, std::size_t size) {
  std::snprintf(name, size, "%lu", static_cast<unsigned long>(gid));
  std::FILE *groups = std::fopen("/etc/group", "r");
  if (!groups)
    return;
  char line[1024];
  while (std::fgets(line, sizeof line, groups)) {
    char *first = std::strchr(line, ':');
    char *second = first ? std::strchr(first + 1, ':') : nullptr;
    if (second && std::strtoul(second + 1, nullptr, 10) == gid &&
        second[1] >= '0' && second[1] <= '9') {
      *first = '\0';
      std::snprintf(name, size, "%s", line);
      break;
    }
  }
  std::fclose(groups);
}

} // namespace

// The umask keeps its other bits: only the group's are let through, so
// that a file made 0666 comes out 0664 or 0660, a folder 0775 or 0770.
FolderSharing sharewithfoldergroup(char *group, std::size_t size) {
  struct stat folder;
  if (stat(".", &folder) != 0 || !(folder.st_mode & S_IWGRP))
    return FolderOwnerOnly;
  mode_t mask = umask(0);
  umask(mask & ~static_cast<mode_t>(S_IRWXG));
  if (group && size > 0)
    groupname(folder.st_gid, group, size);
  return FolderGroup;
}

// In a sticky folder only the file's owner, the folder's and the
// superuser may rename or remove a file.
bool stickyforbids(const char *name) {
  struct stat folder, file;
  uid_t me = geteuid();
  return me != 0 && stat(".", &folder) == 0 && (folder.st_mode & S_ISVTX) &&
         folder.st_uid != me && lstat(name, &file) == 0 && file.st_uid != me;
}

bool gamefileexists(const char *name) {
  struct stat info;
  if (reaching([&] { return lstat(name, &info); }) == 0)
    return true;
  // Anything but a plain "not there" (no permission to look, say) counts
  // as there: the callers use this to keep from writing over a file.
  return errno != ENOENT && errno != ENOTDIR;
}

bool createexclusive(const char *name, const char *data, std::size_t size,
                     FileProblem *why) {
  // O_EXCL with O_CREAT fails when the name exists in any form, a dangling
  // symbolic link included, and the server decides it on a network folder.
  int fd = reaching([&] {
    return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0666);
  });
  if (fd < 0) {
    tell(why, errno == EEXIST ? FileFine : causeof(errno, true, name));
    return false;
  }
  bool done = writeall(fd, data, size);
  if (!done) {
    tell(why, causeof(errno, true));
    removeopengamefile(static_cast<HeldFile>(fd), name);
    return false;
  }
  done = closewritten(fd);
  if (!done) {
    tell(why, causeof(errno, true));
    unlink(name);
  }
  return done;
}

bool removegamefile(const char *name) {
  return reaching([&] { return unlessbusy([&] { return unlink(name); }); }) ==
             0 ||
         errno == ENOENT;
}

RemoveTry removegamefileonce(const char *name) {
  if (unlink(name) == 0 || errno == ENOENT)
    return RemoveDone;
  return errno == EBUSY ? RemoveBusy : RemoveRefused;
}

namespace {

// The time of the file system's clock now, in seconds: a file made now
// next to `beside` gets its time from the same clock as the one that stamped
// the files there (the server's, on a network folder). -1 when no file can
// be made.
long long filesystemnow(const char *beside) {
  std::string probe;
  int fd = createtemporary(beside, 0600, probe);
  if (fd < 0)
    return -1;
  struct stat fresh;
  bool known = fstat(fd, &fresh) == 0;
  removeopengamefile(static_cast<HeldFile>(fd), probe.c_str());
  return known ? static_cast<long long>(fresh.st_mtime) : -1;
}

long agesince(long long now, time_t then) {
  if (now < 0)
    return -1;
  long long age = now - static_cast<long long>(then);
  return age > 0 ? static_cast<long>(age) : 0;
}

} // namespace

long gamefileage(const char *name) {
  struct stat file;
  if (reaching([&] { return lstat(name, &file); }) != 0 ||
      !S_ISREG(file.st_mode))
    return -1;
  return agesince(filesystemnow(name), file.st_mtime);
}

bool makegatefolder(const char *name, bool &existed, FileProblem *why) {
  int made = reaching([&] { return mkdir(name, 0777); });
  int error = errno;
  existed = made != 0 && error == EEXIST;
  // Over sshfs a folder that finds the name taken fails as "not permitted",
  // as a create does: a look at the name tells the two apart.
  struct stat there;
  if (made != 0 && (error == EPERM || error == EACCES) &&
      lstat(name, &there) == 0)
    existed = true;
  if (made != 0)
    tell(why, existed ? FileFine : causeof(error, true, name));
  return made == 0;
}

namespace {

// Removes the files and links in the folder `name`, one level: the gate
// holds nothing of the game's, so whatever is in it was put there by
// something else. The folder is opened without following a link in its
// place, and each entry removed through that opening.
void emptyfolder(const char *name) {
  int fd = open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return;
  DIR *folder = fdopendir(fd);
  if (!folder) {
    close(fd);
    return;
  }
  while (struct dirent *entry = readdir(folder))
    if (std::strcmp(entry->d_name, ".") != 0 &&
        std::strcmp(entry->d_name, "..") != 0)
      unlinkat(dirfd(folder), entry->d_name, 0);
  closedir(folder);
}

} // namespace

bool removegatefolder(const char *name) {
  if (reaching([&] { return rmdir(name); }) == 0 || errno == ENOENT)
    return true;
  if (errno != ENOTEMPTY && errno != EEXIST)
    return false;
  emptyfolder(name);
  return reaching([&] { return rmdir(name); }) == 0 || errno == ENOENT;
}

long gatefolderage(const char *name, FileProblem *why) {
  struct stat folder;
  if (reaching([&] { return lstat(name, &folder); }) != 0) {
    tell(why, errno == ENOENT || errno == ENOTDIR ? FileGone : FileBlocked);
    return -1;
  }
  if (!S_ISDIR(folder.st_mode)) {
    tell(why, FileOdd);
    return -1;
  }
  tell(why, FileFine);
  return agesince(filesystemnow(ProbeBase), folder.st_mtime);
}

// The folder's time of change moves whenever a name in it is made or
// removed: the game lock's at every taking and letting go.
long folderage() {
  struct stat folder;
  if (reaching([&] { return stat(".", &folder); }) != 0)
    return -1;
  return agesince(filesystemnow(ProbeBase), folder.st_mtime);
}

void listtemporaries(void (*found)(const char *name, long age, void *context),
                     void *context) {
  long long now = filesystemnow(ProbeBase);
  DIR *folder = opendir(".");
  if (!folder)
    return;
  while (const dirent *entry = readdir(folder)) {
    std::size_t length = std::strlen(entry->d_name);
    struct stat info;
    if (entry->d_name[0] != '.' || length < 5 ||
        std::strcmp(entry->d_name + length - 4, ".tmp") != 0 ||
        lstat(entry->d_name, &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    found(entry->d_name, agesince(now, info.st_mtime), context);
  }
  closedir(folder);
}

namespace {

// The first line of a small file of /proc or /sys, without its line end;
// "" when it cannot be read, with errno telling why (0: it was empty).
std::string firstline(const char *path) {
  char text[256];
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return "";
  ssize_t got = read(fd, text, sizeof text - 1);
  int error = got < 0 ? errno : 0;
  close(fd);
  errno = error;
  if (got <= 0)
    return "";
  std::size_t length = 0;
  while (length < static_cast<std::size_t>(got) && text[length] != '\n')
    length++;
  return std::string(text, length);
}

// A process's number and start time (clock ticks after the boot) from its
// line in /proc: "PID (NAME) STATE ..." with the start time as the 22nd
// field. The name may hold blanks and brackets, so the fields are counted
// from its last ')'. False when the line cannot be read; `gone` tells
// that the line shows a process that has ended (ESRCH too: the process
// ended while its line was opened or read, the system having found its
// number but no longer the process), `missing` that /proc has no such entry
// (ENOENT: no such process, or one that /proc hides from this account).
bool procstart(const std::string &path, long &pid, std::string &start,
               bool &gone, bool &missing) {
  errno = 0;
  std::string line = firstline(path.c_str());
  int error = errno;
  gone = line.empty() && error == ESRCH;
  missing = line.empty() && error == ENOENT;
  std::size_t close = line.rfind(')');
  if (line.empty() || close == std::string::npos)
    return false;
  pid = std::atol(line.c_str());
  std::size_t at = close + 1;
  for (int field = 3; field <= 22; field++) {
    while (at < line.size() && line[at] == ' ')
      at++;
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos)
      end = line.size();
    // A process that has ended and waits for its parent to collect it
    // (Z, X) holds nothing any more.
    if (field == 3 && (line.compare(at, end - at, "Z") == 0 ||
                       line.compare(at, end - at, "X") == 0)) {
      gone = true;
      return false;
    }
    if (field == 22) {
      start = line.substr(at, end - at);
      return !start.empty();
    }
    at = end;
  }
  return false;
}

} // namespace

// "BOOT/SPACE/START" for this process, or "-" when /proc does not tell it
// truly: the boot's identity, the inode of its process-number space, and
// its start time. A /proc mounted for another process-number space (a
// copy in a space of its own without a /proc of its own) shows this
// process under another number, or not at all: then "-".
std::string ownplace() {
  std::string boot = firstline("/proc/sys/kernel/random/boot_id");
  char link[64] = "";
  ssize_t length = readlink("/proc/self/ns/pid", link, sizeof link - 1);
  if (length > 0)
    link[length] = '\0';
  std::string space(link);
  std::size_t open = space.find('[');
  std::size_t close = space.find(']');
  long pid = 0;
  std::string start;
  bool gone = false, missing = false;
  if (boot.empty() || open == std::string::npos || close == std::string::npos ||
      close < open ||
      !procstart("/proc/self/stat", pid, start, gone, missing) ||
      pid != getpid())
    return "-";
  return boot + "/" + space.substr(open + 1, close - open - 1) + "/" + start;
}

void ownhostname(char *host, std::size_t size) {
  if (gethostname(host, size) != 0)
    host[0] = '\0';
  host[size - 1] = '\0';
}

ProcessState processstarted(long pid, const std::string &started) {
  // No process can have a number outside what pid_t holds, or below 1.
  if (pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid)
    return ProcessGone;
  long shown = 0;
  std::string start;
  bool gone = false, missing = false;
  if (procstart("/proc/" + std::to_string(pid) + "/stat", shown, start, gone,
                missing))
    return shown == pid && start == started ? ProcessAlive : ProcessGone;
  if (gone)
    return ProcessGone;
  // A /proc mounted with hidepid (usual where many accounts share a
  // machine) has no entry for another account's processes: only the
  // kernel's answer to a signal of none tells a hidden process from one
  // that has ended. A process that cannot be seen is not known to be the
  // holder or not: it is judged as one elsewhere, by the lock's age.
  if (missing && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
    return ProcessGone;
  return ProcessElsewhere;
}

void pausems(long ms) {
  struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

bool sharecutoff() {
  struct stat folder;
  if (stat(".", &folder) == 0 || !cutoff(errno))
    return false;
  shareunreached();
  return true;
}

long long leaseclockms() {
  struct timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
