// A shell of the smallest kind with job control, for the tests of Ctrl-Z:
// it runs one program (its arguments) as a job of its own, in the
// foreground of its terminal, and reports on the terminal:
//   [job PID]                          the job has started
//   [stopped; line editing X, echo Y]  the job has stopped, and the
//                                      terminal's mode at that moment
//   [continued]                        after a line "fg" was typed
//   [exit N] or [signal N]             the job has ended
// As under a real shell, the job's process group has a parent in the same
// session, so a stop signal stops it (an orphaned group ignores it), and
// once the job has stopped the shell puts back the terminal's mode as it
// found it at start (after telling the mode that the job left).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A line typed while the job is stopped, read byte by byte in whatever mode
// the job left the terminal. False at the end of input.
bool readline(std::string &line) {
  line.clear();
  char byte;
  while (read(STDIN_FILENO, &byte, 1) == 1) {
    if (byte == '\n' || byte == '\r')
      return true;
    line += byte;
  }
  return false;
}

void say(const char *text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Says how the terminal's mode stands.
void saymode() {
  struct termios mode = {};
  tcgetattr(STDIN_FILENO, &mode);
  std::printf("\n[stopped; line editing %s, echo %s]\n",
              mode.c_lflag & ICANON ? "on" : "off",
              mode.c_lflag & ECHO ? "on" : "off");
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: jobshell PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  // The shell's own: it hands the terminal back and forth.
  for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT})
    signal(sig, SIG_IGN);
  struct termios shellmode = {};
  tcgetattr(STDIN_FILENO, &shellmode);
  pid_t job = fork();
  if (job < 0)
    return 126;
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT})
      signal(sig, SIG_DFL);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  std::printf("[job %d]\n", static_cast<int>(job));
  std::fflush(stdout);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR)
        continue;
      return 126;
    }
    if (WIFSTOPPED(status)) {
      tcsetpgrp(STDIN_FILENO, getpgrp());
      saymode();
      tcsetattr(STDIN_FILENO, TCSANOW, &shellmode);
      std::string line;
      do
        if (!readline(line))
          return 1;
      while (line != "fg");
      tcsetpgrp(STDIN_FILENO, job);
      say("[continued]\n");
      kill(-job, SIGCONT);
      continue;
    }
    if (WIFSIGNALED(status)) {
      std::printf("[signal %d]\n", WTERMSIG(status));
      return 128 + WTERMSIG(status);
    }
    std::printf("[exit %d]\n", WEXITSTATUS(status));
    return WEXITSTATUS(status);
  }
}
