// Shows what the terminal layer's key wait reports: one line per press, the
// code it returned, until it reports the end of input (-1) or the key q.
// Run under Wine by the tests, with standard input redirected or on a
// console.
#include <iostream>

#include "terminal.h"

int main() {
  consoleinit();
  for (;;) {
    int key = waitkey();
    std::cout << key << "\n";
    if (key < 0 || key == 'q')
      return 0;
  }
}
