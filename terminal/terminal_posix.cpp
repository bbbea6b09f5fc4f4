// The terminal layer on a POSIX terminal.
//
// Every sequence this file writes, all of them inside the screen buffer so
// that text and colour reach the terminal in the order they were made
// (but for the last two, written by the exit and the stop themselves):
//   ESC [ 0 ; F ; 40 m   select graphic rendition: reset all attributes,
//                        then foreground F (30-37, or 90-97 for the bright
//                        ones) on a black background (40)
//   ESC [ H              cursor to the top left corner (row 1, column 1)
//   ESC [ 2 J            erase the whole screen (the lines scrolled off
//                        stay: the player's earlier shell output is kept)
//   ESC [ 22 ; 0 t       the terminal's title and icon name pushed on
//                        its stack, before the title is first set
//   ESC ] 2 ; T ESC \    the terminal's title becomes T, with the bell
//                        (BEL, byte 7) when the player's turn comes
//   ESC [ 23 ; 0 t       the title and icon name popped from the stack:
//                        when the turn passes, at exit and while stopped
//                        (a terminal without a stack ignores both)
//   ESC [ 0 m            reset all attributes: at exit and when stopped,
//                        so that the shell gets its own colours back
// None of them is written when the output is not a terminal or TERM is
// "dumb" (a form feed then marks a new screen; the bell still rings on a
// dumb terminal), no colour when NO_COLOR is set, and no title on the
// Linux console (TERM "linux"), which has none. When the program is
// continued after a stop, the frame on the screen is written again, from
// its clearing to its prompt, in one write made by the signal handler. The
// glyphs are the UTF-8 encodings of the characters that the console's code page
// shows for the same bytes, or # o * when the locale's character set is not
// UTF-8. The key wait changes the terminal's mode (no line editing, no echo)
// for the duration of one key only, and puts it back at exit, on every signal
// that ends the program and while it is stopped.
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "common.h"
#include "platform.h"
#include "terminal.h"

namespace {

const char *const SgrStart = "\033[0;";     // reset, then a foreground
const char *const SgrOnBlack = ";40m";      // black background, end
const char *const SgrReset = "\033[0m";     // every attribute reset
const char *const CursorHome = "\033[H";    // top left corner
const char *const EraseScreen = "\033[2J";  // the whole screen
const char *const TitleStart = "\033]2;";   // the terminal's title, then
const char *const TitleEnd = "\033\\";      // the string terminator
const char *const TitlePush = "\033[22;0t"; // title and icon name saved
const char *const TitlePop = "\033[23;0t";  // and given back
const char BellCharacter = '\a';
const char NewScreen = '\f'; // what starts a screen in plain output

const int ForegroundDark = 30;   // SGR foreground: black to grey
const int ForegroundBright = 90; // SGR foreground: dark grey to white

const char *const ShipCharacter = "\u21A8";    // up down arrow with base
const char *const SunCharacter = "\u263C";     // white sun with rays
const char *const DiamondCharacter = "\u2666"; // black diamond suit

// How long the rest of a key's bytes may take to follow its first byte:
// they come in one burst, but over a slow link the burst may be split.
const int KeyRestMs = 100;

// Whether the glyphs are written as their Unicode characters.
bool unicodeglyphs = true;

// The terminal's mode before the key wait changed it, kept so that the mode
// can be put back from a signal handler.
struct termios savedmode;
volatile std::sig_atomic_t modechanged = 0;

// The attribute last set by setColor (-1 before any), given again when the
// program continues after a stop.
volatile std::sig_atomic_t currentcolour = -1;

// Set once the terminal has been given back for good.
volatile std::sig_atomic_t leftforgood = 0;

// Whether standard output is a terminal, as found at start-up: for the
// signal handlers, which ask no more of the system than they must.
volatile std::sig_atomic_t outputterminal = 0;

// Whether the terminal takes a title from the program, and whether the
// title it had is on its stack now, under the one set (`shown`, kept
// whole for the signal handlers, which set it again after a stop).
bool titlesallowed = false;
volatile std::sig_atomic_t titlepushed = 0;
char shown[128];
volatile std::sig_atomic_t shownsize = 0;

// A pipe (its read end, then its write end) that the handler of SIGWINCH
// writes a byte into, so that a key wait can tell a resize at once from
// the poll that waits for a key.
int resizepipe[2] = {-1, -1};

void restoremode() {
  if (modechanged) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedmode);
    modechanged = 0;
  }
}

// Puts the terminal in the saved mode without line editing and echo: one
// byte per read. Safe in a signal handler.
void applyrawmode() {
  struct termios raw = savedmode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

// The key wait's mode, to be undone by restoremode.
void setrawmode() {
  modechanged = 1;
  applyrawmode();
}

// Writes straight to the terminal, bypassing the screen buffer: for what a
// signal handler writes.
void writedirect(const char *text, std::size_t size) {
  while (size > 0) {
    ssize_t done = write(STDOUT_FILENO, text, size);
    // A resize at the key wait breaks off calls: the write goes on.
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0)
      return;
    text += done;
    size -= static_cast<std::size_t>(done);
  }
}

// The select-graphic-rendition sequence for a console attribute, in `out`
// (16 bytes at least); its length. The attribute's bits map to an SGR
// foreground on a black background: intensity picks the bright range, and
// red, green and blue swap places because the terminal counts them the
// other way round. Safe in a signal handler.
std::size_t colourSequence(int colour, char *out) {
  int foreground =
      (colour & 8 ? ForegroundBright : ForegroundDark) +
      ((colour & 4 ? 1 : 0) | (colour & 2 ? 2 : 0) | (colour & 1 ? 4 : 0));
  std::size_t n = std::strlen(SgrStart);
  std::memcpy(out, SgrStart, n);
  out[n++] = static_cast<char>('0' + foreground / 10);
  out[n++] = static_cast<char>('0' + foreground % 10);
  std::memcpy(out + n, SgrOnBlack, std::strlen(SgrOnBlack));
  return n + std::strlen(SgrOnBlack);
}

// The attributes reset, when the output has set any: its sequence in
// `out` (16 bytes at least); its length. Safe in a signal handler.
std::size_t resetsequence(char *out) {
  if (outputstyle() != StyleFull || currentcolour < 0)
    return 0;
  std::memcpy(out, SgrReset, std::strlen(SgrReset));
  return std::strlen(SgrReset);
}

// The title popped, when it was pushed: its sequence in `out` (16 bytes
// at least); its length. Safe in a signal handler.
std::size_t popsequence(char *out) {
  if (!titlepushed)
    return 0;
  titlepushed = 0;
  std::memcpy(out, TitlePop, std::strlen(TitlePop));
  return std::strlen(TitlePop);
}

// Writes `first` and then `then` in one write where the system takes them
// so (a write can stop short; the rest follows). Safe in a signal handler.
void writedirecttwo(const char *first, std::size_t firstsize, const char *then,
                    std::size_t thensize) {
  struct iovec parts[2] = {{const_cast<char *>(first), firstsize},
                           {const_cast<char *>(then), thensize}};
  ssize_t done = writev(STDOUT_FILENO, parts, 2);
  std::size_t got = done < 0 ? 0 : static_cast<std::size_t>(done);
  if (got < firstsize) {
    writedirect(first + got, firstsize - got);
    writedirect(then, thensize);
  } else {
    got -= firstsize;
    writedirect(then + got, thensize - got);
  }
}

// The terminal's mode, its attributes, and the cursor at the start of a
// line: how the shell expects to find the terminal. Only once, and only on
// a terminal; `last`, the output still to be written, goes first, in the
// same write. Safe in a signal handler.
void giveterminalback(const char *last = nullptr, std::size_t lastsize = 0) {
  char trailer[32];
  std::size_t size = 0;
  if (!leftforgood) {
    leftforgood = 1;
    restoremode();
    size = popsequence(trailer);
    if (outputterminal)
      size += resetsequence(trailer + size);
    if (outputterminal && !cursoratlinestart()) {
      trailer[size++] = '\n';
      notelinestart();
    }
  }
  if (lastsize + size > 0)
    writedirecttwo(last, lastsize, trailer, size);
}

// Takes the default course of `sig` (end or stop the program) now; returns
// only when the program is continued.
void defaultcourse(int sig) {
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(sig, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
}

void onendingsignal(int sig) {
  giveterminalback();
  defaultcourse(sig);
}

void installhandler(int sig, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  // A line read interrupted by a stop goes on where it was.
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

// The title pushed and `shown` set, straight to the terminal. Safe in a
// signal handler.
void writetitle() {
  titlepushed = 1;
  writedirect(TitlePush, std::strlen(TitlePush));
  writedirect(TitleStart, std::strlen(TitleStart));
  writedirect(shown, static_cast<std::size_t>(shownsize));
  writedirect(TitleEnd, std::strlen(TitleEnd));
}

// Ctrl-Z: the terminal is given its own mode, attributes and title while
// the program is stopped; once continued, the key wait's mode, the colour
// and the title come back, so that the frame and the prompt are used as
// before.
void onstop(int sig) {
  int saved = errno;
  int wasraw = modechanged;
  int hadtitle = titlepushed;
  restoremode();
  if (outputterminal) {
    char sequence[32];
    std::size_t size = popsequence(sequence);
    size += resetsequence(sequence + size);
    writedirect(sequence, size);
  }
  defaultcourse(sig);
  installhandler(sig, onstop);
  if (wasraw)
    setrawmode();
  if (outputterminal && outputstyle() == StyleFull && currentcolour >= 0) {
    char sequence[16];
    writedirect(sequence, colourSequence(currentcolour, sequence));
  }
  if (hadtitle)
    writetitle();
  errno = saved;
}

// Continued after a stop: the shell may have set the terminal's mode
// meanwhile (after a SIGSTOP, which no handler sees), and the key wait
// needs its own; and the shell's lines stand where the frame was, so the
// frame and its prompt are written again, in one write, as the player
// left them.
void oncontinue(int) {
  int saved = errno;
  if (modechanged)
    applyrawmode();
  const char *frame = nullptr;
  std::size_t size = 0;
  if (outputterminal && !leftforgood && keptframe(frame, size))
    writedirect(frame, size);
  errno = saved;
}

// The signals whose default course ends the program and that may come from
// outside it. The faults of the program itself (a bad address, a bad
// instruction) are left to their default and to the sanitizers.
const int EndingSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                             SIGALRM,   SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU,
                             SIGVTALRM, SIGPROF, SIGABRT, SIGIO};

// A signal that the program was started with ignored stays ignored (nohup,
// a test that lets a write past a size limit fail instead of ending).
bool ignoredatstart(int sig) {
  struct sigaction current;
  return sigaction(sig, nullptr, &current) == 0 &&
         current.sa_handler == SIG_IGN;
}

// Whether the name of a locale says UTF-8 ("en_GB.UTF-8", "C.utf8").
bool namesutf8(const char *name) {
  std::string lower;
  for (const char *c = name; *c; c++)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return lower.find("utf-8") != std::string::npos ||
         lower.find("utf8") != std::string::npos;
}

// The name of the locale that the environment gives the character set
// (LC_ALL, then LC_CTYPE, then LANG, as setlocale takes them); "C" when
// none is set.
const char *localename() {
  for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char *name = std::getenv(variable);
    if (name && *name)
      return name;
  }
  return "C";
}

// Whether the locale's character set, as the environment names it, is
// UTF-8. Most names say it ("C.UTF-8", "en_GB.ISO-8859-15", "C"), and are
// taken at their word: loading the locale only to be told the same would
// map its tables, a tenth of the program's memory. A name that says no
// character set ("en_US", "de_DE@euro") is asked of the system, and the
// program's own locale stays "C" for everything else; a locale that is not
// installed here is judged by its name, installed or not.
bool localeisutf8() {
  const char *name = localename();
  if (std::strchr(name, '.') || std::strcmp(name, "C") == 0 ||
      std::strcmp(name, "POSIX") == 0)
    return namesutf8(name);
  if (std::setlocale(LC_CTYPE, "")) {
    const char *codeset = nl_langinfo(CODESET);
    bool utf8 = codeset && namesutf8(codeset);
    std::setlocale(LC_CTYPE, "C");
    return utf8;
  }
  return namesutf8(name);
}

long long monotonicms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

enum InputWait { InputReady, InputTimedOut, InputResized };

// Takes what the handler of SIGWINCH wrote into the pipe: whether the
// terminal has been resized since the last look.
bool takeresizes() {
  char bytes[16];
  bool resized = false;
  while (resizepipe[0] >= 0 && read(resizepipe[0], bytes, sizeof bytes) > 0)
    resized = true;
  return resized;
}

// Waits until standard input has a byte, for `timeoutms` at most (-1: no
// limit), through interruptions by signals; with `resizes`, only until the
// terminal is resized.
InputWait waitforinput(int timeoutms, bool resizes) {
  long long deadline = timeoutms < 0 ? 0 : monotonicms() + timeoutms;
  for (;;) {
    int left = timeoutms < 0 ? -1 : static_cast<int>(deadline - monotonicms());
    if (timeoutms >= 0 && left < 0)
      left = 0;
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0},
                            {resizepipe[0], POLLIN, 0}};
    int ready = poll(fds, resizes && resizepipe[0] >= 0 ? 2 : 1, left);
    if (ready > 0 && fds[0].revents == 0 && takeresizes())
      return InputResized;
    if (ready > 0)
      return InputReady;
    if (ready == 0)
      return InputTimedOut;
    if (errno != EINTR)
      return InputReady; // let the read report what is wrong
  }
}

// Waits until standard input has a byte, for `timeoutms` at most (-1: no
// limit). False when the time ran out.
bool inputready(int timeoutms) {
  return waitforinput(timeoutms, false) == InputReady;
}

// SIGWINCH: the terminal has a new size. The key wait is told through the
// pipe; a line being typed is left alone, and the next screen takes the
// form that fits.
void onresize(int) {
  int saved = errno;
  char byte = 0;
  if (resizepipe[1] >= 0 && write(resizepipe[1], &byte, 1) < 0) {
    // A full pipe holds news of a resize already.
  }
  errno = saved;
}

// The pipe of resizes, its ends kept from the programs that the game may
// start and never blocking.
void prepareresizes() {
  if (pipe(resizepipe) != 0) {
    resizepipe[0] = resizepipe[1] = -1;
    return;
  }
  for (int end : resizepipe) {
    fcntl(end, F_SETFD, FD_CLOEXEC);
    fcntl(end, F_SETFL, O_NONBLOCK);
  }
  installhandler(SIGWINCH, onresize);
}

// Whether the terminal named by TERM takes a title: the Linux console
// ("linux", "linux-16color") has none to take.
bool termtakestitle() {
  const char *term = std::getenv("TERM");
  return !(term && std::strncmp(term, "linux", 5) == 0 &&
           (term[5] == '\0' || term[5] == '-'));
}

// One byte from the terminal: the byte, or -1 at the end of input.
int readbyte() {
  unsigned char byte = 0;
  ssize_t got;
  do
    got = read(STDIN_FILENO, &byte, 1);
  while (got < 0 && errno == EINTR);
  return got == 1 ? byte : -1;
}

// The next byte of a key already begun, if it comes within KeyRestMs.
int followingbyte() { return inputready(KeyRestMs) ? readbyte() : -1; }

// The continuation bytes of a UTF-8 character whose first byte is `lead`.
void readcharacterrest(int lead) {
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  for (; more > 0; more--) {
    int byte = followingbyte();
    if (byte < 0x80 || byte > 0xBF)
      return;
  }
}

// The rest of a key that began with ESC: a control sequence (ESC [, then
// parameters and intermediates up to a final byte from @ to ~), a single
// shift (ESC O and one byte), or Alt held with a key (ESC and that key).
// An ESC alone is the Escape key.
void readescaperest() {
  int byte = followingbyte();
  if (byte == '[') {
    do
      byte = followingbyte();
    while (byte >= 0 && (byte < 0x40 || byte > 0x7E));
  } else if (byte == 'O') {
    followingbyte();
  } else if (byte >= 0xC0) {
    readcharacterrest(byte);
  }
}

// The rest of a key press whose first byte is `first`, read whole in the
// key wait's mode: an arrow or a function key (several bytes) or a
// character of several UTF-8 bytes counts once. Returns `first`, the key
// (-1 at the end of input).
int readkey(int first) {
  if (first == 0x1B)
    readescaperest();
  else if (first >= 0xC0)
    readcharacterrest(first);
  return first;
}

// Whether SIGWINCH breaks off a read of standard input: only in the key
// wait's read, so that no other call (a file of a network share) fails
// for a resize.
void resizesinterrupt(bool interrupt) {
  if (resizepipe[0] < 0)
    return;
  struct sigaction action = {};
  action.sa_handler = onresize;
  sigfillset(&action.sa_mask);
  action.sa_flags = interrupt ? 0 : SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

// The first byte of a key, for a wait without a time limit: the wait is
// the read itself, which a resize breaks off to draw the screen again. A
// resize in the moment between the look at the pipe and the read is drawn
// at the next one.
int firstbyte() {
  resizesinterrupt(true);
  int byte = -1;
  for (;;) {
    if (takeresizes())
      redrawwaitscreen();
    unsigned char got = 0;
    ssize_t done = read(STDIN_FILENO, &got, 1);
    if (done < 0 && errno == EINTR)
      continue;
    byte = done == 1 ? got : -1;
    break;
  }
  resizesinterrupt(false);
  return byte;
}

// The first byte of a key, for `timeoutms` at most (NoKey when none came),
// through resizes, each of which draws the screen again.
int firstbytefor(int timeoutms) {
  long long deadline = monotonicms() + timeoutms;
  InputWait wait = InputResized;
  while (wait == InputResized) {
    int left = static_cast<int>(deadline - monotonicms());
    wait = waitforinput(left > 0 ? left : 0, true);
    if (wait == InputResized)
      redrawwaitscreen();
  }
  return wait == InputReady ? readbyte() : NoKey;
}

// Standard input when both it and the output are a terminal. A read takes
// what the terminal has delivered, a whole line as the player typed it and
// the terminal echoed it; the line is kept with the frame, after what the
// program wrote before it read, so that the frame drawn again after a stop
// shows the player's entries where they stood.
class TypedLines : public std::streambuf {
protected:
  int_type underflow() override {
    ssize_t got;
    do
      got = read(STDIN_FILENO, space, sizeof space);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
      return traits_type::eof();
    struct termios mode;
    if (tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO))
      noteechoed(space, static_cast<std::size_t>(got));
    setg(space, space, space + got);
    return traits_type::to_int_type(space[0]);
  }

private:
  char space[4096];
};

} // namespace

void writescreen(const char *data, std::size_t size) {
  writedirect(data, size);
}

void prepareterminal() {
  outputterminal = outputisterminal();
  // Never destroyed: the entries are read until the program ends.
  if (outputterminal && inputisterminal())
    std::cin.rdbuf(new TypedLines);
  unicodeglyphs = localeisutf8();
  if (isatty(STDERR_FILENO))
    setaftercomplaint(notelinestart);
  for (int sig : EndingSignals)
    if (!ignoredatstart(sig))
      installhandler(sig, onendingsignal);
  if (!ignoredatstart(SIGTSTP))
    installhandler(SIGTSTP, onstop);
  installhandler(SIGCONT, oncontinue);
  if (outputterminal)
    prepareresizes();
  titlesallowed =
      outputterminal && outputstyle() != StylePlain && termtakestitle();
}

void leaveterminal(const char *last, std::size_t size) {
  giveterminalback(last, size);
}

bool outputisterminal() { return isatty(STDOUT_FILENO) == 1; }

bool terminalsize(int &lines, int &columns) {
  struct winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 ||
      size.ws_col == 0)
    return false;
  lines = size.ws_row;
  columns = size.ws_col;
  return true;
}

// The bell on any terminal, dumb or not; the title only where escape
// sequences are written and the terminal takes one, the title it had
// pushed first, once, so that it can be given back. The title is kept for
// setting it again after a stop.
void putattention(const char *title) {
  if (!outputterminal)
    return;
  std::cout << BellCharacter;
  if (!titlesallowed)
    return;
  if (!titlepushed)
    std::cout << TitlePush;
  std::size_t size = std::strlen(title);
  if (size > sizeof shown)
    size = sizeof shown;
  shownsize = 0;
  std::memcpy(shown, title, size);
  shownsize = static_cast<std::sig_atomic_t>(size);
  titlepushed = 1;
  std::cout << TitleStart;
  std::cout.write(shown, static_cast<std::streamsize>(size));
  std::cout << TitleEnd;
}

void putformertitle() {
  char sequence[16];
  std::size_t size = popsequence(sequence);
  std::cout.write(sequence, static_cast<std::streamsize>(size));
}

bool inputisterminal() { return isatty(STDIN_FILENO) == 1; }

void setColor(int colour) {
  if (outputstyle() != StyleFull)
    return;
  currentcolour = colour;
  char sequence[16];
  std::cout.write(
      sequence, static_cast<std::streamsize>(colourSequence(colour, sequence)));
}

// A terminal outlives the programs run in it: nothing to hold open.
void holdconsolewindow() {}

// The colour in force goes in front of the frame kept for drawing it
// again, since the frame's text may rely on it.
void clearscreen() {
  char colour[16];
  std::size_t size = 0;
  if (outputstyle() == StyleFull && currentcolour >= 0)
    size = colourSequence(currentcolour, colour);
  // The new screen takes the terminal's size as it is now: the resizes
  // before it are not news to the key wait that may follow.
  takeresizes();
  noteframestart(colour, size);
  if (outputstyle() == StylePlain)
    std::cout << NewScreen;
  else
    std::cout << CursorHome << EraseScreen;
}

void putglyph(ConsoleGlyph glyph) {
  switch (glyph) {
  case GlyphShip:
    std::cout << (unicodeglyphs ? ShipCharacter : "#");
    break;
  case GlyphSun:
    std::cout << (unicodeglyphs ? SunCharacter : "o");
    break;
  case GlyphDiamond:
    std::cout << (unicodeglyphs ? DiamondCharacter : "*");
    break;
  }
}

// One key press without echo, for `timeoutms` at most (-1: no limit). On a
// terminal the key is read from the terminal itself, as the console's own
// key read does: what is left of an earlier entry's line in the input
// buffer is not a key press, and stays for the next prompt. The mode is
// changed only for the duration of the wait. Without a terminal, the next
// character of standard input is the key.
int readkeyfor(int timeoutms) {
  std::cout.flush();
  bool terminal =
      isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &savedmode) == 0;
  if (!terminal) {
    if (timeoutms >= 0 && !inputready(timeoutms))
      return NoKey;
    return keyfromstdin();
  }
  setrawmode();
  // Without a time limit the wait is the read itself.
  int first = timeoutms < 0 ? firstbyte() : firstbytefor(timeoutms);
  int key = first == NoKey ? NoKey : readkey(first);
  restoremode();
  // A hung-up terminal reads as the end of input, and so does the key that
  // ends the input at a prompt (Ctrl-D, unless the terminal sets another).
  cc_t end = savedmode.c_cc[VEOF];
  if (key >= 0 && end != _POSIX_VDISABLE && key == end)
    return -1;
  return key;
}
