// The Windows terminal layer under Wine: the key wait, through a probe
// program that prints each code that the key wait returns, one per line,
// and the console's attribute at exit, through a probe that prints it.
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "testfiles.h"
#include "wine.h"

namespace {

// The numbers that the probe printed, in order; the console's own escape
// sequences and the terminal's echo are passed over.
std::vector<int> codes(const std::string &output) {
  static const std::regex line("(^|[^-0-9])(-?[0-9]+)\r?(?=\n)");
  std::string text = std::regex_replace(
      output, std::regex("\033\\[[?0-9;]*[A-Za-z]|\r(?!\n)"), "");
  std::vector<int> found;
  for (std::sregex_iterator at(text.begin(), text.end(), line), end; at != end;
       ++at)
    found.push_back(std::stoi((*at)[2]));
  return found;
}

// The probe's path as Windows programs see it: drive Z: is the root.
std::string windowspath(const std::string &path) {
  std::string converted = "Z:" + path;
  for (char &ch : converted)
    if (ch == '/')
      ch = '\\';
  return converted;
}

std::string keyprobe() {
  return std::string(WINDOWS_PROGRAM_DIR) + "/keyprobe.exe";
}

// The probe on a console of its own: Wine makes one of the terminal.
std::unique_ptr<PtySession> onconsole(const std::vector<std::string> &args) {
  PtyOptions options;
  options.faketime = false;
  options.args = args;
  const char *wine = std::getenv("WINE");
  return std::unique_ptr<PtySession>(
      new PtySession(wine && *wine ? wine : "/usr/bin/wine", options));
}

} // namespace

// Redirected input: one character per press ("\r\n" is one line break in
// text mode), then the end of input, reported at once. A Ctrl-Z ends
// redirected input in text mode, as it ends typed input on Windows.
TEST(WindowsKeyWait, RedirectedInputGivesOneCharacterPerPress) {
  struct Case {
    std::string typed;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"", {-1}},
      {"a\r\nb", {97, 10, 98, -1}},
      {" \n\n", {32, 10, 10, -1}},
      {"xq", {120, 113}},
      {"ab\x1a"
       "cd",
       {97, 98, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    std::unique_ptr<PtySession> probe = startwindows("keyprobe");
    probe->type(c.typed);
    probe->sendeof();
    EXPECT_EQ(0, probe->wait(60000));
    probe->waitforend(10000);
    EXPECT_EQ(c.expected, codes(probe->output())) << probe->output();
  }
}

// A process that has a console but whose standard input is NUL, a character
// device that is not the console: the key wait reads NUL and reports its
// end, and leaves the keys typed on the console alone.
TEST(WindowsKeyWait, NulInputOnAConsoleEndsAtOnce) {
  std::unique_ptr<PtySession> probe =
      onconsole({"cmd", "/c", windowspath(keyprobe()) + " < NUL"});
  probe->type("x");
  EXPECT_EQ(0, probe->wait(60000));
  probe->waitforend(10000);
  EXPECT_EQ(std::vector<int>{-1}, codes(probe->output())) << probe->output();
}

// On the console itself a key press is read without waiting for a line,
// and an arrow key, which comes as two codes, counts as one press.
TEST(WindowsKeyWait, ConsoleKeysOnePressEach) {
  std::unique_ptr<PtySession> probe = onconsole({keyprobe()});
  probe->type("a\033[Azq");
  EXPECT_EQ(0, probe->wait(60000));
  probe->waitforend(10000);
  EXPECT_EQ((std::vector<int>{97, 224, 122, 113}), codes(probe->output()))
      << probe->output();
}

// The console's attribute found at start is given back at exit: the client
// shows its sign-in prompt in bright red, then standard input (NUL) ends;
// the attribute after it is the one before it.
TEST(WindowsConsole, AttributeFoundAtStartIsGivenBack) {
  std::string folder = makefolder();
  setupgame(folder, {"abc"});
  std::string attribute =
      windowspath(std::string(WINDOWS_PROGRAM_DIR) + "/attributeprobe.exe");
  std::string client =
      windowspath(std::string(WINDOWS_PROGRAM_DIR) + "/client.exe");
  PtyOptions options;
  options.faketime = false;
  options.workdir = folder;
  options.args = {"cmd", "/c",
                  attribute + " before & " + client + " < NUL & " + attribute +
                      " after"};
  const char *wine = std::getenv("WINE");
  PtySession run(wine && *wine ? wine : "/usr/bin/wine", options);
  EXPECT_EQ(0, run.wait(60000));
  run.waitforend(10000);
  std::string before = readfile(folder, "before");
  EXPECT_NE("<missing>", before);
  EXPECT_EQ(before, readfile(folder, "after")) << run.output();
  // The console is drawn by its changes: words come apart by cursor moves.
  std::string shown = std::regex_replace(
      run.output(), std::regex("\033\\[[?0-9;]*[A-Za-z]|\r"), "");
  EXPECT_NE(std::string::npos, shown.find("Enter")) << run.output();
  removefolder(folder);
}

// The console's size as the terminal layer tells it, for the warning of a
// console too small for the screens: Wine's console takes the size of the
// terminal it runs on, and the probe writes what the layer found.
TEST(WindowsConsole, SizeIsTheConsoleWindows) {
  std::string folder = makefolder();
  std::string probe =
      windowspath(std::string(WINDOWS_PROGRAM_DIR) + "/sizeprobe.exe");
  for (const std::pair<int, int> &size :
       {std::make_pair(24, 80), std::make_pair(57, 133)}) {
    PtyOptions options;
    options.faketime = false;
    options.workdir = folder;
    options.lines = size.first;
    options.columns = size.second;
    options.args = {probe, "size"};
    const char *wine = std::getenv("WINE");
    PtySession run(wine && *wine ? wine : "/usr/bin/wine", options);
    EXPECT_EQ(0, run.wait(60000));
    run.waitforend(10000);
    EXPECT_EQ(std::to_string(size.first) + " " + std::to_string(size.second),
              readfile(folder, "size"));
  }
  removefolder(folder);
}
