// The Windows build of newgame under Wine against the POSIX build: each
// command line in a folder of its own, and what each leaves there.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "testfiles.h"
#include "wine.h"

namespace {

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
  FolderState folder; // every name and every byte left in the folder
};

Outcome runnewgame(bool windows, const std::string &folder,
                   const std::vector<std::string> &args) {
  std::unique_ptr<PtySession> newgame =
      windows ? startwindows("newgame", folder, args)
              : startposix("newgame", folder, args);
  Outcome outcome;
  outcome.status = newgame->wait(60000);
  newgame->waitforend(10000);
  outcome.output = newgame->output();
  outcome.errors = newgame->errors();
  outcome.folder = comparablefolder(folder);
  return outcome;
}

// The output without the manual line that ends a --help: the build here,
// in the checkout, names the checkout's page, and the Windows build the
// zip's README.txt.
std::string withoutmanual(const std::string &output) {
  std::size_t at = output.find("\nManual: ");
  return at == std::string::npos ? output : output.substr(0, at + 1);
}

// The output without the line of a set-up that says which accounts may
// play: a POSIX folder's modes tell it, and Windows keeps it in the access
// lists that the folder hands on, of which the set-up says nothing.
std::string withoutaccounts(const std::string &output) {
  for (const char *line :
       {"newgame: only this account may play", "newgame: the folder's group"}) {
    std::size_t at = output.find(line);
    if (at != std::string::npos)
      return output.substr(0, at) + output.substr(output.find('\n', at) + 1);
  }
  return output;
}

struct Case {
  std::vector<std::string> args;
  bool gamethere; // a game is in the folder already
  int status;
  bool warns; // the game there was just set up, so it may still be played
};

} // namespace

// Set-ups, refusals and --help: the same status, the same messages, and
// byte for byte the same game files (no "\r" in them), or none at all.
TEST(WindowsNewgame, EveryCommandLineEndsAsOnPosix) {
  const std::vector<Case> cases = {
      {{"abc", "xyz", "pqr"}, false, 0, false},
      {{"--first", "2", "abc", "xyz"}, false, 0, false},
      {{"--", "-ab", "cd!"}, false, 0, false},
      {{"--help"}, false, 0, false},
      {{}, false, 2, false},
      {{"ab"}, false, 2, false},
      {{"a c"}, false, 2, false},
      {{"abc", "abc"}, false, 2, false},
      {{"--first", "3", "abc", "xyz"}, false, 2, false},
      {{"--first", "x", "abc"}, false, 2, false},
      {{"aaa", "bbb", "ccc", "ddd", "eee", "fff", "ggg", "hhh", "iii"},
       false,
       2,
       false},
      {{"abc"}, true, 2, false},
      {{"--force", "--first", "2", "abc", "xyz"}, true, 0, true},
  };
  for (const Case &c : cases) {
    std::string line;
    for (const std::string &arg : c.args)
      line += "[" + arg + "]";
    SCOPED_TRACE(line + (c.gamethere ? " over a game" : ""));
    Outcome outcomes[2];
    for (int windows = 0; windows < 2; windows++) {
      std::string folder = makefolder();
      ASSERT_NE("", folder);
      if (c.gamethere)
        setupgame(folder, {"old", "one"}, 2);
      outcomes[windows] = runnewgame(windows == 1, folder, c.args);
      removefolder(folder);
    }
    const Outcome &posix = outcomes[0];
    const Outcome &windows = outcomes[1];
    EXPECT_EQ(c.status, posix.status);
    EXPECT_EQ(posix.status, windows.status);
    EXPECT_EQ(withoutaccounts(withoutmanual(posix.output)),
              withoutmanual(windows.output));
    EXPECT_EQ(posix.errors, windows.errors);
    EXPECT_EQ(posix.folder, windows.folder);
    EXPECT_EQ(c.status == 0 && !c.warns, posix.errors.empty()) << posix.errors;
    if (c.warns) {
      EXPECT_NE(std::string::npos,
                posix.errors.find("played within the last minute"))
          << posix.errors;
    }
  }
}
