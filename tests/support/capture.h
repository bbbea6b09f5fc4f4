// Runs game code in the test process with standard output captured and
// standard input taken from a string.
#pragma once

#include <functional>
#include <string>

// Returns everything `body` wrote to std::cout. `input` is what std::cin
// reads meanwhile; `unread` (when given) receives what it left unread.
std::string capture(const std::function<void()> &body,
                    const std::string &input = "",
                    std::string *unread = nullptr);

// The colour-change sequence that the console writes for attribute `a`.
std::string colour(int a);
