// Starts a program on a pseudo-terminal, as a player would, and measures
// the time from its start until its first screen is out: until the last
// byte of its first burst of output, which must hold TEXT and ends when
// nothing more has come for QUIET milliseconds. The
// program is killed right after. The runs are repeated, and the median is
// printed in milliseconds.
//
// Then the program is started a few more times under /usr/bin/time -v,
// killed in the same way once its first screen is out, and the median of
// the peak resident memory that time reports is printed in kilobytes.
//
// Output: one line, "STARTUP_MS PEAK_KB".
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "benchsupport.h"
#include "ptysession.h"

namespace {

const char *const Usage =
    "firstscreen --text TEXT [--runs N] [--memoryruns N] [--quiet MS] "
    "[--dir DIR] -- PROGRAM [ARGUMENT...]";

struct Settings {
  int runs = 20;
  int memoryruns = 5;
  std::string text;
  int quietms = 300;
  std::string dir;
  std::string program;
  std::vector<std::string> args;
};

// Reads the first screen; false when it did not come. A program that ends
// after showing it (as /bin/echo, the baseline of a start) has ended its
// first screen too.
bool firstscreen(PtySession &session, const Settings &settings) {
  return session.waitfor(settings.text, 10000) &&
         (session.waitquiet(settings.quietms, 10000) || session.waitforend(0));
}

PtyOptions optionsfor(const Settings &settings,
                      const std::vector<std::string> &args) {
  PtyOptions options;
  options.faketime = false;
  options.workdir = settings.dir;
  options.args = args;
  return options;
}

// Milliseconds from the start to the end of the first screen.
double startup(const Settings &settings) {
  PtySession session(settings.program, optionsfor(settings, settings.args));
  if (!firstscreen(session, settings)) {
    std::fprintf(stderr, "firstscreen: no first screen from %s\n",
                 settings.program.c_str());
    std::exit(1);
  }
  return static_cast<double>(session.lastoutputus() - session.startedus()) /
         1000.0;
}

// Peak resident memory in kilobytes, as /usr/bin/time -v reports it.
double peakmemory(const Settings &settings) {
  char report[] = "/tmp/firstscreen-time-XXXXXX";
  int fd = mkstemp(report);
  if (fd < 0) {
    std::perror("firstscreen: mkstemp");
    std::exit(1);
  }
  close(fd);
  std::vector<std::string> args = {"-v", "-o", report, settings.program};
  args.insert(args.end(), settings.args.begin(), settings.args.end());
  {
    PtySession session("/usr/bin/time", optionsfor(settings, args));
    if (!firstscreen(session, settings)) {
      std::fprintf(stderr, "firstscreen: no first screen from %s\n",
                   settings.program.c_str());
      std::exit(1);
    }
    // Kill the program, not time, which then writes its report and ends.
    for (pid_t child : childrenof(session.pid()))
      kill(child, SIGKILL);
    session.wait(10000);
  }
  std::string text = readwhole(report);
  unlink(report);
  const std::string key = "Maximum resident set size (kbytes): ";
  std::size_t at = text.find(key);
  if (at == std::string::npos) {
    std::fprintf(stderr, "firstscreen: no memory report for %s\n",
                 settings.program.c_str());
    std::exit(1);
  }
  return std::atof(text.c_str() + at + key.size());
}

} // namespace

int main(int argc, char **argv) {
  Settings settings;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
    std::string option = argv[i];
    if (i + 1 >= argc)
      usage(Usage);
    const char *value = argv[++i];
    if (option == "--runs")
      settings.runs = std::atoi(value);
    else if (option == "--memoryruns")
      settings.memoryruns = std::atoi(value);
    else if (option == "--text")
      settings.text = value;
    else if (option == "--quiet")
      settings.quietms = std::atoi(value);
    else if (option == "--dir")
      settings.dir = value;
    else
      usage(Usage);
  }
  if (i + 1 >= argc || settings.text.empty() || settings.runs < 1 ||
      settings.memoryruns < 1)
    usage(Usage);
  settings.program = argv[i + 1];
  settings.args.assign(argv + i + 2, argv + argc);

  std::vector<double> times;
  for (int run = 0; run < settings.runs; run++)
    times.push_back(startup(settings));
  std::vector<double> peaks;
  for (int run = 0; run < settings.memoryruns; run++)
    peaks.push_back(peakmemory(settings));
  std::printf("%.2f %.0f\n", median(times), median(peaks));
  return 0;
}
