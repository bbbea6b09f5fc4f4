#include "gameid.h"

#include <chrono>
#include <cstring>
#include <random>

#include "layout.h"

namespace {

// More than an identity holds, so that a longer file is not taken for the
// same one cut short.
const long ReadSize = 64;

// The identity learned at sign-in. Kept here, as the program's name is kept
// in common/, so that every operation under the game lock can look at it
// without each caller passing it along.
thread_local char learned[ReadSize];
thread_local long learnedsize = -1; // -1: none learned yet

// How the file looked when it was last found to hold the identity learned
// (there: false when it was not there at all).
thread_local bool stampknown = false;
thread_local bool stampthere = false;
thread_local FileStamp learnedstamp = {};

// The folder's identity now: its contents, or nothing when the file is not
// there; -1 (and `fault`) when it is there but cannot be read. `there` and
// `stamp` tell what file was read.
long readgameid(char *text, FileFault &fault, bool &there, FileStamp &stamp) {
  FileProblem why = FileFine;
  long got = readgamefile(GameIdFile, text, ReadSize, &why, &stamp);
  fault = FileFault{FileFine, nullptr};
  there = got >= 0;
  if (got >= 0)
    return got;
  if (why == FileGone)
    return 0;
  fault = FileFault{why, GameIdFile};
  return -1;
}

} // namespace

// The token mixes the system's random source with the clock and this
// process's number, so that two set-ups never draw the same one even where
// the random source is weak.
void newgameid(char *text) {
  std::random_device device;
  const ProcessIdentity &me = processidentity();
  const char *host = me.host;
  long pid = me.pid;
  unsigned long long now = static_cast<unsigned long long>(
      std::chrono::system_clock::now().time_since_epoch().count());
  std::seed_seq seed{device(),
                     device(),
                     static_cast<unsigned>(now),
                     static_cast<unsigned>(now >> 32),
                     static_cast<unsigned>(pid),
                     static_cast<unsigned>(std::strlen(host))};
  std::mt19937_64 draw(seed);
  const char *const digits = "0123456789abcdef";
  for (std::size_t i = 0; i + 1 < GameIdSize; i += 16) {
    unsigned long long bits = draw();
    for (std::size_t d = 0; d < 16 && i + d + 1 < GameIdSize; d++)
      text[i + d] = digits[(bits >> (4 * d)) & 15];
  }
  text[GameIdSize - 1] = '\n';
}

FileFault learngameid() {
  FileFault fault;
  long got = readgameid(learned, fault, stampthere, learnedstamp);
  stampknown = got >= 0;
  if (got >= 0)
    learnedsize = got;
  return fault;
}

FileFault samegame() {
  if (learnedsize < 0)
    return FileFault{FileFine, nullptr};
  char now[ReadSize];
  FileFault fault;
  bool there = false;
  FileStamp stamp = {};
  long got = readgameid(now, fault, there, stamp);
  if (got < 0)
    return fault;
  if (got != learnedsize ||
      std::memcmp(now, learned, static_cast<std::size_t>(got)) != 0)
    return FileFault{FileReplaced, GameIdFile};
  // The file just read holds the identity learned: the next look by name
  // compares with it.
  stampknown = true;
  stampthere = there;
  learnedstamp = stamp;
  return FileFault{FileFine, nullptr};
}

FileFault samegamebylook() {
  if (learnedsize < 0)
    return FileFault{FileFine, nullptr};
  FileStamp stamp = {};
  FileProblem why = stampgamefile(GameIdFile, stamp);
  bool there = why == FileFine;
  if (stampknown && (why == FileFine || why == FileGone) &&
      there == stampthere && (!there || samestamp(stamp, learnedstamp)))
    return FileFault{FileFine, nullptr};
  return samegame();
}
