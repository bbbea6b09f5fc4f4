// Bad input at every prompt of both games: letters, signs, numbers too
// large for any cell, the end of input, and a terminal that is closed.
// Each is refused (the prompt's own answer to a bad entry, then the program
// waits again, asleep, using no processor) or ends the program; the game
// files stay as they were.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string Ended = ": standard input has ended\n";

enum Kind { Letters, Signs, Huge, EndOfInput, HangUp };

const char *const KindNames[] = {"letters", "signs", "huge numbers",
                                 "end of input", "closed terminal"};

const char *const Typed[] = {"qwerty\n", "+ -\n",
                             "99999999999999999999 -99999999999999999999\n"};

struct Prompt {
  std::string name;
  std::string program;
  // What brings a new copy to the prompt (typed after the previous text
  // shows), and the text it waits for after each.
  std::vector<std::pair<std::string, std::string>> steps;
  // What each bad entry (letters, signs, huge numbers) brings, in order;
  // nothing when the program only reads on.
  std::vector<std::string> answers[3];
  bool endofinput; // the end of input can be told at this prompt
};

const std::string Ships = "1 1 2 2 3 3\n";

const std::vector<Prompt> Prompts = {
    {"client iD",
     "client",
     {{"", IdPrompt}},
     {{WrongId, IdPrompt}, {WrongId, IdPrompt}, {WrongId, IdPrompt}},
     true},
    {"client placement",
     "client",
     {{"", IdPrompt}, {"abc\n", PlacePrompt}},
     {{Retry}, {Retry}, {Retry}},
     true},
    {"client bombing",
     "client",
     {{"", IdPrompt}, {"abc\n", PlacePrompt}, {Ships, BombPrompt}},
     {{WrongCell, BombPrompt},
      {WrongCell, BombPrompt},
      {WrongCell, BombPrompt}},
     true},
    {"client help, first answer",
     "client",
     {{"", IdPrompt},
      {"abc\n", PlacePrompt},
      {Ships, BombPrompt},
      {"10 10\n", HelpQuestion}},
     {{Farewell}, {Farewell}, {Farewell}},
     true},
    {"client help, second answer",
     "client",
     {{"", IdPrompt},
      {"abc\n", PlacePrompt},
      {Ships, BombPrompt},
      {"10 10\n", HelpQuestion},
      {"n\n", Farewell}},
     {{Clear, BombPrompt}, {Clear, BombPrompt}, {Clear, BombPrompt}},
     true},
    {"client turn wait",
     "client",
     {{"", IdPrompt}, {"xyz\n", PlacePrompt}, {Ships, FirstWait}},
     {{}, {}, {}},
     false},
    {"solo shot",
     "solo",
     {{"", SoloPrompt}},
     {{Clear, SoloPrompt}, {Clear, SoloPrompt}, {Clear, SoloPrompt}},
     true},
    {"solo pause",
     "solo",
     {{"", SoloPrompt}, {"0 0\n", SoloHit}},
     {{}, {}, {}},
     true},
};

struct Case {
  Prompt prompt;
  Kind kind;
};

void PrintTo(const Case &c, std::ostream *out) {
  *out << c.prompt.name << ", " << KindNames[c.kind];
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const Prompt &prompt : Prompts)
    for (Kind kind : {Letters, Signs, Huge, EndOfInput, HangUp})
      if (kind != EndOfInput || prompt.endofinput)
        all.push_back({prompt, kind});
  return all;
}

// The slowest answer to a bad entry in this run, in milliseconds; printed
// at the end, never compared with anything.
long long slowest = 0;

long long nowus() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class BadInput : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override { folder = makefolder(); }
  void TearDown() override { removefolder(folder); }
  static void TearDownTestSuite() {
    std::cout << "bad input: slowest answer " << slowest / 1000.0 << " ms"
              << std::endl;
  }
  std::string folder;
};

TEST_P(BadInput, RefusedOrEndedAndNothingWritten) {
  const Prompt &prompt = GetParam().prompt;
  Kind kind = GetParam().kind;
  ASSERT_EQ(0, runnewgame(folder, {"abc", "xyz"}));
  std::unique_ptr<PtySession> program = startin(folder, prompt.program);
  for (const auto &step : prompt.steps) {
    program->type(step.first);
    ASSERT_TRUE(program->waitfor(step.second)) << program->output();
  }
  long long readchars = 0, writecalls = 0;
  ASSERT_TRUE(waitreading(program->pid(), 0, 0));
  ASSERT_TRUE(countsof(program->pid(), readchars, writecalls));
  FolderState before = folderstate(folder);
  long long start = nowus();

  if (kind == EndOfInput || kind == HangUp) {
    if (kind == EndOfInput)
      program->sendeof();
    else
      program->hangup();
    ASSERT_TRUE(kind == HangUp || program->waitforend()) << "still running";
    int status = program->wait();
    if (kind == EndOfInput) {
      EXPECT_EQ(1, status);
      EXPECT_NE(std::string::npos,
                program->output().find(prompt.program + Ended));
    } else {
      // The hang-up signal ends it, or the end of input that follows.
      EXPECT_TRUE(status == 128 + SIGHUP || status == 1) << status;
    }
  } else {
    std::string typed = Typed[kind];
    program->type(typed);
    for (const std::string &answer : prompt.answers[kind])
      ASSERT_TRUE(program->waitfor(answer)) << program->output();
    ASSERT_TRUE(waitreading(program->pid(), readchars,
                            static_cast<long long>(typed.size())))
        << "not waiting for input again";
    EXPECT_TRUE(staysidle(program->pid()));
  }
  long long took = nowus() - start;
  slowest = took > slowest ? took : slowest;
  EXPECT_EQ(before, folderstate(folder)) << "a game file changed";
}

INSTANTIATE_TEST_SUITE_P(EveryPrompt, BadInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           std::string name = info.param.prompt.name + "_" +
                                              KindNames[info.param.kind];
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

} // namespace
