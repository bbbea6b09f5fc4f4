/*
 * Turns the texts that Linux keeps under /proc for a process into values that a test can compare.
 * lookat gathers one snapshot from several of those texts, and readinginput and cpuus judge that
 * snapshot without reading /proc again, so a fresh answer needs a fresh lookat. The texts are read
 * one after another while the process may run on, so their numbers need not belong to one instant.
 * Apart from these, countwinners reaps child processes of the caller.
 */
#include "proc.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testfiles.h"

namespace {

std::string procfile(pid_t pid, const std::string &name) {
  return readwhole("/proc/" + std::to_string(pid) + "/" + name);
}

// The number after `key` in a /proc text of "key: value" lines; -1 when
// the key is not there.
long long field(const std::string &text, const std::string &key) {
  // The key must begin a line: a plain search for "voluntary_ctxt_switches:" could also hit the
  // inside of "nonvoluntary_ctxt_switches:".
  std::size_t at = text.find("\n" + key);
  if (at != std::string::npos)
    at++;
  else if (text.rfind(key, 0) == 0)
    at = 0;
  else
    return -1;
  return std::atoll(text.c_str() + at + key.size());
}

} // namespace

ProcessLook lookat(pid_t pid) {
  ProcessLook look;
  std::string stat = procfile(pid, "stat");
  // The program's name stands in parentheses and may itself hold spaces or ')', so the fields are
  // counted from the last ')'.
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
  // values[0] is field 3, so field N is values[N - 3]: 14 and 15 are at 11 and 12.
  look.cputicks =
      std::atoll(values[11].c_str()) + std::atoll(values[12].c_str());
  std::string schedstat = procfile(pid, "schedstat");
  if (!schedstat.empty() && schedstat[0] >= '0' && schedstat[0] <= '9')
    look.runns = std::atoll(schedstat.c_str());
  std::string status = procfile(pid, "status");
  long long voluntary = field(status, "voluntary_ctxt_switches:");
  long long forced = field(status, "nonvoluntary_ctxt_switches:");
  look.voluntary = voluntary;
  if (voluntary >= 0 && forced >= 0)
    look.switches = voluntary + forced;
  std::string call = procfile(pid, "syscall");
  if (call.rfind("running", 0) == 0) {
    look.syscall = -1;
  } else if (!call.empty() && call[0] >= '0' && call[0] <= '9') {
    char *rest = nullptr;
    look.syscall = std::strtol(call.c_str(), &rest, 10);
    // The call's arguments are in hexadecimal with a 0x, which base 16 accepts.
    look.firstarg = std::strtoll(rest, nullptr, 16);
  }
  countsof(pid, look.readchars, look.writecalls);
  look.readcalls = field(procfile(pid, "io"), "syscr:");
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

// Microseconds of CPU time, or -1 for an unknown process. Nanoseconds are preferred to the coarser
// ticks: 2500000 ns give 2500, while 5 ticks at 100 a second give 50000.
long long cpuus(const ProcessLook &look) {
  if (!look.known)
    return -1;
  if (look.runns >= 0)
    return look.runns / 1000;
  return look.cputicks * 1000000 / sysconf(_SC_CLK_TCK);
}

std::string programof(pid_t pid) {
  char path[4096];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t size = readlink(link.c_str(), path, sizeof path - 1);
  return size > 0 ? std::string(path, static_cast<std::size_t>(size)) : "";
}

std::vector<pid_t> childrenof(pid_t pid) {
  std::vector<pid_t> children;
  std::istringstream list(
      procfile(pid, "task/" + std::to_string(pid) + "/children"));
  long child = 0;
  while (list >> child)
    children.push_back(static_cast<pid_t>(child));
  return children;
}

// Blocks until the children have ended. winner is an index into children, not a pid: the last one
// that exited with 0, or -1.
int countwinners(const std::vector<pid_t> &children, int &winner) {
  int winners = 0;
  winner = -1;
  for (std::size_t i = 0; i < children.size(); i++) {
    int status = 0;
    waitpid(children[i], &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      winners++;
      winner = static_cast<int>(i);
    }
  }
  return winners;
}
