// Ctrl-Z at a prompt and at the key wait, under a shell with job control:
// the program stops (and uses no CPU while stopped), the terminal is in its
// own mode meanwhile with the attributes reset, and after fg the program
// takes the player's entries as before, in the mode that it needs.
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "games.h"
#include "proc.h"

namespace {

const std::string Stopped = "[stopped; line editing on, echo on]";
const std::string StoppedRaw = "[stopped; line editing off, echo off]";
const std::string Continued = "[continued]";

// The job's process number, as the job shell told it.
int jobpid(const PtySession &shell) {
  std::smatch found;
  std::regex job("\\[job ([0-9]+)\\]");
  return std::regex_search(shell.output(), found, job) ? std::stoi(found[1])
                                                       : -1;
}

// The process's state letter and the CPU time it has used, in clock ticks.
bool processstate(int pid, char &state, long long &ticks) {
  ProcessLook look = lookat(pid);
  state = look.state;
  ticks = look.cputicks;
  return look.known;
}

struct Stop {
  std::string where;
  std::string program;
  // Ctrl-Z typed, or SIGSTOP sent, which the program cannot see: the
  // terminal then stays in the program's mode until the shell takes it
  // back, and the program sets its own mode again when it is continued.
  bool ctrlz;
  // Brings the program to the prompt or wait where Ctrl-Z is typed.
  std::function<bool(PtySession &, const std::string &folder)> reach;
  // Done while the program is stopped.
  std::function<bool(const std::string &folder)> meanwhile;
  // After fg: the player goes on; true when the program took it as before.
  std::function<bool(PtySession &)> goon;
};

// The game shows the pauses of the computer's turn or the next prompt: the
// entry was taken.
bool soloplays(PtySession &solo) {
  solo.type("4 4\n");
  return solo.waitforany({SoloPrompt, "condition = ", "xy[l[0]][l[1]] = "}) >=
         0;
}

} // namespace

class JobControl : public GameFolderTest {};

TEST_F(JobControl, StopsAndGoesOnAtEveryPromptAndAtTheKeyWait) {
  // abc signed in, ships placed, at the key wait once it has looked at the
  // turn; xyz gives abc the turn meanwhile; one key without a line break
  // then wakes abc, as the key wait's mode is back, and 4 4 is taken.
  auto atkeywait = [](PtySession &abc, const std::string &folder) {
    setupgame(folder, {"abc", "xyz"}, 2);
    return join(abc, "abc", "1 1 2 2 3 3") && abc.waitquiet(300);
  };
  std::unique_ptr<PtySession> xyz;
  auto xyzpasses = [&xyz](const std::string &folder) {
    xyz = xyzbombs(folder, 0, 0);
    return xyz != nullptr;
  };
  auto keywaitgoeson = [](PtySession &abc) {
    abc.type("x");
    if (!abc.waitfor(BombPrompt))
      return false;
    abc.type("4 4\n");
    return abc.waitforany({Waiting, WrongCell}) == 0;
  };
  const std::vector<Stop> stops = {
      {"solo's bombing prompt", "solo", true,
       [](PtySession &solo, const std::string &) {
         return solo.waitfor(SoloPrompt);
       },
       [](const std::string &) { return true; }, soloplays},
      {"client's sign-in prompt", "client", true,
       [](PtySession &abc, const std::string &folder) {
         setupgame(folder, {"abc", "xyz"}, 2);
         return abc.waitfor(IdPrompt);
       },
       [](const std::string &) { return true; },
       [](PtySession &abc) {
         abc.type("abc\n");
         return abc.waitfor(PlacePrompt);
       }},
      {"client's key wait", "client", true, atkeywait, xyzpasses,
       keywaitgoeson},
      {"client's key wait, SIGSTOP", "client", false, atkeywait, xyzpasses,
       keywaitgoeson},
  };
  for (const Stop &stop : stops) {
    SCOPED_TRACE(stop.where);
    Start how;
    how.folder = folder;
    how.jobshell = true;
    std::unique_ptr<PtySession> shell = startprogram(stop.program, how);
    ASSERT_TRUE(stop.reach(*shell, folder));
    int pid = jobpid(*shell);
    ASSERT_GT(pid, 0);
    std::size_t typed = shell->output().size();

    if (stop.ctrlz) {
      shell->type("\032");
      ASSERT_TRUE(shell->waitfor(Stopped)) << shell->sincemark();
      EXPECT_NE(std::string::npos, shell->output().find("\033[0m", typed))
          << "the attributes reset while stopped";
    } else {
      kill(pid, SIGSTOP);
      ASSERT_TRUE(shell->waitfor(StoppedRaw)) << shell->sincemark();
    }
    char state = '?';
    long long before = 0;
    long long after = 0;
    ASSERT_TRUE(processstate(pid, state, before));
    EXPECT_EQ('T', state);
    EXPECT_TRUE(shell->waitquiet(500)); // nothing shown while stopped
    ASSERT_TRUE(processstate(pid, state, after));
    EXPECT_EQ('T', state);
    EXPECT_EQ(before, after) << "CPU ticks used while stopped";
    ASSERT_TRUE(stop.meanwhile(folder));

    shell->type("fg\n");
    ASSERT_TRUE(shell->waitfor(Continued));
    if (stop.ctrlz) {
      EXPECT_TRUE(shell->waitfor("\033[0;")) << "the colour set again";
    }
    EXPECT_TRUE(stop.goon(*shell)) << shell->sincemark();
    xyz.reset();
    fresh();
  }
}
