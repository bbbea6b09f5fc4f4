/*
 * Builds strace command lines, takes medians and clock readings, and drives a game copy through
 * sign-in for the benchmark drivers. Set-up and sign-in failures never return to the caller: they
 * print to standard error and end the process with status 1. The game folder has to be set up
 * before a copy is joined to it.
 */
#include "benchsupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

const char *const StraceProgram = "/usr/bin/strace";

std::vector<std::string> straceargs(const std::string &log,
                                    const std::string &program) {
  // Without -s strace cuts strings at 32 bytes. The program comes last, so anything appended
  // becomes its own argument.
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

long long cpuus(pid_t pid) { return cpuus(lookat(pid)); }

double median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  // For 4, 1, 3, 2 the sorted middle index is 2, giving (2 + 3) / 2 = 2.5.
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

void setupclientgame(const char *driver, const std::string &dir,
                     const std::string &ids, int first) {
  std::vector<std::string> list;
  // "aaabbb" gives "aaa" and "bbb"; one or two leftover characters are dropped.
  for (std::size_t at = 0; at + 3 <= ids.size(); at += 3)
    list.push_back(ids.substr(at, 3));
  if (!setupgame(dir, list, first)) {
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
  if (!session.waitfor(IdPrompt, timeoutms))
    copyfailed(driver, std::string("no iD prompt for ") + id, session);
  session.type(std::string(id) + "\n");
  if (!session.waitfor(PlacePrompt, timeoutms))
    copyfailed(driver, std::string("no placement prompt for ") + id, session);
  // Typed as given, so `ships` must bring its own line end, unlike `id`.
  session.type(ships);
  if (!session.waitfor(shown, timeoutms))
    copyfailed(driver, std::string("no first screen after placement for ") + id,
               session);
}
