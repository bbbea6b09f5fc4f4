#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

const std::vector<std::string> GameFileNames = {
    "username.txt", "lop.txt", "mat.txt", "hit.txt", "chance.txt"};

namespace {

const long long LargeFile = 1 << 20;

// The first `limit` bytes of a file (all of it when limit < 0).
std::string readstart(const std::string &path, long long limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return "<unreadable>";
  if (limit < 0)
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  std::string text(static_cast<std::size_t>(limit), '\0');
  in.read(&text[0], limit);
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::string procfile(pid_t pid, const char *name) {
  return readstart("/proc/" + std::to_string(pid) + "/" + name, -1);
}

// The number after `key` in a /proc text of "key: value" lines.
long long field(const std::string &text, const std::string &key) {
  std::size_t at = text.find(key);
  if (at == std::string::npos)
    return -1;
  return std::atoll(text.c_str() + at + key.size());
}

} // namespace

FolderState folderstate(const std::string &folder) {
  FolderState state;
  for (const std::string &name : listfolder(folder)) {
    std::string path = folder + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
      state[name] = "<gone>";
    } else if (S_ISLNK(info.st_mode)) {
      char target[4096];
      ssize_t size = readlink(path.c_str(), target, sizeof target);
      state[name] =
          "<link to " +
          std::string(target, size > 0 ? static_cast<std::size_t>(size) : 0) +
          ">";
    } else if (S_ISFIFO(info.st_mode)) {
      state[name] = "<fifo>";
    } else if (S_ISDIR(info.st_mode)) {
      state[name] = "<folder>";
    } else if (!S_ISREG(info.st_mode)) {
      state[name] = "<other>";
    } else if (info.st_size > LargeFile) {
      state[name] = "<" + std::to_string(info.st_size) +
                    " bytes: " + readstart(path, 200) + ">";
    } else {
      state[name] = readstart(path, -1);
    }
  }
  return state;
}

std::string filehead(const std::string &folder, const std::string &name,
                     long long size) {
  return readstart(folder + "/" + name, size);
}

std::unique_ptr<PtySession> startin(const std::string &folder,
                                    const std::string &program,
                                    const std::vector<std::string> &args,
                                    PtyOptions options) {
  options.workdir = folder;
  options.faketime = false;
  options.args = args;
  return std::unique_ptr<PtySession>(
      new PtySession(programpath(program), options));
}

int runnewgame(const std::string &folder, const std::vector<std::string> &args,
               std::string *shown, PtyOptions options) {
  std::unique_ptr<PtySession> run = startin(folder, "newgame", args, options);
  run->waitforend();
  int status = run->wait();
  if (shown)
    *shown = run->output();
  return status;
}

std::string layoutfault(const std::string &folder) {
  for (const std::string &name : GameFileNames) {
    struct stat info;
    std::string path = folder + "/" + name;
    if (lstat(path.c_str(), &info) != 0)
      return name + " is missing";
    if (!S_ISREG(info.st_mode))
      return name + " is not a regular file";
  }
  std::string count = readfile(folder, "lop.txt");
  if (count.empty() || count[0] < '1' || count[0] > '8')
    return "lop.txt does not begin with a count from 1 to 8: \"" + count + "\"";
  int players = count[0] - '0';
  std::string list = readfile(folder, "username.txt");
  if (list.size() < static_cast<std::size_t>(3 * players))
    return "username.txt holds " + std::to_string(list.size()) +
           " characters for " + std::to_string(players) + " players";
  for (const char *map : {"mat.txt", "hit.txt"}) {
    std::string cells = readfile(folder, map);
    if (cells.size() < 100)
      return std::string(map) + " holds " + std::to_string(cells.size()) +
             " characters: \"" + cells + "\"";
    for (std::size_t i = 0; i < 100; i++) {
      int value = cells[i] - '0';
      bool miss = value == 9 && std::string(map) == "hit.txt";
      if (!miss && (value < 0 || value > players))
        return std::string(map) + " holds '" + cells.substr(i, 1) +
               "' at cell " + std::to_string(i) + ": \"" + cells + "\"";
    }
  }
  std::string turn = readfile(folder, "chance.txt");
  if (turn.empty() || turn[0] < '1' || turn[0] > '0' + players)
    return "chance.txt holds \"" + turn + "\" with " + std::to_string(players) +
           " players";
  return "";
}

ProcessLook lookat(pid_t pid) {
  ProcessLook look;
  std::string stat = procfile(pid, "stat");
  std::size_t end = stat.rfind(')');
  if (end == std::string::npos)
    return look;
  std::istringstream fields(stat.substr(end + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;)
    values.push_back(value);
  // After the name: state is field 3 of the line, utime 14 and stime 15.
  if (values.size() < 13)
    return look;
  look.known = true;
  look.state = values[0][0];
  look.cputicks =
      std::atoll(values[11].c_str()) + std::atoll(values[12].c_str());
  std::string schedstat = procfile(pid, "schedstat");
  if (!schedstat.empty() && schedstat[0] != '<')
    look.runns = std::atoll(schedstat.c_str());
  std::string status = procfile(pid, "status");
  long long voluntary = field(status, "voluntary_ctxt_switches:");
  long long forced = field(status, "nonvoluntary_ctxt_switches:");
  if (voluntary >= 0 && forced >= 0)
    look.switches = voluntary + forced;
  std::string call = procfile(pid, "syscall");
  if (call.rfind("running", 0) == 0) {
    look.syscall = -1;
  } else if (!call.empty() && call[0] >= '0' && call[0] <= '9') {
    char *rest = nullptr;
    look.syscall = std::strtol(call.c_str(), &rest, 10);
    look.firstarg = std::strtoll(rest, nullptr, 16);
  }
  countsof(pid, look.readchars, look.writecalls);
  return look;
}

bool countsof(pid_t pid, long long &readchars, long long &writecalls) {
  // An ended process that is not yet reaped still has counts; it is gone
  // all the same.
  std::string stat = procfile(pid, "stat");
  std::size_t end = stat.rfind(')');
  if (end == std::string::npos || end + 2 >= stat.size() ||
      stat[end + 2] == 'Z')
    return false;
  std::string io = procfile(pid, "io");
  readchars = field(io, "rchar:");
  writecalls = field(io, "syscw:");
  return readchars >= 0 && writecalls >= 0;
}

bool readinginput(const ProcessLook &look) {
  if (!look.known || look.state != 'S')
    return false;
  // Where /proc does not tell the call, the sleeping state has to do.
  return look.syscall == -2 || (look.syscall == SYS_read && look.firstarg == 0);
}

bool waitreading(pid_t pid, long long readbefore, long long typed,
                 int timeoutms) {
  // Blocked in read is not enough at one look: typed keys may still be on
  // their way to the program, which then wakes again. So two looks in a
  // row must find it asleep in read, having read nothing in between.
  ProcessLook last;
  for (int waited = 0; waited <= timeoutms; waited += 2) {
    ProcessLook look = lookat(pid);
    if (!look.known)
      return false;
    bool asleep = look.readchars >= readbefore + typed && readinginput(look);
    if (asleep && last.known && readinginput(last) &&
        last.readchars == look.readchars && last.switches == look.switches)
      return true;
    last = asleep ? look : ProcessLook();
    poll(nullptr, 0, 2);
  }
  return false;
}

void somethingelse() {
  PtySession other(programpath("solo"));
  other.waitfor("Please, Enter your choice of co-ordinates for bombing  :  ");
  other.sendeof();
  other.wait();
}

::testing::AssertionResult staysidle(pid_t pid) {
  ProcessLook before = lookat(pid);
  somethingelse();
  ProcessLook after = lookat(pid);
  if (!readinginput(before) || !readinginput(after))
    return ::testing::AssertionFailure()
           << "not asleep reading its input: state " << before.state << " then "
           << after.state << ", call " << before.syscall << " then "
           << after.syscall;
  if (before.cputicks != after.cputicks || before.runns != after.runns ||
      before.switches != after.switches)
    return ::testing::AssertionFailure()
           << "used the processor while waiting: ticks " << before.cputicks
           << " -> " << after.cputicks << ", ns " << before.runns << " -> "
           << after.runns << ", switches " << before.switches << " -> "
           << after.switches;
  return ::testing::AssertionSuccess();
}

unsigned long reliabilityseed() {
  const char *given = std::getenv("RELIABILITY_SEED");
  return given && *given ? std::strtoul(given, nullptr, 10) : 20261215UL;
}

int reliabilityruns(int usual) {
  const char *given = std::getenv("RELIABILITY_RUNS");
  int runs = given && *given ? std::atoi(given) : 0;
  return runs > 0 ? runs : usual;
}

bool waitstopped(pid_t pid) {
  for (int i = 0; i < 10000 && lookat(pid).state != 'T'; i++) {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return lookat(pid).state == 'T';
}
