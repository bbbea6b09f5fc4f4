// Feeds arbitrary bytes to the entry readers, as if typed at a prompt.
// What must hold: every read ends, nothing is read past the input, a kept
// word is never longer than asked, an answer is never white space, and a
// number read is exactly the saturated value of the digits taken.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "fuzzsupport.h"
#include "terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  if (size == 0)
    return 0;
  // The first byte picks the reader; the rest is what was typed.
  int reader = data[0] % 3;
  std::string typed(reinterpret_cast<const char *>(data + 1), size - 1);
  std::istringstream in(typed);
  std::streambuf *old = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();

  // Each read takes at least one character or reports the end, so the
  // number of reads is bounded by the input's length.
  for (std::size_t reads = 0; reads <= typed.size() + 1; reads++) {
    std::streamoff before = in.tellg();
    bool ended = false;
    if (reader == 0) {
      int value = 12345;
      ReadResult result = readnumber(value);
      ended = result == ReadEnd;
      if (result == ReadNumber) {
        // Re-read the digits that were taken and compare.
        std::streamoff after = in.rdstate() ? std::streamoff(typed.size())
                                            : std::streamoff(in.tellg());
        std::string taken =
            typed.substr(static_cast<std::size_t>(before),
                         static_cast<std::size_t>(after - before));
        std::size_t at = taken.find_first_not_of(" \t\n\r\v\f");
        check(at != std::string::npos);
        bool negative = taken[at] == '-';
        if (taken[at] == '+' || taken[at] == '-')
          at++;
        long long magnitude = 0;
        for (; at < taken.size(); at++) {
          check(taken[at] >= '0' && taken[at] <= '9');
          if (magnitude <= INT_MAX)
            magnitude = magnitude * 10 + (taken[at] - '0');
        }
        long long expected = negative ? -magnitude : magnitude;
        if (expected > INT_MAX)
          expected = INT_MAX;
        if (expected < INT_MIN)
          expected = INT_MIN;
        check(value == expected);
      }
    } else if (reader == 1) {
      char word[3];
      int length = -1;
      ended = !readword(word, 3, length);
      if (!ended) {
        check(length >= 1 && length <= 3);
        for (int i = 0; i < length; i++)
          check(!isblankorbreak(static_cast<unsigned char>(word[i])));
      }
    } else {
      int answer = readanswer();
      ended = answer == -1;
      if (!ended)
        check(answer >= 0 && answer <= 255 && !isblankorbreak(answer));
    }
    if (ended)
      break;
    check(in.rdstate() || in.tellg() > before);
    check(reads < typed.size() + 1);
  }
  std::cin.rdbuf(old);
  std::cin.clear();
  return 0;
}
