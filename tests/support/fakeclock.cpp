// Runs a program on a fake clock, as libfaketime does, but for a program
// that is linked statically too: a preloaded library cannot reach such a
// program, so the clock is faked from outside, by a tracer.
//
// fakeclock PROGRAM [ARGUMENT...]
//   Runs PROGRAM in this very process (same process number, same terminal,
//   same parent), with the clock that the environment describes in
//   libfaketime's words (the part of them that the tests use):
//     FAKETIME="@YYYY-MM-DD HH:MM:SS"   the clock starts at that local time
//     FAKETIME="+N" or "-N"             the clock is N seconds off
//     followed by " iS"                 every reading moves it S seconds on
//     and/or " xR"                      it runs R times as fast
//     DONT_FAKE_MONOTONIC=1             the monotonic clock stays true
//   Exits with status 2 and one line when FAKETIME says something else.
//
// fakeclock --sleepable PROGRAM [ARGUMENT...]
//   Runs PROGRAM on the true clocks, but with every reading of a clock a
//   system call (the clock page hidden, as below, and the tracer gone at
//   once), so that a tracer that comes later can move its clocks:
//
// fakeclock --sleep SECONDS PID
// fakeclock --stop SECONDS PID
// fakeclock --stop SECONDS PID FILE OFFSET ERROR
//   From now on, the clocks of the running process PID (started with
//   --sleepable) read SECONDS later than they are, as after the machine
//   slept that long (the wall clock and CLOCK_BOOTTIME move on, the
//   monotonic clock does not: it stops while the machine sleeps), or after
//   the process was stopped that long (all of them move on). Returns once
//   the tracer holds the process, which may be stopped; the tracer ends
//   with it. Said again of the same process, the tracer that holds it
//   already moves its clocks further on (asked with a signal that carries
//   the milliseconds: SIGUSR1 for a stop, SIGUSR2 for a sleep; it answers
//   with SIGUSR1), and this returns once it has. With FILE, OFFSET and
//   ERROR (for a process that no tracer holds yet), the process's next
//   write into a file named FILE (its last part) at OFFSET (-1: any) fails
//   with the errno value ERROR, unmade, once: a share that answers one call
//   with an error after a stop.
//
// How: a tracer process of its own (not a child of the program, outside its
// session, so that the terminal's signals do not reach it) traces this
// process through its exec. At the exec it hides the kernel's fast clock
// page from the new program (the entry of the auxiliary vector that tells
// the C library where it is), so that every reading of the clock is a
// system call; at the end of each such call it rewrites the result. It
// ends when the program ends, and the kernel kills the program should the
// tracer die first; it lets go of a program that names a tracer of its
// own (as the sanitizers' leak checker does at the end). x86-64 Linux only.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The fake clock: value = base + (true value - true value at the start)
// * rate + readings * step.
struct Clock {
  double base = 0;
  double trueatstart = 0;
  double rate = 1;
  double step = 0;
  bool fake = true;
};

struct Settings {
  Clock wall;      // CLOCK_REALTIME and its kin, time(), gettimeofday()
  Clock monotonic; // CLOCK_MONOTONIC and its kin
  Clock boot;      // CLOCK_BOOTTIME: the monotonic clock with the sleeps
  long readings = 0;
  bool letgo = false;    // --sleepable: let go of the program at its start
  bool attached = false; // --sleep, --stop: the program runs already
  // A write to fail once: into the file named `failfile`, at `failoffset`
  // (-1: any), with `failerror`; empty when none.
  std::string failfile;
  long long failoffset = -1;
  int failerror = 0;
};

[[noreturn]] void die(const char *what) {
  std::fprintf(stderr, "fakeclock: %s\n", what);
  std::exit(2);
}

double seconds(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// FAKETIME as libfaketime reads it, the forms listed at the top.
Settings parse(const char *text) {
  Settings settings;
  std::string rest = text ? text : "";
  if (rest.empty())
    die("FAKETIME is not set");
  double now = seconds(CLOCK_REALTIME);
  settings.wall.trueatstart = now;
  settings.monotonic.trueatstart = seconds(CLOCK_MONOTONIC);
  settings.monotonic.base = settings.monotonic.trueatstart;
  settings.boot.trueatstart = seconds(CLOCK_BOOTTIME);
  settings.boot.base = settings.boot.trueatstart;
  std::size_t used = 0;
  if (rest[0] == '@') {
    struct tm when = {};
    const char *end = strptime(rest.c_str() + 1, "%Y-%m-%d %H:%M:%S", &when);
    if (!end)
      die("FAKETIME: no date and time after @");
    when.tm_isdst = -1;
    settings.wall.base = static_cast<double>(std::mktime(&when));
    used = static_cast<std::size_t>(end - rest.c_str());
  } else if (rest[0] == '+' || rest[0] == '-') {
    char *end = nullptr;
    double offset = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str() + 1)
      die("FAKETIME: no number of seconds after the sign");
    settings.wall.base = now + offset;
    used = static_cast<std::size_t>(end - rest.c_str());
  } else {
    die("FAKETIME must begin with @, + or -");
  }
  while (used < rest.size()) {
    if (rest[used] == ' ') {
      used++;
      continue;
    }
    char kind = rest[used];
    char *end = nullptr;
    double value = std::strtod(rest.c_str() + used + 1, &end);
    if ((kind != 'i' && kind != 'x') || end == rest.c_str() + used + 1 ||
        !std::isfinite(value) || (kind == 'x' && value <= 0))
      die("FAKETIME: after the start only \" iSECONDS\" and \" xRATE\"");
    for (Clock *clock : {&settings.wall, &settings.monotonic, &settings.boot})
      (kind == 'i' ? clock->step : clock->rate) = value;
    used = static_cast<std::size_t>(end - rest.c_str());
  }
  const char *monotonic = std::getenv("DONT_FAKE_MONOTONIC");
  settings.monotonic.fake = !(monotonic && std::strcmp(monotonic, "1") == 0);
  settings.boot.fake = settings.monotonic.fake;
  return settings;
}

// Moves the clocks `later` seconds further on from now, as after a sleep
// of the machine (`asleep`: the monotonic clock does not count it) or a
// stop of the process; a monotonic clock left true until then starts
// from its true reading.
void moveon(Settings &settings, double later, bool asleep) {
  settings.wall.base += later;
  settings.boot.base += later;
  if (asleep)
    return;
  if (!settings.monotonic.fake) {
    settings.monotonic.fake = true;
    settings.monotonic.trueatstart = seconds(CLOCK_MONOTONIC);
    settings.monotonic.base = settings.monotonic.trueatstart;
  }
  settings.monotonic.base += later;
}

// The clocks of a process that slept (`asleep`) or was stopped for
// `later` seconds: each true reading that much later, from now on.
Settings movedon(double later, bool asleep) {
  Settings settings;
  settings.attached = true;
  settings.wall.trueatstart = seconds(CLOCK_REALTIME);
  settings.wall.base = settings.wall.trueatstart;
  settings.boot.trueatstart = seconds(CLOCK_BOOTTIME);
  settings.boot.base = settings.boot.trueatstart;
  settings.monotonic.fake = false;
  moveon(settings, later, asleep);
  return settings;
}

// A further move asked of the running tracer, kept by the signal's handler
// until the tracer's loop makes it: the milliseconds, its kind and who
// asked (who waits for the answer).
volatile sig_atomic_t moveasked = 0;
volatile sig_atomic_t movems = 0;
volatile sig_atomic_t moveasleep = 0;
volatile sig_atomic_t moveasker = 0;

void onmove(int signal, siginfo_t *info, void *) {
  movems = info->si_value.sival_int;
  moveasleep = signal == SIGUSR2;
  moveasker = info->si_pid;
  moveasked = 1;
}

// The tracer takes SIGUSR1 and SIGUSR2 as asks to move the clocks on; the
// handler interrupts its wait, so that a move asked while the program
// sleeps is made at once.
void takemoves() {
  struct sigaction action = {};
  action.sa_sigaction = onmove;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, nullptr);
  sigaction(SIGUSR2, &action, nullptr);
}

// Makes a move asked since the last look, and answers whoever asked.
void makeasked(Settings &settings) {
  if (!moveasked)
    return;
  moveasked = 0;
  moveon(settings, movems / 1000.0, moveasleep != 0);
  kill(static_cast<pid_t>(moveasker), SIGUSR1);
}

// Which of the three clocks a clock id reads, or nullptr for one left alone
// (the CPU-time clocks).
Clock *clockof(Settings &settings, unsigned long long id) {
  switch (id) {
  case CLOCK_REALTIME:
  case CLOCK_REALTIME_COARSE:
  case CLOCK_REALTIME_ALARM:
  case CLOCK_TAI:
    return &settings.wall;
  case CLOCK_MONOTONIC:
  case CLOCK_MONOTONIC_RAW:
  case CLOCK_MONOTONIC_COARSE:
    return settings.monotonic.fake ? &settings.monotonic : nullptr;
  case CLOCK_BOOTTIME:
  case CLOCK_BOOTTIME_ALARM:
    return settings.boot.fake ? &settings.boot : nullptr;
  default:
    return nullptr;
  }
}

// The fake reading for a true one; each reading moves the clock on.
double fakevalue(Settings &settings, Clock &clock, double truevalue) {
  double value = clock.base + (truevalue - clock.trueatstart) * clock.rate +
                 static_cast<double>(settings.readings) * clock.step;
  settings.readings++;
  return value;
}

bool peek(pid_t pid, unsigned long long address, long &word) {
  errno = 0;
  word = ptrace(PTRACE_PEEKDATA, pid, address, nullptr);
  return errno == 0;
}

bool poke(pid_t pid, unsigned long long address, long word) {
  return ptrace(PTRACE_POKEDATA, pid, address, word) == 0;
}

// Two words in memory: seconds and a fraction (nanoseconds, or
// microseconds for gettimeofday).
bool rewritepair(Settings &settings, Clock &clock, pid_t pid,
                 unsigned long long address, double unit) {
  long whole = 0;
  long part = 0;
  if (!peek(pid, address, whole) || !peek(pid, address + 8, part))
    return false;
  double value =
      fakevalue(settings, clock, static_cast<double>(whole) + part / unit);
  double floor = std::floor(value);
  return poke(pid, address, static_cast<long>(floor)) &&
         poke(pid, address + 8, static_cast<long>((value - floor) * unit));
}

// At the end of a system call that read the clock: the result made fake.
void rewrite(Settings &settings, pid_t pid, unsigned long long number,
             const unsigned long long *args) {
  struct user_regs_struct regs;
  if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0 ||
      static_cast<long long>(regs.rax) < 0)
    return;
  if (number == SYS_time) {
    // time() tells whole seconds only; the true clock is read here, at
    // the same moment, for the fraction.
    double value = fakevalue(settings, settings.wall, seconds(CLOCK_REALTIME));
    regs.rax = static_cast<unsigned long long>(std::floor(value));
    ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
    if (args[0])
      poke(pid, args[0], static_cast<long>(regs.rax));
  } else if (number == SYS_gettimeofday && args[0]) {
    rewritepair(settings, settings.wall, pid, args[0], 1e6);
  } else if (number == SYS_clock_gettime && args[1]) {
    Clock *clock = clockof(settings, args[0]);
    if (clock)
      rewritepair(settings, *clock, pid, args[1], 1e9);
  }
}

// Hides the kernel's clock page from the program that has just been
// started: its entry in the auxiliary vector, found after the arguments
// and the environment on the new stack, becomes one to ignore.
bool hideclockpage(pid_t pid) {
  struct user_regs_struct regs;
  if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0)
    return false;
  unsigned long long at = regs.rsp;
  long count = 0;
  if (!peek(pid, at, count))
    return false;
  at += 8 * (static_cast<unsigned long long>(count) + 2); // argc, argv, NULL
  long word = 1;
  while (peek(pid, at, word) && word != 0) // the environment
    at += 8;
  at += 8;
  for (;; at += 16) {
    long type = 0;
    if (!peek(pid, at, type))
      return false;
    if (type == AT_NULL)
      return true;
    if (type == AT_SYSINFO_EHDR)
      return poke(pid, at, AT_IGNORE);
  }
}

// Whether the call names a tracer of the program's own: the leak checker
// of the sanitizers does so at the program's end, and cannot trace it
// while this tracer does. The program is let go there, on its true
// clocks from then on.
bool namesatracer(unsigned long long number, const unsigned long long *args) {
  return number == SYS_prctl && args[0] == PR_SET_PTRACER;
}

// True when the call is a write into the file that the settings fail,
// at their offset; that file's name is then forgotten, so that it fails
// once.
bool failsnow(Settings &settings, pid_t pid, unsigned long long number,
              const unsigned long long *args) {
  if (settings.failfile.empty() ||
      (number != SYS_write && number != SYS_pwrite64) ||
      (settings.failoffset >= 0 &&
       (number != SYS_pwrite64 ||
        static_cast<long long>(args[3]) != settings.failoffset)))
    return false;
  char path[4096];
  std::string link =
      "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(args[0]);
  ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  if (length < 0)
    return false;
  path[length] = '\0';
  const char *slash = std::strrchr(path, '/');
  if (settings.failfile != (slash ? slash + 1 : path))
    return false;
  settings.failfile.clear();
  return true;
}

// Turns the call at whose entry `pid` stands into none; `failing` tells
// its exit to answer -error.
void unmake(pid_t pid) {
  struct user_regs_struct regs;
  if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0) {
    regs.orig_rax = static_cast<unsigned long long>(-1);
    ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
  }
}

void answererror(pid_t pid, int error) {
  struct user_regs_struct regs;
  if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0) {
    regs.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
    ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
  }
}

// The tracer: follows `pid` until it ends, or names a tracer of its own.
[[noreturn]] void trace(pid_t pid, Settings settings) {
  bool failing = false;
  bool started = settings.attached;
  unsigned long long number = 0;
  unsigned long long args[6] = {};
  takemoves();
  for (;;) {
    makeasked(settings);
    int status = 0;
    if (waitpid(pid, &status, __WALL) < 0) {
      if (errno == EINTR)
        continue;
      _exit(0);
    }
    if (WIFEXITED(status) || WIFSIGNALED(status))
      _exit(0);
    if (!WIFSTOPPED(status))
      continue;
    int signal = WSTOPSIG(status);
    int event = status >> 16;
    int deliver = 0;
    if (signal == (SIGTRAP | 0x80)) {
      struct __ptrace_syscall_info info;
      if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0) {
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
          number = info.entry.nr;
          std::memcpy(args, info.entry.args, sizeof args);
          if (started && namesatracer(number, args)) {
            ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
            _exit(0);
          }
          failing = started && failsnow(settings, pid, number, args);
          if (failing)
            unmake(pid);
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && failing) {
          answererror(pid, settings.failerror);
          failing = false;
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && started) {
          rewrite(settings, pid, number, args);
        }
      }
    } else if (event == PTRACE_EVENT_EXEC) {
      if (!started && !hideclockpage(pid)) {
        kill(pid, SIGKILL);
        _exit(1);
      }
      started = true;
      if (settings.letgo) {
        ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
        _exit(0);
      }
    } else if (event == PTRACE_EVENT_STOP) {
      // A stop by a stop signal: the program stays stopped until a
      // SIGCONT, as without a tracer.
      if (signal == SIGSTOP || signal == SIGTSTP || signal == SIGTTIN ||
          signal == SIGTTOU) {
        ptrace(PTRACE_LISTEN, pid, nullptr, nullptr);
        continue;
      }
    } else if (event == 0) {
      deliver = signal; // a signal for the program: passed on
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
  }
}

bool readall(int fd, void *data, std::size_t size) {
  return read(fd, data, size) == static_cast<ssize_t>(size);
}

bool writeall(int fd, const void *data, std::size_t size) {
  return write(fd, data, size) == static_cast<ssize_t>(size);
}

// Starts the tracer as a process of its own: a grandchild, so that it is
// not a child of the program, in a session of its own, with no terminal
// and none of this process's files. It is allowed to trace `program` (this
// process, or with --sleep and --stop one that runs already), attaches,
// and tells so before this process goes on (to the exec, or to its end).
void starttracer(const Settings &settings, pid_t program) {
  int up[2];   // tracer to this process
  int down[2]; // this process to the tracer
  if (pipe2(up, O_CLOEXEC) != 0 || pipe2(down, O_CLOEXEC) != 0)
    die("cannot make a pipe");
  pid_t middle = fork();
  if (middle < 0)
    die("cannot start the tracer");
  if (middle == 0) {
    if (fork() != 0)
      _exit(0);
    setsid();
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; fd++)
      dup2(null, fd);
    for (int fd = 3; fd < 1024; fd++)
      if (fd != up[1] && fd != down[0])
        close(fd);
    pid_t self = getpid();
    char go = 0;
    if (!writeall(up[1], &self, sizeof self) || !readall(down[0], &go, 1))
      _exit(1);
    long options =
        PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    char attached = ptrace(PTRACE_SEIZE, program, nullptr, options) == 0;
    // A process that runs (or sleeps in a call) is stopped at once, so
    // that the tracer follows its calls from here on, not from its next
    // signal.
    if (attached && settings.attached)
      ptrace(PTRACE_INTERRUPT, program, nullptr, nullptr);
    if (!writeall(up[1], &attached, 1) || !attached)
      _exit(1);
    close(up[1]);
    close(down[0]);
    trace(program, settings);
  }
  waitpid(middle, nullptr, 0);
  close(up[1]);
  close(down[0]);
  pid_t tracer = 0;
  if (!readall(up[0], &tracer, sizeof tracer))
    die("the tracer did not start");
  // Where only a parent may trace its children, this process names its
  // tracer itself.
  if (program == getpid())
    prctl(PR_SET_PTRACER, tracer, 0, 0, 0);
  char go = 1;
  char attached = 0;
  if (!writeall(down[1], &go, 1) || !readall(up[0], &attached, 1) || !attached)
    die("the tracer could not attach (is tracing allowed here?)");
  close(up[0]);
  close(down[1]);
}

// The first line of a small file of /proc that starts with `key`, the
// rest of it after the key; "" when there is none (the process ended).
std::string procline(const std::string &path, const char *key) {
  FILE *file = std::fopen(path.c_str(), "r");
  if (!file)
    return "";
  char line[256];
  std::string found;
  std::size_t size = std::strlen(key);
  while (std::fgets(line, sizeof line, file))
    if (std::strncmp(line, key, size) == 0) {
      found = line + size;
      break;
    }
  std::fclose(file);
  return found;
}

// The tracer of an earlier --sleep or --stop that follows `pid`, or 0.
pid_t clocktracerof(pid_t pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  long tracer = std::strtol(procline(proc + "/status", "TracerPid:").c_str(),
                            nullptr, 10);
  if (tracer <= 0 || procline("/proc/" + std::to_string(tracer) + "/comm",
                              "") != "fakeclock\n")
    return 0;
  return static_cast<pid_t>(tracer);
}

// Asks the running tracer to move the clocks on, and waits for its answer
// (ten seconds at most).
bool askmove(pid_t tracer, double later, bool asleep) {
  sigset_t answer;
  sigemptyset(&answer);
  sigaddset(&answer, SIGUSR1);
  sigprocmask(SIG_BLOCK, &answer, nullptr);
  union sigval value;
  value.sival_int = static_cast<int>(std::lround(later * 1000));
  if (sigqueue(tracer, asleep ? SIGUSR2 : SIGUSR1, value) != 0)
    return false;
  struct timespec limit = {10, 0};
  for (;;) {
    siginfo_t info;
    int got = sigtimedwait(&answer, &info, &limit);
    if (got == SIGUSR1 && info.si_pid == tracer)
      return true;
    if (got < 0 && errno != EINTR)
      return false;
  }
}

// --sleep SECONDS PID and --stop SECONDS PID: the tracer takes the
// running process and moves its clocks on from now, or the tracer that
// holds it already moves them further.
int movelater(const char *how, const char *later, const char *process,
              char **fail = nullptr) {
  char *end = nullptr;
  double seconds = std::strtod(later, &end);
  long pid = std::strtol(process, nullptr, 10);
  if (end == later || *end || !std::isfinite(seconds) || pid <= 0 ||
      seconds * 1000 >= 2147483647.0)
    die("usage: fakeclock --sleep|--stop SECONDS PID");
  bool asleep = std::strcmp(how, "--sleep") == 0;
  pid_t tracer = clocktracerof(static_cast<pid_t>(pid));
  if (tracer > 0) {
    if (!askmove(tracer, seconds, asleep))
      die("the tracer of that process did not move its clocks");
    return 0;
  }
  Settings settings = movedon(seconds, asleep);
  if (fail) {
    settings.failfile = fail[0];
    settings.failoffset = std::strtoll(fail[1], nullptr, 10);
    settings.failerror = static_cast<int>(std::strtol(fail[2], nullptr, 10));
  }
  starttracer(settings, static_cast<pid_t>(pid));
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: fakeclock PROGRAM [ARGUMENT...]\n");
    return 2;
  }
#if !defined(__x86_64__)
  die("runs on x86-64 Linux only");
#endif
  if (argc == 4 && (std::strcmp(argv[1], "--sleep") == 0 ||
                    std::strcmp(argv[1], "--stop") == 0))
    return movelater(argv[1], argv[2], argv[3]);
  if (argc == 7 && std::strcmp(argv[1], "--stop") == 0)
    return movelater(argv[1], argv[2], argv[3], argv + 4);
  int first = 1;
  Settings settings;
  if (std::strcmp(argv[1], "--sleepable") == 0 && argc > 2) {
    settings.letgo = true;
    first = 2;
  } else {
    settings = parse(std::getenv("FAKETIME"));
  }
  starttracer(settings, getpid());
  // The tracer that moves the clocks later is no parent of the program.
  if (settings.letgo)
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  execv(argv[first], argv + first);
  std::fprintf(stderr, "fakeclock: cannot run %s: %s\n", argv[first],
               std::strerror(errno));
  return 127;
}
