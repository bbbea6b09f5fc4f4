// What the README, the manual pages and the Windows players' guide say of
// the game folder, held against what newgame really makes there: every
// count of its files ("the seven files of a game") is the number of files
// that a set-up leaves, and every list of their names names all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "programs.h"
#include "testfiles.h"

namespace {

// The documents for players, and whether each is a manual page.
struct Document {
  const char *path; // from the top of the checkout
  bool manual;
};
const Document Documents[] = {
    {"README.md", false},    {"docs/README-windows.txt", false},
    {"man/solo.6", true},    {"man/client.6", true},
    {"man/newgame.6", true},
};

// The names of the files that newgame leaves in an empty folder.
std::vector<std::string> setupfiles() {
  std::string folder = makefolder();
  std::string shown;
  int status = runnewgame(folder, {"abc", "xyz"}, &shown);
  EXPECT_EQ(0, status) << shown;
  std::vector<std::string> names = listfolder(folder);
  removefolder(folder);
  return names;
}

// A manual page's text as it reads: comment lines gone, the macro that
// starts a line dropped with its arguments kept, font changes and escapes
// of plain characters undone.
std::string roffastext(const std::string &page) {
  std::string text = std::regex_replace(page, std::regex(R"(\.\\".*)"), "");
  text = std::regex_replace(text, std::regex(R"((^|\n)\.[A-Za-z]+ ?)"), "$1");
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP]|\\c|\\&)"), "");
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// The text with markup taken away (a README's backquotes), the end of a
// paragraph made the end of a sentence, and every run of blanks and line
// breaks one blank, so that a phrase broken over two lines is found whole.
std::string readingtext(const std::string &text) {
  std::string plain = std::regex_replace(text, std::regex("[`*]"), "");
  plain = std::regex_replace(plain, std::regex(R"(\n[ \t]*\n)"), ". ");
  return std::regex_replace(plain, std::regex(R"(\s+)"), " ");
}

// The number that a word of counting stands for.
int countword(std::string word) {
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  const char *const Words[] = {"one",  "two", "three",  "four",
                               "five", "six", "seven",  "eight",
                               "nine", "ten", "eleven", "twelve"};
  for (int n = 0; n < 12; n++)
    if (word == Words[n])
      return n + 1;
  return 0;
}

// Every count of files in the text ("five small text files", "the seven
// game files"): a number word, at most three words, and "files".
std::vector<std::pair<std::string, int>> filecounts(const std::string &text) {
  static const std::regex Count(
      R"(\b(one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve))"
      R"(\s+(?:[A-Za-z-]+\s+){0,3}?files\b)",
      std::regex::icase);
  std::vector<std::pair<std::string, int>> counts;
  for (std::sregex_iterator at(text.begin(), text.end(), Count), end; at != end;
       ++at) {
    counts.push_back({at->str(), countword((*at)[1].str())});
  }
  return counts;
}

// The sentences of the text: each ends at a full stop followed by a blank
// (a file's name has its dot inside).
std::vector<std::string> sentences(const std::string &text) {
  std::vector<std::string> all;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < text.size(); i++)
    if (text[i] == '.' && text[i + 1] == ' ') {
      all.push_back(text.substr(start, i + 1 - start));
      start = i + 2;
    }
  all.push_back(text.substr(start));
  return all;
}

// Which of `names` the text mentions.
std::set<std::string> mentioned(const std::string &text,
                                const std::vector<std::string> &names) {
  std::set<std::string> found;
  for (const std::string &name : names)
    if (text.find(name) != std::string::npos)
      found.insert(name);
  return found;
}

// A manual page's FILES section, as text; "" when it has none.
std::string filessection(const std::string &page) {
  std::size_t start = page.find("\n.SH FILES\n");
  if (start == std::string::npos)
    return "";
  std::size_t end = page.find("\n.SH ", start + 1);
  return page.substr(start, end == std::string::npos ? end : end - start);
}

std::string joined(const std::set<std::string> &names) {
  std::string all;
  for (const std::string &name : names)
    all += (all.empty() ? "" : ", ") + name;
  return all;
}

} // namespace

TEST(Documents, CountAndNameTheFilesThatNewgameMakes) {
  const std::vector<std::string> made = setupfiles();
  ASSERT_GE(made.size(), 5u);
  const std::set<std::string> all(made.begin(), made.end());
  int countsseen = 0;
  int listsseen = 0;
  for (const Document &document : Documents) {
    SCOPED_TRACE(document.path);
    std::string source =
        readwhole(std::string(SOURCE_DIR) + "/" + document.path);
    ASSERT_NE("<missing>", source);
    std::string text =
        readingtext(document.manual ? roffastext(source) : source);

    for (const auto &count : filecounts(text)) {
      EXPECT_EQ(static_cast<int>(made.size()), count.second)
          << "\"" << count.first << "\": newgame makes " << joined(all);
      countsseen++;
    }
    // A sentence that names three of the files or more is a list of them,
    // and names all of them.
    for (const std::string &sentence : sentences(text)) {
      std::set<std::string> named = mentioned(sentence, made);
      if (named.size() < 3)
        continue;
      listsseen++;
      EXPECT_EQ(all, named) << "\"" << sentence << "\"";
    }
    // A manual page that tells the game folder's files tells every one.
    std::string files = filessection(source);
    std::set<std::string> named = mentioned(files, made);
    if (!named.empty()) {
      listsseen++;
      EXPECT_EQ(all, named) << "the FILES section";
    }
  }
  // The documents do count and list them: a check that found nothing to
  // check would pass whatever they said.
  EXPECT_GE(countsseen, 5);
  EXPECT_GE(listsseen, 4);
}

// The parts of the check on phrases of their own: what counts as a count
// of files, and where a sentence ends.
TEST(Documents, FindsCountsOfFilesAndSentences) {
  struct Case {
    std::string text;
    std::vector<int> counts;
  };
  const std::vector<Case> cases = {
      {"the seven files of a game", {7}},
      {"through five small text files in it", {5}},
      {"Six game files and three programs", {6}},
      {"one per file compiled, 2 when the files are broken", {}},
      {"two of the files here", {2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int> found;
    for (const auto &count : filecounts(c.text))
      found.push_back(count.second);
    EXPECT_EQ(c.counts, found);
  }
  EXPECT_EQ(
      (std::vector<std::string>{"It holds mat.txt.", "And hit.txt:.", "done"}),
      sentences(readingtext("It holds mat.txt. And `hit.txt`:\n\ndone")));
  EXPECT_EQ("\nNAME\nseabattle-client - sea battle\nthe five game files",
            roffastext(".\\\" a comment\n.SH NAME\nseabattle-client \\- sea "
                       "battle\n.B \\fIthe\\fR five game files"));
}
