// Files and folders for the tests and the benchmark helpers: temporary
// game folders, whole files read and written, a snapshot of a folder, and
// the five game files in a game's starting state. The game files' names
// are the layout's own constants (layout.h).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "layout.h"

// Makes a new empty folder under the system's temporary folder; "" when
// it cannot.
std::string makefolder();

// Removes the folder and everything in it.
void removefolder(const std::string &folder);

// The names in the folder, sorted.
std::vector<std::string> listfolder(const std::string &folder);

// The file at `path`, its first `limit` bytes when limit >= 0, or
// "<missing>" when it cannot be opened. The one reader of whole files
// (/proc's included) for the tests and the benchmarks.
std::string readwhole(const std::string &path, long long limit = -1);

// Puts `text` in the file at `path` in place of what was there; false when
// it could not be written whole.
bool writewhole(const std::string &path, const std::string &text);

// readwhole and writewhole of the file `name` in `folder`.
std::string readfile(const std::string &folder, const std::string &name);
bool writefile(const std::string &folder, const std::string &name,
               const std::string &content);

// The first `size` bytes of a file (all of it when shorter).
std::string filehead(const std::string &folder, const std::string &name,
                     long long size);

// Every name in a folder with what it is: the contents of a regular file,
// or "<link to TARGET>", "<fifo>", "<folder>", "<other>". A file larger
// than a megabyte is described by its size and its first 200 bytes. With
// `modes`, each entry begins with its permission bits in octal ("0644 "),
// so that a change of permissions shows too.
typedef std::map<std::string, std::string> FolderState;
FolderState folderstate(const std::string &folder, bool modes = false);

// Writes `size` bytes over the start of the game file `name` as a move
// does, through the layer's own calls: opened as a regular file only,
// written in place, cut after them when `cut`, closed. False when a step
// fails (`why` tells why the file could not be opened).
bool overwritegamefile(const char *name, const char *data, std::size_t size,
                       bool cut, FileProblem *why = nullptr);

// The bombs' lines at the start of a record of the bombs (`text`, the
// contents of "game.moves"), up to its first blank line; "<changed>" when
// anything but blank lines follows them or the record is not RecordsSize
// long (a bomb's line writes over a blank one, and nothing else changes).
std::string bomblines(const std::string &text);

// True for the names that a game folder keeps for good: the five game
// files, the set-up's identity and the record of the bombs.
bool gamefoldername(const std::string &name);

// Stands for the contents of the set-up's identity (GameIdFile) when they
// have the form of one, 32 hexadecimal digits and a line break: each
// set-up draws its own.
extern const std::string AnIdentity;
bool identityform(const std::string &text);

// folderstate, with the identity's contents as AnIdentity when they have
// its form: to compare folders of different set-ups.
FolderState comparablefolder(const std::string &folder);

// Takes the game lock in `folder` and lets go of it, as every copy does
// before it looks at the game files: a lock that a killed copy left is
// broken then, and the move in its journal made; and clears what a copy
// killed while letting go left, as every copy does as it ends. True when a
// lock was there.
bool settlelock(const std::string &folder);

// The permission bits of the file at `path`; -1 when it is not there.
int modeof(const std::string &path);

// Sets the time of the file (or folder) at `path` `seconds` back from now,
// as if it had not changed for that long; false when it cannot be set.
bool settimeback(const std::string &path, int seconds);

// The time in whole seconds of the clock that stamps the files of
// `folder` (a file's time of change as a file made there now gets it, as
// the game folder layer reads it); -1 when no file can be made there.
long long folderclock(const std::string &folder);

// The time of change of the file (or folder) at `path`, in whole seconds
// (-1: not there); and set to `seconds` exactly, false when it cannot be.
long long filetime(const std::string &path);
bool setfiletime(const std::string &path, long long seconds);

// The five game files as a game for `ids` begins, player `first` to move:
// each name with its contents.
FolderState startingstate(const std::vector<std::string> &ids, int first = 1);

// Puts the five game files into the starting state for these iDs; false
// when one could not be written.
bool setupgame(const std::string &folder, const std::vector<std::string> &ids,
               int first = 1);

// A map of 100 digits with `value` at the given cells and 0 elsewhere.
std::string mapwith(const std::vector<std::pair<int, int>> &cells, char value,
                    std::string base = std::string(100, '0'));
