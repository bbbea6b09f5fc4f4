// Real copies of solo and client on pseudo-terminals, for the tests of what
// the terminal layer does around the games: the exits, the output's forms,
// the keys, the stops.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "folder.h"

// What starts a program and how.
struct Start {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string folder; // the working directory ("" for the test's own)
  bool pipes = false;
  bool jobshell = false; // run as a job of the tests' small job shell
  int lines = 60;        // the terminal's size
  int columns = 160;
};

// Starts the program `name` built beside the tests.
std::unique_ptr<PtySession> startprogram(const std::string &name,
                                         const Start &how = {});

// Sets up a game of abc (ships at 1 1, 2 2, 3 3) and xyz (ships at 7 7,
// 8 8, 9 9) in `folder`, xyz to move first, and starts abc's copy as `how`
// says, which has then signed in, placed its ships and shows its first
// wait. Null when it did not get there.
std::unique_ptr<PtySession> waitingabc(const std::string &folder,
                                       Start how = {});

// Starts xyz's copy in `folder`, signs it in and drops its bomb on (row,
// column), which gives abc the turn. Null when it did not get there.
std::unique_ptr<PtySession> xyzbombs(const std::string &folder, int row,
                                     int column);

// xyz bombs (0, 0) (xyzbombs), and abc's copy, woken by a key, shows its
// bombing prompt. xyz's copy, or null when it did not get there.
std::unique_ptr<PtySession> abcsturn(PtySession &abc,
                                     const std::string &folder);

// The end of a program's output on a terminal: the attributes reset
// (ESC[0m) after every colour that was set, then a line break only when
// the text before did not end with one, and nothing after. "" when it is
// so, or what is wrong.
std::string trailerfault(const std::string &output);
