/*
 * Feeds fixed input through capture to readnumber, readword and readanswer and compares what they
 * return. Lambdas run under capture gather the results by reference; the word and answer tests
 * also expect nothing left unread.
 */
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "capture.h"
#include "terminal.h"

namespace {

// Reads numbers until the end of input, writing each result as a word.
std::string readall(const std::string &input) {
  std::string results;
  capture(
      [&results] {
        int value = 0;
        // The bound stops the loop should the end never be reported; the missing "end" then fails
        // the comparison.
        for (int guard = 0; guard < 50; guard++) {
          ReadResult result = readnumber(value);
          if (!results.empty())
            results += ' ';
          if (result == ReadEnd) {
            results += "end";
            return;
          }
          results +=
              result == ReadNumber ? std::to_string(value) : std::string("no");
        }
      },
      input);
  return results;
}

} // namespace

TEST(ReadNumber, TakesFormattedNumbersAndSkipsBadLines) {
  // A bad entry gives one "no" and takes the rest of its line: in "3x 4\n5" the 3 counts, x drops
  // the 4, and 5 is read next. Numbers beyond int's range become its nearest limit.
  struct Case {
    const char *input;
    const char *results;
  } cases[] = {
      {"", "end"},
      {"  \n\t ", "end"},
      {"3 4", "3 4 end"},
      {"3\n\n4\n", "3 4 end"},
      {"-1 +5 007", "-1 5 7 end"},
      {"x 1 2\n3 4", "no 3 4 end"},
      {"3x 4\n5", "3 no 5 end"},
      {"- 5\n6", "no 6 end"},
      {"+\n7", "no 7 end"},
      {"abc", "no end"},
      {"99999999999999999999 -99999999999999999999",
       "2147483647 -2147483648 end"},
      {"2147483647 -2147483648", "2147483647 -2147483648 end"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.results, readall(c.input)) << "input: " << c.input;
}

TEST(ReadWord, KeepsTheFirstCharactersAndTakesTheWholeWord) {
  std::string unread;
  std::vector<std::string> words;
  capture(
      [&words] {
        // Three characters leave no room for a terminating null, so length bounds the string:
        // "xyzw" gives "xyz", and the w is dropped.
        char word[3];
        int length = 0;
        while (readword(word, 3, length))
          words.push_back(std::string(word, static_cast<std::size_t>(length)));
      },
      "  xyzw\txy\n\nabc", &unread);
  EXPECT_EQ((std::vector<std::string>{"xyz", "xy", "abc"}), words);
  EXPECT_EQ("", unread);
}

TEST(ReadAnswer, FirstNonBlankCharacterAndTheRestOfItsLineGoes) {
  std::string unread;
  std::vector<int> answers;
  capture(
      [&answers] {
        int answer;
        // The y takes "es please" with it, so N comes next.
        while ((answer = readanswer()) != -1)
          answers.push_back(answer);
        answers.push_back(answer);
      },
      " \n\t yes please\nN\n  n", &unread);
  EXPECT_EQ((std::vector<int>{'y', 'N', 'n', -1}), answers);
  EXPECT_EQ("", unread);
}
