// The terminal layer on the Windows console: colours by a console call,
// clearing by the command processor's "cls" (a form feed in plain output),
// the glyphs as the console's own code-page bytes, and the key wait by
// _getch. The console's attribute found at start is given back at exit and
// on Ctrl-C or a closed window. The console's size is that of its window
// on the screen buffer; its title is set by a call, and the title that it
// had at the start is set again when the turn passes and at exit. At the
// key wait the console's input records are looked at before the key is
// taken, so that a resize of the window draws the screen again.
#include <conio.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <windows.h>

#include "common.h"
#include "platform.h"
#include "terminal.h"

namespace {

WORD attributeatstart = 7;
bool haveattribute = false;
volatile LONG left = 0;

// The console's title at the start, and whether the game has set another
// since it was last given back.
char titleatstart[1024];
bool havetitle = false;
volatile LONG titlechanged = 0;

// The title at the start again, once per change. Safe in the handler of
// Ctrl-C, which runs in a thread of its own.
void givetitleback() {
  if (InterlockedExchange(&titlechanged, 0) != 0 && havetitle)
    SetConsoleTitleA(titleatstart);
}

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
  // An empty title is a title too: the call then returns 0 with no error.
  SetLastError(ERROR_SUCCESS);
  havetitle = GetConsoleTitleA(titleatstart, sizeof titleatstart) > 0 ||
              GetLastError() == ERROR_SUCCESS;
  SetConsoleCtrlHandler(oncontrol, TRUE);
}

// The attribute found at start, and the cursor at the start of a line,
// after the last output: the console takes its attribute by a call of its
// own, not inside the text.
void leaveterminal(const char *last, std::size_t size) {
  if (size > 0)
    writescreen(last, size);
  givetitleback();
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
  InterlockedExchange(&titlechanged, 1);
  SetConsoleTitleA(title);
}

void putformertitle() { givetitleback(); }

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

namespace {

// Whether a key press is one that _getch passes over, waiting on: a
// modifier or lock key pressed alone.
bool passedover(const KEY_EVENT_RECORD &key) {
  if (key.uChar.AsciiChar != 0)
    return false;
  switch (key.wVirtualKeyCode) {
  case VK_SHIFT:
  case VK_CONTROL:
  case VK_MENU:
  case VK_CAPITAL:
  case VK_NUMLOCK:
  case VK_SCROLL:
  case VK_LWIN:
  case VK_RWIN:
    return true;
  default:
    return false;
  }
}

// Takes the records at the head of the console's input that are no key
// press for _getch (a resize of the window, the mouse, the focus, a key let
// go, a modifier alone); whether a resize was among them. True in `key`
// when a key press is left at the head, for _getch.
bool takenonkeys(HANDLE input, bool &key) {
  bool resized = false;
  INPUT_RECORD record;
  DWORD got = 0;
  key = false;
  while (PeekConsoleInputA(input, &record, 1, &got) && got == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !passedover(record.Event.KeyEvent)) {
      key = true;
      break;
    }
    resized = resized || record.EventType == WINDOW_BUFFER_SIZE_EVENT;
    ReadConsoleInputA(input, &record, 1, &got);
  }
  return resized;
}

// Waits until the console's input has a key press for _getch, for
// `timeoutms` at most (-1: no limit), drawing the screen again at every
// resize of the window meanwhile; false when the time ran out. The wait
// is the console's own, which uses no CPU.
bool waitforkey(HANDLE input, int timeoutms) {
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutms);
  for (;;) {
    bool key = false;
    if (takenonkeys(input, key))
      redrawwaitscreen();
    if (key)
      return true;
    DWORD wait = INFINITE;
    if (timeoutms >= 0) {
      ULONGLONG now = GetTickCount64();
      if (now >= deadline)
        return false;
      wait = static_cast<DWORD>(deadline - now);
    }
    WaitForSingleObject(input, wait);
  }
}

} // namespace

// _getch reads the keyboard of the console and returns at once when there
// is none, so it is used only when standard input is the console itself.
// Redirected input (a pipe, a file, NUL, which counts as a character device
// too) gives one character per key press instead, and its end is reported;
// it has no key to wait for, so a time limit does not apply to it. On the
// console the wait looks at the console's input records until one is a
// key press; the console reports resizes of its window among them only in
// the mode that the wait sets for its duration.
int readkeyfor(int timeoutms) {
  std::cout.flush();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode))
    return keyfromstdin();
  SetConsoleMode(input, mode | ENABLE_WINDOW_INPUT);
  bool key = waitforkey(input, timeoutms);
  SetConsoleMode(input, mode);
  if (!key)
    return NoKey;
  int ch = _getch();
  // A function or arrow key comes as two codes; both are one press.
  if (ch == 0 || ch == 0xE0)
    _getch();
  // Ctrl-Z ends the input at a prompt of the console, and here too.
  return ch == 0x1A ? -1 : ch;
}
