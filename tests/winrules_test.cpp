#include "winrules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string &line, int most = 64) {
  std::vector<char> text(line.size() + 1, '\x7f');
  std::vector<char *> args(static_cast<size_t>(most) + 1, nullptr);
  args[static_cast<size_t>(most)] = reinterpret_cast<char *>(&text);  // a guard
  int count = splitcommandline(line.c_str(), text.data(), args.data(), most);
  std::vector<std::string> got;
  for (int i = 0; i < count; i++)
    got.push_back(args[static_cast<size_t>(i)]);
  EXPECT_EQ(args[static_cast<size_t>(count)], nullptr) << line;
  EXPECT_EQ(args[static_cast<size_t>(most)], reinterpret_cast<char *>(&text)) << line;
  return got;
}

TEST(SplitCommandLine, FollowsTheMicrosoftRules) {
  const struct {
    const char *line;
    std::vector<std::string> args;
  } cases[] = {
      // a program alone; nothing at all
      {"tarvix", {"tarvix"}},
      {"", {}},
      // a quoted program name keeps its blanks, and its backslashes stand
      {"\"C:\\Program Files\\TARVIX.EXE\" icons.lst",
       {"C:\\Program Files\\TARVIX.EXE", "icons.lst"}},
      {"C:\\AMIPRO\\TARVIX.EXE x", {"C:\\AMIPRO\\TARVIX.EXE", "x"}},
      // the program's name ends at its closing quote
      {"\"tarvix\"x y", {"tarvix", "x", "y"}},
      // runs of blanks and tabs separate, and trail without an argument
      {"tarvix  a\tb \t ", {"tarvix", "a", "b"}},
      // quotes hold blanks and may stand inside an argument
      {"tarvix \"my icons.lst\"", {"tarvix", "my icons.lst"}},
      {"tarvix a\"b c\"d", {"tarvix", "ab cd"}},
      {"tarvix \"unclosed quote", {"tarvix", "unclosed quote"}},
      // an empty quoted argument counts
      {"tarvix \"\" x", {"tarvix", "", "x"}},
      // backslashes stand unless a double quote follows them
      {"tarvix a\\\\b c:\\dir\\", {"tarvix", "a\\\\b", "c:\\dir\\"}},
      // 2n+1 backslashes and a quote: n backslashes and a literal quote
      {"tarvix \\\"a \\\\\\\"b", {"tarvix", "\"a", "\\\"b"}},
      // 2n backslashes and a quote: n backslashes, and the quote counts
      {"tarvix \\\\\"a b\" \"c:\\dir\\\\\"", {"tarvix", "\\a b", "c:\\dir\\"}},
      // two quotes inside quotes give one and end the quoted part
      {"tarvix \"a\"\"b\"", {"tarvix", "a\"b"}},
      {"tarvix \"a\"\"b c\"", {"tarvix", "a\"b", "c"}},
      // the examples of Microsoft's "Parsing C command-line arguments"
      {"tarvix \"a b c\" d e", {"tarvix", "a b c", "d", "e"}},
      {"tarvix \"ab\\\"c\" \"\\\\\" d", {"tarvix", "ab\"c", "\\", "d"}},
      {"tarvix a\\\\\\b d\"e f\"g h", {"tarvix", "a\\\\\\b", "de fg", "h"}},
      {"tarvix a\\\\\\\"b c d", {"tarvix", "a\\\"b", "c", "d"}},
      {"tarvix a\\\\\\\\\"b c\" d e", {"tarvix", "a\\\\b c", "d", "e"}},
      {"tarvix a\"b\"\" c d", {"tarvix", "ab\"", "c", "d"}},
      // options are arguments like any other
      {"tarvix /? --help", {"tarvix", "/?", "--help"}},
      // bytes of UTF-8 pass unchanged
      {"tarvix \"\xc5\x82\xc3\xb3" "d\xc5\xba.lst\" \xd0\x94",
       {"tarvix", "\xc5\x82\xc3\xb3" "d\xc5\xba.lst", "\xd0\x94"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(split(c.line), c.args) << c.line;
}

TEST(SplitCommandLine, LeavesOutWhatDoesNotFit) {
  EXPECT_EQ(split("tarvix a b c", 3), (std::vector<std::string>{"tarvix", "a"}));
  EXPECT_EQ(split("tarvix a b c", 1), std::vector<std::string>{});
}

}  // namespace
