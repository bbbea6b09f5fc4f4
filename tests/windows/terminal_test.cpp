// The Windows terminal layer under Wine: the key wait, through a probe
// program that prints each code that the key wait returns, one per line,
// and the console's attribute at exit, through a probe that prints it.
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "programs.h"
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

namespace {

const std::string BoardRule = "_____________________";

// The client on a console of `lines` by `columns` of its own, started with
// `args` in `folder`.
std::unique_ptr<PtySession> clientonconsole(const std::string &folder,
                                            int lines, int columns,
                                            std::vector<std::string> args) {
  PtyOptions options;
  options.faketime = false;
  options.workdir = folder;
  options.lines = lines;
  options.columns = columns;
  args.insert(args.begin(), std::string(WINDOWS_PROGRAM_DIR) + "/client.exe");
  options.args = args;
  const char *wine = std::getenv("WINE");
  return std::unique_ptr<PtySession>(
      new PtySession(wine && *wine ? wine : "/usr/bin/wine", options));
}

// What the console drew, less its escape sequences: it draws a character
// at a time, each between sequences of its own.
std::string drawn(const PtySession &session) {
  static const std::regex escapes("\033\\[[?0-9;]*[A-Za-z]|\r");
  return std::regex_replace(session.output(), escapes, "");
}

// Waits until the console has drawn `text` (with no blank in it: the
// console may move the cursor over a blank instead of drawing it) `times`
// times, reading
// its output on as it comes, for `timeoutms` at most.
bool waitdrawn(PtySession &session, const std::string &text, int times = 1,
               int timeoutms = 60000) {
  auto start = std::chrono::steady_clock::now();
  while (countof(drawn(session), text) < times) {
    if (std::chrono::steady_clock::now() - start >
        std::chrono::milliseconds(timeoutms))
      return false;
    session.waitquiet(50, 1000);
  }
  return true;
}

// Types `line` and Enter on the console once its prompt `shown` is drawn
// and the console reads its terminal key by key (until then the terminal
// would turn the Enter key into a line feed). There is no event for a
// change of mode, so the mode is looked at again after each wait for
// output, 20 ms at most.
bool answer(PtySession &session, const std::string &shown,
            const std::string &line) {
  if (!waitdrawn(session, shown))
    return false;
  for (int look = 0; look < 3000 && session.linemode(); look++)
    session.waitquiet(20, 20);
  session.type(line + "\r");
  return true;
}

// Signs abc in and places its ships at 1 1, 2 2 and 3 3.
bool signinandplace(PtySession &abc) {
  return answer(abc, "iD", "abc") && answer(abc, "ships", "1 1 2 2 3 3");
}

} // namespace

// The form of the boards follows the console's size: compact on 80 x 24,
// where the rule lines stand above the first row only, full on 120 x 50
// and wherever --frame=full asks for it. The console draws what changed,
// so the rules are counted as it drew them: one screen's worth, or two
// when it drew the first wait's screen before the bombing screen.
TEST(WindowsConsole, FrameFormFollowsTheConsolesSize) {
  struct Case {
    int lines;
    int columns;
    std::vector<std::string> args;
    bool compact;
  };
  const std::vector<Case> cases = {
      {24, 80, {}, true},
      {50, 120, {}, false},
      {24, 80, {"--frame=full"}, false},
      {50, 120, {"--frame=compact"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + "x" + std::to_string(c.columns) +
                 (c.args.empty() ? "" : " " + c.args[0]));
    std::string folder = makefolder();
    setupgame(folder, {"abc"});
    std::unique_ptr<PtySession> abc =
        clientonconsole(folder, c.lines, c.columns, c.args);
    ASSERT_TRUE(signinandplace(*abc)) << abc->output();
    ASSERT_TRUE(waitdrawn(*abc, "bombing")) << abc->output();
    abc->waitquiet(500, 5000);
    // Each rule line holds the rules of both boards.
    int rules = countof(drawn(*abc), BoardRule);
    if (c.compact) {
      EXPECT_LE(2, rules) << drawn(*abc);
      EXPECT_GE(4, rules) << drawn(*abc);
    } else {
      EXPECT_LE(20, rules) << drawn(*abc);
    }
    abc.reset();
    removefolder(folder);
  }
}

// The console's title becomes the call of the turn when the turn comes to a
// copy left waiting (--watch), and the title it had at the start again once
// the copy's bomb has passed the turn.
TEST(WindowsConsole, TitleIsGivenBackWhenTheTurnPasses) {
  std::string folder = makefolder();
  ASSERT_TRUE(setupgame(folder, {"abc", "xyz"}, 2)); // xyz first
  std::unique_ptr<PtySession> xyz = startposix("client", folder);
  ASSERT_TRUE(join(*xyz, "xyz", "7 7 8 8 9 9"));
  std::unique_ptr<PtySession> abc =
      clientonconsole(folder, 50, 120, {"--watch"});
  ASSERT_TRUE(signinandplace(*abc)) << abc->output();
  ASSERT_TRUE(waitdrawn(*abc, "chance")) << abc->output();
  ASSERT_TRUE(bomb(*xyz, 0, 0));
  ASSERT_TRUE(abc->waitfor("Your turn: player 1 of 2", 60000)) << abc->output();
  ASSERT_TRUE(waitdrawn(*abc, "bombing")) << abc->output();
  std::size_t called = abc->output().rfind("Your turn");
  ASSERT_TRUE(answer(*abc, "bombing", "4 4"));
  ASSERT_TRUE(waitdrawn(*abc, "Waiting")) << abc->output();
  abc->waitquiet(500, 5000);
  // The console tells its terminal the title by an operating system
  // command; the one after the call is the title of the start.
  std::size_t back = abc->output().find("\033]", called);
  ASSERT_NE(std::string::npos, back) << abc->output().substr(called);
  EXPECT_EQ(std::string::npos, abc->output().substr(back, 40).find("Your turn"))
      << abc->output().substr(back, 40);
  abc.reset();
  xyz.reset();
  removefolder(folder);
}

// A resize of the console while the client waits for a key, made by a
// probe in the background of the same console: the client reads the
// console's resize record at its key wait and draws the waiting screen
// again at once, compact on the 80 x 24 that the console has become.
TEST(WindowsConsole, AResizeAtTheKeyWaitDrawsTheScreenAgain) {
  std::string folder = makefolder();
  ASSERT_TRUE(setupgame(folder, {"abc", "xyz"}, 2)); // xyz first
  PtyOptions options;
  options.faketime = false;
  options.workdir = folder;
  options.lines = 50;
  options.columns = 120;
  options.args = {
      "cmd", "/c",
      "start /b " +
          windowspath(std::string(WINDOWS_PROGRAM_DIR) + "/resizeprobe.exe") +
          " resized & " +
          windowspath(std::string(WINDOWS_PROGRAM_DIR) + "/client.exe")};
  const char *wine = std::getenv("WINE");
  PtySession abc(wine && *wine ? wine : "/usr/bin/wine", options);
  ASSERT_TRUE(signinandplace(abc)) << abc.output();
  ASSERT_TRUE(waitdrawn(abc, "chance", 2)) << drawn(abc);
  abc.waitquiet(500, 5000);
  EXPECT_EQ("resized", readfile(folder, "resized"));
  std::string again = drawn(abc).substr(drawn(abc).find("chance"));
  // The compact screen's one rule line, the full one's ten.
  int rules = countof(again, BoardRule);
  EXPECT_LE(1, rules) << again;
  EXPECT_GE(2, rules) << again;
  removefolder(folder);
}
