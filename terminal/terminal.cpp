// The part of the terminal layer that both platforms share: the one output
// buffer, the key read from standard input when it is not a keyboard, and
// the reading of the player's entries.
//
// Standard output goes through one large buffer that is written out when the
// program is about to read input (standard input is tied to it) or when it
// ends, so a whole frame reaches the terminal in one write. On POSIX, colours
// and clearing are escape sequences inside that same buffer, which keeps text
// and colour in order with no flush per change. On Windows the console is
// told the colour by a call, so the buffer is flushed before each change.
#include "terminal.h"

#include <cstdlib>
#include <iostream>
#include <streambuf>

#include "common.h"
#include "platform.h"

namespace {

// Holds everything written to standard output until the next flush.
class ScreenBuffer : public std::streambuf {
public:
  ScreenBuffer() { setp(space, space + sizeof space); }

protected:
  int_type overflow(int_type ch) override {
    writeout();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }

  int sync() override {
    writeout();
    return 0;
  }

private:
  void writeout() {
    writescreen(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(space, space + sizeof space);
  }

  char space[1 << 16];
};

// Never destroyed, so that output written by exit handlers still has a home.
ScreenBuffer *screenbuffer = nullptr;

void flushatexit() { std::cout.flush(); }

typedef std::char_traits<char> Traits;

bool isblankorbreak(int ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' ||
         ch == '\f';
}

// Skips white space; returns the next character without taking it.
int skipblanks() {
  int ch = std::cin.peek();
  while (ch != Traits::eof() && isblankorbreak(ch)) {
    std::cin.get();
    ch = std::cin.peek();
  }
  return ch;
}

void skipline() {
  int ch = std::cin.get();
  while (ch != Traits::eof() && ch != '\n')
    ch = std::cin.get();
}

} // namespace

void consoleinit() {
  if (screenbuffer)
    return;
  screenbuffer = new ScreenBuffer;
  std::cout.rdbuf(screenbuffer);
  std::cin.tie(&std::cout);
  std::atexit(flushatexit);
  prepareterminal();
}

int keyfromstdin() {
  int ch = std::cin.get();
  if (ch == Traits::eof()) {
    std::cin.clear(std::cin.rdstate() & ~std::ios::failbit);
    return -1;
  }
  return ch;
}

ReadResult readnumber(int &value) {
  DecimalResult result = readdecimal(
      [] {
        int ch = std::cin.peek();
        return ch == Traits::eof() ? -1 : ch;
      },
      [] { std::cin.get(); }, value);
  if (result == DecimalNone) {
    // A sign alone, a letter, punctuation: the line is not an entry.
    skipline();
    return ReadNotNumber;
  }
  return result == DecimalEnd ? ReadEnd : ReadNumber;
}

void readcell(int &row, int &column) {
  ReadResult result = readnumber(row);
  if (result == ReadNumber)
    result = readnumber(column);
  if (result == ReadEnd)
    endofinput();
  if (result == ReadNotNumber)
    row = -1;
}

bool readword(char *word, int keep, int &length) {
  int ch = skipblanks();
  if (ch == Traits::eof())
    return false;
  length = 0;
  while (ch != Traits::eof() && !isblankorbreak(ch)) {
    std::cin.get();
    if (length < keep)
      word[length++] = static_cast<char>(ch);
    ch = std::cin.peek();
  }
  return true;
}

int readanswer() {
  int ch = skipblanks();
  if (ch == Traits::eof())
    return -1;
  skipline();
  return ch;
}

void endofinput() {
  complain(true, "standard input has ended");
  std::exit(1);
}
