// The terminal layer on the Windows console: colours by a console call,
// clearing by the command processor's "cls" (a form feed in plain output),
// the glyphs as the console's own code-page bytes, and the key wait by
// _getch. The console's attribute found at start is given back at exit and
// on Ctrl-C or a closed window. The console's size is that of its window
// on the screen buffer, and its title is set by a call.
#include <conio.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <windows.h>

#include "common.h"
#include "platform.h"
#include "terminal.h"

namespace {

// How often a key wait with a time limit looks at the keyboard.
const DWORD KeyLookMs = 50;

WORD attributeatstart = 7;
bool haveattribute = false;
volatile LONG left = 0;

// Ctrl-C, Ctrl-Break or a closed console window: the console is given
// back, then the default handler ends the program.
BOOL WINAPI oncontrol(DWORD) {
  leaveterminal(nullptr, 0);
  return FALSE;
}

} // namespace

void writescreen(const char *data, std::size_t size) {
  std::fwrite(data, 1, size, stdout);
  std::fflush(stdout);
}

void prepareterminal() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    attributeatstart = info.wAttributes;
    haveattribute = true;
  }
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode))
    setaftercomplaint(notelinestart);
  SetConsoleCtrlHandler(oncontrol, TRUE);
}

// The attribute found at start, and the cursor at the start of a line,
// after the last output: the console takes its attribute by a call of its
// own, not inside the text.
void leaveterminal(const char *last, std::size_t size) {
  if (size > 0)
    writescreen(last, size);
  if (InterlockedExchange(&left, 1) != 0 || !haveattribute)
    return;
  SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), attributeatstart);
  if (!cursoratlinestart()) {
    std::fwrite("\n", 1, 1, stdout);
    std::fflush(stdout);
    notelinestart();
  }
}

bool outputisterminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool terminalsize(int &lines, int &columns) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
    return false;
  lines = info.srWindow.Bottom - info.srWindow.Top + 1;
  columns = info.srWindow.Right - info.srWindow.Left + 1;
  return lines > 0 && columns > 0;
}

// The console rings its bell for BEL in the text; its title is set by a
// call, at once.
void putattention(const char *title) {
  if (!outputisterminal())
    return;
  std::cout << '\a';
  SetConsoleTitleA(title);
}

bool inputisterminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// A console whose only process is this program was opened for it and
// closes with it. The keyboard is read directly, past whatever the last
// entry left in standard input's buffer, so only a fresh Enter closes it.
void holdconsolewindow() {
  DWORD processes[2];
  if (!inputisterminal() || GetConsoleProcessList(processes, 2) != 1)
    return;
  complain(!cursoratlinestart(), "press Enter to close this window");
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
  for (int ch = _getch(); ch != '\r' && ch != '\n'; ch = _getch())
    if (ch == 0 || ch == 0xE0)
      _getch();
}

void setColor(int colour) {
  if (outputstyle() != StyleFull)
    return;
  std::cout.flush();
  SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE),
                          static_cast<WORD>(colour));
}

// On the console, the command processor's "cls"; in plain output (a pipe,
// a file) a form feed marks the new screen, as on POSIX.
void clearscreen() {
  noteframestart(nullptr, 0);
  if (outputstyle() == StylePlain) {
    std::cout << '\f';
    return;
  }
  std::cout.flush();
  int ignored = std::system("cls");
  (void)ignored;
  notelinestart();
}

void putglyph(ConsoleGlyph glyph) { std::cout << static_cast<char>(glyph); }

// _getch reads the keyboard of the console and returns at once when there
// is none, so it is used only when standard input is the console itself.
// Redirected input (a pipe, a file, NUL, which counts as a character device
// too) gives one character per key press instead, and its end is reported;
// it has no key to wait for, so a time limit does not apply to it. On the
// console, with a time limit, the keyboard is looked at every KeyLookMs
// until a key comes or the time is up.
int readkeyfor(int timeoutms) {
  std::cout.flush();
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
    return keyfromstdin();
  for (int waited = 0; timeoutms >= 0 && !_kbhit();
       waited += static_cast<int>(KeyLookMs)) {
    if (waited >= timeoutms)
      return NoKey;
    Sleep(KeyLookMs);
  }
  int ch = _getch();
  // A function or arrow key comes as two codes; both are one press.
  if (ch == 0 || ch == 0xE0)
    _getch();
  // Ctrl-Z ends the input at a prompt of the console, and here too.
  return ch == 0x1A ? -1 : ch;
}
