// Formatted reading of the player's entries from standard input.
//
// Numbers and words are read the way formatted stream input reads them:
// blanks, tabs and line breaks before an entry are skipped and nothing after
// it is discarded, so entries typed ahead are taken by the following reads.
// What formatted input leaves open is settled here once for both games:
// something that is not a number costs the rest of its line, and the end of
// standard input is reported so that the caller can end the program.
#pragma once

enum ReadResult { ReadNumber, ReadNotNumber, ReadEnd };

// Reads an optional sign and decimal digits. A number too large for an int
// is taken whole and comes back as the largest (or smallest) int. When no
// digit follows, the rest of the line is skipped and ReadNotNumber returned.
ReadResult readnumber(int &value);

// Reads a cell as a row and then a column. An entry that is not a number
// costs the rest of its line and comes back as row -1, off the board like
// any other bad entry; the end of input ends `program` (endofinput).
void readcell(int &row, int &column, const char *program);

// Reads one word and keeps its first `keep` characters in `word` (not
// terminated); `length` is the number kept. The whole word is consumed.
// Returns false at the end of input.
bool readword(char *word, int keep, int &length);

// Reads the first character that is not a blank, tab or line break and
// discards the rest of its line. Returns -1 at the end of input.
int readanswer();

// Ends the program because standard input has ended: the screen is flushed,
// one line goes to standard error, and the exit status is 1.
[[noreturn]] void endofinput(const char *program);
