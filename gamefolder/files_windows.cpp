// The game-folder file calls on Windows.
//
// A game file is only ever opened as a regular file: the name is opened
// without following a reparse point (a symbolic link or a junction), and the
// handle is kept only when it is an ordinary disk file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <windows.h>

#include "files.h"
#include "processes.h"
#include "temporary.h"

// Either separator ends the folder part of a name on Windows.
std::size_t folderlength(const char *name) {
  const char *slash = std::strrchr(name, '/');
  const char *backslash = std::strrchr(name, '\\');
  if (backslash && (!slash || backslash > slash))
    slash = backslash;
  return slash ? static_cast<std::size_t>(slash - name) + 1 : 0;
}

namespace {

// The errors of a network share that cannot be reached: its connection
// dropped (the server gone, the network down), or the share's name no
// longer answers.
bool networkerror(DWORD error) {
  switch (error) {
  case ERROR_NETNAME_DELETED:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
  case ERROR_UNEXP_NET_ERR:
  case ERROR_BAD_NET_RESP:
  case ERROR_NETWORK_BUSY:
  case ERROR_REM_NOT_LIST:
  case ERROR_DEV_NOT_EXIST:
  case ERROR_NETWORK_UNREACHABLE:
  case ERROR_HOST_UNREACHABLE:
  case ERROR_CONNECTION_ABORTED:
  case ERROR_CONNECTION_INVALID:
  case ERROR_NO_NET_OR_BAD_PATH:
  case ERROR_VC_DISCONNECTED:
  case ERROR_SEM_TIMEOUT:
    return true;
  default:
    return false;
  }
}

// Makes `call` (a callable that returns whether it succeeded, leaving the
// error code when not) again while it fails because the folder cannot be
// reached, a second apart, for as long as waitforshare lets it; any other
// outcome is an answer from the folder. Returns whether it succeeded, with
// the call's own error code.
template <typename Call> bool reaching(Call call) {
  for (;;) {
    bool done = call();
    DWORD error = GetLastError();
    bool cut = !done && networkerror(error);
    if (!cut)
      sharereached();
    if (!cut || !waitforshare()) {
      SetLastError(error);
      return done;
    }
  }
}

// The cause of a failed call by its error code. A missing path while
// making a file means that the folder itself has gone.
FileProblem causeof(DWORD error, bool making) {
  if (networkerror(error))
    return FileShareGone;
  switch (error) {
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return FileNoSpace;
  case ERROR_WRITE_PROTECT:
    return FileReadOnlyDisk;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
    return FileNoPermission;
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
    return making ? FileFolderGone : FileGone;
  default:
    return making ? FileNotWritten : FileBlocked;
  }
}

void tell(FileProblem *why, FileProblem problem) {
  if (why)
    *why = problem;
}

// Opens `name` without following a reparse point (a symbolic link or a
// junction) and keeps the handle only when it is an ordinary disk file.
// A stamp from a file's size and time of last write. No file number: a
// look at a name does not tell it.
FileStamp stampof(DWORD sizehigh, DWORD sizelow, FILETIME written) {
  FileStamp stamp;
  stamp.id = 0;
  stamp.size = (static_cast<long long>(sizehigh) << 32) | sizelow;
  stamp.changedns = ((static_cast<long long>(written.dwHighDateTime) << 32) |
                     written.dwLowDateTime) *
                    100;
  return stamp;
}

HANDLE openregular(const char *name, DWORD access, FileProblem *why) {
  FileProblem result = FileFine;
  HANDLE handle = INVALID_HANDLE_VALUE;
  reaching([&] {
    handle = CreateFileA(name, access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                             FILE_FLAG_BACKUP_SEMANTICS,
                         nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (handle == INVALID_HANDLE_VALUE) {
    result = causeof(GetLastError(), false);
  } else {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
          FILE_ATTRIBUTE_DEVICE))) {
      CloseHandle(handle);
      handle = INVALID_HANDLE_VALUE;
      result = FileOdd;
    }
  }
  if (why)
    *why = result;
  return handle;
}

// Reads up to `size` bytes from where the handle stands; returns how many.
// `error`, when given, gets the error code of a read that failed (0: none).
std::size_t readall(HANDLE handle, char *buffer, std::size_t size,
                    DWORD *error = nullptr) {
  std::size_t total = 0;
  if (error)
    *error = 0;
  while (total < size) {
    std::size_t left = size - total;
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD done = 0;
    if (!ReadFile(handle, buffer + total, chunk, &done, nullptr)) {
      if (error)
        *error = GetLastError();
      break;
    }
    if (done == 0)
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

// How long a removal or a rename that another opening of the file stands in
// the way of is tried again: a reader holds a game file open for a moment.
const long BusyMs = 2000;

// Waits before the next try of a call that an opening stood in the way of:
// a millisecond first, doubling up to 50. False once BusyMs have been
// waited.
bool waitbusy(long &waited, long &waitms) {
  if (waited >= BusyMs)
    return false;
  pausems(waitms);
  waited += waitms;
  waitms = waitms < 50 ? waitms * 2 : 50;
  return true;
}

// True when an exclusive create that failed with "access denied" met a
// name that is there: on a Windows share a file whose deletion is pending
// (its last opening not yet closed) keeps its name in the folder, and a
// create of that name is refused so. The name is taken, for now; a folder
// that forbids the create shows no such name.
bool pendingname(const char *name) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(name, &entry);
  if (search == INVALID_HANDLE_VALUE)
    return false;
  FindClose(search);
  return true;
}

// An exclusive create's failure that means the name is taken: it exists,
// or its deletion is pending (pendingname).
bool takenname(DWORD error, const char *name) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
         (error == ERROR_ACCESS_DENIED && pendingname(name));
}

} // namespace

// The stamp is taken from the open handle, the very file read, with the
// parts that a look at the name tells too (stampgamefile), so that the two
// compare.
// A read cut off by a share that lost its connection is made again from
// the opening on, as any call by the file's name.
long readgamefile(const char *name, char *buffer, std::size_t size,
                  FileProblem *why, FileStamp *stamp) {
  for (;;) {
    HANDLE handle = openregular(name, GENERIC_READ, why);
    if (handle == INVALID_HANDLE_VALUE)
      return -1;
    BY_HANDLE_FILE_INFORMATION info;
    if (stamp && GetFileInformationByHandle(handle, &info))
      *stamp =
          stampof(info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime);
    DWORD error = 0;
    std::size_t total = readall(handle, buffer, size, &error);
    CloseHandle(handle);
    if (error == 0)
      return static_cast<long>(total);
    if (!networkerror(error) || !waitforshare()) {
      tell(why, causeof(error, false));
      return -1;
    }
  }
}

namespace {

// True when `name` is there and is something other than an ordinary file.
bool notregular(const char *name) {
  DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY |
                        FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

} // namespace

// The new file gets the folder's usual permissions: on Windows they come
// from the folder's access list, and a read-only attribute copied from the
// old file would only make the rename over it fail.
bool stagegamefile(const char *name, const char *data, std::size_t size,
                   char *staged, std::size_t stagedsize, FileProblem *why) {
  if (notregular(name)) {
    tell(why, FileOdd);
    return false;
  }
  std::string temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE;
       attempt++) {
    temporary = temporaryname(name, static_cast<long>(GetCurrentProcessId()));
    reaching([&] {
      handle = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      return handle != INVALID_HANDLE_VALUE;
    });
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      tell(why, causeof(GetLastError(), true));
      return false;
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    tell(why, FileNotWritten);
    return false;
  }
  bool done = writeall(handle, data, size) && FlushFileBuffers(handle);
  done = CloseHandle(handle) && done;
  if (!done)
    tell(why, causeof(GetLastError(), true));
  return finishstaging(temporary, done, staged, stagedsize);
}

namespace {

// Writes the contents of the regular file `from` over the regular file
// `to` in place (making it when it is not there): the new contents from
// the start on, then the length cut to theirs, and flushed.
bool copyover(const char *from, const char *to) {
  HANDLE source = openregular(from, GENERIC_READ, nullptr);
  if (source == INVALID_HANDLE_VALUE)
    return false;
  HANDLE target = INVALID_HANDLE_VALUE;
  reaching([&] {
    target = CreateFileA(to, GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
    return target != INVALID_HANDLE_VALUE;
  });
  BY_HANDLE_FILE_INFORMATION info;
  bool done = target != INVALID_HANDLE_VALUE &&
              GetFileType(target) == FILE_TYPE_DISK &&
              GetFileInformationByHandle(target, &info) &&
              !(info.dwFileAttributes &
                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                 FILE_ATTRIBUTE_DEVICE));
  char chunk[4096];
  for (;;) {
    DWORD error = 0;
    std::size_t got = done ? readall(source, chunk, sizeof chunk, &error) : 0;
    if (error != 0 || (got > 0 && !writeall(target, chunk, got)))
      done = false;
    if (!done || got < sizeof chunk)
      break;
  }
  done = done && SetEndOfFile(target) && FlushFileBuffers(target);
  if (target != INVALID_HANDLE_VALUE)
    done = CloseHandle(target) && done;
  CloseHandle(source);
  return done;
}

} // namespace

// MoveFileEx puts the staged file in place in one step. A rename that an
// opening of the old file stands in the way of (a reader that has it open
// for a moment; on a Windows share, the handles of a copy that died, which
// the server may keep open for a minute or more) is tried again for
// BusyMs; after that, and at once where the folder renames no file that is
// open anywhere, the very opening that the rename makes of it included (a
// compatibility layer on an SMB mount, which tells it as a lock
// violation), the new contents are written over the old file in place and
// the staged file is removed. That is no longer one step for a reader that
// takes no lock; the set-up commits under the game lock, which a copy that
// finds it there takes before it reads.
bool commitgamefile(const char *staged, const char *name) {
  if (notregular(name))
    return false;
  long waited = 0;
  long waitms = 1;
  for (;;) {
    if (reaching([&] {
          return MoveFileExA(staged, name,
                             MOVEFILE_REPLACE_EXISTING |
                                 MOVEFILE_WRITE_THROUGH) != 0;
        }))
      return true;
    DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
        error != ERROR_LOCK_VIOLATION)
      return false;
    if (error == ERROR_LOCK_VIOLATION || !waitbusy(waited, waitms))
      break;
  }
  if (notregular(name) || !copyover(staged, name))
    return false;
  // In place: a staged file that cannot be removed now is a leftover that
  // a later set-up clears (removeleftovers).
  removegamefile(staged);
  return true;
}

// A handle is kept in an HeldFile as its number.
namespace {

HANDLE handleof(HeldFile file) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file));
}

HeldFile fileof(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE
             ? NoFile
             : static_cast<HeldFile>(reinterpret_cast<intptr_t>(handle));
}

// Reads or writes at an offset of its own, leaving the handle's position
// alone.
OVERLAPPED at(long offset) {
  OVERLAPPED place = {};
  place.Offset = static_cast<DWORD>(offset);
  return place;
}

} // namespace

HeldFile opengamefile(const char *name, bool write, FileProblem *why) {
  return fileof(openregular(
      name, write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, why));
}

long readopenfile(HeldFile file, char *buffer, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    std::size_t left = size - total;
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD done = 0;
    OVERLAPPED place = at(static_cast<long>(total));
    if (!ReadFile(handleof(file), buffer + total, chunk, &done, &place)) {
      if (GetLastError() != ERROR_HANDLE_EOF)
        return -1;
      break;
    }
    if (done == 0)
      break;
    total += done;
  }
  return static_cast<long>(total);
}

bool writeopenfile(HeldFile file, long offset, const char *data,
                   std::size_t size) {
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD done = 0;
    OVERLAPPED place = at(offset);
    if (!WriteFile(handleof(file), data, chunk, &done, &place) || done == 0)
      return false;
    data += done;
    size -= done;
    offset += static_cast<long>(done);
  }
  return true;
}

bool closegamefile(HeldFile file) {
  return file == NoFile || CloseHandle(handleof(file));
}

// An open file is removed only where every opening shares deleting; closed
// first, it can be removed whatever other programs have it open with.
bool removeopengamefile(HeldFile file, const char *name) {
  closegamefile(file);
  return removegamefile(name);
}

// The lock is shared for deleting, so that a copy breaking the lock of a
// stopped holder can remove it while the holder still has it open.
HeldFile createheld(const char *name, const char *data, std::size_t size,
                    bool &existed, FileProblem *why) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  reaching([&] {
    handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  DWORD error = GetLastError();
  existed = handle == INVALID_HANDLE_VALUE && takenname(error, name);
  if (handle == INVALID_HANDLE_VALUE) {
    tell(why, existed ? FileFine : causeof(error, true));
    return NoFile;
  }
  if (!writeall(handle, data, size)) {
    tell(why, causeof(GetLastError(), true));
    CloseHandle(handle);
    removegamefile(name);
    return NoFile;
  }
  return fileof(handle);
}

bool heldunchanged(HeldFile file, long size) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handleof(file), &info) &&
         info.nNumberOfLinks > 0 && info.nFileSizeHigh == 0 &&
         info.nFileSizeLow == static_cast<DWORD>(size);
}

bool cutopenfile(HeldFile file, long size) {
  LARGE_INTEGER length = {};
  length.QuadPart = size;
  return SetFilePointerEx(handleof(file), length, nullptr, FILE_BEGIN) &&
         SetEndOfFile(handleof(file));
}

FileProblem stampgamefile(const char *name, FileStamp &stamp) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!reaching([&] {
        return GetFileAttributesExA(name, GetFileExInfoStandard, &info) != 0;
      })) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? FileGone
               : (networkerror(error) ? FileShareGone : FileBlocked);
  }
  if (info.dwFileAttributes &
      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
       FILE_ATTRIBUTE_DEVICE))
    return FileOdd;
  stamp = stampof(info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime);
  return FileFine;
}

bool renamegamefile(const char *name, const char *to) {
  return !notregular(name) &&
         reaching([&] { return MoveFileExA(name, to, 0) != 0; });
}

// A rename on Windows replaces nothing unless asked to.
bool putbackgamefile(const char *name, const char *to) {
  return renamegamefile(name, to);
}

bool syncopenfile(HeldFile file) {
  return FlushFileBuffers(handleof(file)) != 0;
}

// The file is opened shared for deleting, which lets it be renamed open;
// another program's opening that does not share it refuses the rename.
bool renameopengamefile(HeldFile &file, const char *name, const char *to,
                        bool &busy) {
  (void)file;
  busy = false;
  if (renamegamefile(name, to))
    return true;
  DWORD error = GetLastError();
  busy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
  return false;
}

long ownpid() { return static_cast<long>(GetCurrentProcessId()); }

// Who may write the files is the access list that the folder hands to
// them.
FolderSharing sharewithfoldergroup(char *group, std::size_t size) {
  if (group && size > 0)
    group[0] = '\0';
  return FolderByAccessList;
}

// Windows has no sticky bit: who may replace a file is the folder's access
// list, inherited by the files made in it.
bool stickyforbids(const char *name) {
  (void)name;
  return false;
}

bool gamefileexists(const char *name) {
  if (reaching(
          [&] { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }))
    return true;
  DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool createexclusive(const char *name, const char *data, std::size_t size,
                     FileProblem *why) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  reaching([&] {
    handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    tell(why, takenname(error, name) ? FileFine : causeof(error, true));
    return false;
  }
  bool done = writeall(handle, data, size);
  done = CloseHandle(handle) && done;
  if (!done) {
    tell(why, causeof(GetLastError(), true));
    removegamefile(name);
  }
  return done;
}

namespace {

bool samefiletimes(const WIN32_FILE_ATTRIBUTE_DATA &a,
                   const WIN32_FILE_ATTRIBUTE_DATA &b) {
  return a.nFileSizeHigh == b.nFileSizeHigh &&
         a.nFileSizeLow == b.nFileSizeLow &&
         CompareFileTime(&a.ftCreationTime, &b.ftCreationTime) == 0 &&
         CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0;
}

bool missingerror(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

// DeleteFile removes the name, or marks it for removal at the last closing
// of the file (a Windows share: the name stays until then). A compatibility
// layer that runs Windows programs on a POSIX system removes the name at
// the closing of the removal's own opening of the file, and does not tell
// when that removal fails: over an SMB mount it fails while an earlier
// closing of the file (the caller's own, just before) has not reached the
// server yet. So the file is looked at before and after: the name still
// there on the very file (its size and times unchanged) was not removed,
// and is tried again, as a removal that another opening stands in the way
// of is, for BusyMs. A file made under the name meanwhile is another's,
// and is left.
bool removegamefile(const char *name) {
  WIN32_FILE_ATTRIBUTE_DATA before;
  if (!reaching([&] {
        return GetFileAttributesExA(name, GetFileExInfoStandard, &before) != 0;
      })) {
    if (missingerror(GetLastError()))
      return true;
    // The name cannot be looked at (its deletion is pending, say): one
    // removal, told as the system tells it.
    if (reaching([&] { return DeleteFileA(name) != 0; }))
      return true;
    return missingerror(GetLastError());
  }
  long waited = 0;
  long waitms = 1;
  for (;;) {
    if (reaching([&] { return DeleteFileA(name) != 0; })) {
      WIN32_FILE_ATTRIBUTE_DATA after;
      if (!GetFileAttributesExA(name, GetFileExInfoStandard, &after) ||
          !samefiletimes(before, after))
        return true;
    } else {
      DWORD error = GetLastError();
      if (missingerror(error))
        return true;
      if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
        return false;
    }
    if (!waitbusy(waited, waitms))
      return false;
  }
}

// One deletion, and a look that it took: a compatibility layer on a share
// may answer a deletion that it did not make.
RemoveTry removegamefileonce(const char *name) {
  WIN32_FILE_ATTRIBUTE_DATA before;
  bool seen = GetFileAttributesExA(name, GetFileExInfoStandard, &before) != 0;
  if (!seen && missingerror(GetLastError()))
    return RemoveDone;
  if (!DeleteFileA(name)) {
    DWORD error = GetLastError();
    if (missingerror(error))
      return RemoveDone;
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
               ? RemoveBusy
               : RemoveRefused;
  }
  WIN32_FILE_ATTRIBUTE_DATA after;
  if (!seen || !GetFileAttributesExA(name, GetFileExInfoStandard, &after) ||
      !samefiletimes(before, after))
    return RemoveDone;
  return RemoveBusy;
}

namespace {

// The time of the file system's clock now, in seconds: a file made now
// next to `beside` gets its time from the same clock as the one that stamped
// the files there (the server's, on a network folder). -1 when no file can
// be made.
long long filesystemnow(const char *beside) {
  std::string probe =
      temporaryname(beside, static_cast<long>(GetCurrentProcessId()));
  HANDLE fresh =
      CreateFileA(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (fresh == INVALID_HANDLE_VALUE)
    return -1;
  long long now = writetime(fresh);
  CloseHandle(fresh);
  // Removed at that closing on Windows; removed here where the closing did
  // not (removegamefile: a compatibility layer on an SMB mount).
  removegamefile(probe.c_str());
  return now;
}

long agesince(long long now, long long then) {
  if (then < 0 || now < 0)
    return -1;
  return now > then ? static_cast<long>(now - then) : 0;
}

long long seconds(FILETIME time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  return static_cast<long long>(ticks.QuadPart / 10000000ULL);
}

} // namespace

long gamefileage(const char *name) {
  HANDLE handle = openregular(name, FILE_READ_ATTRIBUTES, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return -1;
  long long then = writetime(handle);
  CloseHandle(handle);
  return agesince(filesystemnow(name), then);
}

bool makegatefolder(const char *name, bool &existed, FileProblem *why) {
  bool made = reaching([&] { return CreateDirectoryA(name, nullptr) != 0; });
  DWORD error = GetLastError();
  // A name whose removal is still pending refuses a new folder as "access
  // denied", as it refuses a file (takenname).
  existed = !made && takenname(error, name);
  if (!made)
    tell(why, existed ? FileFine : causeof(error, true));
  return made;
}

namespace {

// Removes the files in the folder `name`, one level: the gate holds
// nothing of the game's, so whatever is in it (Thumbs.db, desktop.ini) was
// put there by something else. A folder or a link in it is left.
void emptyfolder(const char *name) {
  std::string pattern = std::string(name) + "\\*";
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do
    if (!(entry.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      std::string inside = std::string(name) + "\\" + entry.cFileName;
      SetFileAttributesA(inside.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(inside.c_str());
    }
  while (FindNextFileA(search, &entry));
  FindClose(search);
}

} // namespace

bool removegatefolder(const char *name) {
  if (reaching([&] { return RemoveDirectoryA(name) != 0; }))
    return true;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return true;
  if (error != ERROR_DIR_NOT_EMPTY)
    return false;
  emptyfolder(name);
  if (reaching([&] { return RemoveDirectoryA(name) != 0; }))
    return true;
  error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

long gatefolderage(const char *name, FileProblem *why) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!reaching([&] {
        return GetFileAttributesExA(name, GetFileExInfoStandard, &info) != 0;
      })) {
    DWORD error = GetLastError();
    tell(why, error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                  ? FileGone
                  : FileBlocked);
    return -1;
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    tell(why, FileOdd);
    return -1;
  }
  tell(why, FileFine);
  return agesince(filesystemnow(ProbeBase), seconds(info.ftLastWriteTime));
}

// The folder's time of change moves whenever a name in it is made or
// removed: the game lock's at every taking and letting go.
long folderage() {
  HANDLE folder =
      CreateFileA(".", FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE)
    return -1;
  long long then = writetime(folder);
  CloseHandle(folder);
  return agesince(filesystemnow(ProbeBase), then);
}

void listtemporaries(void (*found)(const char *name, long age, void *context),
                     void *context) {
  long long now = filesystemnow(ProbeBase);
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(".*.tmp", &entry);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    if (!(entry.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
           FILE_ATTRIBUTE_DEVICE)))
      found(entry.cFileName, agesince(now, seconds(entry.ftLastWriteTime)),
            context);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

namespace {

// The machine's identity, drawn when Windows was installed (each prefix of
// a compatibility layer has one of its own); "" when it cannot be read.
std::string machineguid() {
  char text[64];
  DWORD size = sizeof text;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography",
                   "MachineGuid", RRF_RT_REG_SZ, nullptr, text,
                   &size) != ERROR_SUCCESS)
    return "";
  text[sizeof text - 1] = '\0';
  return text;
}

// The creation time of an open process, in 100-nanosecond steps since
// 1601; "" when it cannot be told.
std::string createdof(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
    return "";
  unsigned long long ticks =
      (static_cast<unsigned long long>(created.dwHighDateTime) << 32) |
      created.dwLowDateTime;
  return std::to_string(ticks);
}

} // namespace

void ownhostname(char *host, std::size_t size) {
  DWORD length = static_cast<DWORD>(size);
  if (!GetComputerNameA(host, &length))
    host[0] = '\0';
  host[size - 1] = '\0';
}

// "MACHINE/CREATED": the machine's identity and this process's creation
// time, which a process number reused after this one ends does not share.
std::string ownplace() {
  std::string machine = machineguid();
  std::string created = createdof(GetCurrentProcess());
  if (machine.empty() || created.empty())
    return "-";
  return "W" + machine + "/" + created;
}

ProcessState processstarted(long pid, const std::string &started) {
  // A process number is a DWORD, and `long` holds only part of its range.
  if (pid <= 0)
    return ProcessGone;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               static_cast<DWORD>(pid));
  if (!process)
    return GetLastError() == ERROR_INVALID_PARAMETER ? ProcessGone
                                                     : ProcessElsewhere;
  DWORD code = 0;
  bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  std::string created = createdof(process);
  CloseHandle(process);
  if (created.empty())
    return ProcessElsewhere;
  return running && created == started ? ProcessAlive : ProcessGone;
}

void pausems(long ms) { Sleep(static_cast<DWORD>(ms)); }

bool sharecutoff() {
  if (GetFileAttributesA(".") != INVALID_FILE_ATTRIBUTES ||
      !networkerror(GetLastError()))
    return false;
  shareunreached();
  return true;
}

long long leaseclockms() {
  // Counts the time asleep too, as the lease needs.
  return static_cast<long long>(GetTickCount64());
}
