// The command line of the three programs: --help, -h and --version answer
// on standard output with status 0, without starting a game or touching the
// game folder; any other argument is refused with a usage line on standard
// error and status 2.
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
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
  // The programs under test are a build in the checkout: their manual is
  // the checkout's, named by its whole path from a folder elsewhere.
  const std::string source = SOURCE_DIR;
  const std::vector<Line> lines = {
      {"solo", {"--help"}, 0, "Manual: man " + source + "/man/solo.6\n", ""},
      {"solo", {"-h"}, 0, "usage: solo", ""},
      {"solo",
       {"-h"},
       0,
       "the game waits:\ntype any number and press Enter",
       ""},
      {"solo", {"--version"}, 0, "solo" + version, ""},
      {"solo", {"--nonsense", "--help"}, 0, "usage: solo", ""},
      {"solo", {"x"}, 2, "", "solo: unknown argument \"x\"; usage: solo"},
      {"solo",
       {"--watch"},
       2,
       "",
       "usage: solo [--frame=full | --frame=compact] [--help | --version]\n"},
      {"solo", {"-h"}, 0, "--frame=full, --frame=compact", ""},
      {"solo", {"--frame=big"}, 2, "", "unknown argument \"--frame=big\""},
      {"solo",
       {"--frame=compact", "--frame=full"},
       2,
       "",
       "solo: --frame=full and --frame=compact exclude each other; usage: "
       "solo [--frame"},
      {"solo", {"-"}, 2, "", "unknown argument \"-\""},
      {"client",
       {"--help"},
       0,
       "Manual: man " + source + "/man/client.6\n",
       ""},
      {"client", {"-h"}, 0, "set up by\nnewgame: run it in that folder", ""},
      {"client", {"-h"}, 0, "--watch", ""},
      {"client", {"--version"}, 0, "client" + version, ""},
      {"client", {"--watch", "--version"}, 0, "client" + version, ""},
      {"client", {"--watch", "abc"}, 2, "", "unknown argument \"abc\""},
      {"client", {"-w"}, 2, "", "usage: client [--watch] [--frame=full"},
      {"client", {"-h"}, 0, "--frame=full, --frame=compact", ""},
      {"client", {"--frame"}, 2, "", "unknown argument \"--frame\""},
      {"client",
       {"--frame=full", "--watch", "--frame=compact"},
       2,
       "",
       "client: --frame=full and --frame=compact exclude each other"},
      {"client", {"a\tb"}, 2, "", "unknown argument \"a?b\""},
      {"newgame",
       {"--help"},
       0,
       "Manual: man " + source + "/man/newgame.6\n",
       ""},
      {"newgame", {"-h"}, 0, "each player runs client in this folder.", ""},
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

// A program names itself as it was started: the base name of the command,
// without a ".exe" in any case, in its complaints, its usage and its
// version; the manual it names is the installed page of its own, whatever
// it was started as.
TEST(CommandLine, NamesItselfAsStarted) {
  struct Started {
    std::string program;
    std::string link;  // the name the program is started under
    std::string name;  // the name it gives itself
    std::string other; // what its --help says of the other program
  };
  const std::vector<Started> starts = {
      {"solo", "seabattle-solo", "seabattle-solo", ""},
      {"client", "seabattle-client", "seabattle-client",
       "set up by\nseabattle-newgame: run it in that folder"},
      {"newgame", "seabattle-newgame", "seabattle-newgame",
       "each player runs seabattle-client in this folder."},
      {"solo", "Solo.EXE", "Solo", ""},
  };
  for (const Started &s : starts) {
    SCOPED_TRACE(s.link);
    std::string folder = makefolder();
    std::string link = folder + "/" + s.link;
    ASSERT_EQ(0, symlink(programpath(s.program).c_str(), link.c_str()));
    struct Run {
      std::vector<std::string> args;
      int status;
      std::string out; // standard output, from its start
      std::string err; // standard error, from its start
    };
    const std::string refusal =
        s.program == "newgame"
            ? s.name + ": unknown option \"--bad\"\nusage: " + s.name +
                  " [--first N]"
            : s.name + ": unknown argument \"--bad\"; usage: " + s.name + " [";
    const std::vector<Run> runs = {
        {{"--bad"}, 2, "", refusal},
        {{"--help"}, 0, "usage: " + s.name + " [", ""},
        {{"--version"}, 0, s.name + " ", ""},
    };
    for (const Run &run : runs) {
      SCOPED_TRACE(run.args[0]);
      PtyOptions options;
      options.pipes = true;
      options.faketime = false;
      options.workdir = folder;
      options.args = run.args;
      PtySession program(link, options);
      program.sendeof();
      EXPECT_EQ(run.status, program.wait());
      program.waitforend(2000);
      EXPECT_EQ(0u, program.output().find(run.out)) << program.output();
      EXPECT_EQ(0u, program.errors().find(run.err)) << program.errors();
      if (run.args[0] == "--help") {
        EXPECT_NE(std::string::npos,
                  program.output().find("\nManual: man 6 seabattle-" +
                                        s.program + " ("))
            << program.output();
        EXPECT_NE(std::string::npos, program.output().find(s.other))
            << program.output();
      }
    }
    removefolder(folder);
  }
}

// The manual page that --help names opens from the folder the program was
// started in: a build in the checkout names the checkout's own page of
// the program, as ./man/NAME.6 in the checkout and by its whole path from
// any other folder.
TEST(CommandLine, HelpNamesAPageThatOpensFromHere) {
  const std::string source = SOURCE_DIR;
  for (const char *name : {"solo", "client", "newgame"}) {
    const std::string own = name;
    for (bool incheckout : {true, false}) {
      SCOPED_TRACE(own + (incheckout ? " in the checkout" : " elsewhere"));
      std::string folder = incheckout ? source : makefolder();
      PtyOptions options;
      options.pipes = true;
      options.faketime = false;
      options.workdir = folder;
      options.args = {"--help"};
      PtySession program(programpath(own), options);
      program.sendeof();
      EXPECT_EQ(0, program.wait());
      program.waitforend(2000);
      const std::string &out = program.output();
      const std::string intro = "\nManual: man ";
      std::size_t at = out.rfind(intro);
      ASSERT_NE(std::string::npos, at) << out;
      std::string page = out.substr(at + intro.size());
      ASSERT_FALSE(page.empty());
      ASSERT_EQ('\n', page.back()) << out;
      page.pop_back();
      if (incheckout)
        EXPECT_EQ("./man/" + own + ".6", page);
      else
        EXPECT_EQ('/', page[0]) << page;
      // The page is there from this folder, and it is the program's own.
      std::string path = page[0] == '/' ? page : folder + "/" + page;
      std::ifstream file(path);
      std::string title;
      std::getline(file, title);
      std::string upper;
      for (char c : own)
        upper += static_cast<char>(c - 'a' + 'A');
      EXPECT_EQ(0u, title.find(".TH SEABATTLE-" + upper + " 6 "))
          << path << ": " << title.substr(0, 40);
      if (!incheckout)
        removefolder(folder);
    }
  }
}
