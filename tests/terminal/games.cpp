/*
 * Turns a Start into a running PtySession and builds the two-player openings on that: waitingabc
 * prepares the folder and leaves abc waiting, then abcsturn has xyzbombs play the first move and
 * wakes abc. A failed step returns null and destroys the session just started. trailerfault only
 * examines captured output.
 */
#include "games.h"

#include <unistd.h>
#include <utility>

namespace {

const std::string Reset = "\033[0m";

} // namespace

std::unique_ptr<PtySession> startprogram(const std::string &name,
                                         const Start &how) {
  PtyOptions options;
  options.workdir = how.folder;
  options.faketime = false;
  options.pipes = how.pipes;
  options.env = how.env;
  options.args = how.args;
  options.lines = how.lines;
  options.columns = how.columns;
  std::string program = programpath(name);
  if (how.jobshell) {
    // The program's path becomes the job shell's first argument, ahead of the program's own.
    options.args.insert(options.args.begin(), program);
    program = programpath("jobshell");
  }
  return std::unique_ptr<PtySession>(new PtySession(program, options));
}

std::unique_ptr<PtySession> waitingabc(const std::string &folder, Start how) {
  setupgame(folder, {"abc", "xyz"}, 2);
  how.folder = folder;
  std::unique_ptr<PtySession> abc = startprogram("client", how);
  if (!join(*abc, "abc", "1 1 2 2 3 3"))
    return nullptr;
  return abc;
}

std::unique_ptr<PtySession> xyzbombs(const std::string &folder, int row,
                                     int column) {
  std::unique_ptr<PtySession> xyz = startclient(folder);
  if (!join(*xyz, "xyz", "7 7 8 8 9 9") || !bomb(*xyz, row, column))
    return nullptr;
  return xyz;
}

std::unique_ptr<PtySession> abcsturn(PtySession &abc,
                                     const std::string &folder) {
  std::unique_ptr<PtySession> xyz = xyzbombs(folder, 0, 0);
  if (!xyz)
    return nullptr;
  // The key must follow the bomb, or abc's copy would find it still xyz's turn.
  wake(abc);
  return abc.waitfor(BombPrompt) ? std::move(xyz) : nullptr;
}

std::string trailerfault(const std::string &output) {
  std::size_t reset = output.rfind(Reset);
  if (reset == std::string::npos)
    return "no ESC[0m at all";
  // The last reset itself cannot match here, having m where the pattern has a semicolon.
  if (output.find("\033[0;", reset) != std::string::npos)
    return "a colour is set after the last ESC[0m";
  std::string before = plaintext(output.substr(0, reset));
  std::string after = output.substr(reset + Reset.size());
  // Text ending in a line break allows nothing after the reset; any other text, even empty, needs
  // exactly one.
  std::string expected =
      !before.empty() && before.back() == '\n' ? "" : std::string("\n");
  if (after != expected)
    return "after ESC[0m comes \"" + after + "\" instead of \"" + expected +
           "\"";
  return "";
}
