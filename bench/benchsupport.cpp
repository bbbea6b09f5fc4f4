#include "benchsupport.h"
#include "ptysession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

const char *const StraceProgram = "/usr/bin/strace";

std::vector<std::string> straceargs(const std::string &log,
                                    const std::string &program) {
  return {"-f",
          "-qq",
          "-xx",
          "-s",
          "1000000",
          "-e",
          "trace=read,write,open,openat,clone,clone3,fork,vfork,execve",
          "-o",
          log,
          program};
}

std::vector<pid_t> childrenof(pid_t pid) {
  std::vector<pid_t> children;
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" +
                     std::to_string(pid) + "/children");
  long child = 0;
  while (list >> child)
    children.push_back(static_cast<pid_t>(child));
  return children;
}

long long cpuus(pid_t pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  std::istringstream schedstat(readwhole(proc + "/schedstat"));
  long long ns = 0;
  if (schedstat >> ns)
    return ns / 1000;
  std::string stat = readwhole(proc + "/stat");
  // The command name in brackets may hold blanks; fields count after it.
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  // Fields 3 to 13 come before utime (14) and stime (15).
  for (int i = 3; i <= 13; i++)
    fields >> field;
  if (!(fields >> utime >> stime))
    return -1;
  return (utime + stime) * 1000000 / sysconf(_SC_CLK_TCK);
}

bool readingstdin(pid_t pid) {
  // "NUMBER ARG1 ...": the system call it is in and its arguments.
  std::istringstream call(
      readwhole("/proc/" + std::to_string(pid) + "/syscall"));
  long number = -1;
  std::string fd;
  return (call >> number >> fd) && number == SYS_read && fd == "0x0";
}

long long waits(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string key = "voluntary_ctxt_switches:";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0)
      return std::atoll(line.c_str() + key.size());
  return -1;
}

bool writewhole(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

std::string readwhole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

long long steadyus() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void usage(const char *text) {
  std::fprintf(stderr, "usage: %s\n", text);
  std::exit(2);
}

const std::string ClientIdPrompt = "\n\n\t  Enter Your iD :  ";
const std::string ClientPlacePrompt = "place ships ( 3 ships of size 1 each )";
const std::string ClientFirstWait = " Wait for your chance...............";
const std::string ClientBombPrompt =
    "     Please, Enter your choice of co-ordinates for bombing  :  ";
const std::string ClientWaiting =
    "\n\n\t Waiting For others to play...............";

void setupclientgame(const char *driver, const std::string &dir,
                     const std::string &ids, int first) {
  std::size_t players = ids.size() / 3;
  bool fine = writewhole(dir + "/username.txt", ids) &&
              writewhole(dir + "/lop.txt", std::to_string(players)) &&
              writewhole(dir + "/mat.txt", std::string(100, '0')) &&
              writewhole(dir + "/hit.txt", std::string(100, '0')) &&
              writewhole(dir + "/chance.txt", std::to_string(first));
  if (!fine) {
    std::fprintf(stderr, "%s: cannot set up the game in %s\n", driver,
                 dir.c_str());
    std::exit(1);
  }
}

void copyfailed(const char *driver, const std::string &what,
                const PtySession &session) {
  std::fprintf(stderr, "%s: %s; the copy showed:\n%s\n", driver, what.c_str(),
               plaintext(session.sincemark()).c_str());
  std::exit(1);
}

void joinclient(const char *driver, PtySession &session, const char *id,
                const char *ships, const std::string &shown, int timeoutms) {
  if (!session.waitfor(ClientIdPrompt, timeoutms))
    copyfailed(driver, std::string("no iD prompt for ") + id, session);
  session.type(std::string(id) + "\n");
  if (!session.waitfor(ClientPlacePrompt, timeoutms))
    copyfailed(driver, std::string("no placement prompt for ") + id, session);
  session.type(ships);
  if (!session.waitfor(shown, timeoutms))
    copyfailed(driver, std::string("no first screen after placement for ") + id,
               session);
}
