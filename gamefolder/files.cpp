// The part of the game-folder file calls that both platforms share.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common.h"
#include "files.h"
#include "layout.h"
#include "processes.h"
#include "temporary.h"

// The name holds the process number with the tag of its host and
// process-number space and its start, a counter and the clock in
// nanoseconds, and lands in the same folder as the file it stands in for.
// It begins with a dot so that a listing of the folder does not show it.
std::string temporaryname(const char *name, long pid) {
  thread_local unsigned long counter = 0;
  long long nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now().time_since_epoch())
          .count() %
      1000000000LL;
  std::string folder(name, folderlength(name));
  const char *base = name + folder.size();
  // A process whose place is not told names its files without it, and
  // they are judged by their age.
  const char *place = processidentity().place;
  const char *start = std::strrchr(place, '/');
  std::string owner = std::to_string(pid);
  if (start)
    owner += "-" + std::string(placetag()) + "-" + (start + 1);
  return folder + "." + base + "." + owner + "." + std::to_string(++counter) +
         "." + std::to_string(nanoseconds) + ".tmp";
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
  return text != start;
}

} // namespace

// The form of temporaryname: "." base "." pid "-" tag "-" start "." count
// "." nanoseconds ".tmp"; or, as earlier versions named them, without the
// tag and the start.
long temporaryowner(const char *name, const char *base, TemporaryOwner *owner) {
  std::size_t length = std::strlen(base);
  if (name[0] != '.' || std::strncmp(name + 1, base, length) != 0 ||
      name[1 + length] != '.')
    return -1;
  const char *at = name + length + 2;
  long pid = -1;
  if (!digits(at, &pid))
    return -1;
  TemporaryOwner found = {false, ""};
  if (*at == '-') {
    const char *tag = ++at;
    while (std::isxdigit(static_cast<unsigned char>(*at)))
      at++;
    const char *start = at + 1;
    if (at - tag != 8 || *at != '-' || !digits(++at, nullptr))
      return -1;
    found.tagged = std::strncmp(tag, placetag(), 8) == 0;
    found.start.assign(start, static_cast<std::size_t>(at - start));
  }
  if (*at++ != '.' || !digits(at, nullptr) || *at++ != '.' ||
      !digits(at, nullptr))
    return -1;
  if (std::strcmp(at, ".tmp") != 0)
    return -1;
  if (owner)
    *owner = found;
  return pid;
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

// The machine part of a place: everything before its last '/' (-1 when
// there is none).
long machinelength(const char *place, long size) {
  long at = size;
  while (at > 0 && place[at - 1] != '/')
    at--;
  return at > 0 ? at - 1 : -1;
}

} // namespace

// The place is kept short, as the lock's first line must be: the host
// name and the system's identity of the process-number space (on Linux a
// boot's identity and a space's number, some 50 characters) go into a tag
// of 8 hexadecimal digits (FNV-1a), and the process's start follows it.
const ProcessIdentity &processidentity() {
  thread_local ProcessIdentity me;
  thread_local bool known = false;
  if (known)
    return me;
  me.pid = ownpid();
  ownhostname(me.host, sizeof me.host);
  // The lock's line is words between blanks: a blank or a control
  // character in the host name would cut it there, and the copy be taken
  // for one elsewhere by every copy of its own machine.
  for (char *at = me.host; *at; at++)
    if (static_cast<unsigned char>(*at) <= ' ' || *at == 0x7f)
      *at = '_';
  std::string full = ownplace();
  long machine = machinelength(full.c_str(), static_cast<long>(full.size()));
  std::string place = "-";
  if (machine > 0) {
    unsigned long hash = 2166136261UL;
    auto add = [&](const char *text, std::size_t size) {
      for (std::size_t i = 0; i < size; i++)
        hash = ((hash ^ static_cast<unsigned char>(text[i])) * 16777619UL) &
               0xffffffffUL;
    };
    add(me.host, std::strlen(me.host));
    add("/", 1);
    add(full.c_str(), static_cast<std::size_t>(machine));
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08lx", hash);
    place = tag + full.substr(static_cast<std::size_t>(machine));
  }
  if (place.size() >= sizeof me.place)
    place = "-";
  std::memcpy(me.place, place.c_str(), place.size() + 1);
  known = true;
  return me;
}

ProcessState processstate(const char *host, long hostsize, long pid,
                          const char *place, long placesize) {
  const ProcessIdentity &me = processidentity();
  long mine = machinelength(me.place, static_cast<long>(std::strlen(me.place)));
  long theirs = machinelength(place, placesize);
  bool samehost =
      hostsize >= 0 &&
      static_cast<std::size_t>(hostsize) == std::strlen(me.host) &&
      std::memcmp(host, me.host, static_cast<std::size_t>(hostsize)) == 0;
  if (!samehost || mine <= 0 || theirs != mine ||
      std::memcmp(place, me.place, static_cast<std::size_t>(mine)) != 0)
    return ProcessElsewhere;
  return processstarted(
      pid, std::string(place + mine + 1,
                       static_cast<std::size_t>(placesize - mine - 1)));
}

const char *placetag() {
  thread_local char tag[9] = "";
  if (tag[0] == '\0') {
    const char *place = processidentity().place;
    std::snprintf(tag, sizeof tag, "%.8s",
                  std::strcmp(place, "-") == 0 ? "--------" : place);
  }
  return tag;
}

namespace {

struct Leftovers {
  const char *const *bases;
  int count;
  long oldest;
  int removed;
};

// A temporary file's maker is judged by its process only where its name
// says that it ran on this host in this process-number space; any other
// (a copy on another machine, in a container, or of an earlier version) by
// the file's age.
void removeifleft(const char *name, long age, void *context) {
  Leftovers &left = *static_cast<Leftovers *>(context);
  for (int b = 0; b <= left.count; b++) {
    TemporaryOwner owner;
    long pid = temporaryowner(name, b < left.count ? left.bases[b] : ProbeBase,
                              &owner);
    if (pid < 0)
      continue;
    bool gone = owner.tagged && std::strcmp(processidentity().place, "-") &&
                processstarted(pid, owner.start) == ProcessGone;
    if (gone || age > left.oldest)
      left.removed += removegamefile(name);
    return;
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
  pausems(20);
  return true;
}

void waitforspace(bool &told) {
  if (!told)
    complain(true, "the disk that holds this folder is full; waiting until "
                   "space is freed...");
  told = true;
  pausems(1000);
}

namespace {

// Since when the game folder has not been reached (leaseclockms; -1 while
// it has been), and whether the calls have given up trying.
thread_local long long unreachedsince = -1;
thread_local bool sharegivenup = false;

} // namespace

// The folder cut off is said at once, in one line, and not again while it
// stays so: a copy that waits for it shows nothing else meanwhile.
void shareunreached() {
  if (unreachedsince >= 0)
    return;
  unreachedsince = leaseclockms();
  complain(true,
           "the game folder cannot be reached (the connection to the share "
           "that holds it is lost); trying again every second for %ld "
           "seconds...",
           ShareGiveUpSeconds);
}

bool waitforshare() {
  shareunreached();
  if (sharegivenup ||
      leaseclockms() - unreachedsince >= ShareGiveUpSeconds * 1000) {
    sharegivenup = true;
    return false;
  }
  pausems(1000);
  return true;
}

void sharereached() {
  unreachedsince = -1;
  sharegivenup = false;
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

bool stickyfolderforbids() {
  if (stickyforbids(GameIdFile) || stickyforbids(MovesFile))
    return true;
  for (const char *name : GameFileNames)
    if (stickyforbids(name))
      return true;
  return false;
}

const char *const StickyFolderText =
    "the folder has the sticky bit, so this account cannot replace the other "
    "players' files; make a group folder (chmod 2775) without it";
