/*
 * Launches a program directly or through Wine, and turns the captured text of either into a form
 * that can be compared. Both public starters go through one helper, whose flag decides the
 * line-ending option and whether Wine is put in front. The text functions keep no state and work
 * on whole strings, so a line break or glyph is judged with its neighbours at hand.
 */
#include "wine.h"

#include <cstdlib>

namespace {

std::unique_ptr<PtySession> start(const std::string &program,
                                  const std::string &workdir,
                                  const std::vector<std::string> &args,
                                  const std::vector<std::string> &env,
                                  bool windows) {
  PtyOptions options;
  options.pipes = true;
  options.crlf = windows;
  options.faketime = false;
  options.workdir = workdir;
  options.args = args;
  options.env = env;
  std::string launcher = program;
  // Wine becomes the process to run and the program its first argument, so the insert must follow
  // the copy of args above. An empty WINE counts as unset.
  if (windows) {
    // The test command starts Wine's server beforehand and names the
    // launcher; the prefix and quiet settings come from its environment.
    const char *wine = std::getenv("WINE");
    launcher = wine && *wine ? wine : "/usr/bin/wine";
    options.args.insert(options.args.begin(), program);
  }
  return std::unique_ptr<PtySession>(new PtySession(launcher, options));
}

} // namespace

std::unique_ptr<PtySession> startwindows(const std::string &name,
                                         const std::string &workdir,
                                         const std::vector<std::string> &args,
                                         const std::vector<std::string> &env) {
  return start(std::string(WINDOWS_PROGRAM_DIR) + "/" + name + ".exe", workdir,
               args, env, true);
}

std::unique_ptr<PtySession> startposix(const std::string &name,
                                       const std::string &workdir,
                                       const std::vector<std::string> &args,
                                       const std::vector<std::string> &env) {
  return start(programpath(name), workdir, args, env, false);
}

std::string windowstext(const std::string &output) {
  std::string text;
  for (char ch : output) {
    switch (ch) {
    case 23:
      text += "\u21A8";
      break;
    case 15:
      text += "\u263C";
      break;
    case 4:
      text += "\u2666";
      break;
    default:
      text += ch;
    }
  }
  return text;
}

std::string posixtext(const std::string &output) { return plaintext(output); }

// Checks both directions, so "\r\r\n" fails at its first "\r"; empty input passes.
bool textmodelines(const std::string &raw) {
  for (std::size_t at = 0; at < raw.size(); at++) {
    if (raw[at] == '\n' && (at == 0 || raw[at - 1] != '\r'))
      return false;
    if (raw[at] == '\r' && (at + 1 == raw.size() || raw[at + 1] != '\n'))
      return false;
  }
  return true;
}

std::string firstdifference(const std::string &a, const std::string &b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at])
    at++;
  if (at == a.size() && at == b.size())
    return "the same";
  // Backs up at most 80 bytes: a difference at byte 100 prints bytes 20 to 179. Since at never
  // exceeds either size, substr cannot throw, even when one text is a prefix of the other.
  std::size_t from = at < 80 ? 0 : at - 80;
  return "at byte " + std::to_string(at) + " of " + std::to_string(a.size()) +
         " and " + std::to_string(b.size()) + ":\n[" + a.substr(from, 160) +
         "]\n[" + b.substr(from, 160) + "]";
}
