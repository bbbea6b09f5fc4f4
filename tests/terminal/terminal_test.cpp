/*
 * Compares the exact bytes that the colour, screen and glyph calls write, as capture returns them,
 * and then feeds the key wait a short text to see every character come back before the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "capture.h"
#include "terminal.h"

TEST(Colour, EveryAttributeIsOneForegroundOnBlack) {
  for (int a = 0; a < 16; a++)
    EXPECT_EQ(colour(a), capture([a] { setColor(a); })) << "attribute " << a;
}

// Adding 8 moves the colour code from 30 up to 90, and the bits for 1 and 4 trade places: 12 is 8
// + 4, so 90 + 1 gives 91.
TEST(Colour, TheDocumentedExamples) {
  EXPECT_EQ("\033[0;37;40m", capture([] { setColor(7); }));
  EXPECT_EQ("\033[0;94;40m", capture([] { setColor(9); }));
  EXPECT_EQ("\033[0;92;40m", capture([] { setColor(10); }));
  EXPECT_EQ("\033[0;91;40m", capture([] { setColor(12); }));
  EXPECT_EQ("\033[0;93;40m", capture([] { setColor(14); }));
  EXPECT_EQ("\033[0;97;40m", capture([] { setColor(15); }));
}

TEST(Screen, ClearingIsEscapesInTheStreamNotAProcess) {
  EXPECT_EQ("\033[H\033[2J", capture([] { clearscreen(); }));
}

TEST(Screen, GlyphsAreTheirUnicodeCharacters) {
  EXPECT_EQ("\u21A8", capture([] { putglyph(GlyphShip); }));
  EXPECT_EQ("\u263C", capture([] { putglyph(GlyphSun); }));
  EXPECT_EQ("\u2666", capture([] { putglyph(GlyphDiamond); }));
}

TEST(KeyWait, TakesOneCharacterInOrderAndReportsTheEnd) {
  // Without a terminal on standard input the key wait reads the stream.
  if (isatty(STDIN_FILENO)) {
    int none = open("/dev/null", O_RDONLY);
    ASSERT_GE(none, 0);
    dup2(none, STDIN_FILENO);
    // Descriptor 0 now refers to /dev/null by itself, so this one can go.
    close(none);
  }
  std::string unread;
  std::string keys;
  capture(
      [&keys] {
        int key;
        while ((key = waitkey()) != -1)
          keys += static_cast<char>(key);
        // The bar marks the first -1; the call after it must report the end again.
        keys += '|';
        keys += waitkey() == -1 ? "end" : "more";
      },
      "a\n b", &unread);
  EXPECT_EQ("a\n b|end", keys);
  EXPECT_EQ("", unread);
}
