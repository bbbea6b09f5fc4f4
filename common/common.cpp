#include "common.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// Set once at start-up and never changed after.
const char *name = "game";
const char *ownname = "game";
char startedname[64];
char startedpath[1024];

// The base name of a path: what follows its last slash, either kind, since
// a Windows path may have both.
const char *pathbase(const char *path) {
  const char *base = path;
  for (const char *p = path; *p != '\0'; p++)
    if (*p == '/' || *p == '\\')
      base = p + 1;
  return base;
}

// Whether `text`, of `length` characters, ends in ".exe" in any case: the
// Windows programs are started under that name, and speak without it.
bool endsinexe(const char *text, std::size_t length) {
  const char *const Exe = ".exe";
  if (length < 4)
    return false;
  for (std::size_t i = 0; i < 4; i++) {
    char ch = text[length - 4 + i];
    if (ch >= 'A' && ch <= 'Z')
      ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != Exe[i])
      return false;
  }
  return true;
}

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

void setprogramname(const char *started, const char *own) {
  ownname = own;
  name = own;
  if (started == nullptr)
    return;
  if (std::strlen(started) < sizeof startedpath)
    std::strcpy(startedpath, started);
  const char *base = pathbase(started);
  std::size_t length = std::strlen(base);
  if (endsinexe(base, length))
    length -= 4;
  if (length == 0 || length >= sizeof startedname)
    return;
  std::memcpy(startedname, base, length);
  startedname[length] = '\0';
  name = startedname;
}

const char *programname() { return name; }

const char *ownprogramname() { return ownname; }

const char *startedcommand() { return startedpath; }

// The programs of one build or one package are named alike, so a
// sibling's name is found from this program's own.
void siblingname(const char *own, char *out, std::size_t size) {
  std::size_t namelength = std::strlen(name);
  std::size_t ownlength = std::strlen(ownname);
  int prefix = 0;
  if (namelength >= ownlength &&
      std::strcmp(name + namelength - ownlength, ownname) == 0)
    prefix = static_cast<int>(namelength - ownlength);
  std::snprintf(out, size, "%.*s%s", prefix, name, own);
}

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
