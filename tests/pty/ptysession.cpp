#include "ptysession.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace {

long long nowms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

std::string programpath(const std::string &name) {
  return std::string(TEST_PROGRAM_DIR) + "/" + name;
}

int countof(const std::string &haystack, const std::string &needle) {
  int count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size()))
    count++;
  return count;
}

std::string plaintext(const std::string &screen) {
  static const std::regex escape("\033\\[[0-9;]*[A-Za-z]");
  return std::regex_replace(screen, escape, "");
}

PtySession::PtySession(const std::string &program, const PtyOptions &options) {
  std::vector<std::string> env;
  for (char **e = environ; *e; e++) {
    std::string entry = *e;
    if (entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("FAKETIME", 0) != 0 &&
        entry.rfind("ASAN_OPTIONS=", 0) != 0)
      env.push_back(entry);
  }
  env.push_back("TERM=xterm");
  if (options.faketime) {
    env.push_back(std::string("LD_PRELOAD=") + FAKETIME_LIBRARY);
    env.push_back("FAKETIME=" + options.faketimestart + " i1");
    env.push_back("FAKETIME_NO_CACHE=1");
    env.push_back("DONT_FAKE_MONOTONIC=1");
    // A sanitized build must accept a preloaded library before its runtime.
    const char *asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                  (asan && *asan ? ":" : "") + "verify_asan_link_order=0");
  }
  for (const std::string &e : options.env)
    env.push_back(e);

  struct winsize size = {};
  size.ws_row = 50;
  size.ws_col = 160;
  std::vector<std::string> args = options.args;
  args.insert(args.begin(), program);
  child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    // Keep the program's bytes as written: no line break turned into CR LF.
    struct termios mode;
    if (tcgetattr(STDIN_FILENO, &mode) == 0) {
      mode.c_oflag &= static_cast<tcflag_t>(~ONLCR);
      tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }
    if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0)
      _exit(126);
    if (options.filesizelimit >= 0) {
      struct rlimit limit;
      limit.rlim_cur = static_cast<rlim_t>(options.filesizelimit);
      limit.rlim_max = limit.rlim_cur;
      signal(SIGXFSZ, SIG_IGN);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(126);
    }
    // Dropped from the bounding set, the capabilities are gone after exec
    // too, and permissions apply to root as to anyone.
    if (options.nooverride && geteuid() == 0)
      for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
          _exit(126);
    std::vector<char *> envp;
    for (std::string &e : env)
      envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<char *> argv;
    for (std::string &a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (child < 0)
    ended = true;
}

PtySession::~PtySession() {
  if (child > 0 && status == -1) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  if (master >= 0)
    close(master);
}

bool PtySession::readsome(int timeoutms) {
  if (ended)
    return false;
  struct pollfd fd = {master, POLLIN, 0};
  int ready = poll(&fd, 1, timeoutms);
  if (ready <= 0)
    return false;
  char chunk[4096];
  ssize_t got = read(master, chunk, sizeof chunk);
  if (got <= 0) {
    // EIO: every process on the terminal has closed it.
    ended = true;
    return false;
  }
  all.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool PtySession::waitfor(const std::string &text, int timeoutms) {
  return waitforany({text}, timeoutms) == 0;
}

int PtySession::waitforany(const std::vector<std::string> &texts,
                           int timeoutms) {
  long long deadline = nowms() + timeoutms;
  for (;;) {
    int first = -1;
    std::size_t firstat = std::string::npos;
    for (std::size_t i = 0; i < texts.size(); i++) {
      std::size_t at = all.find(texts[i], mark);
      if (at != std::string::npos && (first < 0 || at < firstat)) {
        first = static_cast<int>(i);
        firstat = at;
      }
    }
    if (first >= 0) {
      mark = firstat + texts[static_cast<std::size_t>(first)].size();
      return first;
    }
    long long left = deadline - nowms();
    if (left <= 0 || ended)
      return -1;
    readsome(static_cast<int>(left));
  }
}

bool PtySession::waitforend(int timeoutms) {
  long long deadline = nowms() + timeoutms;
  while (!ended) {
    long long left = deadline - nowms();
    if (left <= 0)
      return false;
    readsome(static_cast<int>(left));
  }
  return true;
}

void PtySession::type(const std::string &text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(master, text.data() + done, text.size() - done);
    if (put <= 0 && errno != EINTR)
      return;
    if (put > 0)
      done += static_cast<std::size_t>(put);
  }
}

void PtySession::sendeof() { type("\004"); }

void PtySession::hangup() {
  if (master >= 0)
    close(master);
  master = -1;
  ended = true;
}

int PtySession::wait(int timeoutms) {
  if (child <= 0)
    return -1;
  long long deadline = nowms() + timeoutms;
  for (;;) {
    int raw = 0;
    pid_t done = waitpid(child, &raw, WNOHANG);
    if (done == child) {
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status;
    }
    long long left = deadline - nowms();
    if (left <= 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      status = -2;
      return -1;
    }
    // Keep draining output so that the program is never blocked on a full
    // terminal; the poll doubles as the wait between two looks.
    if (!readsome(static_cast<int>(left < 50 ? left : 50)) && ended) {
      struct pollfd none = {-1, 0, 0};
      poll(&none, 0, static_cast<int>(left < 20 ? left : 20));
    }
  }
}
