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

bool finishstaging(const std::string &temporary, bool written, char *staged,
                   std::size_t stagedsize) {
  if (!written || temporary.size() >= stagedsize) {
    removegamefile(temporary.c_str());
    return false;
  }
  std::memcpy(staged, temporary.c_str(), temporary.size() + 1);
  return true;
}

void waitforspace(bool &told) {
  if (!told)
    complain(true, "the disk that holds this folder is full; waiting until "
                   "space is freed...");
  told = true;
  std::this_thread::sleep_for(std::chrono::seconds(1));
}
