// Running the Windows build's programs under Wine beside the POSIX build's,
// with standard input, output and error as pipes, and reading what each
// writes as comparable text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ptysession.h"
#include "testfiles.h"

// Starts the Windows build of `name` (solo, client, newgame, keyprobe)
// under Wine in `workdir` ("" keeps the test's own), with `args`. Its
// output() shows the "\r\n" of Windows text mode as "\n".
std::unique_ptr<PtySession>
startwindows(const std::string &name, const std::string &workdir = "",
             const std::vector<std::string> &args = {},
             const std::vector<std::string> &env = {});

// Starts the POSIX build of `name` the same way, on the real clock.
std::unique_ptr<PtySession>
startposix(const std::string &name, const std::string &workdir = "",
           const std::vector<std::string> &args = {},
           const std::vector<std::string> &env = {});

// What the Windows build wrote, as the POSIX build writes the same text:
// the glyph bytes 23, 15 and 4 as the characters ↨, ☼ and ♦.
std::string windowstext(const std::string &output);

// What the POSIX build wrote, less its colour and clearing escapes (under
// Wine those go to the console by calls, not into the stream).
std::string posixtext(const std::string &output);

// True when every line break in `raw` is "\r\n" and no "\r" stands alone:
// the stream was written in text mode.
bool textmodelines(const std::string &raw);

// The first place where two texts differ, with some context, for messages.
std::string firstdifference(const std::string &a, const std::string &b);
