// The command line of the three programs: --help, -h and --version answer
// on standard output with status 0, without starting a game or touching the
// game folder; any other argument is refused with a usage line on standard
// error and status 2.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "folder.h"
#include "ptysession.h"

namespace {

struct Line {
  std::string program;
  std::vector<std::string> args;
  int status;
  std::string out; // a text that standard output holds ("" for nothing)
  std::string err; // a text that standard error holds ("" for nothing)
};

} // namespace

TEST(CommandLine, OptionsOfTheThreePrograms) {
  const std::string version = " " + std::string(PROJECT_VERSION) + "\n";
  const std::vector<Line> lines = {
      {"solo", {"--help"}, 0, "Manual: man 6 seabattle-solo (", ""},
      {"solo", {"-h"}, 0, "usage: solo", ""},
      {"solo",
       {"-h"},
       0,
       "the game waits:\ntype any number and press Enter",
       ""},
      {"solo", {"--version"}, 0, "solo" + version, ""},
      {"solo", {"--nonsense", "--help"}, 0, "usage: solo", ""},
      {"solo", {"x"}, 2, "", "solo: unknown argument \"x\"; usage: solo"},
      {"solo", {"--watch"}, 2, "", "usage: solo [--help | --version]\n"},
      {"solo", {"-"}, 2, "", "unknown argument \"-\""},
      {"client", {"--help"}, 0, "Manual: man 6 seabattle-client (", ""},
      {"client", {"-h"}, 0, "--watch", ""},
      {"client", {"--version"}, 0, "client" + version, ""},
      {"client", {"--watch", "--version"}, 0, "client" + version, ""},
      {"client", {"--watch", "abc"}, 2, "", "unknown argument \"abc\""},
      {"client", {"-w"}, 2, "", "usage: client [--watch | --help"},
      {"client", {"a\tb"}, 2, "", "unknown argument \"a?b\""},
      {"newgame", {"--help"}, 0, "Manual: man 6 seabattle-newgame (", ""},
      {"newgame", {"-h"}, 0, "usage: newgame", ""},
      {"newgame", {"--version"}, 0, "newgame" + version, ""},
      {"newgame", {"abc", "-h"}, 0, "--force", ""},
      {"newgame", {"--bogus", "abc"}, 2, "", "unknown option \"--bogus\""},
      {"newgame", {"--", "-h"}, 2, "", "the iD \"-h\" is 2 characters"},
  };
  for (const Line &line : lines) {
    std::string shown = line.program;
    for (const std::string &a : line.args)
      shown += " " + a;
    SCOPED_TRACE(shown);
    std::string folder = makefolder();
    PtyOptions options;
    options.pipes = true;
    options.faketime = false;
    options.workdir = folder;
    options.args = line.args;
    PtySession program(programpath(line.program), options);
    program.sendeof();
    EXPECT_EQ(line.status, program.wait());
    program.waitforend(2000);
    const std::string &out = program.output();
    const std::string &err = program.errors();
    if (line.out.empty())
      EXPECT_EQ("", out);
    else
      EXPECT_NE(std::string::npos, out.find(line.out)) << out;
    if (line.err.empty()) {
      EXPECT_EQ("", err);
    } else {
      EXPECT_NE(std::string::npos, err.find(line.err)) << err;
      // newgame says what is wrong, then gives its usage line.
      EXPECT_EQ(line.program == "newgame" ? 2 : 1, countof(err, "\n")) << err;
      EXPECT_NE(std::string::npos, err.find("usage: " + line.program));
    }
    // Nothing of a game: no prompt, no screen, no file in the folder.
    for (const char *game : {"for bombing  :", "Enter Your iD", "\f"})
      EXPECT_EQ(std::string::npos, out.find(game)) << game;
    EXPECT_EQ(std::vector<std::string>{}, listfolder(folder));
    removefolder(folder);
  }
}
