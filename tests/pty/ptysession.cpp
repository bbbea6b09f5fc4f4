#include "ptysession.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace {

long long nowus() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long long nowms() { return nowus() / 1000; }

// Like forkpty, but the child's standard input, output and error are
// pipes: the parent reads `out` and `err` and writes `in`.
pid_t forkwithpipes(int &out, int &in, int &err) {
  int o[2], i[2], e[2];
  if (pipe2(o, O_CLOEXEC) != 0)
    return -1;
  if (pipe2(i, O_CLOEXEC) != 0) {
    close(o[0]);
    close(o[1]);
    return -1;
  }
  if (pipe2(e, O_CLOEXEC) != 0) {
    for (int fd : {o[0], o[1], i[0], i[1]})
      close(fd);
    return -1;
  }
  // Typing to a program that has ended must fail, not end the test.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(i[0], STDIN_FILENO);
    dup2(o[1], STDOUT_FILENO);
    dup2(e[1], STDERR_FILENO);
    return 0;
  }
  close(i[0]);
  close(o[1]);
  close(e[1]);
  if (pid < 0) {
    for (int fd : {o[0], i[1], e[0]})
      close(fd);
    return -1;
  }
  out = o[0];
  in = i[1];
  err = e[0];
  return pid;
}

// "\r\n" as "\n".
std::string unixlines(const std::string &text) {
  std::string lines;
  for (std::size_t at = 0; at < text.size(); at++)
    if (text[at] != '\r' || at + 1 >= text.size() || text[at + 1] != '\n')
      lines += text[at];
  return lines;
}

// True when system call `nr` with `args` changes a file when it succeeds:
// makes, writes (not to the standard streams), renames, removes, cuts or
// changes the permissions of one.
bool changesafile(std::uint64_t nr, const std::uint64_t *args) {
  switch (nr) {
  case SYS_write:
  case SYS_pwrite64:
  case SYS_writev:
  case SYS_pwritev:
  case SYS_pwritev2:
    return args[0] > 2;
  case SYS_openat:
    return (args[2] & (O_CREAT | O_TRUNC)) != 0;
#ifdef SYS_open
  case SYS_open:
    return (args[1] & (O_CREAT | O_TRUNC)) != 0;
#endif
#ifdef SYS_creat
  case SYS_creat:
#endif
#ifdef SYS_rename
  case SYS_rename:
#endif
#ifdef SYS_renameat
  case SYS_renameat:
#endif
#ifdef SYS_unlink
  case SYS_unlink:
#endif
#ifdef SYS_link
  case SYS_link:
#endif
#ifdef SYS_symlink
  case SYS_symlink:
#endif
#ifdef SYS_mkdir
  case SYS_mkdir:
#endif
#ifdef SYS_rmdir
  case SYS_rmdir:
#endif
#ifdef SYS_truncate
  case SYS_truncate:
#endif
#ifdef SYS_chmod
  case SYS_chmod:
#endif
  case SYS_renameat2:
  case SYS_unlinkat:
  case SYS_linkat:
  case SYS_symlinkat:
  case SYS_mkdirat:
  case SYS_ftruncate:
  case SYS_fallocate:
  case SYS_fchmod:
  case SYS_fchmodat:
    return true;
  default:
    return false;
  }
}

// The options of following: system-call stops told apart from signals,
// the program killed with the test, and a stop before it ends.
const long FollowOptions =
    PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXIT;

// True for a program that loads no shared library: an ELF file without
// a program interpreter. A library preloaded into its environment never
// runs there.
bool linkedstatically(const std::string &program) {
  int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  Elf64_Ehdr header;
  bool elf = pread(fd, &header, sizeof header, 0) ==
                 static_cast<ssize_t>(sizeof header) &&
             std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
             header.e_ident[EI_CLASS] == ELFCLASS64;
  bool interpreter = false;
  for (int i = 0; elf && i < header.e_phnum; i++) {
    Elf64_Phdr entry;
    off_t at = static_cast<off_t>(header.e_phoff) +
               static_cast<off_t>(i) * header.e_phentsize;
    if (pread(fd, &entry, sizeof entry, at) !=
        static_cast<ssize_t>(sizeof entry))
      elf = false;
    else if (entry.p_type == PT_INTERP)
      interpreter = true;
  }
  close(fd);
  return elf && !interpreter;
}

} // namespace

std::string programdir() { return TEST_PROGRAM_DIR; }

std::string programpath(const std::string &name) {
  return programdir() + "/" + name;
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
  // The programs see a terminal of one kind and a UTF-8 locale, whatever
  // the test runner's own settings; the test's own entries come last and
  // take the place of these.
  std::vector<std::string> env;
  for (char **e = environ; *e; e++) {
    std::string entry = *e;
    bool dropped = false;
    for (const char *name :
         {"LD_PRELOAD=", "FAKETIME", "ASAN_OPTIONS=", "TERM=", "LANG=",
          "LC_ALL=", "LC_CTYPE=", "NO_COLOR="})
      dropped = dropped || entry.rfind(name, 0) == 0;
    if (!dropped)
      env.push_back(entry);
  }
  env.push_back("TERM=xterm");
  env.push_back("LANG=C.UTF-8");
  if (options.faketime && !options.sleepable) {
    env.push_back(std::string("LD_PRELOAD=") + FAKETIME_LIBRARY);
    env.push_back("FAKETIME=" + options.faketimestart + " i1");
    env.push_back("FAKETIME_NO_CACHE=1");
    env.push_back("DONT_FAKE_MONOTONIC=1");
    // A sanitized build must accept a preloaded library before its runtime.
    const char *asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                  (asan && *asan ? ":" : "") + "verify_asan_link_order=0");
  }
  for (const std::string &e : options.env) {
    std::string name = e.substr(0, e.find('=') + 1);
    for (std::string &kept : env)
      if (kept.rfind(name, 0) == 0)
        kept.clear();
    env.push_back(e);
  }
  // A statically linked program gets the fake clock that libfaketime
  // would give it from the tracer bin/fakeclock instead, which reads the
  // same settings and runs the program in the same process.
  const std::string preload = std::string("LD_PRELOAD=") + FAKETIME_LIBRARY;
  std::vector<std::string> args = options.args;
  std::string run = program;
  if (options.sleepable) {
    args.insert(args.begin(), {"--sleepable", program});
    run = programpath("fakeclock");
  }
  for (std::size_t i = 0; i < env.size(); i++)
    if (env[i] == preload && linkedstatically(program)) {
      env.erase(env.begin() + static_cast<std::ptrdiff_t>(i));
      args.insert(args.begin(), program);
      run = programpath("fakeclock");
      break;
    }

  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(options.lines);
  size.ws_col = static_cast<unsigned short>(options.columns);
  args.insert(args.begin(), run);
  started = nowus();
  pipes = options.pipes;
  crlf = options.crlf;
  child = pipes ? forkwithpipes(master, input, errorpipe)
                : forkpty(&master, nullptr, nullptr, &size);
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
    // Stopped at the start of the program, for the parent to follow.
    if (options.followed && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
      _exit(126);
    std::vector<char *> envp;
    for (std::string &e : env)
      if (!e.empty())
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<char *> argv;
    for (std::string &a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execve(run.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (child < 0)
    ended = true;
  if (child > 0 && options.followed)
    followfromstart();
}

// The kernel sends SIGWINCH to the terminal's foreground process group
// when the size changes, as a terminal emulator's resize does.
bool PtySession::resize(int lines, int columns) {
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(lines);
  size.ws_col = static_cast<unsigned short>(columns);
  return !pipes && master >= 0 && ioctl(master, TIOCSWINSZ, &size) == 0;
}

bool PtySession::linemode() const {
  struct termios mode;
  if (pipes || master < 0 || tcgetattr(master, &mode) != 0)
    return false;
  return (mode.c_lflag & ICANON) && (mode.c_lflag & ECHO);
}

bool PtySession::waitforkeymode(int timeoutms) {
  long long deadline = nowms() + timeoutms;
  while (linemode()) {
    if (ended || nowms() >= deadline)
      return false;
    readsome(20);
  }
  return !ended;
}

PtySession::~PtySession() {
  if (child > 0 && status == -1) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  for (int fd : {master, input, errorpipe})
    if (fd >= 0)
      close(fd);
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
  lastoutput = nowus();
  keep(chunk, static_cast<std::size_t>(got));
  return true;
}

void PtySession::keep(const char *chunk, std::size_t size) {
  raw.append(chunk, size);
  if (!crlf) {
    all.append(chunk, size);
    return;
  }
  for (std::size_t at = 0; at < size; at++) {
    if (pendingcr && chunk[at] != '\n')
      all += '\r';
    pendingcr = chunk[at] == '\r';
    if (!pendingcr)
      all += chunk[at];
  }
}

// Reads one chunk of standard error within `timeoutms`; false when none
// came (the pipe is closed at its end).
bool PtySession::readerrors(int timeoutms) {
  if (errorpipe < 0)
    return false;
  struct pollfd fd = {errorpipe, POLLIN, 0};
  if (poll(&fd, 1, timeoutms) <= 0)
    return false;
  char chunk[4096];
  ssize_t got = read(errorpipe, chunk, sizeof chunk);
  if (got <= 0) {
    close(errorpipe);
    errorpipe = -1;
    return false;
  }
  errorsraw.append(chunk, static_cast<std::size_t>(got));
  return true;
}

const std::string &PtySession::errors() {
  // Once the program has ended, the pipe is read to its end; a process
  // that it started and that still holds the pipe is waited for a while.
  while (readerrors(status == -1 ? 0 : 5000)) {
  }
  errorstext = crlf ? unixlines(errorsraw) : errorsraw;
  return errorstext;
}

bool PtySession::waitforerrors(const std::string &text, int timeoutms) {
  long long deadline = nowms() + timeoutms;
  for (;;) {
    if ((crlf ? unixlines(errorsraw) : errorsraw).find(text) !=
        std::string::npos)
      return true;
    long long left = deadline - nowms();
    if (left <= 0 || errorpipe < 0)
      return false;
    readerrors(static_cast<int>(left));
  }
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

bool PtySession::waitquiet(int quietms, int timeoutms) {
  long long deadline = nowms() + timeoutms;
  for (;;) {
    long long left = deadline - nowms();
    if (left <= 0 || ended)
      return false;
    if (!readsome(static_cast<int>(left < quietms ? left : quietms)))
      return !ended && left >= quietms;
  }
}

void PtySession::type(const std::string &text) {
  std::size_t done = 0;
  while (done < text.size()) {
    int to = pipes ? input : master;
    if (to < 0)
      return;
    ssize_t put = write(to, text.data() + done, text.size() - done);
    if (put <= 0 && errno != EINTR)
      return;
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      typedsince += put;
    }
  }
}

void PtySession::sendeof() {
  if (!pipes) {
    type("\004");
  } else if (input >= 0) {
    close(input);
    input = -1;
  }
}

void PtySession::hangup() {
  if (master >= 0)
    close(master);
  master = -1;
  ended = true;
}

int PtySession::wait(int timeoutms) {
  if (reaped)
    return status < 0 ? -1 : status;
  if (child <= 0)
    return -1;
  long long deadline = nowms() + timeoutms;
  for (;;) {
    int raw = 0;
    struct rusage usage = {};
    pid_t done = wait4(child, &raw, WNOHANG, &usage);
    // Once waited for, the process number is no longer the program's: a
    // later wait tells the status kept here, and kills nothing.
    if (done == child) {
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
            usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
      peak = usage.ru_maxrss;
      reaped = true;
      return status;
    }
    long long left = deadline - nowms();
    if (left <= 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      status = -2;
      reaped = true;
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

void PtySession::followfromstart() {
  // The program stops at its start for its follower (PTRACE_TRACEME).
  int raw = 0;
  tracee = child;
  if (!awaitstop(raw, nowms() + 10000) || !WIFSTOPPED(raw))
    return;
  if (ptrace(PTRACE_SETOPTIONS, child, nullptr, FollowOptions) != 0) {
    killfollowed();
    return;
  }
  following = true;
  typedsince = 0;
}

bool PtySession::follow(pid_t process) {
  if (child <= 0 || following || reaped)
    return following;
  tracee = process > 0 ? process : child;
  if (ptrace(PTRACE_SEIZE, tracee, nullptr, FollowOptions) != 0)
    return false;
  int raw = 0;
  if (ptrace(PTRACE_INTERRUPT, tracee, nullptr, nullptr) != 0 ||
      !awaitstop(raw, nowms() + 10000) || !WIFSTOPPED(raw)) {
    killfollowed();
    return false;
  }
  following = true;
  typedsince = 0;
  return true;
}

// Waits for the next stop or the end of the followed process (`raw` as
// waitpid gives it), reading its output meanwhile so that it never blocks
// on a full terminal. The wait is woken by SIGCHLD through a signalfd, so
// no stop waits on a clock. False when the time runs out.
bool PtySession::awaitstop(int &raw, long long deadline) {
  sigset_t chld, old;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  pthread_sigmask(SIG_BLOCK, &chld, &old);
  int signals = signalfd(-1, &chld, SFD_CLOEXEC | SFD_NONBLOCK);
  bool stopped = false;
  for (;;) {
    struct rusage usage = {};
    pid_t got = wait4(tracee, &raw, WNOHANG | __WALL, &usage);
    if (got == tracee) {
      stopped = true;
      if (!WIFSTOPPED(raw)) {
        following = false;
        if (tracee == child) {
          // Ended and waited for here: wait() tells it from now on.
          status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
          cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
          peak = usage.ru_maxrss;
          reaped = true;
        }
      }
      break;
    }
    long long left = deadline - nowms();
    if (got < 0 || signals < 0 || left <= 0)
      break;
    struct pollfd fds[2] = {{signals, POLLIN, 0},
                            {ended ? -1 : master, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left)) <= 0)
      continue;
    struct signalfd_siginfo info;
    while (read(signals, &info, sizeof info) > 0) {
    }
    if (fds[1].revents)
      readsome(0);
  }
  if (signals >= 0)
    close(signals);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return stopped;
}

void PtySession::killfollowed() {
  kill(tracee, SIGKILL);
  // Stops on the way out (its end reported to the follower) are let go
  // until it has ended and is waited for.
  int raw = 0;
  bool gone = false;
  while (!gone && awaitstop(raw, nowms() + 10000)) {
    gone = !WIFSTOPPED(raw);
    if (!gone)
      ptrace(PTRACE_CONT, tracee, nullptr, nullptr);
  }
  following = false;
}

// Lets the followed process run on, call by call, until the `wanted`-th
// call that `counts` (given the call's entry, a __ptrace_syscall_info)
// accepts: when `before`, it is held at the entry of the first call after
// the one before it (of that call itself when it is the first), so that
// nothing the process does between the two is done; otherwise just after
// that call was made. Returns how many counted calls were made, `wanted`
// - 1 or `wanted` when the point was reached (the process is then still
// followed, at that stop). Stops short when the
// process waits for input, having read all that was typed since it was
// followed (it is held at that read), or ends (it is let end, and no
// longer followed). -1 when the time runs out (it is killed then).
int PtySession::runcalls(int wanted, bool before,
                         const std::function<bool(const void *entry)> &counts,
                         long long deadline) {
  int made = 0;
  long long consumed = 0; // bytes read from standard input
  struct __ptrace_syscall_info entry = {};
  int signal = 0;
  while (made < wanted) {
    if (ptrace(PTRACE_SYSCALL, tracee, nullptr, signal) != 0)
      break;
    signal = 0;
    int raw = 0;
    if (!awaitstop(raw, deadline)) {
      killfollowed();
      return -1;
    }
    if (!following)
      return made;
    int stop = WSTOPSIG(raw);
    int event = raw >> 16;
    if (stop == (SIGTRAP | 0x80)) {
      struct __ptrace_syscall_info call = {};
      if (ptrace(PTRACE_GET_SYSCALL_INFO, tracee, sizeof call, &call) <= 0)
        continue;
      if (call.op == PTRACE_SYSCALL_INFO_ENTRY) {
        entry = call;
        // A read of standard input with all that was typed read: the
        // program waits for input.
        if (call.entry.nr == SYS_read && call.entry.args[0] == 0 &&
            consumed >= typedsince)
          break;
        if (before && made + 1 == wanted && (made > 0 || counts(&entry)))
          break;
      } else if (call.op == PTRACE_SYSCALL_INFO_EXIT && !call.exit.is_error) {
        if (entry.entry.nr == SYS_read && entry.entry.args[0] == 0)
          consumed += call.exit.rval;
        else if (counts(&entry))
          made++;
      }
    } else if (event == PTRACE_EVENT_EXIT) {
      // Ending by itself: let it end, to be waited for as usual.
      ptrace(PTRACE_DETACH, tracee, nullptr, nullptr);
      following = false;
      return made;
    } else if (event == 0 && stop != SIGTRAP) {
      signal = stop; // a signal for the program, passed on
    }
  }
  return made;
}

int PtySession::killatchange(int changes, int timeoutms) {
  if (!following)
    return -1;
  int made = runcalls(
      changes, false,
      [](const void *entry) {
        const auto *call = static_cast<const __ptrace_syscall_info *>(entry);
        return changesafile(call->entry.nr, call->entry.args);
      },
      nowms() + timeoutms);
  if (following)
    killfollowed();
  return made;
}

// Turns the call at whose entry the followed process is held into none
// and lets it run to that call's exit: `registers` (a user_regs_struct)
// get the registers there, `number` the call's own number. x86-64 only.
bool PtySession::unmakecall(long long deadline, void *registers,
                            unsigned long long &number) {
#if defined(__x86_64__)
  struct user_regs_struct &regs =
      *static_cast<struct user_regs_struct *>(registers);
  if (ptrace(PTRACE_GETREGS, tracee, nullptr, &regs) != 0)
    return false;
  number = regs.orig_rax;
  regs.orig_rax = static_cast<unsigned long long>(-1);
  int raw = 0;
  return ptrace(PTRACE_SETREGS, tracee, nullptr, &regs) == 0 &&
         ptrace(PTRACE_SYSCALL, tracee, nullptr, nullptr) == 0 &&
         awaitstop(raw, deadline) && following &&
         WSTOPSIG(raw) == (SIGTRAP | 0x80) &&
         ptrace(PTRACE_GETREGS, tracee, nullptr, &regs) == 0;
#else
  (void)deadline;
  (void)registers;
  (void)number;
  return false;
#endif
}

// Holds the followed process back at the entry of a system call and stops
// it there, unfollowed: the call is not made now but turned into none,
// and the process is set to make it again (its instruction pointer back
// on the two bytes of the `syscall` instruction, the call's number back in
// place) once it goes on; a SIGSTOP is waiting for it as it is let go, so
// it stops before it makes the call. x86-64 only.
bool PtySession::stopbeforecall(long long deadline) {
#if defined(__x86_64__)
  struct user_regs_struct regs;
  unsigned long long number = 0;
  if (!unmakecall(deadline, &regs, number))
    return false;
  regs.rax = number;
  regs.rip -= 2;
  if (ptrace(PTRACE_SETREGS, tracee, nullptr, &regs) != 0 ||
      kill(tracee, SIGSTOP) != 0)
    return false;
  ptrace(PTRACE_DETACH, tracee, nullptr, nullptr);
  following = false;
  return true;
#else
  (void)deadline;
  return false;
#endif
}

// Makes the call at whose entry the followed process is held fail with
// `error`, unmade: its number turned into none, its result set to -error
// at its exit; then lets the process go on, unfollowed. x86-64 only.
bool PtySession::failcall(int error, long long deadline) {
#if defined(__x86_64__)
  struct user_regs_struct regs;
  unsigned long long number = 0;
  if (!unmakecall(deadline, &regs, number))
    return false;
  regs.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
  if (ptrace(PTRACE_SETREGS, tracee, nullptr, &regs) != 0)
    return false;
  ptrace(PTRACE_DETACH, tracee, nullptr, nullptr);
  following = false;
  return true;
#else
  (void)error;
  (void)deadline;
  return false;
#endif
}

int PtySession::failatwrite(
    const std::function<bool(const FollowedWrite &)> &counted, int error,
    int timeoutms) {
  if (!following)
    return -1;
  long long deadline = nowms() + timeoutms;
  int made = runcalls(1, true, writecounter(counted), deadline);
  if (made == 0 && following) {
    if (failcall(error, deadline))
      return 0;
    killfollowed();
    return -1;
  }
  if (made >= 0 && following) {
    ptrace(PTRACE_DETACH, tracee, nullptr, nullptr);
    following = false;
  }
  return made < 0 ? -1 : 1;
}

// Tells the followed process's writes into a file (write, pwrite64 on a
// descriptor past standard error) to `counted`, by the file's name.
std::function<bool(const void *entry)> PtySession::writecounter(
    const std::function<bool(const FollowedWrite &)> &counted) {
  pid_t process = tracee;
  return [counted, process](const void *entry) {
    const auto *call = static_cast<const __ptrace_syscall_info *>(entry);
    std::uint64_t nr = call->entry.nr;
    const std::uint64_t *args = call->entry.args;
    if ((nr != SYS_write && nr != SYS_pwrite64) || args[0] <= 2)
      return false;
    char path[4096];
    std::string link =
        "/proc/" + std::to_string(process) + "/fd/" + std::to_string(args[0]);
    ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    if (length < 0)
      return false;
    path[length] = '\0';
    const char *slash = std::strrchr(path, '/');
    FollowedWrite write = {slash ? slash + 1 : path,
                           nr == SYS_pwrite64 ? static_cast<long long>(args[3])
                                              : -1,
                           static_cast<std::size_t>(args[2])};
    return counted(write);
  };
}

int PtySession::stopatwrite(
    int writes, const std::function<bool(const FollowedWrite &)> &counted,
    int timeoutms) {
  if (!following || writes < 1)
    return -1;
  return stopatcall(writes, writecounter(counted), nowms() + timeoutms);
}

// Runs the followed process on to the entry of the `wanted`-th call that
// `counts` accepts and stops it there (stopbeforecall).
int PtySession::stopatcall(int wanted,
                           const std::function<bool(const void *entry)> &counts,
                           long long deadline) {
  int made = runcalls(wanted, true, counts, deadline);
  if (made == wanted - 1 && following) {
    if (stopbeforecall(deadline))
      return made;
    killfollowed();
    return -1;
  }
  // Waiting for input, or ended: let go.
  if (made >= 0 && following) {
    ptrace(PTRACE_DETACH, tracee, nullptr, nullptr);
    following = false;
  }
  return made;
}

int PtySession::stopatcut(int timeoutms) {
  if (!following)
    return -1;
  auto counts = [](const void *entry) {
    return static_cast<const __ptrace_syscall_info *>(entry)->entry.nr ==
           SYS_ftruncate;
  };
  return stopatcall(1, counts, nowms() + timeoutms) == 0 ? 0 : -1;
}

bool moveclocks(pid_t pid, long seconds, bool asleep) {
  std::string command = programpath("fakeclock") +
                        (asleep ? " --sleep " : " --stop ") +
                        std::to_string(seconds) + " " + std::to_string(pid);
  return std::system(command.c_str()) == 0;
}

bool moveclocksandfail(pid_t pid, long seconds, const std::string &file,
                       long long offset, int error) {
  std::string command = programpath("fakeclock") + " --stop " +
                        std::to_string(seconds) + " " + std::to_string(pid) +
                        " " + file + " " + std::to_string(offset) + " " +
                        std::to_string(error);
  return std::system(command.c_str()) == 0;
}
