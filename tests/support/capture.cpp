/*
 * Lends std::cout and std::cin string buffers while a function runs, and builds colour sequences.
 */
#include "capture.h"

#include <iostream>
#include <sstream>

std::string capture(const std::function<void()> &body, const std::string &input,
                    std::string *unread) {
  std::ostringstream out;
  std::istringstream in(input);
  std::streambuf *oldout = std::cout.rdbuf(out.rdbuf());
  std::streambuf *oldin = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  body();
  // The old buffers must return before out and in are destroyed.
  std::cout.rdbuf(oldout);
  std::cin.rdbuf(oldin);
  std::cin.clear();
  if (unread) {
    std::string rest;
    char ch;
    // std::cin read through this same buffer, so reading resumes where body stopped.
    while (in.get(ch))
      rest += ch;
    *unread = rest;
  }
  return out.str();
}

std::string colour(int a) {
  static const char *const sequences[16] = {"30", "34", "32", "36", "31", "35",
                                            "33", "37", "90", "94", "92", "96",
                                            "91", "95", "93", "97"};
  // The mask keeps the index within the table: 10 picks "92", and 26 would too.
  return std::string("\033[0;") + sequences[a & 15] + ";40m";
}
