#include "options.h"

#include <cstring>

#include "common.h"

namespace {

// The argument as a refusal shows it: control bytes as "?", so that the
// refusal stays one line, and cut to `size` - 1 bytes.
void shownargument(const char *argument, char *shown, std::size_t size) {
  std::size_t n = 0;
  for (; argument[n] != '\0' && n + 1 < size; n++) {
    unsigned char byte = static_cast<unsigned char>(argument[n]);
    shown[n] = byte < 32 || byte == 127 ? '?' : argument[n];
  }
  shown[n] = '\0';
}

} // namespace

StandardOption standardoption(int argc, const char *const *argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
      return OptionHelp;
    if (std::strcmp(argv[i], "--version") == 0)
      return OptionVersion;
  }
  return OptionNone;
}

// The page as the package installs it, whatever the program was started as.
void writemanualline(std::FILE *to) {
  std::fprintf(
      to, "Manual: man 6 seabattle-%s (on Windows: README.txt beside it)\n",
      ownprogramname());
}

void writeusage(std::FILE *to, const char *options) {
  std::fprintf(to, "usage: %s %s\n", programname(), options);
}

// The version comes from the project's own version in the build.
void writeversion() { std::printf("%s %s\n", programname(), GAME_VERSION); }

int answerstandard(int argc, const char *const *argv,
                   void (*writehelp)(std::FILE *to)) {
  switch (standardoption(argc, argv)) {
  case OptionHelp:
    writehelp(stdout);
    writemanualline(stdout);
    return 0;
  case OptionVersion:
    writeversion();
    return 0;
  case OptionNone:
    break;
  }
  return -1;
}

int readoptions(int argc, const char *const *argv,
                void (*writehelp)(std::FILE *to), const char *usage,
                const char *const *own, bool *given, int owncount) {
  int answered = answerstandard(argc, argv, writehelp);
  if (answered >= 0)
    return answered;
  for (int k = 0; k < owncount; k++)
    given[k] = false;
  for (int i = 1; i < argc; i++) {
    int k = 0;
    while (k < owncount && std::strcmp(argv[i], own[k]) != 0)
      k++;
    if (k == owncount) {
      char shown[64];
      shownargument(argv[i], shown, sizeof shown);
      complain(false, "unknown argument \"%s\"; usage: %s %s", shown,
               programname(), usage);
      return 2;
    }
    given[k] = true;
  }
  return -1;
}

int refusetogether(bool first, bool second, const char *names,
                   const char *usage) {
  if (!first || !second)
    return -1;
  complain(false, "%s exclude each other; usage: %s %s", names, programname(),
           usage);
  return 2;
}
