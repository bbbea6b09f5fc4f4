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

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "common.h"
#include "platform.h"

namespace {

OutputStyle style = StyleFull;

// Where the cursor stands as far as the bytes written tell. Text moves it
// off the start of a line, a line break or a carriage return brings it
// back, and so does the cursor-home sequence; other escape sequences, the
// bell and the text of a title (an operating system command, ESC ] up to
// BEL or ESC \) leave it where it is. Read by signal handlers, so kept in
// a sig_atomic_t.
volatile std::sig_atomic_t atlinestart = 1;
enum EscapeState { InText, AfterEscape, InControlSequence, InOperatingCommand };
EscapeState escapestate = InText;

const unsigned char Bell = 0x07;

void notewritten(const char *data, std::size_t size) {
  for (std::size_t i = 0; i < size; i++) {
    unsigned char byte = static_cast<unsigned char>(data[i]);
    if (escapestate == AfterEscape) {
      escapestate = byte == '['   ? InControlSequence
                    : byte == ']' ? InOperatingCommand
                                  : InText;
    } else if (escapestate == InOperatingCommand) {
      if (byte == Bell)
        escapestate = InText;
      else if (byte == 0x1B)
        escapestate = AfterEscape;
    } else if (escapestate == InControlSequence) {
      if (byte >= 0x40 && byte <= 0x7E) {
        if (byte == 'H')
          atlinestart = 1;
        escapestate = InText;
      }
    } else if (byte == 0x1B) {
      escapestate = AfterEscape;
    } else if (byte == '\n' || byte == '\r') {
      atlinestart = 1;
    } else if (byte != '\f' && byte != Bell) {
      atlinestart = 0;
    }
  }
}

// The frame on the screen, kept so that it can be drawn again when the
// program is continued after a stop: the bytes written since the last
// clearing, after the colour in force at the clearing. A signal handler
// reads the copy that `shown` names while the program may be adding to
// it, so a copy is only ever added to past its end (its size grows after
// its bytes are in place), and a new frame is made in the other copy,
// which then takes its place.
struct KeptFrame {
  char bytes[1 << 15];
  volatile std::sig_atomic_t size;
  volatile std::sig_atomic_t whole; // nothing was left out for want of room
};
KeptFrame kept[2];
volatile std::sig_atomic_t shown = 0;

// Where in the screen buffer's pending bytes the next frame starts (-1:
// none there), and what it needs in front of it.
long framestart = -1;
char framebefore[16];
std::size_t framebeforesize = 0;

void addtokept(int copy, const char *data, std::size_t size) {
  KeptFrame &frame = kept[copy];
  std::size_t have = static_cast<std::size_t>(frame.size);
  if (size > sizeof frame.bytes - have) {
    frame.whole = 0;
    return;
  }
  std::memcpy(frame.bytes + have, data, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  frame.size = static_cast<std::sig_atomic_t>(have + size);
}

// Keeps `size` bytes that are about to reach the terminal: from the start
// of a new frame among them, if any, in the other copy.
void keepwritten(const char *data, std::size_t size) {
  if (framestart >= 0 && static_cast<std::size_t>(framestart) <= size) {
    int next = 1 - shown;
    kept[next].size = 0;
    kept[next].whole = 1;
    addtokept(next, framebefore, framebeforesize);
    addtokept(next, data + framestart,
              size - static_cast<std::size_t>(framestart));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    shown = next;
  } else {
    addtokept(shown, data, size);
  }
  framestart = -1;
}

// The conventions of the command line: output that is not a terminal and
// a terminal that says it is dumb get no escape sequences, and NO_COLOR
// (set and not empty) no colours.
OutputStyle stylefromenvironment() {
  if (!outputisterminal())
    return StylePlain;
  const char *term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0)
    return StylePlain;
  const char *nocolour = std::getenv("NO_COLOR");
  if (nocolour && *nocolour)
    return StyleNoColour;
  return StyleFull;
}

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

public:
  // Where the next byte put in the buffer will stand among those pending.
  long pendingsize() const { return static_cast<long>(pptr() - pbase()); }

  // Hands over what is held, for the program's last write: the bytes stay
  // where they are until anything more is written.
  void takepending(const char *&text, std::size_t &size) {
    text = pbase();
    size = static_cast<std::size_t>(pptr() - pbase());
    notewritten(text, size);
    setp(space, space + sizeof space);
  }

private:
  void writeout() {
    std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    notewritten(pbase(), size);
    keepwritten(pbase(), size);
    writescreen(pbase(), size);
    setp(space, space + sizeof space);
  }

  char space[1 << 16];
};

// Never destroyed, so that output written by exit handlers still has a home.
ScreenBuffer *screenbuffer = nullptr;

// The last frame, then the terminal as it was found, in one write.
void finishatexit() {
  const char *last = nullptr;
  std::size_t size = 0;
  screenbuffer->takepending(last, size);
  leaveterminal(last, size);
}

typedef std::char_traits<char> Traits;

// Skips white space; returns the next character without taking it.
int skipblanks() {
  int ch = std::cin.peek();
  while (ch != Traits::eof() && isblankorbreak(ch)) {
    std::cin.get();
    ch = std::cin.peek();
  }
  return ch;
}

// Whether the player's entries are typed on a terminal, which echoes them.
bool typedentries = false;

// An entry typed on a terminal ends with the Enter key, which the terminal
// echoes: the cursor is then at the start of a line, whatever the program
// wrote last.
void afterentry() {
  if (typedentries)
    notelinestart();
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
  style = stylefromenvironment();
  typedentries = inputisterminal();
  prepareterminal();
  std::atexit(finishatexit);
}

OutputStyle outputstyle() { return style; }

bool cursoratlinestart() { return atlinestart != 0; }

void notelinestart() { atlinestart = 1; }

namespace {

FrameChoice chosen = FrameAlwaysFull;
FrameRoom fullroom = {0, 0};
FrameRoom compactroom = {0, 0};
FrameForm currentform = FrameFull;

// The screen that the key wait shows, to be drawn again on a resize.
ScreenDrawing waitdrawing = nullptr;
const void *waitdrawn = nullptr;

bool fitsin(FrameRoom room, int lines, int columns) {
  return lines >= room.lines && columns >= room.columns;
}

// The full form wherever it fits, or where the size cannot be told (the
// output is not a terminal): only a terminal known to be too small gets
// the compact one.
FrameForm formforsize() {
  if (chosen != FrameBySize)
    return chosen == FrameAlwaysCompact ? FrameCompact : FrameFull;
  int lines = 0;
  int columns = 0;
  if (!terminalsize(lines, columns) || fitsin(fullroom, lines, columns))
    return FrameFull;
  return FrameCompact;
}

} // namespace

FrameChoice framechoice(bool full, bool compact) {
  return full ? FrameAlwaysFull : compact ? FrameAlwaysCompact : FrameBySize;
}

void chooseframes(FrameChoice choice, FrameRoom full, FrameRoom compact) {
  chosen = choice;
  fullroom = full;
  compactroom = compact;
  FrameRoom smallest = choice == FrameAlwaysFull ? full : compact;
  int have = 0;
  int wide = 0;
  if (!terminalsize(have, wide) || fitsin(smallest, have, wide))
    return;
  complain(false,
           "the terminal has %d lines of %d columns, and the game's screen "
           "needs %d lines of %d columns: make the window larger to see it "
           "whole",
           have, wide, smallest.lines, smallest.columns);
}

FrameForm frameform() { return currentform; }

void drawwaitscreen(ScreenDrawing draw, const void *what) {
  draw(what);
  waitdrawing = draw;
  waitdrawn = what;
}

// The drawing begins a screen, which forgets the one it is to draw: it is
// kept aside meanwhile. The screen reaches the terminal at once, since the
// key wait goes on waiting.
void redrawwaitscreen() {
  ScreenDrawing draw = waitdrawing;
  const void *what = waitdrawn;
  if (!draw)
    return;
  drawwaitscreen(draw, what);
  std::cout.flush();
}

void noteframestart(const char *before, std::size_t size) {
  currentform = formforsize();
  waitdrawing = nullptr;
  framestart = screenbuffer ? screenbuffer->pendingsize() : 0;
  framebeforesize = size < sizeof framebefore ? size : sizeof framebefore;
  if (framebeforesize > 0)
    std::memcpy(framebefore, before, framebeforesize);
}

void noteechoed(const char *data, std::size_t size) {
  addtokept(shown, data, size);
}

bool keptframe(const char *&data, std::size_t &size) {
  const KeptFrame &frame = kept[shown];
  if (!frame.whole || frame.size == 0)
    return false;
  data = frame.bytes;
  size = static_cast<std::size_t>(frame.size);
  return true;
}

namespace {

long long steadyms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How the last key wait since the last announcement went: how long it
// took (-1: there was none) and whether it ended without a key.
long long lastwaitms = -1;
bool lastwaitnokey = false;

} // namespace

int waitkeyfor(int timeoutms) {
  long long began = steadyms();
  int key = readkeyfor(timeoutms);
  lastwaitms = steadyms() - began;
  lastwaitnokey = key == NoKey;
  return key;
}

int waitkey() { return waitkeyfor(-1); }

void announceturn(const char *title) {
  bool waiting = lastwaitms >= 0 && (lastwaitnokey || lastwaitms > AttentionMs);
  lastwaitms = -1;
  lastwaitnokey = false;
  if (waiting)
    putattention(title);
}

void restoretitle() { putformertitle(); }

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
  if (result == DecimalEnd)
    return ReadEnd;
  afterentry();
  if (result == DecimalNone) {
    // A sign alone, a letter, punctuation: the line is not an entry.
    skipline();
    return ReadNotNumber;
  }
  return ReadNumber;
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
  afterentry();
  return true;
}

int readanswer() {
  int ch = skipblanks();
  if (ch == Traits::eof())
    return -1;
  skipline();
  afterentry();
  return ch;
}

void endofinput() {
  complain(true, "standard input has ended");
  std::exit(1);
}
