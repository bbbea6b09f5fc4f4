// The two forms of the games' frames on real terminals: the compact one on
// 80 x 24, checked on a model of the terminal's screen (what stays in
// sight, what scrolled off, what wrapped); the full one wherever it fits,
// byte for byte as it has always been drawn; the form that follows a
// resize, with an entry half typed across it; and the terminal's title,
// pushed before the game sets it and popped when the turn passes and at
// exit.
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <vector>

#include "games.h"
#include "proc.h"
#include "testfiles.h"

namespace {

const std::string Rule =
    "_____________________      _____________________"; // the client's
const std::string SoloRule =
    "____________________                 _____________________";
const std::string PromptText =
    "Please, Enter your choice of co-ordinates for bombing  :  ";
const std::string TitlePush = "\033[22;0t";
const std::string TitlePop = "\033[23;0t";
const std::string TitleStart = "\033]2;";

// What a terminal of `lines` by `columns` shows after a program's output,
// as far as the games' output can tell it: text, line breaks (taken as
// the terminal takes them, with a carriage return), tabs, the cursor sent
// home and the screen erased; colours and titles show nothing. A line
// that reaches the last column wraps at its next character, and a line
// break on the last line scrolls the screen up.
struct ScreenModel {
  std::vector<std::vector<std::string>> cells;
  int row = 0;
  int column = 0;
  bool pendingwrap = false;
  int scrolled = 0; // lines scrolled off since the screen was erased
  int wrapped = 0;  // lines that wrapped since the screen was erased
  int lines;
  int columns;

  ScreenModel(int lines, int columns)
      : cells(static_cast<std::size_t>(lines),
              std::vector<std::string>(static_cast<std::size_t>(columns))),
        lines(lines), columns(columns) {}

  void linefeed() {
    if (row < lines - 1) {
      row++;
      return;
    }
    cells.erase(cells.begin());
    cells.emplace_back(static_cast<std::size_t>(columns));
    scrolled++;
  }

  void put(const std::string &character) {
    if (pendingwrap) {
      pendingwrap = false;
      column = 0;
      wrapped++;
      linefeed();
    }
    cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
        character;
    if (column == columns - 1)
      pendingwrap = true;
    else
      column++;
  }

  void erase() {
    for (std::vector<std::string> &line : cells)
      for (std::string &cell : line)
        cell.clear();
    scrolled = 0;
    wrapped = 0;
  }

  // Skips an escape sequence that starts at `at`; returns where it ends.
  std::size_t escape(const std::string &out, std::size_t at) {
    if (at + 1 >= out.size())
      return out.size();
    if (out[at + 1] == ']') {
      std::size_t end = out.find_first_of("\a\033", at + 2);
      if (end == std::string::npos)
        return out.size();
      return out[end] == '\a' ? end + 1 : end + 2;
    }
    if (out[at + 1] != '[')
      return at + 2;
    std::size_t end = at + 2;
    while (end < out.size() && (out[end] < 0x40 || out[end] > 0x7E))
      end++;
    if (end >= out.size())
      return out.size();
    if (out[end] == 'H') {
      row = 0;
      column = 0;
      pendingwrap = false;
    } else if (out[end] == 'J' &&
               out.compare(at, end - at + 1, "\033[2J") == 0) {
      erase();
    }
    return end + 1;
  }

  void feed(const std::string &out) {
    for (std::size_t at = 0; at < out.size();) {
      unsigned char byte = static_cast<unsigned char>(out[at]);
      if (byte == 0x1B) {
        at = escape(out, at);
        continue;
      }
      if (byte == '\n') {
        pendingwrap = false;
        column = 0;
        linefeed();
      } else if (byte == '\r') {
        pendingwrap = false;
        column = 0;
      } else if (byte == '\t') {
        column = std::min(columns - 1, (column / 8 + 1) * 8);
      } else if (byte >= 0x20) {
        std::size_t size = byte >= 0xF0   ? 4
                           : byte >= 0xE0 ? 3
                           : byte >= 0xC0 ? 2
                                          : 1;
        put(out.substr(at, size));
        at += size;
        continue;
      }
      at++;
    }
  }

  // Line `n` (from 1) as shown, without the blanks at its end.
  std::string line(int n) const {
    std::string text;
    for (const std::string &cell : cells[static_cast<std::size_t>(n - 1)])
      text += cell.empty() ? " " : cell;
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // The first line (from 1) that holds `text`, 0 when none does.
  int linewith(const std::string &text) const {
    for (int n = 1; n <= lines; n++)
      if (line(n).find(text) != std::string::npos)
        return n;
    return 0;
  }

  std::string shown() const {
    std::string all;
    for (int n = 1; n <= lines; n++)
      all += line(n) + "\n";
    return all;
  }
};

ScreenModel screenafter(const std::string &output, int lines, int columns) {
  ScreenModel screen(lines, columns);
  screen.feed(output);
  return screen;
}

// The screen on the terminal: from its last clearing on.
std::string lastscreen(const std::string &output) {
  std::size_t at = output.rfind(Clear);
  return at == std::string::npos ? "" : output.substr(at);
}

// Only the escape sequences of a text, in order: its colours and clearing.
std::string escapesof(const std::string &text) {
  std::string escapes;
  for (std::size_t at = text.find('\033'); at != std::string::npos;
       at = text.find('\033', at + 1)) {
    std::size_t end = text.find_first_of("mHJt\\", at + 1);
    escapes += text.substr(at, end - at + 1);
  }
  return escapes;
}

// The client's bombing screen up to its prompt as the full frame draws it for
// abc (player 1, ships at 1 1, 2 2 and 3 3) after xyz's miss at 0 0, in plain
// text; `compact` leaves out what the compact frame leaves out.
std::string clientboards(bool compact) {
  std::string text = compact ? "" : "\n\n\n\n\n\n\n";
  text += "             Players Maze                     Hits         "
          "\n\n            0 1 2 3 4 5 6 7 8 9         0 1 2 3 4 5 6 7 8 9";
  for (int r = 0; r < 10; r++) {
    if (!compact || r == 0)
      text += "\n\n           " + Rule;
    text += "\n        " + std::to_string(r) + "  ";
    for (int c = 0; c < 10; c++)
      text += r == c && r >= 1 && r <= 3 ? "|1" : "| ";
    text += "|   " + std::to_string(r) + "  ";
    for (int c = 0; c < 10; c++)
      text += r == 0 && c == 0 ? "|x" : "| ";
    text += "|";
  }
  return text;
}

// solo's boards at the start of a game, in plain text.
std::string soloboards(bool compact) {
  const std::string ship = "\u21A8";
  std::string text = compact ? "" : "\n";
  text += "      0 1 2 3 4 5 6 7 8 9                  0 1 2 3 4 5 6 7 8 9";
  for (int r = 0; r < 10; r++) {
    if (!compact || r == 0)
      text += "\n     " + SoloRule;
    text += "\n  " + std::to_string(r) + "  ";
    for (int c = 0; c < 10; c++) {
      bool own = ((r == 1 || r == 8) && c >= 1 && c <= 3) ||
                 ((r == 4 || r == 8) && c >= 6 && c <= 8);
      text += "|" + (own ? ship : std::string("0"));
    }
    text += "              " + std::to_string(r) + "  |0|0|0|0|0|0|0|0|0|0|";
  }
  return text;
}

// Waits until the process sleeps in the read of its key wait: two looks in
// a row find it there, having read nothing in between. There is no event
// for it, so /proc is looked at every 2 ms, 10 s at most.
bool asleepatkeywait(pid_t pid) {
  ProcessLook last;
  for (int look = 0; look < 5000; look++) {
    ProcessLook now = lookat(pid);
    if (!now.known)
      return false;
    if (readinginput(now) && last.known && readinginput(last) &&
        last.readchars == now.readchars && last.switches == now.switches)
      return true;
    last = now;
    poll(nullptr, 0, 2);
  }
  return false;
}

// abc's copy at its bombing prompt, started as `how` says, after xyz's
// miss at 0 0; `xyz` keeps xyz's copy. Null when it did not get there.
std::unique_ptr<PtySession> abcatprompt(const std::string &folder, Start how,
                                        std::unique_ptr<PtySession> &xyz) {
  std::unique_ptr<PtySession> abc = waitingabc(folder, how);
  if (!abc)
    return nullptr;
  xyz = xyzbombs(folder, 0, 0);
  if (!xyz)
    return nullptr;
  wake(*abc);
  return abc->waitfor(PromptText) ? std::move(abc) : nullptr;
}

} // namespace

class Frames : public GameFolderTest {};

// On 80 x 24 every screen of a move fits whole: the first wait, its text
// on a line of its own; the bombing screen, its prompt on line 22 or
// above; a refusal under it and the prompt again; and the wait after the
// bomb. Nothing scrolls off and no line wraps.
TEST_F(Frames, TheClientsCompactScreensFit80x24) {
  Start how;
  how.lines = 24;
  how.columns = 80;
  std::unique_ptr<PtySession> abc = waitingabc(folder, how);
  ASSERT_TRUE(abc);
  ScreenModel first = screenafter(abc->output(), 24, 80);
  EXPECT_EQ(1, first.linewith("Players Maze")) << first.shown();
  EXPECT_EQ(0u, first.line(first.linewith("Wait for your chance"))
                    .find(" Wait for your chance..............."))
      << first.shown();
  EXPECT_EQ(0, first.scrolled + first.wrapped) << first.shown();

  std::unique_ptr<PtySession> xyz = xyzbombs(folder, 0, 0);
  ASSERT_TRUE(xyz);
  wake(*abc);
  ASSERT_TRUE(abc->waitfor(PromptText));
  std::string frame = lastscreen(abc->output());
  EXPECT_EQ(clientboards(true) + SoloPrompt, plaintext(frame));
  ScreenModel bombing = screenafter(abc->output(), 24, 80);
  EXPECT_EQ(1, bombing.linewith("Players Maze")) << bombing.shown();
  EXPECT_GE(22, bombing.linewith(PromptText)) << bombing.shown();

  abc->type("1 1\n"); // a ship of abc's own
  ASSERT_TRUE(abc->waitfor(WrongCell));
  ASSERT_TRUE(abc->waitfor(PromptText));
  ScreenModel refused = screenafter(abc->output(), 24, 80);
  EXPECT_EQ(0, refused.scrolled + refused.wrapped) << refused.shown();
  EXPECT_EQ(1, refused.linewith("Players Maze")) << refused.shown();
  EXPECT_LT(refused.linewith(PromptText),
            refused.linewith("wrong or invalid co-ordinates"));
  EXPECT_LT(refused.linewith("wrong or invalid co-ordinates"),
            refused.linewith("(press 10 10 on next input for help )"));

  abc->type("5 5\n");
  ASSERT_TRUE(abc->waitfor(Waiting));
  ScreenModel waiting = screenafter(abc->output(), 24, 80);
  EXPECT_EQ(0, waiting.scrolled + waiting.wrapped) << waiting.shown();
  EXPECT_EQ(1, waiting.linewith("Players Maze")) << waiting.shown();
  EXPECT_NE(0, waiting.linewith("Waiting For others to play"))
      << waiting.shown();
}

// A terminal of `lines` by `columns` for a program started with `args`,
// and the form of frame that it must draw there.
namespace {

struct FormCase {
  std::string name;
  std::vector<std::string> args;
  int lines;
  int columns;
  bool compact;
};

// How a program is started for the case.
Start startof(const FormCase &c) {
  Start how;
  how.args = c.args;
  how.lines = c.lines;
  how.columns = c.columns;
  return how;
}

} // namespace

// Where the full frame fits (120 x 50), or where --frame=full asks for it,
// the bombing screen is the full one, byte for byte the same at both
// sizes; --frame=compact draws the compact one on the large terminal. Both
// forms hold the same colours in the same order.
TEST_F(Frames, TheFullFrameWhereItFitsAndTheFormAsked) {
  const std::vector<FormCase> cases = {
      {"120 x 50", {}, 50, 120, false},
      {"80 x 24, --frame=full", {"--frame=full"}, 24, 80, false},
      {"120 x 50, --frame=compact", {"--frame=compact"}, 50, 120, true},
      {"80 x 24", {}, 24, 80, true},
  };
  std::vector<std::string> frames;
  for (const FormCase &c : cases) {
    SCOPED_TRACE(c.name);
    Start how = startof(c);
    std::unique_ptr<PtySession> xyz;
    std::unique_ptr<PtySession> abc = abcatprompt(folder, how, xyz);
    ASSERT_TRUE(abc);
    std::string frame = lastscreen(abc->output());
    EXPECT_EQ(clientboards(c.compact) + (c.compact ? SoloPrompt : BombPrompt),
              plaintext(frame));
    frames.push_back(frame);
    abc.reset();
    xyz.reset();
    fresh();
  }
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_EQ(frames[2], frames[3]);
  EXPECT_EQ(escapesof(frames[0]), escapesof(frames[2]));
}

// solo's compact frame on 80 x 24, with the computer's first answer under
// it; its full frame wherever it fits, the same with --frame=full on a
// smaller terminal.
TEST_F(Frames, SolosTwoForms) {
  const std::vector<FormCase> cases = {
      {"80 x 24", {}, 24, 80, true},
      {"120 x 50", {}, 50, 120, false},
      {"80 x 24, --frame=full", {"--frame=full"}, 24, 80, false},
  };
  std::vector<std::string> frames;
  for (const FormCase &c : cases) {
    SCOPED_TRACE(c.name);
    Start how = startof(c);
    std::unique_ptr<PtySession> solo = startprogram("solo", how);
    ASSERT_TRUE(solo->waitfor(SoloPrompt));
    std::string frame = lastscreen(solo->output());
    EXPECT_EQ(soloboards(c.compact) + SoloPrompt, plaintext(frame));
    frames.push_back(frame);
    solo->type("4 4\n");
    // The computer's first shot hits at 1 1, and it says so.
    ASSERT_TRUE(solo->waitfor(SoloHit));
    if (c.compact) {
      ScreenModel screen = screenafter(solo->output(), c.lines, c.columns);
      EXPECT_EQ(0, screen.scrolled + screen.wrapped) << screen.shown();
      EXPECT_EQ(1, screen.linewith("0 1 2 3 4 5 6 7 8 9")) << screen.shown();
      EXPECT_LT(screen.linewith(PromptText), screen.linewith(SoloHit));
    }
  }
  EXPECT_EQ(frames[1], frames[2]);
}

// A resize at the bombing prompt, while an entry is half typed: nothing is
// drawn then, the entry is taken whole when it is finished, and the next
// screen takes the new size's form. A resize at the key wait draws the
// waiting screen again at once, in the form that fits.
TEST_F(Frames, AResizeChangesTheFormOfTheNextScreen) {
  Start how;
  how.lines = 24;
  how.columns = 80;
  std::unique_ptr<PtySession> xyz;
  std::unique_ptr<PtySession> abc = abcatprompt(folder, how, xyz);
  ASSERT_TRUE(abc);
  EXPECT_EQ(1, countof(lastscreen(abc->output()), Rule));
  abc->type("4 ");
  ASSERT_TRUE(abc->waitfor("4 "));
  ASSERT_TRUE(abc->resize(50, 120));
  EXPECT_TRUE(abc->waitquiet(300));
  EXPECT_EQ(std::string::npos, abc->sincemark().find(Clear))
      << "nothing drawn over the entry being typed";
  abc->type("4\n");
  ASSERT_TRUE(abc->waitfor(Waiting));
  EXPECT_EQ('9', file(HitFile)[44]) << "the bomb fell on 4 4";
  std::string waiting = lastscreen(abc->output());
  EXPECT_EQ(10, countof(waiting, Rule)) << "the full form";
  EXPECT_EQ(0u, plaintext(waiting).find("\n\n             Players Maze"));

  // The resize comes while the copy waits for a key, not on its way there.
  ASSERT_TRUE(asleepatkeywait(abc->pid()));
  ASSERT_TRUE(abc->resize(24, 80));
  ASSERT_TRUE(abc->waitfor(Clear));
  ASSERT_TRUE(abc->waitfor(Waiting));
  waiting = lastscreen(abc->output());
  EXPECT_EQ(1, countof(waiting, Rule)) << "the compact form";
  ScreenModel screen = screenafter(abc->output(), 24, 80);
  EXPECT_EQ(0, screen.scrolled + screen.wrapped) << screen.shown();
  EXPECT_EQ(1, screen.linewith("Players Maze")) << screen.shown();
  EXPECT_NE(0, screen.linewith("|x|")) << "the bombs as before";
}

// solo's next frame after a resize in the middle of an entry.
TEST_F(Frames, SolosNextFrameAfterAResize) {
  Start how;
  how.lines = 50;
  how.columns = 120;
  std::unique_ptr<PtySession> solo = startprogram("solo", how);
  ASSERT_TRUE(solo->waitfor(SoloPrompt));
  EXPECT_EQ(10, countof(lastscreen(solo->output()), SoloRule));
  solo->type("0 ");
  ASSERT_TRUE(solo->waitfor("0 "));
  ASSERT_TRUE(solo->resize(24, 80));
  solo->type("0\n");
  ASSERT_TRUE(solo->waitfor(SoloHit));
  solo->type("1\n");
  ASSERT_TRUE(solo->waitfor(SoloPrompt));
  std::string frame = lastscreen(solo->output());
  EXPECT_EQ(1, countof(frame, SoloRule)) << "the compact form";
  EXPECT_NE(std::string::npos, plaintext(frame).find("0  |\u263C|0|0"))
      << "the shot at 0 0 was taken whole";
}

class Title : public GameFolderTest {};

// The title that calls abc back is set on a terminal that takes one, with
// the terminal's own title pushed just before it; it is popped when abc's
// bomb passes the turn, before the waiting screen, pushed and set again
// when the turn comes back, and popped at exit by Ctrl-C, before the
// attributes are reset. The Linux console gets none of it (nor does a dumb
// terminal: TurnCall).
TEST_F(Title, PushedBeforeItIsSetAndPoppedWhenTheTurnPassesAndAtExit) {
  struct Case {
    std::string term;
    bool titled;
  };
  const std::vector<Case> cases = {
      {"TERM=xterm", true},
      {"TERM=linux", false},
  };
  const std::string set = TitlePush + TitleStart + "Your turn: player 1 of 2";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.term);
    ASSERT_TRUE(setupgame(folder, {"abc", "xyz"}, 2)); // xyz first
    std::unique_ptr<PtySession> xyz = startclient(folder);
    ASSERT_TRUE(join(*xyz, "xyz", "7 7 8 8 9 9"));
    Start how;
    how.folder = folder;
    how.args = {"--watch"};
    how.env = {c.term};
    std::unique_ptr<PtySession> abc = startprogram("client", how);
    ASSERT_TRUE(join(*abc, "abc", "1 1 2 2 3 3"));
    ASSERT_TRUE(bomb(*xyz, 0, 0));
    ASSERT_TRUE(abc->waitfor(PromptText, 20000));
    EXPECT_EQ(c.titled ? 1 : 0, countof(abc->output(), set));
    EXPECT_EQ(c.titled ? 1 : 0, countof(abc->output(), TitlePush));
    EXPECT_EQ(0, countof(abc->output(), TitlePop));

    abc->type(cell(5, 5));
    ASSERT_TRUE(abc->waitfor(Waiting));
    const std::string shown = abc->output();
    std::size_t popped = shown.find(TitlePop);
    EXPECT_EQ(c.titled ? 1 : 0, countof(shown, TitlePop));
    if (c.titled) {
      EXPECT_LT(shown.rfind(PromptText), popped);
      EXPECT_LT(popped, shown.rfind(Clear)) << "before the waiting screen";
    }

    // Once more where the title comes.
    if (c.titled) {
      wake(*xyz);
      ASSERT_TRUE(bomb(*xyz, 0, 1));
      ASSERT_TRUE(abc->waitfor(PromptText, 20000));
      EXPECT_EQ(2, countof(abc->output(), set));
    }
    abc->type("\003");
    EXPECT_EQ(128 + SIGINT, abc->wait());
    abc->waitforend(2000);
    const std::string all = abc->output();
    EXPECT_EQ(c.titled ? 2 : 0, countof(all, TitlePop));
    EXPECT_EQ(countof(all, TitlePush), countof(all, TitlePop));
    if (c.titled) {
      EXPECT_LT(all.rfind(set), all.rfind(TitlePop));
      EXPECT_EQ("", trailerfault(all));
    }
    EXPECT_EQ(c.titled ? 2 : 0, countof(all, TitleStart));
    xyz.reset();
    abc.reset();
    fresh();
  }
}

// Ctrl-Z while the title calls abc back: the terminal's own title is
// popped while the game is stopped, and the game's pushed and set again
// once fg has brought it back, to be popped when abc's bomb passes the
// turn.
TEST_F(Title, GivenBackWhileTheGameIsStopped) {
  ASSERT_TRUE(setupgame(folder, {"abc", "xyz"}, 2)); // xyz first
  std::unique_ptr<PtySession> xyz = startclient(folder);
  ASSERT_TRUE(join(*xyz, "xyz", "7 7 8 8 9 9"));
  Start how;
  how.folder = folder;
  how.args = {"--watch"};
  how.jobshell = true;
  std::unique_ptr<PtySession> shell = startprogram("client", how);
  ASSERT_TRUE(join(*shell, "abc", "1 1 2 2 3 3"));
  ASSERT_TRUE(bomb(*xyz, 0, 0));
  const std::string set = TitlePush + TitleStart + "Your turn: player 1 of 2";
  ASSERT_TRUE(shell->waitfor(set, 20000));
  ASSERT_TRUE(shell->waitfor(PromptText));

  shell->type("\032");
  ASSERT_TRUE(shell->waitfor("[stopped; line editing on, echo on]"));
  EXPECT_EQ(1, countof(shell->output(), TitlePop));
  std::size_t stopped = shell->output().size();
  shell->type("fg\n");
  ASSERT_TRUE(shell->waitfor("[continued]"));
  ASSERT_TRUE(shell->waitfor(set));
  ASSERT_TRUE(shell->waitfor(PromptText)) << "the frame drawn again";
  EXPECT_EQ(1, countof(shell->output().substr(stopped), TitlePush));

  shell->type(cell(5, 5));
  ASSERT_TRUE(shell->waitfor(Waiting));
  EXPECT_EQ(2, countof(shell->output(), TitlePop));
  EXPECT_EQ(countof(shell->output(), TitlePush),
            countof(shell->output(), TitlePop));
}
