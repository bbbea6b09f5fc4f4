// File operations on a game folder, for Windows and for POSIX systems.
//
// A game file is only ever opened as a regular file. On POSIX the name is
// opened with O_NOFOLLOW, so a symbolic link in its place is refused by the
// kernel itself, and with O_NONBLOCK, so a FIFO put there cannot hold the
// program up; what was opened is then checked with fstat, which looks at the
// very file that the descriptor holds, and only a regular file is kept.
// Looking at the name first (lstat) only saves opening a device for nothing;
// the check that counts is the one on the open descriptor.
#include "files.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// The folder part of `name`, with its final separator ("" for a bare name),
// so that temporary files land in the same folder as the file they replace.
std::string folderof(const char *name) {
  const char *slash = std::strrchr(name, '/');
#ifdef _WIN32
  const char *backslash = std::strrchr(name, '\\');
  if (backslash && (!slash || backslash > slash))
    slash = backslash;
#endif
  return slash ? std::string(name, static_cast<std::size_t>(slash - name) + 1)
               : std::string();
}

// A name for a temporary file next to `name` that no other copy, on this
// machine or another one sharing the folder, picks at the same moment:
// it holds the process number, a counter and the clock in nanoseconds.
// It begins with a dot so that a listing of the folder does not show it.
std::string temporaryname(const char *name, long pid) {
  static unsigned long counter = 0;
  long long nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now().time_since_epoch())
          .count() %
      1000000000LL;
  const char *base = name + folderof(name).size();
  return folderof(name) + "." + base + "." + std::to_string(pid) + "." +
         std::to_string(++counter) + "." + std::to_string(nanoseconds) + ".tmp";
}

} // namespace

#ifdef _WIN32

namespace {

// Opens `name` without following a reparse point (a symbolic link or a
// junction) and keeps the handle only when it is an ordinary disk file.
HANDLE openregular(const char *name, DWORD access, FileCheck *why) {
  FileCheck result = FileOk;
  HANDLE handle = CreateFileA(
      name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
          FILE_FLAG_BACKUP_SEMANTICS,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    result = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                 ? FileMissing
                 : FileUnreadable;
  } else {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
          FILE_ATTRIBUTE_DEVICE))) {
      CloseHandle(handle);
      handle = INVALID_HANDLE_VALUE;
      result = FileNotRegular;
    }
  }
  if (why)
    *why = result;
  return handle;
}

// Reads up to `size` bytes from where the handle stands; returns how many.
std::size_t readall(HANDLE handle, char *buffer, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    std::size_t left = size - total;
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD done = 0;
    if (!ReadFile(handle, buffer + total, chunk, &done, nullptr) || done == 0)
      break;
    total += done;
  }
  return total;
}

bool writeall(HANDLE handle, const char *data, std::size_t size) {
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(handle, data, chunk, &done, nullptr) || done == 0)
      return false;
    data += done;
    size -= done;
  }
  return true;
}

// The last write time of an open file, in seconds.
long long writetime(HANDLE handle) {
  FILETIME written;
  if (!GetFileTime(handle, nullptr, nullptr, &written))
    return -1;
  ULARGE_INTEGER ticks;
  ticks.LowPart = written.dwLowDateTime;
  ticks.HighPart = written.dwHighDateTime;
  return static_cast<long long>(ticks.QuadPart / 10000000ULL);
}

} // namespace

std::FILE *opengamefile(const char *name, const char *mode, FileCheck *why) {
  bool update = std::strchr(mode, '+') != nullptr;
  HANDLE handle = openregular(
      name, update ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, why);
  if (handle == INVALID_HANDLE_VALUE)
    return nullptr;
  // Binary, as on POSIX: text mode would turn "\r\n" into "\n" and stop
  // at a Ctrl-Z, and so change the characters of a map or a player list.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                           (update ? _O_RDWR : _O_RDONLY) | _O_BINARY);
  if (fd == -1) {
    CloseHandle(handle);
    if (why)
      *why = FileUnreadable;
    return nullptr;
  }
  _setmode(fd, _O_BINARY);
  std::string binarymode = std::string(mode) + "b";
  std::FILE *file = _fdopen(fd, binarymode.c_str());
  if (!file) {
    _close(fd);
    if (why)
      *why = FileUnreadable;
  }
  return file;
}

long readgamefile(const char *name, char *buffer, std::size_t size,
                  FileCheck *why) {
  HANDLE handle = openregular(name, GENERIC_READ, why);
  if (handle == INVALID_HANDLE_VALUE)
    return -1;
  std::size_t total = readall(handle, buffer, size);
  CloseHandle(handle);
  return static_cast<long>(total);
}

// What the write goes over is read first, so that a write that stops part
// way (a full disk, a quota) is undone: the file is then as it was, never
// half old and half new.
bool overwritegamefile(const char *name, const char *data, std::size_t size,
                       bool cut) {
  HANDLE handle = openregular(name, GENERIC_READ | GENERIC_WRITE, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  std::string old(size, '\0');
  std::size_t kept = readall(handle, &old[0], size);
  LARGE_INTEGER start = {};
  LARGE_INTEGER length = {};
  bool known = GetFileSizeEx(handle, &length) &&
               SetFilePointerEx(handle, start, nullptr, FILE_BEGIN);
  bool done =
      known && writeall(handle, data, size) && (!cut || SetEndOfFile(handle));
  if (!done && known && SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) {
    writeall(handle, old.data(), kept);
    if (length.QuadPart < static_cast<LONGLONG>(size) &&
        SetFilePointerEx(handle, length, nullptr, FILE_BEGIN))
      SetEndOfFile(handle);
  }
  return CloseHandle(handle) && done;
}

// True when `name` is there and is something other than an ordinary file.
bool notregular(const char *name) {
  DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY |
                        FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

// The new file gets the folder's usual permissions: on Windows they come
// from the folder's access list, and a read-only attribute copied from the
// old file would only make the rename over it fail.
bool stagegamefile(const char *name, const char *data, std::size_t size,
                   char *staged, std::size_t stagedsize) {
  if (notregular(name))
    return false;
  std::string temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE;
       attempt++) {
    temporary = temporaryname(name, static_cast<long>(GetCurrentProcessId()));
    handle = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
      return false;
  }
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  bool done = writeall(handle, data, size) && FlushFileBuffers(handle);
  done = CloseHandle(handle) && done && temporary.size() < stagedsize;
  if (!done) {
    DeleteFileA(temporary.c_str());
    return false;
  }
  std::memcpy(staged, temporary.c_str(), temporary.size() + 1);
  return true;
}

bool commitgamefile(const char *staged, const char *name) {
  return !notregular(name) &&
         MoveFileExA(staged, name,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool gamefileexists(const char *name) {
  if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES)
    return true;
  DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool createexclusive(const char *name, const char *data, std::size_t size) {
  HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  bool done = writeall(handle, data, size);
  done = CloseHandle(handle) && done;
  if (!done)
    DeleteFileA(name);
  return done;
}

bool removegamefile(const char *name) {
  if (DeleteFileA(name))
    return true;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

long gamefileage(const char *name) {
  HANDLE handle = openregular(name, FILE_READ_ATTRIBUTES, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return -1;
  long long then = writetime(handle);
  CloseHandle(handle);
  std::string probe =
      temporaryname(name, static_cast<long>(GetCurrentProcessId()));
  HANDLE fresh =
      CreateFileA(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (fresh == INVALID_HANDLE_VALUE)
    return -1;
  long long now = writetime(fresh);
  CloseHandle(fresh);
  if (then < 0 || now < 0)
    return -1;
  return now > then ? static_cast<long>(now - then) : 0;
}

void processidentity(char *host, std::size_t hostsize, long &pid) {
  pid = static_cast<long>(GetCurrentProcessId());
  if (hostsize == 0)
    return;
  DWORD length = static_cast<DWORD>(hostsize);
  if (!GetComputerNameA(host, &length))
    host[0] = '\0';
  host[hostsize - 1] = '\0';
}

bool processalive(long pid) {
  // A process number is a DWORD, and `long` holds only part of its range.
  if (pid <= 0)
    return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               static_cast<DWORD>(pid));
  if (!process)
    return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  bool alive = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  CloseHandle(process);
  return alive;
}

#else

namespace {

// Opens `name` with `flags` as a regular file and nothing else, as said at
// the top of this file. Returns the descriptor, in blocking mode again, or
// -1 with `why` telling why.
int openregular(const char *name, int flags, FileCheck *why) {
  FileCheck result = FileOk;
  int fd = -1;
  struct stat info;
  if (lstat(name, &info) == 0 && !S_ISREG(info.st_mode)) {
    result = FileNotRegular;
  } else {
    do
      fd = open(name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR)
        result = FileMissing;
      else if (errno == ELOOP || errno == EISDIR || errno == ENXIO ||
               errno == ENODEV)
        result = FileNotRegular; // a link, a directory, a FIFO or device
      else
        result = FileUnreadable;
    } else if (fstat(fd, &info) != 0) {
      result = FileUnreadable;
    } else if (!S_ISREG(info.st_mode)) {
      result = FileNotRegular;
    } else {
      int status = fcntl(fd, F_GETFL);
      if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1)
        result = FileUnreadable;
    }
    if (result != FileOk && fd >= 0) {
      close(fd);
      fd = -1;
    }
  }
  if (why)
    *why = result;
  return fd;
}

// Reads up to `size` bytes from where the descriptor stands; returns how
// many.
std::size_t readall(int fd, char *buffer, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    ssize_t done = read(fd, buffer + total, size - total);
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0)
      break;
    total += static_cast<std::size_t>(done);
  }
  return total;
}

// Writes all of `data` from the start of the file: one write, which for a
// regular file takes everything unless the disk is full or a signal comes.
bool writeall(int fd, const char *data, std::size_t size) {
  off_t at = 0;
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

// Closes a descriptor that was written to. On a network folder the data
// may reach the server only now, so a failed close is a failed write.
bool closewritten(int fd) { return close(fd) == 0 || errno == EINTR; }

// Creates a new file of a unique temporary name next to `name`, with
// permissions `mode` (before the umask). Returns its descriptor or -1.
int createtemporary(const char *name, mode_t mode, std::string &temporary) {
  for (int attempt = 0; attempt < 100; attempt++) {
    temporary = temporaryname(name, static_cast<long>(getpid()));
    int fd = open(temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

} // namespace

std::FILE *opengamefile(const char *name, const char *mode, FileCheck *why) {
  bool update = std::strchr(mode, '+') != nullptr;
  int fd = openregular(name, update ? O_RDWR : O_RDONLY, why);
  if (fd < 0)
    return nullptr;
  std::FILE *file = fdopen(fd, mode);
  if (!file) {
    close(fd);
    if (why)
      *why = FileUnreadable;
  }
  return file;
}

long readgamefile(const char *name, char *buffer, std::size_t size,
                  FileCheck *why) {
  int fd = openregular(name, O_RDONLY, why);
  if (fd < 0)
    return -1;
  std::size_t total = readall(fd, buffer, size);
  close(fd);
  return static_cast<long>(total);
}

// What the write goes over is read first, so that a write that stops part
// way (a file size limit, a full disk) is undone: the file is then as it
// was, never half old and half new.
bool overwritegamefile(const char *name, const char *data, std::size_t size,
                       bool cut) {
  int fd = openregular(name, O_RDWR, nullptr);
  if (fd < 0)
    return false;
  std::string old(size, '\0');
  std::size_t kept = readall(fd, &old[0], size);
  struct stat info;
  bool known = fstat(fd, &info) == 0;
  bool done = known && writeall(fd, data, size) &&
              (!cut || ftruncate(fd, static_cast<off_t>(size)) == 0);
  if (!done && known) {
    bool undone = writeall(fd, old.data(), kept) &&
                  (info.st_size >= static_cast<off_t>(size) ||
                   ftruncate(fd, info.st_size) == 0);
    (void)undone; // nothing more can be done when the undoing fails too
  }
  return closewritten(fd) && done;
}

bool stagegamefile(const char *name, const char *data, std::size_t size,
                   char *staged, std::size_t stagedsize) {
  struct stat old;
  bool existed = lstat(name, &old) == 0;
  if (existed && !S_ISREG(old.st_mode))
    return false;
  if (!existed && errno != ENOENT)
    return false;
  std::string temporary;
  int fd = createtemporary(name, 0666, temporary);
  if (fd < 0)
    return false;
  // The new file keeps the old one's permissions; a new game file gets the
  // usual ones, 0666 less the umask, as any file created here would.
  bool done = !existed || fchmod(fd, old.st_mode & 07777) == 0;
  done = done && writeall(fd, data, size) && fsync(fd) == 0;
  done = closewritten(fd) && done && temporary.size() < stagedsize;
  if (!done) {
    unlink(temporary.c_str());
    return false;
  }
  std::memcpy(staged, temporary.c_str(), temporary.size() + 1);
  return true;
}

// rename() puts the new file in place in one step, and replaces a link or
// a file of that name itself, never what a link points to; the look just
// before it keeps a link or a folder put there meanwhile from being
// silently replaced by a game file.
bool commitgamefile(const char *staged, const char *name) {
  struct stat now;
  if (lstat(name, &now) == 0 ? !S_ISREG(now.st_mode) : errno != ENOENT)
    return false;
  return rename(staged, name) == 0;
}

bool gamefileexists(const char *name) {
  struct stat info;
  if (lstat(name, &info) == 0)
    return true;
  // Anything but a plain "not there" (no permission to look, say) counts
  // as there: the callers use this to keep from writing over a file.
  return errno != ENOENT && errno != ENOTDIR;
}

bool createexclusive(const char *name, const char *data, std::size_t size) {
  // O_EXCL with O_CREAT fails when the name exists in any form, a dangling
  // symbolic link included, and the server decides it on a network folder.
  int fd =
      open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  bool done = writeall(fd, data, size);
  done = closewritten(fd) && done;
  if (!done)
    unlink(name);
  return done;
}

bool removegamefile(const char *name) {
  return unlink(name) == 0 || errno == ENOENT;
}

long gamefileage(const char *name) {
  struct stat file;
  if (lstat(name, &file) != 0 || !S_ISREG(file.st_mode))
    return -1;
  // A file made now gets its time from the same clock as the one that
  // stamped `name`: the server's, on a network folder.
  std::string probe;
  int fd = createtemporary(name, 0600, probe);
  if (fd < 0)
    return -1;
  struct stat fresh;
  bool known = fstat(fd, &fresh) == 0;
  close(fd);
  unlink(probe.c_str());
  if (!known)
    return -1;
  long long age = static_cast<long long>(fresh.st_mtime) -
                  static_cast<long long>(file.st_mtime);
  return age > 0 ? static_cast<long>(age) : 0;
}

void processidentity(char *host, std::size_t hostsize, long &pid) {
  pid = static_cast<long>(getpid());
  if (hostsize == 0)
    return;
  if (gethostname(host, hostsize) != 0)
    host[0] = '\0';
  host[hostsize - 1] = '\0';
}

bool processalive(long pid) {
  // No process can have a number outside what pid_t holds, or below 1 (and
  // kill would take those as process groups).
  if (pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid)
    return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

#endif

bool replacegamefile(const char *name, const char *data, std::size_t size) {
  char staged[4096];
  if (!stagegamefile(name, data, size, staged, sizeof staged))
    return false;
  if (commitgamefile(staged, name))
    return true;
  removegamefile(staged);
  return false;
}
