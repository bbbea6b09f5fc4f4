// Screen and keyboard for the Windows console and for POSIX terminals.
//
// Standard output goes through one large buffer that is written out when the
// program is about to read input (standard input is tied to it) or when it
// ends, so a whole frame reaches the terminal in one write. On POSIX, colours
// and clearing are escape sequences inside that same buffer, which keeps text
// and colour in order with no flush per change. On Windows the console is
// told the colour by a call, so the buffer is flushed before each change.
#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>

#ifdef _WIN32
#include <conio.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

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
  // Write failures are ignored, as for any console output: a closed
  // terminal shows up as the end of input at the next read.
  void writeout() {
    const char *from = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
#ifdef _WIN32
    std::fwrite(from, 1, left, stdout);
    std::fflush(stdout);
#else
    while (left > 0) {
      ssize_t done = write(STDOUT_FILENO, from, left);
      if (done <= 0)
        break;
      from += done;
      left -= static_cast<std::size_t>(done);
    }
#endif
    setp(space, space + sizeof space);
  }

  char space[1 << 16];
};

// Never destroyed, so that output written by exit handlers still has a home.
ScreenBuffer *screenbuffer = nullptr;

void flushatexit() { std::cout.flush(); }

// One character of standard input taken as a key press, or -1 at the end of
// input; the stream is left ready for the reads that may still come.
int keyfromstdin() {
  int ch = std::cin.get();
  if (ch == std::char_traits<char>::eof()) {
    std::cin.clear(std::cin.rdstate() & ~std::ios::failbit);
    return -1;
  }
  return ch;
}

#ifndef _WIN32
// The terminal's mode before the key wait changed it, kept so that the mode
// can be put back from a signal handler.
struct termios savedmode;
volatile std::sig_atomic_t modechanged = 0;

void restoremode() {
  if (modechanged) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedmode);
    modechanged = 0;
  }
}

// A signal that ends or stops the program first gives the terminal its mode
// back, then takes its default course.
void onsignal(int sig) {
  int wasraw = modechanged;
  restoremode();
  signal(sig, SIG_DFL);
  raise(sig);
  if (sig == SIGTSTP) {
    // Continued after a stop: back to the key wait's mode and handler.
    signal(SIGTSTP, onsignal);
    if (wasraw) {
      struct termios raw = savedmode;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      modechanged = 1;
    }
  }
}
#endif

} // namespace

void consoleinit() {
  if (screenbuffer)
    return;
  screenbuffer = new ScreenBuffer;
  std::cout.rdbuf(screenbuffer);
  std::cin.tie(&std::cout);
  std::atexit(flushatexit);
#ifndef _WIN32
  std::atexit(restoremode);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
    signal(sig, onsignal);
#endif
}

void flushscreen() { std::cout.flush(); }

#ifdef _WIN32

void setColor(int colour) {
  std::cout.flush();
  SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE),
                          static_cast<WORD>(colour));
}

void clearscreen() {
  std::cout.flush();
  int ignored = std::system("cls");
  (void)ignored;
}

void putglyph(ConsoleGlyph glyph) { std::cout << static_cast<char>(glyph); }

// _getch reads the keyboard of the console and returns at once when there
// is none, so it is used only when standard input is the console itself.
// Redirected input (a pipe, a file, NUL, which counts as a character device
// too) gives one character per key press instead, and its end is reported.
int waitkey() {
  std::cout.flush();
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
    return keyfromstdin();
  int ch = _getch();
  // A function or arrow key comes as two codes; both are one press.
  if (ch == 0 || ch == 0xE0)
    _getch();
  return ch;
}

#else

// The attribute's bits map to an SGR foreground on a black background:
// intensity picks the bright range, and red, green and blue swap places
// because the terminal counts them the other way round.
void setColor(int colour) {
  int foreground =
      (colour & 8 ? 90 : 30) +
      ((colour & 4 ? 1 : 0) | (colour & 2 ? 2 : 0) | (colour & 1 ? 4 : 0));
  std::cout << "\033[0;" << foreground << ";40m";
}

void clearscreen() { std::cout << "\033[H\033[2J\033[3J"; }

void putglyph(ConsoleGlyph glyph) {
  switch (glyph) {
  case GlyphShip:
    std::cout << "\u21A8";
    break;
  case GlyphSun:
    std::cout << "\u263C";
    break;
  case GlyphDiamond:
    std::cout << "\u2666";
    break;
  }
}

// One key press without echo. On a terminal the key is read from the
// terminal itself, as the console's own key read does: what is left of an
// earlier entry's line in the input buffer is not a key press, and stays for
// the next prompt. The mode is changed only for the duration of the read.
// Without a terminal, the next character of standard input is the key.
int waitkey() {
  std::cout.flush();
  bool terminal =
      isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedmode) == 0;
  if (!terminal)
    return keyfromstdin();
  struct termios raw = savedmode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  modechanged = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned char key = 0;
  ssize_t got;
  do
    got = read(STDIN_FILENO, &key, 1);
  while (got < 0 && errno == EINTR);
  restoremode();
  // A hung-up terminal reads as the end of input.
  return got == 1 ? key : -1;
}

#endif
