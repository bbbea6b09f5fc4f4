// Ctrl-Z at a prompt and at the key wait, under a shell with job control:
// the program stops (and uses no CPU while stopped), the terminal is in its
// own mode meanwhile with the attributes reset, and after fg the program
// draws its frame and prompt again and takes the player's entries as
// before, in the mode that it needs. Every step waits for what shows that
// the one before it is done (the shell's reports, the terminal's mode, the
// frame drawn again), so that a loaded machine only makes it slower.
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

// The job's process number, as the job shell told it: the shell tells it
// after starting the job, so it may come after the program's first output.
int jobpid(PtySession &shell) {
  std::smatch found;
  std::regex job("\\[job ([0-9]+)\\]\n");
  std::string shown = shell.output();
  if (!std::regex_search(shown, found, job)) {
    if (!shell.waitfor("[job ") || !shell.waitfor("]\n"))
      return -1;
    shown = shell.output();
    if (!std::regex_search(shown, found, job))
      return -1;
  }
  return std::stoi(found[1]);
}

// Waits until the terminal is in line mode (`line`) or in the key wait's
// mode; the program sets the key wait's mode just before it blocks. There
// is no event for a change of mode, so the mode is looked at again after
// each wait for output, 20 ms at most.
bool waitformode(PtySession &shell, bool line) {
  for (int look = 0; look < 500; look++) {
    if (shell.linemode() == line)
      return true;
    shell.waitquiet(20, 20);
  }
  return false;
}

// The frame on the screen: from its clearing up to the end of the
// output, without the shell's report of the job, which may come after it.
std::string lastframe(const std::string &shown) {
  std::size_t at = shown.rfind(Clear);
  if (at == std::string::npos)
    return "";
  return std::regex_replace(shown.substr(at), std::regex("\\[job [0-9]+\\]\n"),
                            "");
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
  auto atkeywait = [](PtySession &abc, const std::string &) {
    return join(abc, "abc", "1 1 2 2 3 3") && waitformode(abc, false);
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
      // The entries typed before it are drawn again with the frame, as the
      // terminal echoed them.
      {"solo's pause in the computer's turn", "solo", true,
       [](PtySession &solo, const std::string &) {
         // The computer's first shot hits at 1 1, and it says so.
         if (!solo.waitfor(SoloPrompt))
           return false;
         solo.type("4 4\n");
         return solo.waitfor(SoloHit);
       },
       [](const std::string &) { return true; }, soloplays},
      {"client's sign-in prompt", "client", true,
       [](PtySession &abc, const std::string &) {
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
    // The game is set up before a copy starts, which checks it at once.
    if (stop.program == "client") {
      ASSERT_TRUE(setupgame(folder, {"abc", "xyz"}, 2));
    }
    std::unique_ptr<PtySession> shell = startprogram(stop.program, how);
    ASSERT_TRUE(stop.reach(*shell, folder));
    int pid = jobpid(*shell);
    ASSERT_GT(pid, 0);
    std::size_t typed = shell->output().size();
    const std::string frame = lastframe(shell->output());
    ASSERT_NE("", frame);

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
    // Drawn again once the program has its terminal mode back.
    ASSERT_TRUE(shell->waitfor(frame)) << "the frame and its prompt again";
    EXPECT_EQ(std::string::npos, shell->sincemark().find(Clear))
        << "drawn once";
    EXPECT_TRUE(stop.goon(*shell)) << shell->sincemark();
    xyz.reset();
    fresh();
  }
}
