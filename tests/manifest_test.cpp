#include "manifest.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "testfile.h"

using namespace std::string_literals;

namespace {

// One line as mygets should give it: its status and, for line_ok, its text.
struct Line {
  linestatus status;
  std::string text;
};

struct ReaderCase {
  const char *what;
  std::string bytes;
  int maxchar;
  std::vector<Line> lines;  // the results of successive calls
};

const ReaderCase readercases[] = {
    // Every kind of line end gives the same text.
    {"cr lf", "ab\r\ncd\r\n", 80, {{line_ok, "ab"}, {line_ok, "cd"}, {line_missing, ""}}},
    {"lone cr", "ab\rcd\r", 80, {{line_ok, "ab"}, {line_ok, "cd"}, {line_missing, ""}}},
    {"lone lf", "ab\ncd\n", 80, {{line_ok, "ab"}, {line_ok, "cd"}, {line_missing, ""}}},
    {"no end on the last line", "ab\r\ncd", 80, {{line_ok, "ab"}, {line_ok, "cd"}, {line_missing, ""}}},
    // After a lone CR the next line starts with the byte that followed it.
    {"cr then text", "a\rb\r\n", 80, {{line_ok, "a"}, {line_ok, "b"}}},
    // LF then CR are two line ends: the second closes an empty line.
    {"lf cr", "a\n\rb", 80, {{line_ok, "a"}, {line_ok, ""}, {line_ok, "b"}}},
    {"blank lines are empty lines", "\r\n\n\rx", 80, {{line_ok, ""}, {line_ok, ""}, {line_ok, ""}, {line_ok, "x"}}},
    {"empty file", "", 80, {{line_missing, ""}, {line_missing, ""}}},
    // A line of exactly the limit is whole: its end goes with it.
    {"exactly the limit", "abc\r\nd", 3, {{line_ok, "abc"}, {line_ok, "d"}}},
    {"exactly the limit at the end", "abc", 3, {{line_ok, "abc"}, {line_missing, ""}}},
    {"exactly the limit, lone cr", "abc\rd", 3, {{line_ok, "abc"}, {line_ok, "d"}}},
    {"one past the limit", "abcd\r\n", 3, {{line_toolong, ""}}},
    {"past the limit with no line end", "abcdefgh", 3, {{line_toolong, ""}}},
    // Bytes other than CR and LF are stored as read.
    {"nul, ctrl-z, high bytes", "a\0b\x1a\xe9\xff\r\n"s, 80, {{line_ok, "a\0b\x1a\xe9\xff"s}, {line_missing, ""}}},
    {"ctrl-z does not end the file", "\x1a\r\nx", 80, {{line_ok, "\x1a"}, {line_ok, "x"}}},
};

TEST(Mygets, ReadsLinesAsListed) {
  for (const ReaderCase &c : readercases) {
    SCOPED_TRACE(c.what);
    std::FILE *f = streamof(c.bytes);
    ASSERT_NE(f, nullptr);
    for (size_t i = 0; i < c.lines.size(); i++) {
      SCOPED_TRACE("call " + std::to_string(i + 1));
      char line[200];
      std::memset(line, '#', sizeof line);
      ASSERT_EQ(mygets(line, c.maxchar, f), c.lines[i].status);
      if (c.lines[i].status == line_ok) {
        const std::string &want = c.lines[i].text;
        EXPECT_EQ(std::string(line, want.size()), want);
        EXPECT_EQ(line[want.size()], '\0');
        // Nothing behind the terminating zero is touched.
        EXPECT_EQ(line[want.size() + 1], '#');
      }
    }
    std::fclose(f);
  }
}

TEST(Mygets, KeepsTheOldTailBehindAShorterLine) {
  std::FILE *f = streamof("abcdef\r\nxy\r\n");
  ASSERT_NE(f, nullptr);
  char line[10] = {};
  ASSERT_EQ(mygets(line, 8, f), line_ok);
  ASSERT_EQ(mygets(line, 8, f), line_ok);
  EXPECT_EQ(std::string(line, 7), "xy\0def\0"s);
  std::fclose(f);
}

// msvcrt sets no error for a read from a stream opened for writing only.
#if !defined(_WIN32)
TEST(Mygets, ReportsAReadError) {
  // A stream opened only for writing cannot be read from.
  std::string path = testing::TempDir() + "mygets_writeonly.txt";
  std::FILE *writeonly = std::fopen(path.c_str(), "wb");
  ASSERT_NE(writeonly, nullptr);
  char line[10];
  EXPECT_EQ(mygets(line, 8, writeonly), line_readerror);
  std::fclose(writeonly);
  std::remove(path.c_str());
}
#endif

TEST(Countparse, TakesTheLeadingNumber) {
  const struct {
    const char *line;
    long count;
  } cases[] = {
      {"2  <- number of icons", 2},  // a comment behind the number
      {" 7", 7},                     // leading blank
      {"\t\v\f\r\n 3", 3},           // every kind of leading white space
      {"-1", -1},                    // negative: the caller ends the run
      {"+5", 5},                     // one plus sign
      {"12abc", 12},                 // digits up to the first non-digit
      {"0x10", 0},                   // decimal only
      {"abc", 0},                    // no digits
      {"- 1", 0},                    // a sign must touch the digits
      {"++1", 0},                    // only one sign
      {"", 0},                       // empty
      {"32768", 32768},              // past the count field: the caller refuses it
      {"99999999999999999999999", LONG_MAX},  // saturates
      {"-99999999999999999999999", LONG_MIN},
  };
  for (const auto &c : cases)
    EXPECT_EQ(countparse(c.line), c.count) << '"' << c.line << '"';
}

}  // namespace
