#include "fuzzsupport.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <unistd.h>
#include <vector>

#include "testfiles.h"

namespace {

// Takes every character and keeps none.
class NoWhere : public std::streambuf {
protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char *, std::streamsize count) override {
    return count;
  }
};

std::string scratch;

// Removes the scratch folder when the run ends.
void removescratch() { removefolder(scratch); }

} // namespace

void check(bool holds) {
  if (!holds)
    std::abort();
}

void enterscratchfolder() {
  static bool entered = false;
  if (entered)
    return;
  scratch = makefolder();
  check(!scratch.empty());
  check(chdir(scratch.c_str()) == 0);
  std::atexit(removescratch);
  entered = true;
}

void putfile(const char *name, const std::string &text) {
  std::remove(name);
  check(writewhole(name, text));
}

std::string getfile(const char *name) { return readwhole(name); }

bool formattednumber(const std::string &text, long long &value) {
  // strtoll skips the same white space and reads the same way; it stops at
  // a NUL, as the game's reader does.
  std::string copy = text.substr(0, 32);
  copy = copy.substr(0, std::strlen(copy.c_str()));
  char *end = nullptr;
  long long read = std::strtoll(copy.c_str(), &end, 10);
  if (end == copy.c_str())
    return false;
  value = read > INT_MAX ? INT_MAX : (read < INT_MIN ? INT_MIN : read);
  return true;
}

std::vector<std::string> splitbytes(const std::uint8_t *data, std::size_t size,
                                    std::uint8_t separator) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; i++) {
    if (data[i] == separator)
      parts.emplace_back();
    else
      parts.back() += static_cast<char>(data[i]);
  }
  return parts;
}

void silenceoutput() {
  static NoWhere nowhere;
  std::cout.rdbuf(&nowhere);
}
