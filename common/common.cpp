#include "common.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>

namespace {

// Set once at start-up and never changed after.
const char *name = "game";

void (*aftercomplaint)() = nullptr;

} // namespace

void setaftercomplaint(void (*after)()) { aftercomplaint = after; }

bool onboard(int row, int column) {
  return row >= 0 && row <= 9 && column >= 0 && column <= 9;
}

bool isblankorbreak(int ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' ||
         ch == '\f';
}

void setprogramname(const char *program) { name = program; }

const char *programname() { return name; }

// The line is made whole first and written in one call, so that lines of
// two programs sharing a standard error do not mix.
void complain(bool ownline, const char *format, ...) {
  char message[1024];
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  std::cout.flush();
  std::fprintf(stderr, "%s%s: %s\n", ownline ? "\n" : "", name, message);
  if (aftercomplaint)
    aftercomplaint();
}
