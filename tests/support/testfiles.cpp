/*
 * Makes, fills, reads and compares the folders that tests play in. Reading goes through readwhole
 * and plain writing through writewhole, while folderstate builds its snapshots from listfolder,
 * lstat and describe. overwritegamefile and settlelock use the game's own file and lock calls
 * instead, to act as a copy of the game would. Failures come back as values, such as false, -1, ""
 * or a text in angle brackets, and it is for the caller to check them.
 */
#include "testfiles.h"

#include "files.h"
#include "lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

const std::string AnIdentity = "<an identity>";

namespace {

// Above this size a file is described, not read whole, in a snapshot.
const long long LargeFile = 1 << 20;

// What a name in a folder is, as a snapshot shows it.
std::string describe(const std::string &path, const struct stat &info) {
  // The type is settled before anything is opened: opening a fifo for reading would block until a
  // writer came. A link is described by its target and not followed.
  if (S_ISLNK(info.st_mode)) {
    char target[4096];
    // readlink adds no final zero byte, so the text is cut by the returned size; a failure (-1)
    // gives an empty target.
    ssize_t size = readlink(path.c_str(), target, sizeof target);
    return "<link to " +
           std::string(target, size > 0 ? static_cast<std::size_t>(size) : 0) +
           ">";
  }
  if (S_ISFIFO(info.st_mode))
    return "<fifo>";
  if (S_ISDIR(info.st_mode))
    return "<folder>";
  if (!S_ISREG(info.st_mode))
    return "<other>";
  if (info.st_size > LargeFile)
    return "<" + std::to_string(info.st_size) +
           " bytes: " + readwhole(path, 200) + ">";
  return readwhole(path);
}

// "0644 ": the permission bits as a snapshot with modes shows them.
std::string modetext(const struct stat &info) {
  // Four octal digits, a blank and the final zero take 6 of the 8 bytes; the mask drops the file
  // type, so 0100644 shows as "0644 ".
  char text[8];
  std::snprintf(text, sizeof text, "%04o ",
                static_cast<unsigned>(info.st_mode & 07777));
  return text;
}

} // namespace

std::string makefolder() {
  const char *base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/clientgame.XXXXXX";
  // mkdtemp writes the name it chose over the X's, so it needs a writable copy that ends in a zero
  // byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data()))
    return "";
  return name.data();
}

void removefolder(const std::string &folder) {
  // Refuses "" (what makefolder returns when it fails) and short paths such as "/tmp", whose
  // contents must not be deleted.
  if (folder.size() < 8)
    return;
  for (const std::string &name : listfolder(folder)) {
    std::string path = folder + "/" + name;
    // remove takes files, links and empty folders; a folder that still holds something fails here
    // and is emptied by the recursion first.
    if (std::remove(path.c_str()) != 0)
      removefolder(path);
  }
  std::remove(folder.c_str());
}

std::vector<std::string> listfolder(const std::string &folder) {
  std::vector<std::string> names;
  DIR *dir = opendir(folder.c_str());
  if (!dir)
    return names;
  while (struct dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string readwhole(const std::string &path, long long limit) {
  // Plain reads, not a stream: a file of /proc can fail part-way (its
  // process has just ended), and what was read up to there is the answer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return "<missing>";
  std::string text;
  char chunk[4096];
  while (limit < 0 || static_cast<long long>(text.size()) < limit) {
    std::size_t want = sizeof chunk;
    // Never asks for more than is left: with a limit of 5000 the first read wants 4096 bytes and
    // the next 904.
    if (limit >= 0)
      want = std::min(want, static_cast<std::size_t>(limit) - text.size());
    ssize_t got = read(fd, chunk, want);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

bool writewhole(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // The flush comes before the verdict because a full disk may show only when the buffered text is
  // written out.
  return static_cast<bool>(out.flush());
}

std::string readfile(const std::string &folder, const std::string &name) {
  return readwhole(folder + "/" + name);
}

bool writefile(const std::string &folder, const std::string &name,
               const std::string &content) {
  return writewhole(folder + "/" + name, content);
}

std::string filehead(const std::string &folder, const std::string &name,
                     long long size) {
  return readwhole(folder + "/" + name, size);
}

FolderState folderstate(const std::string &folder, bool modes) {
  FolderState state;
  for (const std::string &name : listfolder(folder)) {
    std::string path = folder + "/" + name;
    struct stat info;
    // lstat looks at a link itself, not its target. A name can vanish between the listing and this
    // look, as a lock does when a copy lets go of it.
    if (lstat(path.c_str(), &info) != 0)
      state[name] = "<gone>";
    else
      state[name] = (modes ? modetext(info) : "") + describe(path, info);
  }
  return state;
}

bool identityform(const std::string &text) {
  // The first character that is no lower-case hexadecimal digit must be the line break at index
  // 32.
  return text.size() == 33 && text.back() == '\n' &&
         text.find_first_not_of("0123456789abcdef") == 32;
}

bool overwritegamefile(const char *name, const char *data, std::size_t size,
                       bool cut, FileProblem *why) {
  HeldFile file = opengamefile(name, true, why);
  if (file == NoFile)
    return false;
  // The cut waits for a successful write, so a failed one never shortens the file.
  bool done = writeopenfile(file, 0, data, size) &&
              (!cut || cutopenfile(file, static_cast<long>(size)));
  // closegamefile stands first so that the file is closed even when `done` is false.
  return closegamefile(file) && done;
}

std::string bomblines(const std::string &text) {
  int turn = 0;
  int count = recordcount(text.data(), static_cast<long>(text.size()), turn);
  std::size_t lines = static_cast<std::size_t>(count) * RecordSize;
  char blank[RecordsSize];
  recordstart(blank);
  // The size is checked first, since compare throws when `lines` lies past the end of the text.
  // After two records, for example, everything from 2 * RecordSize on must equal a fresh record's
  // blank lines.
  if (text.size() != static_cast<std::size_t>(RecordsSize) ||
      text.compare(lines, std::string::npos, blank + lines,
                   static_cast<std::size_t>(RecordsSize) - lines) != 0)
    return "<changed>";
  return text.substr(0, lines);
}

bool gamefoldername(const std::string &name) {
  for (const char *kept : GameFileNames)
    if (name == kept)
      return true;
  return name == GameIdFile || name == MovesFile;
}

FolderState comparablefolder(const std::string &folder) {
  FolderState state = folderstate(folder);
  auto identity = state.find(GameIdFile);
  // An identity of the wrong form stays as it is, so that a comparison shows it.
  if (identity != state.end() && identityform(identity->second))
    identity->second = AnIdentity;
  return state;
}

bool settlelock(const std::string &folder) {
  char back[4096];
  // The game's calls take bare names, so the working folder is changed for the whole process and
  // restored at the end; no other thread may rely on it meanwhile.
  if (!getcwd(back, sizeof back) || chdir(folder.c_str()) != 0)
    return false;
  // Looked up before the lock is taken, because taking and releasing it changes what is there.
  bool left = gamefileexists(LockFile) || gamefileexists(GateFolder);
  GameLock lock;
  if (lockgame(lock).problem == FileFine)
    unlockgame(lock);
  clearlockleftovers();
  return chdir(back) == 0 && left;
}

bool settimeback(const std::string &path, int seconds) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

long long folderclock(const std::string &folder) {
  std::string probe = folder + "/clock.probe";
  // O_EXCL makes an existing probe an error, so the time read is always that of a file made just
  // now. It comes from the file system, whose clock may differ from this machine's, as on a
  // network folder.
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return -1;
  struct stat info;
  bool known = fstat(fd, &info) == 0;
  close(fd);
  unlink(probe.c_str());
  return known ? static_cast<long long>(info.st_mtime) : -1;
}

long long filetime(const std::string &path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0)
    return -1;
  return static_cast<long long>(info.st_mtime);
}

bool setfiletime(const std::string &path, long long seconds) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Follows a link to its target, unlike filetime.
int modeof(const std::string &path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return -1;
  return static_cast<int>(info.st_mode & 07777);
}

FolderState startingstate(const std::vector<std::string> &ids, int first) {
  std::string list;
  for (const std::string &id : ids)
    list += id;
  // The order must match GameFileNames. For "abc" and "xyz" with player 1 first, the contents are
  // "abcxyz", "2", two maps of 100 zeros and "1".
  const std::string contents[] = {list, std::to_string(ids.size()),
                                  std::string(100, '0'), std::string(100, '0'),
                                  std::to_string(first)};
  FolderState files;
  for (int f = 0; f < GameFileCount; f++)
    files[GameFileNames[f]] = contents[f];
  return files;
}

bool setupgame(const std::string &folder, const std::vector<std::string> &ids,
               int first) {
  bool written = true;
  for (const auto &file : startingstate(ids, first))
    written = writefile(folder, file.first, file.second) && written;
  // A game set up by hand starts with no record of bombs.
  std::remove((folder + "/" + MovesFile).c_str());
  return written;
}

std::string mapwith(const std::vector<std::pair<int, int>> &cells, char value,
                    std::string base) {
  for (const auto &cell : cells)
    base[static_cast<std::size_t>(cell.first * 10 + cell.second)] = value;
  return base;
}
