// The text forms of the game folder's layout.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "folder.h"
#include "layout.h"

namespace {

// Runs numberfromtext over a table of texts, checking whether each counts as a number and, if so,
// its value.
typedef InGameFolder GameFiles;

} // namespace

TEST_F(GameFiles, NumbersAreReadAsDecimalAfterBlanks) {
  struct Case {
    std::string text;
    bool number;
    int value;
  };
  // Digits too large for an int still count as a number, held at 2147483647; a lone sign does not.
  const std::vector<Case> cases = {
      {"3", true, 3},     {"  \n\t3\n", true, 3},
      {"+2x", true, 2},   {"-1", true, -1},
      {"12", true, 12},   {"", false, 0},
      {"x3", false, 0},   {"-", false, 0},
      {"\n\n", false, 0}, {"99999999999", true, 2147483647},
  };
  for (const Case &c : cases) {
    int value = 0;
    EXPECT_EQ(c.number, numberfromtext(c.text.data(),
                                       static_cast<long>(c.text.size()), value))
        << c.text;
    // After a refusal the value is not checked, so those rows' zeros are fillers.
    if (c.number) {
      EXPECT_EQ(c.value, value) << c.text;
    }
  }
}
