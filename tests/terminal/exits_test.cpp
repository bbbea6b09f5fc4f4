// The terminal as the games found it, after every way out: the attributes
// reset and the cursor at the start of a fresh line (and no blank line
// more), and at the key wait its own mode back.
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "games.h"

namespace {

struct Exit {
  std::string way;
  std::function<void(PtySession &)> take;
  int status;
};

std::function<void(PtySession &)> signalled(int sig) {
  return [sig](PtySession &game) { kill(game.pid(), sig); };
}

// Every signal whose default ends the program, sent from outside.
std::vector<Exit> signalexits() {
  std::vector<Exit> exits;
  for (int sig :
       {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ})
    exits.push_back({std::string("signal ") + std::to_string(sig),
                     signalled(sig), 128 + sig});
  return exits;
}

// The program has ended with `status` and left the terminal as found.
void expectleftasfound(PtySession &game, int status) {
  EXPECT_EQ(status, game.wait());
  game.waitforend(2000);
  EXPECT_EQ("", trailerfault(game.output())) << game.output();
  EXPECT_TRUE(game.linemode());
}

} // namespace

class SoloExit : public GameFolderTest {};

// At the bombing prompt, a line read.
TEST_F(SoloExit, EveryWayOutLeavesTheTerminalAsFound) {
  std::vector<Exit> exits = signalexits();
  exits.push_back({"end of input", [](PtySession &s) { s.sendeof(); }, 1});
  exits.push_back(
      {"Ctrl-C", [](PtySession &s) { s.type("\003"); }, 128 + SIGINT});
  for (const Exit &exit : exits) {
    SCOPED_TRACE(exit.way);
    Start how;
    how.folder = folder; // where a core dump would land
    std::unique_ptr<PtySession> solo = startprogram("solo", how);
    ASSERT_TRUE(solo->waitfor(SoloPrompt));
    exit.take(*solo);
    expectleftasfound(*solo, exit.status);
    fresh();
  }
}

class ClientExit : public GameFolderTest {};

// At the key wait, where the terminal is in the key wait's mode: it is
// given its own back.
TEST_F(ClientExit, EverySignalAtTheKeyWaitLeavesTheTerminalAsFound) {
  std::vector<Exit> exits = signalexits();
  exits.push_back(
      {"Ctrl-C", [](PtySession &s) { s.type("\003"); }, 128 + SIGINT});
  for (const Exit &exit : exits) {
    SCOPED_TRACE(exit.way);
    std::unique_ptr<PtySession> abc = waitingabc(folder);
    ASSERT_TRUE(abc);
    ASSERT_TRUE(abc->waitquiet(200));
    exit.take(*abc);
    expectleftasfound(*abc, exit.status);
    fresh();
  }
}

// The ways out of the game itself: a game won, the end of input, the help
// screen's quit, and a game file gone.
TEST_F(ClientExit, EveryEndOfTheGameLeavesTheTerminalAsFound) {
  struct Ending {
    std::string way;
    std::function<bool(PtySession &abc, const std::string &folder)> take;
    int status;
  };
  const std::vector<Ending> endings = {
      {"game won",
       [](PtySession &abc, const std::string &folder) {
         std::unique_ptr<PtySession> xyz = abcsturn(abc, folder);
         if (!xyz)
           return false;
         abc.type(cell(7, 7));
         if (!abc.waitfor(Waiting))
           return false;
         // Each copy looks at the turn when a key is pressed.
         bool played = true;
         for (int move = 1; move < 4 && played; move++) {
           PtySession &mover = move % 2 ? *xyz : abc;
           wake(mover);
           played = move % 2 ? bomb(mover, 0, move) : bomb(mover, 8, 8);
         }
         wake(abc);
         if (!played || !abc.waitfor(BombPrompt))
           return false;
         abc.type(cell(9, 9));
         return true;
       },
       0},
      {"end of input at the bombing prompt",
       [](PtySession &abc, const std::string &folder) {
         if (!abcsturn(abc, folder))
           return false;
         abc.sendeof();
         return true;
       },
       1},
      {"quit at the help screen",
       [](PtySession &abc, const std::string &folder) {
         std::unique_ptr<PtySession> xyz = abcsturn(abc, folder);
         if (!xyz)
           return false;
         abc.type("10 10\n");
         if (!abc.waitfor(HelpQuestion))
           return false;
         abc.type("n\n");
         if (!abc.waitfor(Farewell))
           return false;
         abc.type("y\n");
         return true;
       },
       0},
      {"a game file gone",
       [](PtySession &abc, const std::string &folder) {
         unlink((folder + "/hit.txt").c_str());
         unlink((folder + "/chance.txt").c_str());
         abc.type(" ");
         return true;
       },
       2},
  };
  for (const Ending &ending : endings) {
    SCOPED_TRACE(ending.way);
    std::unique_ptr<PtySession> abc = waitingabc(folder);
    ASSERT_TRUE(abc);
    ASSERT_TRUE(ending.take(*abc, folder));
    expectleftasfound(*abc, ending.status);
    fresh();
  }
}

// Without colours, or without any escape sequence, the way out still ends
// on a fresh line, and writes no sequence that the output may not hold.
TEST_F(SoloExit, FormsWithoutColourEndOnAFreshLine) {
  struct Form {
    std::string env;
    std::string never; // what the output never holds
  };
  const std::vector<Form> forms = {{"NO_COLOR=1", "\033[0"},
                                   {"TERM=dumb", "\033"}};
  for (const Form &form : forms) {
    SCOPED_TRACE(form.env);
    Start how;
    how.env = {form.env};
    std::unique_ptr<PtySession> solo = startprogram("solo", how);
    ASSERT_TRUE(solo->waitfor(SoloPrompt));
    kill(solo->pid(), SIGTERM);
    EXPECT_EQ(128 + SIGTERM, solo->wait());
    solo->waitforend(2000);
    const std::string &output = solo->output();
    EXPECT_EQ(std::string::npos, output.find(form.never));
    ASSERT_LT(SoloPrompt.size(), output.size());
    EXPECT_EQ(SoloPrompt + "\n",
              output.substr(output.size() - SoloPrompt.size() - 1));
  }
}
