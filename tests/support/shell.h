// Runs command lines through the shell, for the tests of scripts and of
// installed programs.
#pragma once

#include <string>

struct ShellResult {
  int status;         // the exit status, or -1 when it did not exit
  std::string output; // standard output with standard error folded in
};

// Runs `line` with /bin/sh, standard input from /dev/null.
ShellResult runshell(const std::string &line);
