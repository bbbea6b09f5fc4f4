// The part of the game-folder file calls that both platforms share.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "common.h"
#include "files.h"
#include "temporary.h"

// The name holds the process number, a counter and the clock in
// nanoseconds, and lands in the same folder as the file it stands in for.
// It begins with a dot so that a listing of the folder does not show it.
std::string temporaryname(const char *name, long pid) {
  static unsigned long counter = 0;
  long long nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now().time_since_epoch())
          .count() %
      1000000000LL;
  std::string folder(name, folderlength(name));
  const char *base = name + folder.size();
  return folder + "." + base + "." + std::to_string(pid) + "." +
         std::to_string(++counter) + "." + std::to_string(nanoseconds) + ".tmp";
}

namespace {

// Takes a run of digits from `text`; false when there is none.
bool digits(const char *&text, long *value) {
  const char *start = text;
  long number = 0;
  while (*text >= '0' && *text <= '9') {
    if (number < 100000000L)
      number = number * 10 + (*text - '0');
    text++;
  }
  if (value)
    *value = number;
  return text > start;
}

} // namespace

// The form of temporaryname: "." base "." pid "." count "." nanoseconds
// ".tmp".
long temporaryowner(const char *name, const char *base) {
  std::size_t length = std::strlen(base);
  if (name[0] != '.' || std::strncmp(name + 1, base, length) != 0 ||
      name[1 + length] != '.')
    return -1;
  const char *at = name + length + 2;
  long pid = -1;
  if (!digits(at, &pid) || *at++ != '.' || !digits(at, nullptr) ||
      *at++ != '.' || !digits(at, nullptr))
    return -1;
  return std::strcmp(at, ".tmp") == 0 ? pid : -1;
}

bool finishstaging(const std::string &temporary, bool written, char *staged,
                   std::size_t stagedsize) {
  if (!written || temporary.size() >= stagedsize) {
    removegamefile(temporary.c_str());
    return false;
  }
  std::memcpy(staged, temporary.c_str(), temporary.size() + 1);
  return true;
}

namespace {

struct Leftovers {
  const char *const *bases;
  int count;
  long oldest;
  int removed;
};

void removeifleft(const char *name, long age, void *context) {
  Leftovers &left = *static_cast<Leftovers *>(context);
  for (int b = 0; b <= left.count; b++) {
    long pid = temporaryowner(name, b < left.count ? left.bases[b] : ProbeBase);
    if (pid >= 0 && (!processalive(pid) || age > left.oldest)) {
      left.removed += removegamefile(name);
      return;
    }
  }
}

} // namespace

int removeleftovers(const char *const *bases, int count, long oldest) {
  Leftovers left = {bases, count, oldest, 0};
  listtemporaries(removeifleft, &left);
  return left.removed;
}

bool lookagain(FileProblem why, int &looks) {
  const int MissingLooks = 10;
  if (why != FileGone || ++looks >= MissingLooks)
    return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return true;
}

void waitforspace(bool &told) {
  if (!told)
    complain(true, "the disk that holds this folder is full; waiting until "
                   "space is freed...");
  told = true;
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool samestamp(const FileStamp &a, const FileStamp &b) {
  return a.id == b.id && a.size == b.size && a.changedns == b.changedns;
}

long long gamefilelength(const char *name, FileProblem *why) {
  FileStamp stamp = {};
  FileProblem problem = stampgamefile(name, stamp);
  if (why)
    *why = problem;
  return problem == FileFine ? stamp.size : -1;
}
