// What the first frame of solo holds under each convention of the command
// line: a locale that is not UTF-8, NO_COLOR, TERM=dumb and an output that
// is not a terminal. The text is the same in every case; only colours,
// escape sequences and glyphs differ.
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "games.h"

namespace {

// The first frame, up to and with the prompt.
std::string firstframe(const Start &how) {
  std::unique_ptr<PtySession> solo = startprogram("solo", how);
  if (!solo->waitfor(SoloPrompt))
    return "<no prompt>";
  return solo->output();
}

// The frame's text: no escape sequence, no form feed, the glyphs as # o *.
std::string bare(std::string frame) {
  frame = plaintext(frame);
  frame = std::regex_replace(frame, std::regex("\f"), "");
  frame = std::regex_replace(frame, std::regex("\u21A8"), "#");
  frame = std::regex_replace(frame, std::regex("\u263C"), "o");
  return std::regex_replace(frame, std::regex("\u2666"), "*");
}

bool hasbyteabove127(const std::string &text) {
  for (char ch : text)
    if (static_cast<unsigned char>(ch) > 127)
      return true;
  return false;
}

} // namespace

TEST(OutputForms, FirstFrameOfSoloUnderEachConvention) {
  struct Form {
    std::string name;
    std::vector<std::string> env;
    bool pipes;
    bool colours;       // colour sequences
    bool escapes;       // any escape sequence
    bool unicode;       // the glyphs as their Unicode characters
    std::string starts; // what marks the new screen
  };
  const std::string clear = "\033[H\033[2J";
  const std::vector<Form> forms = {
      {"a UTF-8 xterm", {}, false, true, true, true, clear},
      {"LANG=C", {"LANG=C"}, false, true, true, false, clear},
      {"LC_ALL=POSIX", {"LC_ALL=POSIX"}, false, true, true, false, clear},
      {"a UTF-8 locale not installed",
       {"LANG=xx_XX.UTF-8"},
       false,
       true,
       true,
       true,
       clear},
      {"another locale not installed",
       {"LANG=xx_XX.ISO-8859-1"},
       false,
       true,
       true,
       false,
       clear},
      {"a name that says no character set",
       {"LANG=xx_XX"},
       false,
       true,
       true,
       false,
       clear},
      {"LC_ALL over LANG",
       {"LC_ALL=C", "LANG=C.UTF-8"},
       false,
       true,
       true,
       false,
       clear},
      {"NO_COLOR=1", {"NO_COLOR=1"}, false, false, true, true, clear},
      {"NO_COLOR empty", {"NO_COLOR="}, false, true, true, true, clear},
      {"TERM=dumb", {"TERM=dumb"}, false, false, false, true, "\f"},
      {"a pipe", {}, true, false, false, true, "\f"},
      {"a pipe, LANG=C", {"LANG=C"}, true, false, false, false, "\f"},
  };
  const std::string reference = bare(firstframe({}));
  ASSERT_NE(std::string::npos, reference.find("#"));
  for (const Form &form : forms) {
    SCOPED_TRACE(form.name);
    Start how;
    how.env = form.env;
    how.pipes = form.pipes;
    std::string frame = firstframe(how);
    EXPECT_EQ(0u, frame.find(form.starts));
    EXPECT_EQ(form.colours, frame.find("\033[0;") != std::string::npos);
    EXPECT_EQ(form.escapes, frame.find('\033') != std::string::npos);
    EXPECT_EQ(form.unicode, frame.find("\u21A8") != std::string::npos);
    EXPECT_EQ(form.unicode, hasbyteabove127(frame));
    EXPECT_EQ(reference, bare(frame));
  }
}
