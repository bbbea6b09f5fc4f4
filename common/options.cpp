#include "options.h"

#include <cstring>
#include <filesystem>
#include <string>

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

// The manual page of a checkout, when the program is a build inside one:
// the build puts its programs two folders down (build/bin/solo), and the
// checkout's man/ holds the pages under the programs' short names. Said
// as a path that opens from the current folder: "./man/solo.6" in the
// checkout itself, the whole path elsewhere. Empty when there is none, as
// for an installed program, one found on the PATH, whose folder the
// command it was started by does not tell, or one on Windows.
std::string checkoutpage() {
  namespace fs = std::filesystem;
  // Where paths are written with backslashes (Windows) there is no man to
  // open a page with: the players there read the zip's README.txt.
  if (fs::path::preferred_separator != '/')
    return "";
  const char *started = startedcommand();
  if (std::strchr(started, '/') == nullptr &&
      std::strchr(started, '\\') == nullptr)
    return "";
  std::error_code error;
  fs::path program = fs::absolute(fs::path(started), error);
  if (error)
    return "";
  fs::path page = (program.parent_path() / ".." / ".." / "man" /
                   (std::string(ownprogramname()) + ".6"))
                      .lexically_normal();
  if (!fs::is_regular_file(page, error))
    return "";
  fs::path here = fs::current_path(error);
  if (!error) {
    fs::path inside = page.lexically_relative(here);
    if (!inside.empty() && *inside.begin() != "..")
      return "./" + inside.generic_string();
  }
  return page.string();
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

// The page beside the program that runs: the checkout's for a build in
// one, otherwise the page as the package installs it, whatever name the
// program was started as.
void writemanualline(std::FILE *to) {
  std::string page = checkoutpage();
  if (!page.empty())
    std::fprintf(to, "Manual: man %s\n", page.c_str());
  else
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
