// Shows what the console layer's key wait reports: one line per press, the
// code it returned, until it reports the end of input (-1) or ten presses
// have come. Run under Wine with redirected standard input by the tests.
#include <iostream>

#include "console.h"

int main() {
  consoleinit();
  for (int press = 0; press < 10; press++) {
    int key = waitkey();
    std::cout << key << "\n";
    if (key < 0)
      break;
  }
  return 0;
}
