// What the fuzz targets share: a private game folder to work in, whole
// files written and read back, and the check that stops the run.
#pragma once

#include "common.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Stops the run (the fuzzer reports a crash) when `holds` is false.
void check(bool holds);

// Makes a new empty folder under the temporary folder (makefolder) and
// makes it the working directory, once per process; the game files live
// there. It is removed when the process ends normally. Give
// libFuzzer its corpus folders as absolute paths, since they are read
// after this.
void enterscratchfolder();

// Writes `text` as the whole of `name`; removes `name` first.
void putfile(const char *name, const std::string &text);

// The whole of `name`, or "<missing>".
std::string getfile(const char *name);

// What "%d" takes from the first 32 characters of `text`, as the game
// reads a count or a turn: blanks skipped, a sign, digits, clamped to an
// int. False when there are no digits.
bool formattednumber(const std::string &text, long long &value);

// The bytes split at every `separator` (which belongs to no part): one
// part more than there are separators.
std::vector<std::string> splitbytes(const std::uint8_t *data, std::size_t size,
                                    std::uint8_t separator);

// Sends everything written to standard output nowhere, for targets that
// run code which draws the screen.
void silenceoutput();
