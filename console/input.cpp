/*
 * Reads entries by looking ahead with peek and taking characters with get, so the character that
 * ends a number or word stays for the next read. Number, word and answer reads all start at
 * skipblanks, where the end of input is noticed. They share no state but std::cin.
 */
#include "input.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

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

ReadResult readnumber(int &value) {
  int ch = skipblanks();
  if (ch == Traits::eof())
    return ReadEnd;
  bool negative = false;
  if (ch == '+' || ch == '-') {
    negative = ch == '-';
    std::cin.get();
    ch = std::cin.peek();
  }
  // A sign right before the end of input gives ReadNotNumber; the next read then reports ReadEnd.
  if (ch < '0' || ch > '9') {
    // A sign alone, a letter, punctuation: the line is not an entry.
    skipline();
    return ReadNotNumber;
  }
  long long magnitude = 0;
  while (ch >= '0' && ch <= '9') {
    std::cin.get();
    // Digits past INT_MAX are taken but not added, so magnitude cannot overflow: with a 32-bit int
    // it stops by 21474836479.
    if (magnitude <= INT_MAX)
      magnitude = magnitude * 10 + (ch - '0');
    ch = std::cin.peek();
  }
  if (negative)
    value = magnitude > INT_MAX ? INT_MIN : static_cast<int>(-magnitude);
  else
    value = magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
  return ReadNumber;
}

void readcell(int &row, int &column, const char *program) {
  // On "3 x" row is first 3, then -1, and column keeps its old value.
  ReadResult result = readnumber(row);
  if (result == ReadNumber)
    result = readnumber(column);
  if (result == ReadEnd)
    endofinput(program);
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
    // With keep 3, "hello" stores "hel" and sets length to 3.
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
  // The answer was only peeked at, so skipline takes it too.
  skipline();
  return ch;
}

void endofinput(const char *program) {
  std::cout.flush();
  std::fprintf(stderr, "\n%s: standard input has ended\n", program);
  std::exit(1);
}
