// The terminal layer: the only place that knows whether it runs on the
// Windows console or on a POSIX terminal. Both games talk to the screen
// and the keyboard through these few functions and nothing else: colours,
// clearing, glyphs, the key wait and the player's entries, with all output
// in one buffer that reaches the terminal once per frame.
#pragma once

// Console text attributes, 0 to 15: 1 blue, 2 green, 4 red, 8 intensity.
enum ConsoleColour {
  ColourGrey = 7,
  ColourBrightBlue = 9,
  ColourBrightGreen = 10,
  ColourBrightCyan = 11,
  ColourBrightRed = 12,
  ColourYellow = 14,
  ColourBrightWhite = 15
};

// The glyph bytes of the console's code page that the boards use.
enum ConsoleGlyph { GlyphShip = 23, GlyphSun = 15, GlyphDiamond = 4 };

// ---- The screen and the key wait ----

// Prepares standard output (one buffer, written once per frame) and the
// terminal: its mode, attributes and a fresh line given back at exit and on
// every signal that ends the program, its own mode while the program is
// stopped. Settles what the output may hold: no colours when NO_COLOR is set
// and not empty; no escape sequences at all when TERM is "dumb" or standard
// output is not a terminal, where a form feed marks each new screen. The
// glyphs follow the locale's character set. Call first.
void consoleinit();

// Makes `colour` the attribute of all text written after it.
void setColor(int colour);

// Clears the screen and puts the cursor at the top left corner.
void clearscreen();

// Whether the last byte that reached the screen left the cursor at the
// start of a line: a line below a prompt needs a line break before it.
// Safe to call from a signal handler.
bool cursoratlinestart();

// Writes one of the three glyphs in the form the console shows, or as # o *
// when the terminal's character set lacks them.
void putglyph(ConsoleGlyph glyph);

// Waits for one key press, read without echo. Returns the key's first
// byte, or -1 when standard input has ended, or when the key is the one
// that ends the input at a prompt (Ctrl-D on a POSIX terminal, as it is
// set there; Ctrl-Z on the Windows console). A key of several bytes (an
// arrow or a function key, a character of several UTF-8 bytes, or a key
// that the console reports in two parts) is read whole, as one press.
int waitkey();

// What waitkeyfor returns when no key came in time.
const int NoKey = -2;

// Waits for one key press as waitkey does, but for `timeoutms` milliseconds
// at most; NoKey when none came. The wait uses no CPU.
int waitkeyfor(int timeoutms);

// Called on the way out of a game that has ended. A Windows console window
// opened for the program alone (started by a double click) closes as soon
// as the program ends, before its last screen can be read: there, it says
// so on standard error and waits for Enter. Anywhere else it does nothing.
void holdconsolewindow();

// ---- The two forms of a frame ----
//
// A game draws its frames in their full form, as they have always been
// drawn, wherever that fits; on a smaller terminal it draws them compact:
// the same texts, colours and prompts, without the blank and rule lines
// between board rows and the blank lines that lead into a screen, so that
// the boards and the prompt fit the usual 80 by 24.

enum FrameForm { FrameFull, FrameCompact };

// The player's choice (--frame=full, --frame=compact), or the terminal's
// size deciding at every new screen.
enum FrameChoice { FrameBySize, FrameAlwaysFull, FrameAlwaysCompact };

// The choice that the options --frame=full and --frame=compact make (at
// most one of them given).
FrameChoice framechoice(bool full, bool compact);

// The room that one form of a program's frames takes on the screen.
struct FrameRoom {
  int lines;
  int columns;
};

// Settles how the program's screens choose their form: `choice`, and the
// room of each form. Until it is called every screen is full. Says once,
// on standard error, when the terminal is smaller than the smallest form
// that may be drawn: the top of such a frame scrolls out of sight, or its
// lines wrap. Silent when the output is not a terminal or its size cannot
// be told. Call after consoleinit, before the first frame.
void chooseframes(FrameChoice choice, FrameRoom full, FrameRoom compact);

// The form of the screen that the last clearscreen began: chosen at every
// clearing from the terminal's size then, so that a terminal resized
// since the last screen gets the form that fits at the next one, and the
// pieces of one screen always agree.
FrameForm frameform();

// How one screen is drawn, clearing included, from `what`.
typedef void (*ScreenDrawing)(const void *what);

// Draws the screen at which the next key waits wait, by `draw(what)`, and
// draws it again whenever the terminal is resized during a key wait, in
// the form that fits then, until another screen is begun. `what` must
// stay as it is meanwhile.
void drawwaitscreen(ScreenDrawing draw, const void *what);

// ---- Calling the player's attention ----

// The turn has come to the player: when the player was waiting for it
// (the last key wait since the last call ended without a key, or took more
// than AttentionMs before its key), the bell rings once and the terminal's
// title becomes `title`, both written with the next frame. A player who
// has just pressed a key is looking at the screen already, and one who
// had no key wait at all was not kept waiting.
void announceturn(const char *title);

// The turn has passed: the terminal's title becomes again what it was
// before announceturn set it (terminals that keep a stack of titles take
// it back from there; the Windows console gets the title it had at the
// start). The same happens at exit.
void restoretitle();

// How long a player may wait at the key wait before the turn's coming is
// announced, in milliseconds: longer than a glance at the screen.
const int AttentionMs = 4000;

// ---- The player's entries ----
//
// Numbers and words are read the way formatted stream input reads them:
// blanks, tabs and line breaks before an entry are skipped and nothing after
// it is discarded, so entries typed ahead are taken by the following reads.
// What formatted input leaves open is settled here once for both games:
// something that is not a number costs the rest of its line, and the end of
// standard input is reported so that the caller can end the program.

enum ReadResult { ReadNumber, ReadNotNumber, ReadEnd };

// Reads an optional sign and decimal digits. A number too large for an int
// is taken whole and comes back as the largest (or smallest) int. When no
// digit follows, the rest of the line is skipped and ReadNotNumber returned.
ReadResult readnumber(int &value);

// Reads a cell as a row and then a column. An entry that is not a number
// costs the rest of its line and comes back as row -1, off the board like
// any other bad entry; the end of input ends the program (endofinput).
void readcell(int &row, int &column);

// Reads one word and keeps its first `keep` characters in `word` (not
// terminated); `length` is the number kept. The whole word is consumed.
// Returns false at the end of input.
bool readword(char *word, int keep, int &length);

// Reads the first character that is not a blank, tab or line break and
// discards the rest of its line. Returns -1 at the end of input.
int readanswer();

// Ends the program because standard input has ended: the screen is flushed,
// one line goes to standard error, and the exit status is 1.
[[noreturn]] void endofinput();
