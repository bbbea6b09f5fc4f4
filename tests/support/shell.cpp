/*
 * Runs a command line through popen and gathers its output and exit status.
 */
#include "shell.h"

#include <cstdio>
#include <sys/wait.h>

ShellResult runshell(const std::string &line) {
  ShellResult result = {-1, ""};
  // The parentheses make both redirections cover a whole list such as "a; b".
  FILE *pipe = popen(("(" + line + ") 2>&1 </dev/null").c_str(), "r");
  if (!pipe)
    return result;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
    result.output.append(chunk, got);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
