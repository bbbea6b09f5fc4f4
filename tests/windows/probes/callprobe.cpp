// Measures what the folder it runs in does with the Windows file calls that
// the game's Windows build makes: plain calls, not the game's own file
// layer, so that the figures say what the folder (and the system under the
// program) does, whatever the game does with it. Run under Wine by the
// tests in a local folder, on an sshfs mount and on an SMB mount. Prints
// one line of NAME=VALUE fields, the error codes as GetLastError tells
// them (0: the call worked), and leaves the folder as it found it.
#include <cstdio>
#include <cstring>
#include <windows.h>

namespace {

const int Rounds = 40;

bool makefile(const char *name, const char *text) {
  HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  DWORD done = 0;
  DWORD size = static_cast<DWORD>(std::strlen(text));
  bool written = WriteFile(file, text, size, &done, nullptr) && done == size;
  return CloseHandle(file) && written;
}

// Opened as the game holds its lock and reads its files: shared for
// reading, writing and deleting.
HANDLE openshared(const char *name) {
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool there(const char *name) {
  return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

DWORD errorof(bool worked) { return worked ? 0 : GetLastError(); }

// Removes `name` for good, whatever the removal's first tries left: the
// folder is left as it was found. Bounded: 200 tries, 10 ms apart.
void clear(const char *name) {
  for (int i = 0; i < 200 && there(name); i++) {
    DeleteFileA(name);
    if (there(name))
      Sleep(10);
  }
}

// MoveFileEx with MOVEFILE_REPLACE_EXISTING of a closed file over another
// closed one, as newgame puts a staged file in place.
DWORD renameover() {
  makefile("probe.old", "old");
  makefile("probe.new", "new");
  DWORD error =
      errorof(MoveFileExA("probe.new", "probe.old",
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  clear("probe.new");
  clear("probe.old");
  return error;
}

// MoveFileEx of a file that the probe holds open, shared for deleting, to
// a free name, as a copy moves its lock aside as it lets go.
DWORD renameopen() {
  makefile("probe.open", "open");
  HANDLE held = openshared("probe.open");
  DWORD error = errorof(MoveFileExA("probe.open", "probe.aside", 0));
  CloseHandle(held);
  clear("probe.open");
  clear("probe.aside");
  return error;
}

// DeleteFile of a file that the probe holds open, shared for deleting:
// the error, and whether the name is still there once it is closed.
DWORD removeopen(bool &left) {
  makefile("probe.held", "held");
  HANDLE held = openshared("probe.held");
  DWORD error = errorof(DeleteFileA("probe.held"));
  CloseHandle(held);
  left = there("probe.held");
  clear("probe.held");
  return error;
}

// Files written, closed and removed at once by DeleteFile, in a row: how
// many removals failed, and how many names stayed of those that DeleteFile
// said it removed.
void removeafterclose(int &refused, int &left) {
  refused = 0;
  left = 0;
  for (int i = 0; i < Rounds; i++) {
    HANDLE file = CreateFileA("probe.closed", GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    WriteFile(file, "closed", 6, &done, nullptr);
    CloseHandle(file);
    if (!DeleteFileA("probe.closed"))
      refused++;
    else if (there("probe.closed"))
      left++;
    clear("probe.closed");
  }
}

// Files made with FILE_FLAG_DELETE_ON_CLOSE, written and closed, as the
// game's clock probe: how many names stayed after the closing.
int deleteonclose() {
  int left = 0;
  for (int i = 0; i < Rounds; i++) {
    HANDLE file = CreateFileA(
        "probe.clock", GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD done = 0;
    WriteFile(file, "clock", 5, &done, nullptr);
    CloseHandle(file);
    if (there("probe.clock"))
      left++;
    clear("probe.clock");
  }
  return left;
}

// CREATE_NEW of a name that is there, as a copy makes the game lock.
DWORD createexisting() {
  makefile("probe.taken", "taken");
  HANDLE file = CreateFileA("probe.taken", GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = errorof(file != INVALID_HANDLE_VALUE);
  if (file != INVALID_HANDLE_VALUE)
    CloseHandle(file);
  clear("probe.taken");
  return error;
}

} // namespace

int main() {
  DWORD over = renameover();
  DWORD open = renameopen();
  bool openleft = false;
  DWORD removal = removeopen(openleft);
  int refused = 0, left = 0;
  removeafterclose(refused, left);
  int clockleft = deleteonclose();
  DWORD taken = createexisting();
  std::printf(
      "renameover=%lu renameopen=%lu removeopen=%lu "
      "removeopenleft=%d closeremoves=%d closeremoverefused=%d "
      "closeremoveleft=%d deleteonclose=%d deleteoncloseleft=%d "
      "createexisting=%lu\n",
      static_cast<unsigned long>(over), static_cast<unsigned long>(open),
      static_cast<unsigned long>(removal), openleft ? 1 : 0, Rounds, refused,
      left, Rounds, clockleft, static_cast<unsigned long>(taken));
  return 0;
}
