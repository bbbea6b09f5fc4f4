// The Windows build of solo under Wine against the POSIX build: a whole
// game, and the end of input at each kind of read.
#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "wine.h"

namespace {

const std::string Prompt =
    "Please, Enter your choice of co-ordinates for bombing  :  ";
const std::string Try = "  condition = ";
const std::string Hit = "the xy[l[0]][l[1]] = ";
const std::string GameOver = "\n\n GAME OVER ";

// What the player types, prompt after prompt: entries refused for being off
// the board, not numbers or the player's own ship; then the computer's
// twelve ship cells; then every cell of the sea in order, for the case that
// the computer has turned one of the player's hits into a miss. Cells
// bombed before are refused in silence and cost one prompt each. Line ends
// alternate between "\n" and "\r\n", which text-mode input on Windows reads
// as "\n" and the POSIX build as a blank before the line break.
std::vector<std::string> soloentries() {
  std::vector<std::string> entries = {"10 0\n", "abc\r\n", "1 1\n", "-1 5\r\n",
                                      "7 x\n"};
  std::vector<std::pair<int, int>> cells = {{2, 2}, {3, 2}, {4, 2}, {2, 4},
                                            {3, 4}, {4, 4}, {6, 2}, {6, 3},
                                            {6, 4}, {5, 6}, {6, 6}, {7, 6}};
  for (int row = 0; row < 10; row++)
    for (int column = 0; column < 10; column++)
      cells.push_back({row, column});
  for (std::size_t i = 0; i < cells.size(); i++)
    entries.push_back(std::to_string(cells[i].first) + " " +
                      std::to_string(cells[i].second) +
                      (i % 2 ? "\r\n" : "\n"));
  return entries;
}

// Answers each prompt with the next entry and each pause of the computer
// with a number, as soon as it shows, until GAME OVER (true).
bool playsolo(PtySession &solo) {
  const std::vector<std::string> entries = soloentries();
  std::size_t next = 0;
  for (;;) {
    switch (solo.waitforany({Prompt, Try, Hit, GameOver}, 60000)) {
    case 0:
      if (next == entries.size())
        return false;
      solo.type(entries[next++]);
      break;
    case 1:
    case 2:
      solo.type("0\n");
      break;
    case 3:
      return true;
    default:
      return false;
    }
  }
}

// The random tries of the computer in a game's text, as the two values
// that rand() gave for each: row - 1 and column - 1.
std::vector<int> drawsof(const std::string &text) {
  static const std::regex trace("  ([1-8])([1-8])= x,y  condition = [01]");
  std::vector<int> draws;
  for (std::sregex_iterator at(text.begin(), text.end(), trace), end; at != end;
       ++at) {
    draws.push_back(std::stoi((*at)[1]) - 1);
    draws.push_back(std::stoi((*at)[2]) - 1);
  }
  return draws;
}

std::string writedraws(const std::vector<int> &draws) {
  char name[] = "/tmp/solodraws.XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0)
    return "";
  std::string text;
  for (int draw : draws)
    text += std::to_string(draw) + "\n";
  bool written =
      write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written ? name : "";
}

} // namespace

// A whole game of the Windows build, played through pipes as it shows its
// prompts and pauses, then the same game of the POSIX build given the same
// random draws (its own generator differs; the draws are replaced in solo's
// code linked dynamically, which a preloaded library reaches): both write the
// same text, the POSIX build's colour escapes aside, with the glyphs as single
// bytes and
// "\r\n" line ends on Windows.
//
// The result comes on standard error, named "solo" without the ".exe",
// alike in both builds. Standard input is a pipe, not a console window of
// the program's own, so the Windows build ends at once, without waiting
// for Enter to close a window.
TEST(WindowsSolo, AWholeGameWritesWhatThePosixBuildWrites) {
  std::unique_ptr<PtySession> windows = startwindows("solo");
  ASSERT_TRUE(playsolo(*windows)) << windows->output().substr(
      windows->output().size() > 2000 ? windows->output().size() - 2000 : 0);
  EXPECT_EQ(0, windows->wait(30000));
  EXPECT_TRUE(windows->waitforend(10000));
  EXPECT_TRUE(std::regex_search(
      windows->errors(),
      std::regex("^\nsolo: you won: you hit all 12 cells of the computer's "
                 "ships, and it hit [0-9]+ of yours\n$")))
      << windows->errors();
  EXPECT_TRUE(textmodelines(windows->rawoutput()));
  for (char glyph : {'\x17', '\x0f', '\x04'})
    EXPECT_NE(std::string::npos, windows->output().find(glyph))
        << static_cast<int>(glyph);

  const std::string shown = windowstext(windows->output());
  const std::vector<int> draws = drawsof(shown);
  ASSERT_GE(draws.size(), 2u) << "the computer searched at random";
  const std::string drawfile = writedraws(draws);
  ASSERT_NE("", drawfile);
  std::unique_ptr<PtySession> posix =
      startposix("solo_replayable", "", {},
                 {"LD_PRELOAD=" + std::string(REPLAYDRAWS_LIBRARY),
                  "REPLAY_DRAWS=" + drawfile});
  ASSERT_TRUE(playsolo(*posix)) << posix->errors();
  EXPECT_EQ(0, posix->wait(30000));
  EXPECT_TRUE(posix->waitforend(10000));
  // The POSIX copy is named as its file is, solo_replayable.
  std::string posixerrors = posix->errors();
  const std::string replayname = "\nsolo_replayable: ";
  if (posixerrors.compare(0, replayname.size(), replayname) == 0)
    posixerrors.replace(0, replayname.size(), "\nsolo: ");
  EXPECT_EQ(windows->errors(), posixerrors);
  std::remove(drawfile.c_str());

  const std::string expected = posixtext(posix->output());
  EXPECT_EQ(expected, shown) << firstdifference(expected, shown);
  EXPECT_EQ(GameOver, shown.substr(shown.size() - GameOver.size()));
}

// Standard input ends at the bombing prompt, or at a pause of the
// computer's turn: the same text up to there, the same line on standard
// error, status 1. No random try is made before the pause of the first
// computer turn, so the two builds agree without any replay.
TEST(WindowsSolo, EndOfInputEndsTheGameAsOnPosix) {
  for (bool atpause : {false, true}) {
    SCOPED_TRACE(atpause ? "at a pause" : "at the prompt");
    std::string texts[2];
    std::string errors[2];
    int statuses[2];
    for (int windows = 0; windows < 2; windows++) {
      std::unique_ptr<PtySession> solo =
          windows ? startwindows("solo") : startposix("solo");
      ASSERT_TRUE(solo->waitfor(Prompt, 60000));
      if (atpause) {
        solo->type("5 5\n");
        ASSERT_TRUE(solo->waitfor(Hit + "0", 60000));
      }
      solo->sendeof();
      statuses[windows] = solo->wait(60000);
      EXPECT_TRUE(solo->waitforend(10000));
      texts[windows] =
          windows ? windowstext(solo->output()) : posixtext(solo->output());
      errors[windows] = solo->errors();
    }
    EXPECT_EQ(1, statuses[0]);
    EXPECT_EQ(statuses[0], statuses[1]);
    EXPECT_EQ("\nsolo: standard input has ended\n", errors[0]);
    EXPECT_EQ(errors[0], errors[1]);
    EXPECT_EQ(texts[0], texts[1]) << firstdifference(texts[0], texts[1]);
  }
}
