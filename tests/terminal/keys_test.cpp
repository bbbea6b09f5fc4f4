// The key wait: one key press is one key, whatever bytes it is made of, and
// with --watch the copy looks at the turn by itself.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "games.h"

class KeyWait : public GameFolderTest {};

// The key that wakes the copy when its turn has come leaves nothing behind
// to spoil the entry that follows: 4 4 is taken as typed.
TEST_F(KeyWait, KeyOfSeveralBytesIsOnePress) {
  struct Key {
    std::string name;
    std::string bytes;
  };
  const std::vector<Key> keys = {
      {"arrow up", "\033[A"},
      {"arrow left (SS3)", "\033OD"},
      {"F1", "\033OP"},
      {"F5", "\033[15~"},
      {"Ctrl+arrow", "\033[1;5C"},
      {"Alt+x", "\033x"},
      {"e acute", "\xC3\xA9"},
      {"euro sign", "\xE2\x82\xAC"},
      {"an emoji", "\xF0\x9F\x98\x80"},
      {"plain x", "x"},
  };
  for (const Key &key : keys) {
    SCOPED_TRACE(key.name);
    std::unique_ptr<PtySession> abc = waitingabc(folder);
    ASSERT_TRUE(abc);
    std::unique_ptr<PtySession> xyz = xyzbombs(folder, 0, 0);
    ASSERT_TRUE(xyz);
    abc->type(key.bytes);
    ASSERT_TRUE(abc->waitfor(BombPrompt));
    abc->type("4 4\n");
    EXPECT_EQ(0, abc->waitforany({Waiting, WrongCell}));
    EXPECT_EQ('9', file(HitFile)[44]); // a miss on 4 4
    fresh();
  }
}

class Watch : public GameFolderTest {};

// With --watch the wait ends once the turn comes, without a key; without
// it, the copy waits for a key as before.
TEST_F(Watch, LooksByItselfOnlyWhenAsked) {
  struct Case {
    std::vector<std::string> args;
    bool looks;
  };
  const std::vector<Case> cases = {{{"--watch"}, true}, {{}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.looks ? "--watch" : "no option");
    Start how;
    how.args = c.args;
    std::unique_ptr<PtySession> abc = waitingabc(folder, how);
    ASSERT_TRUE(abc);
    std::unique_ptr<PtySession> xyz = xyzbombs(folder, 0, 0);
    ASSERT_TRUE(xyz);
    // Two looks of the watch fit in this time with room to spare.
    EXPECT_EQ(c.looks, abc->waitfor(BombPrompt, 6000));
    if (!c.looks) {
      wake(*abc);
      EXPECT_TRUE(abc->waitfor(BombPrompt));
    }
    fresh();
  }
}
