#include "listfile/reader.h"

#include <gtest/gtest.h>

#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "listfile/scan.h"
#include "plainreader.h"
#include "testfile.h"

using namespace std::string_literals;

namespace {

// One line as readlistline should give it: its status and, for line_ok,
// its text and whether it was stored byte for byte; for line_unstorable,
// the character refused.
struct Line {
  linestatus status;
  std::string text;
  char32_t bad = 0;
  bool raw = false;
};

struct ReaderCase {
  const char *what;
  std::string bytes;
  int maxchar;
  std::vector<Line> lines;  // the results of successive calls
  int codepage = 0;         // for unmarked lines that are not UTF-8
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
    // Bytes other than CR, LF, NUL and Ctrl-Z are stored as read.
    {"controls and high bytes", "\x01\t\x1b\x7f\xe9\xff\r\n"s, 80, {{line_ok, "\x01\t\x1b\x7f\xe9\xff", 0, true}, {line_missing, ""}}},
    // A NUL is refused wherever it stands within the limit; past it the
    // line is too long first.
    {"nul", "ab\r\na\0b\r\n"s, 80, {{line_ok, "ab"}, {line_nul, ""}}},
    {"nul alone", "\0"s, 80, {{line_nul, ""}}},
    {"nul in a raw line", "x\r\n\xe9\0\r\n"s, 80, {{line_ok, "x"}, {line_nul, ""}}},
    {"nul in a converted line", "x\r\n\xc3\xa9\0\r\n"s, 80, {{line_ok, "x"}, {line_nul, ""}}},
    {"nul, then past the limit", "x\r\na\0bcd\r\n"s, 3, {{line_ok, "x"}, {line_toolong, ""}}},
    {"nul at the limit", "x\r\nabc\0\r\n"s, 3, {{line_ok, "x"}, {line_toolong, ""}}},
    // Ctrl-Z ends the list wherever it stands; nothing behind it is read.
    {"ctrl-z ends the last line", "1\r\nTest icon\x1a", 80, {{line_ok, "1"}, {line_ok, "Test icon"}, {line_missing, ""}}},
    {"ctrl-z inside a line", "ab\x1a" "cd\r\nef\r\n", 80, {{line_ok, "ab"}, {line_missing, ""}, {line_missing, ""}}},
    {"ctrl-z alone on the last line", "ab\r\n\x1a", 80, {{line_ok, "ab"}, {line_missing, ""}}},
    {"ctrl-z behind a lone cr", "ab\r\x1a\nx", 80, {{line_ok, "ab"}, {line_missing, ""}}},
    {"ctrl-z first", "\x1a" "1\r\n", 80, {{line_missing, ""}, {line_missing, ""}}},
    {"ctrl-z ends the count line", "2\x1a\r\na\r\n", 80, {{line_ok, "2"}, {line_missing, ""}}},
    {"ctrl-z after a raw byte", "x\r\n\xe9\x1a\xff", 80, {{line_ok, "x"}, {line_ok, "\xe9", 0, true}, {line_missing, ""}}},
    {"ctrl-z after a converted character", "x\r\n\xc3\xa9\x1a\xff", 80, {{line_ok, "x"}, {line_ok, "\xe9"}, {line_missing, ""}}},
    {"nothing behind ctrl-z is judged", "x\r\nab\x1a\0\xff\xfe", 2, {{line_ok, "x"}, {line_ok, "ab"}, {line_missing, ""}}},
    {"a line of exactly the limit, then ctrl-z", "x\r\nabc\x1a" "def", 3, {{line_ok, "x"}, {line_ok, "abc"}, {line_missing, ""}}},
};

// Reads the lines of each case from its start and checks every result,
// with the reader and with the plain one of the tests, which the fuzz
// target holds the reader to.
void readcases(const ReaderCase *cases, size_t count) {
  for (const ReaderCase *c = cases; c < cases + count; c++) {
    for (bool plain : {false, true}) {
      SCOPED_TRACE(std::string(c->what) + (plain ? ", plain reader" : ""));
      std::FILE *f = streamof(c->bytes);
      ASSERT_NE(f, nullptr);
      ASSERT_TRUE(setcodepage(c->codepage));
      startlist(f);
      plainstart(reinterpret_cast<const unsigned char *>(c->bytes.data()),
                 static_cast<long>(c->bytes.size()), c->codepage);
      for (size_t i = 0; i < c->lines.size(); i++) {
        SCOPED_TRACE("call " + std::to_string(i + 1));
        char line[linemax + 2];
        std::memset(line, '#', sizeof line);
        lineread got;
        linestatus status = plain ? plaingets(line, c->maxchar, &got)
                                  : readlistline(line, c->maxchar, f, &got);
        EXPECT_EQ(got.status, status);
        EXPECT_EQ(status, c->lines[i].status);
        if (status != c->lines[i].status)
          break;
        if (c->lines[i].status == line_ok) {
          const std::string &want = c->lines[i].text;
          EXPECT_EQ(std::string(line, want.size()), want);
          EXPECT_EQ(line[want.size()], '\0');
          // Nothing behind the terminating zero is touched.
          EXPECT_EQ(line[want.size() + 1], '#');
          EXPECT_EQ(got.length, static_cast<int>(want.size()));
        } else {
          EXPECT_EQ(got.length, 0);
        }
        EXPECT_EQ(got.raw, c->lines[i].raw);
        // A character is named only for a line refused for one.
        EXPECT_EQ(got.refused, c->lines[i].bad);
      }
      std::fclose(f);
    }
  }
  setcodepage(0);
}

TEST(Readlistline, ReadsLinesAsListed) {
  readcases(readercases, std::size(readercases));
}

template <typename String>
String repeat(const String &text, int times) {
  String all;
  for (int i = 0; i < times; i++)
    all += text;
  return all;
}

// An accented letter, a euro sign and a trade mark sign, in each encoding.
const std::string cafe8 = "Caf\xc3\xa9 \xe2\x82\xac" "5 \xe2\x84\xa2";
const std::u16string cafe16 = u"Caf\u00e9 \u20ac" u"5 \u2122";
const std::string cafe1252 = "Caf\xe9 \x80" "5 \x99";
const std::string emoji8 = "\xf0\x9f\x98\x80";  // U+1F600
const std::u16string emoji16 = u"\U0001F600";
const std::u16string utf16ends = u"a\r\nb\rc\nd\n\re";

// The first line of each list is its count line.
const ReaderCase encodingcases[] = {
    // Each mark, and no mark: converted to Windows-1252.
    {"utf-8 mark", utf8mark + "1\r\n" + cafe8 + "\r\n", 80, {{line_ok, "1"}, {line_ok, cafe1252}, {line_missing, ""}}},
    {"utf-16 le mark", le(u"1\r\n" + cafe16 + u"\r\n"), 80, {{line_ok, "1"}, {line_ok, cafe1252}, {line_missing, ""}}},
    {"utf-16 be mark", be(u"1\r\n" + cafe16 + u"\r\n"), 80, {{line_ok, "1"}, {line_ok, cafe1252}, {line_missing, ""}}},
    {"no mark, utf-8", "1\r\n" + cafe8 + "\r\n", 80, {{line_ok, "1"}, {line_ok, cafe1252}, {line_missing, ""}}},
    // The mark is neither stored nor counted.
    {"utf-8 mark before a full line", utf8mark + "abc\r\n", 3, {{line_ok, "abc"}, {line_missing, ""}}},
    {"utf-16 mark before a full line", le(u"abc"), 3, {{line_ok, "abc"}, {line_missing, ""}}},
    {"utf-8 mark alone", utf8mark, 80, {{line_missing, ""}}},
    {"utf-16 mark alone", be(u""), 80, {{line_missing, ""}}},
    // Characters that Windows-1252 lacks, in marked lists.
    {"utf-8, outside 1252 in the BMP", utf8mark + "1\r\nab\xc5\x82" "c\r\n", 80, {{line_ok, "1"}, {line_unstorable, "", 0x142}}},
    {"utf-8, astral", utf8mark + "1\r\n" + emoji8 + "\r\n", 80, {{line_ok, "1"}, {line_unstorable, "", 0x1f600}}},
    {"utf-8, C1 control", utf8mark + "1\r\n\xc2\x85\r\n", 80, {{line_ok, "1"}, {line_unstorable, "", 0x85}}},
    {"utf-8, a second mark is a character", utf8mark + "1\r\n" + utf8mark + "a\r\n", 80, {{line_ok, "1"}, {line_unstorable, "", 0xfeff}}},
    {"utf-16 le, astral as a surrogate pair", le(u"1\r\nx" + emoji16 + u"\r\n"), 80, {{line_ok, "1"}, {line_unstorable, "", 0x1f600}}},
    {"utf-16 be, outside 1252 in the BMP", be(u"1\r\n\u0142\r\n"), 80, {{line_ok, "1"}, {line_unstorable, "", 0x142}}},
    // Sequences that are not valid.
    {"utf-8, overlong", utf8mark + "1\r\n\xc0\xaf\r\n", 80, {{line_ok, "1"}, {line_badutf8, ""}}},
    {"utf-8, surrogate", utf8mark + "1\r\n\xed\xa0\x80\r\n", 80, {{line_ok, "1"}, {line_badutf8, ""}}},
    {"utf-8, lone continuation byte", utf8mark + "1\r\na\x80" "b\r\n", 80, {{line_ok, "1"}, {line_badutf8, ""}}},
    {"utf-8, cut short by the line end", utf8mark + "1\r\n\xe2\x82\r\nx\r\n", 80, {{line_ok, "1"}, {line_badutf8, ""}}},
    {"utf-8, cut short by the end of the file", utf8mark + "1\r\nab\xe2\x82", 80, {{line_ok, "1"}, {line_badutf8, ""}}},
    {"utf-8, a windows-1252 byte", utf8mark + "1\r\nCaf\xe9\r\n", 80, {{line_ok, "1"}, {line_badutf8, ""}}},
    {"utf-16 le, unpaired high surrogate", le(u"1\r\n\xd83d" u"\r\n"), 80, {{line_ok, "1"}, {line_badutf16, ""}}},
    {"utf-16 be, lone low surrogate", be(u"1\r\na\xde00" u"b\r\n"), 80, {{line_ok, "1"}, {line_badutf16, ""}}},
    {"utf-16, high surrogate cut off by the end", le(u"1\r\nab\xd83d"), 80, {{line_ok, "1"}, {line_badutf16, ""}}},
    {"utf-16, odd byte at the end", le(u"1\r\nab") + "c", 80, {{line_ok, "1"}, {line_badutf16, ""}}},
    {"utf-16, odd byte alone on the last line", le(u"1\r\nab\r\n") + "c", 80, {{line_ok, "1"}, {line_ok, "ab"}, {line_badutf16, ""}}},
    // The first fault met from the line's start is the one reported.
    {"unstorable before invalid", utf8mark + "1\r\n\xc5\x82\xff\r\n", 80, {{line_ok, "1"}, {line_unstorable, "", 0x142}}},
    {"invalid before unstorable", utf8mark + "1\r\n\xff\xc5\x82\r\n", 80, {{line_ok, "1"}, {line_badutf8, ""}}},
    {"the character past the limit, whatever it is", utf8mark + "1\r\nabc\xff\r\n", 3, {{line_ok, "1"}, {line_toolong, ""}}},
    {"utf-16, past the limit, whatever it is", le(u"1\r\nabc\xd83d"), 3, {{line_ok, "1"}, {line_toolong, ""}}},
    {"utf-16, odd byte past the limit", le(u"1\r\nabc") + "d", 3, {{line_ok, "1"}, {line_toolong, ""}}},
    {"invalid within the limit of a long line", utf8mark + "1\r\na\xff" + std::string(100, 'x'), 3, {{line_ok, "1"}, {line_badutf8, ""}}},
    // Unmarked lines that are not UTF-8 stay as read, byte for byte; valid
    // UTF-8 that Windows-1252 cannot store all of is refused.
    {"no mark, utf-8 outside 1252", "1\r\nab\xc5\x82\r\n", 80, {{line_ok, "1"}, {line_unstorable, "", 0x142}}},
    {"no mark, windows-1252", "1\r\nCaf\xe9 \x80\r\n", 80, {{line_ok, "1"}, {line_ok, "Caf\xe9 \x80", 0, true}}},
    {"no mark, utf-8 and a windows-1252 byte", "1\r\n\xc3\xa9\xe9\r\n", 80, {{line_ok, "1"}, {line_ok, "\xc3\xa9\xe9", 0, true}}},
    {"no mark, an astral character", "1\r\n" + emoji8 + "\r\n", 80, {{line_ok, "1"}, {line_unstorable, "", 0x1f600}}},
    {"no mark, utf-8 outside 1252 in the count line", "1 \xc5\x82\r\n", 80, {{line_ok, "1 \xc5\x82"}}},
    {"no mark, utf-8 outside 1252 then invalid", "1\r\n\xc5\x82\xff\r\n", 80, {{line_ok, "1"}, {line_ok, "\xc5\x82\xff", 0, true}}},
    {"no mark, each line judged alone", "\xc3\xa9\r\n\xe9\r\n\xc3\xa9\r\n", 80, {{line_ok, "\xe9"}, {line_ok, "\xe9", 0, true}, {line_ok, "\xe9"}}},
    // Eight UTF-8 bytes are judged at once; each is still judged alone.
    {"utf-8, controls among plain characters", utf8mark + "1\r\nabc\tefg\x0bijklmno\x01\r\n", 80, {{line_ok, "1"}, {line_ok, "abc\tefg\x0bijklmno\x01"}}},
    {"utf-8, accents among plain characters", utf8mark + "1\r\nabcdefg\xc3\xa9ijklmnop\xc2\xa0\xe2\x80\x94\r\n", 80, {{line_ok, "1"}, {line_ok, "abcdefg\xe9ijklmnop\xa0\x97"}}},
    // Limits count the characters stored.
    {"utf-8, full field of two-byte characters", utf8mark + "1\r\n" + repeat<std::string>("\xc3\xa9", 80) + "\r\nx", 80, {{line_ok, "1"}, {line_ok, std::string(80, '\xe9')}, {line_ok, "x"}}},
    {"utf-8, one two-byte character over", utf8mark + "1\r\n" + repeat<std::string>("\xc3\xa9", 81) + "\r\n", 80, {{line_ok, "1"}, {line_toolong, ""}}},
    {"utf-16, full field of two-byte characters", be(u"1\r\n" + std::u16string(120, u'\u00e9')), 120, {{line_ok, "1"}, {line_ok, std::string(120, '\xe9')}, {line_missing, ""}}},
    {"utf-16, one two-byte character over", be(u"1\r\n" + std::u16string(121, u'\u00e9')), 120, {{line_ok, "1"}, {line_toolong, ""}}},
    {"utf-16, full field of plain characters", le(u"1\r\n" + std::u16string(80, u'x') + u"\r\ny"), 80, {{line_ok, "1"}, {line_ok, std::string(80, 'x')}, {line_ok, "y"}}},
    {"utf-16, one plain character over", le(u"1\r\n" + std::u16string(81, u'x') + u"\r\n"), 80, {{line_ok, "1"}, {line_toolong, ""}}},
    {"utf-8, a converted character and plain ones up to the limit", utf8mark + "1\r\n\xc3\xa9" + std::string(79, 'x') + "\r\n", 80, {{line_ok, "1"}, {line_ok, "\xe9" + std::string(79, 'x')}}},
    {"utf-8, a converted character and plain ones past the limit", utf8mark + "1\r\n\xc3\xa9" + std::string(80, 'x') + "\r\n", 80, {{line_ok, "1"}, {line_toolong, ""}}},
    {"utf-16, plain characters up to an odd limit", le(u"1\r\nabc\r\n"), 3, {{line_ok, "1"}, {line_ok, "abc"}}},
    {"utf-16, plain characters past an odd limit", le(u"1\r\nabcd\r\n"), 3, {{line_ok, "1"}, {line_toolong, ""}}},
    {"no mark, full field of two-byte characters", "1\r\n" + repeat<std::string>("\xc3\xa9", 80) + "\r\n", 80, {{line_ok, "1"}, {line_ok, std::string(80, '\xe9')}}},
    {"no mark, one two-byte character over", "1\r\n" + repeat<std::string>("\xc3\xa9", 81) + "\r\n", 80, {{line_ok, "1"}, {line_toolong, ""}}},
    {"no mark, full field of euro signs", "1\r\n" + repeat<std::string>("\xe2\x82\xac", 80) + "\r\n", 80, {{line_ok, "1"}, {line_ok, std::string(80, '\x80')}}},
    {"no mark, a converted character and plain ones past the limit", "1\r\n\xc3\xa9" + std::string(80, 'x') + "\r\n", 80, {{line_ok, "1"}, {line_toolong, ""}}},
    {"no mark, a line kept raw counts its bytes", "1\r\n" + repeat<std::string>("\xc5\x82", 40) + "\xff\r\n", 80, {{line_ok, "1"}, {line_toolong, ""}}},
    {"no mark, a line kept raw at the limit", "1\r\n" + repeat<std::string>("\xc5\x82", 39) + "\xff\xff\r\n", 80, {{line_ok, "1"}, {line_ok, repeat<std::string>("\xc5\x82", 39) + "\xff\xff", 0, true}}},
    // Refused as UTF-8: too long counts its characters, then the first of
    // NUL and unstorable from its start.
    {"no mark, refused utf-8 at the limit", "1\r\n" + repeat<std::string>("\xc5\x82", 80) + "\r\n", 80, {{line_ok, "1"}, {line_unstorable, "", 0x142}}},
    {"no mark, refused utf-8 past the limit", "1\r\n\xc5\x82" + std::string(80, 'x') + "\r\n", 80, {{line_ok, "1"}, {line_toolong, ""}}},
    {"no mark, refused utf-8, nul first", "1\r\na\0\xc5\x82\r\n"s, 80, {{line_ok, "1"}, {line_nul, ""}}},
    {"no mark, refused utf-8, unstorable first", "1\r\n\xc5\x82\0\r\n"s, 80, {{line_ok, "1"}, {line_unstorable, "", 0x142}}},
    // UTF-16 line ends are the code units 13 and 10, never bytes.
    {"utf-16 le line ends", le(utf16ends), 80, {{line_ok, "a"}, {line_ok, "b"}, {line_ok, "c"}, {line_ok, "d"}, {line_ok, ""}, {line_ok, "e"}, {line_missing, ""}}},
    {"utf-16 be line ends", be(utf16ends), 80, {{line_ok, "a"}, {line_ok, "b"}, {line_ok, "c"}, {line_ok, "d"}, {line_ok, ""}, {line_ok, "e"}, {line_missing, ""}}},
    // Eight UTF-16 units are judged at once; each is still judged alone.
    {"utf-16, latin-1 letters eight at a time", le(u"1\r\n\u00e9\u00e0\u00fc\u00a0\u00ff\u00ab\u00bbzabcdefgh\r\n"), 80, {{line_ok, "1"}, {line_ok, "\xe9\xe0\xfc\xa0\xff\xab\xbbzabcdefgh"}}},
    {"utf-16, a C1 control among plain characters", le(u"1\r\nabcdefg\u0085ijklmnop\r\n"), 80, {{line_ok, "1"}, {line_unstorable, "", 0x85}}},
    {"utf-16, U+009F among plain characters", be(u"1\r\nab\u009fdefghijklmnop\r\n"), 80, {{line_ok, "1"}, {line_unstorable, "", 0x9f}}},
    {"utf-16, U+0100 among plain characters", le(u"1\r\nabcdefghijk\u0100mnop\r\n"), 80, {{line_ok, "1"}, {line_unstorable, "", 0x100}}},
    {"utf-16, U+0161 among plain characters", be(u"1\r\nabcdefgh\u0161jklmnop\r\n"), 80, {{line_ok, "1"}, {line_ok, "abcdefgh\x9ajklmnop"}}},
    {"utf-16, U+2122 first of eight", le(u"1\r\n\u2122bcdefghijklmnop\r\n"), 80, {{line_ok, "1"}, {line_ok, "\x99" "bcdefghijklmnop"}}},
    {"utf-16, controls among plain characters", le(u"1\r\nabc\tefg\x0bijklmno\x01\r\n"), 80, {{line_ok, "1"}, {line_ok, "abc\tefg\x0bijklmno\x01"}}},
    {"utf-16, a CR byte inside a unit", le(u"1\r\nA\u0d41\r\n"), 80, {{line_ok, "1"}, {line_unstorable, "", 0xd41}}},
    {"utf-16, controls", le(u"1\r\n\t\x01\x1b" u"x\x7f\r\n"), 80, {{line_ok, "1"}, {line_ok, "\t\x01\x1b" "x\x7f"}}},
    // The count line: whatever follows its number is never refused for
    // its encoding.
    {"count line with an arrow, utf-8", utf8mark + "2 \xe2\x86\x92 icons\r\n", 80, {{line_ok, "2 \x1a icons"}}},
    {"count line with an arrow, utf-16 le", le(u"2 \u2192 icons\r\n"), 80, {{line_ok, "2 \x1a icons"}}},
    {"count line with an arrow, utf-16 be", be(u"2 \u2192 icons\r\n"), 80, {{line_ok, "2 \x1a icons"}}},
    {"count line with an arrow, no mark", "2 \xe2\x86\x92 icons\r\n", 80, {{line_ok, "2 \xe2\x86\x92 icons"}}},
    {"count line with emoji and invalid bytes", utf8mark + "2 " + emoji8 + "\xff\xc0\r\nx\xff\r\n", 80, {{line_ok, "2 \x1a\x1a\x1a"}, {line_badutf8, ""}}},
    {"utf-16 count line with an unpaired surrogate", le(u"2\xd83d" u"\r\n"), 80, {{line_ok, "2\x1a"}, {line_missing, ""}}},
    {"utf-16 count line ending in an odd byte", le(u"2") + "x", 80, {{line_ok, "2\x1a"}, {line_missing, ""}}},
    {"count line of 80 characters", utf8mark + "1" + repeat(emoji8, 79) + "\r\n", 80, {{line_ok, "1" + std::string(79, '\x1a')}}},
    {"count line of 81 characters", utf8mark + "1" + repeat(emoji8, 80) + "\r\n", 80, {{line_toolong, ""}}},
    {"utf-16 count line of 80 characters", le(u"1" + repeat(emoji16, 79)), 80, {{line_ok, "1" + std::string(79, '\x1a')}}},
    {"utf-16 count line of 81 characters", le(u"1" + repeat(emoji16, 80)), 80, {{line_toolong, ""}}},
};

TEST(Readlistline, ReadsEachEncodingAsListed) {
  readcases(encodingcases, std::size(encodingcases));
}

// NUL, Ctrl-Z and UTF-16 without a mark, in the encodings they concern.
const ReaderCase controlcases[] = {
    // A NUL is the first fault of a marked line where it stands.
    {"utf-8, nul", utf8mark + "1\r\nab\0c\r\n"s, 80, {{line_ok, "1"}, {line_nul, ""}}},
    {"utf-16 le, nul", le(u"1\r\nab\0c\r\n"s), 80, {{line_ok, "1"}, {line_nul, ""}}},
    {"utf-16 be, nul", be(u"1\r\nab\0c\r\n"s), 80, {{line_ok, "1"}, {line_nul, ""}}},
    {"utf-8, nul before an invalid byte", utf8mark + "1\r\n\0\xff\r\n"s, 80, {{line_ok, "1"}, {line_nul, ""}}},
    {"utf-8, an invalid byte before nul", utf8mark + "1\r\n\xff\0\r\n"s, 80, {{line_ok, "1"}, {line_badutf8, ""}}},
    {"utf-16, unstorable before nul", le(u"1\r\n\u0142\0\r\n"s), 80, {{line_ok, "1"}, {line_unstorable, "", 0x142}}},
    {"utf-8, nul past the limit", utf8mark + "1\r\nabc\0"s, 3, {{line_ok, "1"}, {line_toolong, ""}}},
    {"utf-8, nul in the count line", utf8mark + "1\0\r\n"s, 80, {{line_nul, ""}}},
    {"utf-16, nul in the count line", le(u"1 \u2192\0"s), 80, {{line_nul, ""}}},
    // Ctrl-Z ends a marked list too.
    {"utf-8, ctrl-z", utf8mark + "1\r\nTest icon\x1a\r\nmore\r\n", 80, {{line_ok, "1"}, {line_ok, "Test icon"}, {line_missing, ""}}},
    {"utf-16 le, ctrl-z", le(u"1\r\nTest icon\x1a\r\nmore\r\n"), 80, {{line_ok, "1"}, {line_ok, "Test icon"}, {line_missing, ""}}},
    {"utf-16 be, ctrl-z at a line's start", be(u"1\r\na\r\n\x1a\r\n"), 80, {{line_ok, "1"}, {line_ok, "a"}, {line_missing, ""}}},
    {"utf-8, ctrl-z ends the count line", utf8mark + "2 \xe2\x86\x92\x1a\r\na\r\n", 80, {{line_ok, "2 \x1a"}, {line_missing, ""}}},
    {"utf-16, ctrl-z ends the count line", le(u"2\x1a\r\na"), 80, {{line_ok, "2"}, {line_missing, ""}}},
    {"utf-8, ctrl-z inside a sequence", utf8mark + "1\r\n\xc3\x1a", 80, {{line_ok, "1"}, {line_badutf8, ""}}},
    {"utf-16, ctrl-z behind an unpaired surrogate", le(u"1\r\n\xd83d\x1a"), 80, {{line_ok, "1"}, {line_badutf16, ""}}},
    {"utf-16, nothing behind ctrl-z is judged", le(u"1\r\na\x1a\xd83d") + "x", 80, {{line_ok, "1"}, {line_ok, "a"}, {line_missing, ""}}},
    // Only the code unit 1A is Ctrl-Z, never a byte of another unit.
    {"utf-16 le, byte 1A in a unit", le(u"1\r\n\u201a\u1a41\r\n"), 80, {{line_ok, "1"}, {line_unstorable, "", 0x1a41}}},
    {"utf-16 be, byte 1A in a unit", be(u"1\r\n\u201a\r\n"), 80, {{line_ok, "1"}, {line_ok, "\x82"}}},
    // An unmarked first line that alternates with NUL is UTF-16 without
    // its mark, as Notepad may save it, whatever else it holds.
    {"utf-16 le without a mark", le(u"2\r\na\r\nb\r\nc\r\n").substr(2), 80, {{line_utf16nomark, ""}}},
    {"utf-16 be without a mark", be(u"2\r\na\r\nb\r\nc\r\n").substr(2), 80, {{line_utf16nomark, ""}}},
    {"utf-16 le without a mark, one unit", le(u"2").substr(2), 80, {{line_utf16nomark, ""}}},
    {"utf-16 without a mark, a long count line", le(u"2" + std::u16string(100, u'x')).substr(2), 80, {{line_utf16nomark, ""}}},
    {"utf-16 without a mark, judged on its first 162 bytes", le(u"2" + std::u16string(80, u'x')).substr(2) + "yy", 80, {{line_utf16nomark, ""}}},
    {"a non-nul at an odd place within 162 bytes", le(u"2" + std::u16string(79, u'x')).substr(2) + "yy", 80, {{line_toolong, ""}}},
    {"a count line with one nul is no utf-16", "2\0\0x\r\n"s, 80, {{line_nul, ""}}},
    {"a lone nul is no utf-16", "\0\r\n"s, 80, {{line_nul, ""}}},
    {"only the count line is judged so", "1\r\na\0\r\n"s, 80, {{line_ok, "1"}, {line_nul, ""}}},
};

TEST(Readlistline, RefusesNulAndEndsAtCtrlZ) {
  readcases(controlcases, std::size(controlcases));
}

// Unmarked lines that are not UTF-8, read in a code page.
const ReaderCase codepagecases[] = {
    {"437", "1\r\nCaf\x82 \x85 la cr\x8ame\r\n", 80, {{line_ok, "1"}, {line_ok, "Caf\xe9 \xe0 la cr\xe8me"}}, 437},
    {"850", "1\r\n\xb5\x9d\xd5\r\n", 80, {{line_ok, "1"}, {line_unstorable, "", 0x131}}, 850},
    {"858", "1\r\n\xb5\x9d 5 \xd5\r\n", 80, {{line_ok, "1"}, {line_ok, "\xc1\xd8 5 \x80"}}, 858},
    {"437, box drawing", "1\r\nab\xc9\xcd\r\n", 80, {{line_ok, "1"}, {line_unstorable, "", 0x2554}}, 437},
    {"1252, an unassigned byte", "1\r\nab\x81\r\n", 80, {{line_ok, "1"}, {line_unstorable, "", 0x81}}, 1252},
    {"1252, assigned bytes", "1\r\n\x80\x99\xe9\r\n", 80, {{line_ok, "1"}, {line_ok, "\x80\x99\xe9"}}, 1252},
    // ASCII and valid UTF-8 lines are read as without a code page.
    {"437, utf-8 is converted", "1\r\n\xc3\xa9\r\n", 80, {{line_ok, "1"}, {line_ok, "\xe9"}}, 437},
    {"437, utf-8 that 1252 lacks is refused", "1\r\n\xc5\x82\r\n", 80, {{line_ok, "1"}, {line_unstorable, "", 0x142}}, 437},
    {"437, ascii", "1\r\nabc\x7f\r\n", 80, {{line_ok, "1"}, {line_ok, "abc\x7f"}}, 437},
    {"no code page, stored as read", "1\r\nCaf\x82\xc9\r\n", 80, {{line_ok, "1"}, {line_ok, "Caf\x82\xc9", 0, true}}, 0},
    // The count line stores SUB for what Windows-1252 lacks.
    {"437, count line", "2 \xc9\xcd \x82\r\n", 80, {{line_ok, "2 \x1a\x1a \xe9"}}, 437},
    {"437, nul in the count line", "2 \xc9\0\r\n"s, 80, {{line_nul, ""}}, 437},
    // Too long first, then the first of NUL and unstorable.
    {"437, a byte past the limit", "1\r\n" + std::string(81, '\x82'), 80, {{line_ok, "1"}, {line_toolong, ""}}, 437},
    {"437, a full line", "1\r\n" + std::string(80, '\x82'), 80, {{line_ok, "1"}, {line_ok, std::string(80, '\xe9')}}, 437},
    {"437, too long before unstorable", "1\r\n\xc9" + std::string(80, 'x'), 80, {{line_ok, "1"}, {line_toolong, ""}}, 437},
    {"437, unstorable before nul", "1\r\n\xc9\0\r\n"s, 80, {{line_ok, "1"}, {line_unstorable, "", 0x2554}}, 437},
    {"437, nul before unstorable", "1\r\n\0\xc9\r\n"s, 80, {{line_ok, "1"}, {line_nul, ""}}, 437},
    // Marked lists are not affected.
    {"437, utf-8 mark", utf8mark + "1\r\n\x82\r\n", 80, {{line_ok, "1"}, {line_badutf8, ""}}, 437},
    {"437, utf-16 mark", le(u"1\r\n\u00e9\r\n"), 80, {{line_ok, "1"}, {line_ok, "\xe9"}}, 437},
};

TEST(Readlistline, ConvertsFromTheCodePage) {
  readcases(codepagecases, std::size(codepagecases));
  // Every byte from 80 on, alone on a line of an unmarked list, in each
  // code page: as the plain reader converts it, from its own charts.
  for (int page : {437, 850, 858, 1252}) {
    for (int b = 0x80; b <= 0xff; b++) {
      SCOPED_TRACE(std::to_string(page) + ", byte " + std::to_string(b));
      const std::string bytes = "1\r\n"s + static_cast<char>(b) + "\r\n";
      std::FILE *f = streamof(bytes);
      ASSERT_NE(f, nullptr);
      ASSERT_TRUE(setcodepage(page));
      startlist(f);
      plainstart(reinterpret_cast<const unsigned char *>(bytes.data()),
                 static_cast<long>(bytes.size()), page);
      char got[linemax + 1], want[linemax + 1];
      lineread real, plain;
      ASSERT_EQ(readlistline(got, 80, f, &real), line_ok);
      ASSERT_EQ(plaingets(want, 80, &plain), line_ok);
      linestatus status = readlistline(got, 80, f, &real);
      ASSERT_EQ(status, plaingets(want, 80, &plain));
      if (status == line_ok) {
        EXPECT_STREQ(got, want);
      }
      EXPECT_EQ(real.refused, plain.refused);
      std::fclose(f);
    }
  }
  setcodepage(0);
}

TEST(Setcodepage, KnowsTheFourCodePagesAndKeepsTheSetting) {
  lineread result;  // what the last read gave
  for (int known : {437, 850, 858, 1252, 0})
    EXPECT_TRUE(setcodepage(known)) << known;
  ASSERT_TRUE(setcodepage(850));
  for (int unknown : {-1, 1, 852, 1251, 28591, 65001})
    EXPECT_FALSE(setcodepage(unknown)) << unknown;
  // Still 850, across lists.
  for (int list = 0; list < 2; list++) {
    std::FILE *f = streamof("1\r\n\x9d\r\n");
    if (f == nullptr)
      break;
    startlist(f);
    char line[81] = "";
    EXPECT_EQ(readlistline(line, 80, f, &result), line_ok);
    EXPECT_EQ(readlistline(line, 80, f, &result), line_ok);
    EXPECT_STREQ(line, "\xd8");
    std::fclose(f);
  }
  setcodepage(0);
}

// text in UTF-8.
std::string utf8of(const std::u16string &text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); i++) {
    char32_t c = text[i];
    if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size())
      c = 0x10000 + ((c - 0xd800) << 10) + (text[++i] - 0xdc00);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += static_cast<char>(0xc0 | c >> 6);
      bytes += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      bytes += static_cast<char>(0xe0 | c >> 12);
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3f));
      bytes += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      bytes += static_cast<char>(0xf0 | c >> 18);
      bytes += static_cast<char>(0x80 | (c >> 12 & 0x3f));
      bytes += static_cast<char>(0x80 | (c >> 6 & 0x3f));
      bytes += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return bytes;
}

// A list's text as a list file in each encoding.
struct Encoded {
  const char *how;
  std::string bytes;
  bool marked;
};
std::vector<Encoded> everyencoding(const std::u16string &text) {
  return {{"no mark", utf8of(text), false},
          {"utf-8", utf8mark + utf8of(text), true},
          {"utf-16 le", le(text), true},
          {"utf-16 be", be(text), true}};
}

// A CR LF split between two of the reader's blocks (of 64 KiB here) ends
// one line when it is skipped, as when it is read.
TEST(Readlistline, SkipsALineWhoseEndCrossesABlock) {
  lineread result;  // what the last read gave
  const std::string bytes = "1\r\n" + std::string(65535 - 3, 'x') + "\r\n\r\ny\r\n";
  ASSERT_EQ(bytes.substr(65535, 2), "\r\n");
  const std::string units = le(u"1\r\n" + std::u16string(32763, u'x') + u"\r\n\r\ny\r\n");
  ASSERT_EQ(units.substr(65534, 4), "\r\0\n\0"s);
  for (const std::string &list : {bytes, units}) {
    std::FILE *f = streamof(list);
    ASSERT_NE(f, nullptr);
    startlist(f);
    char line[121];
    ASSERT_EQ(readlistline(line, 120, f, &result), line_ok);
    bool empty = true;
    for (bool want : {false, true, false}) {
      ASSERT_EQ(skipline(f, &empty), line_ok);
      EXPECT_EQ(empty, want);
    }
    EXPECT_EQ(skipline(f, &empty), line_missing);
    std::fclose(f);
  }
}

// Lines cross the reader's blocks wherever they fall.
TEST(Readlistline, ReadsListsLongerThanABlock) {
  lineread result;  // what the last read gave
  const std::u16string alphabet = u"abc XYZ 019 \\.!\u00e9\u20ac\u2122";
  const std::string in1252 = "abc XYZ 019 \\.!\xe9\x80\x99";
  const char16_t *ends[] = {u"\r\n", u"\n", u"\r"};
  std::u16string text;
  std::vector<std::string> lines;
  for (int i = 0; text.size() < 300 * 1000; i++) {
    std::string line;
    for (int j = 0; j < i * 37 % 121; j++) {
      size_t k = (i + j * 7) % alphabet.size();
      text += alphabet[k];
      line += in1252[k];
    }
    lines.push_back(line);
    text += ends[i % 3];
  }
  for (const Encoded &l : everyencoding(text)) {
    SCOPED_TRACE(l.how);
    std::FILE *f = streamof(l.bytes);
    ASSERT_NE(f, nullptr);
    startlist(f);
    char line[121];
    for (size_t i = 0; i < lines.size(); i++) {
      ASSERT_EQ(readlistline(line, 120, f, &result), line_ok) << "line " << i + 1;
      ASSERT_EQ(line, lines[i]) << "line " << i + 1;
    }
    EXPECT_EQ(readlistline(line, 120, f, &result), line_missing);
    std::fclose(f);
    // Skipped, after the first, the same lines are empty or not.
    f = streamof(l.bytes);
    ASSERT_NE(f, nullptr);
    startlist(f);
    ASSERT_EQ(readlistline(line, 120, f, &result), line_ok);
    bool empty = false;
    for (size_t i = 1; i < lines.size(); i++) {
      ASSERT_EQ(skipline(f, &empty), line_ok) << "line " << i + 1;
      ASSERT_EQ(empty, lines[i].empty()) << "line " << i + 1;
    }
    EXPECT_EQ(skipline(f, &empty), line_missing);
    EXPECT_TRUE(empty);
    std::fclose(f);
  }
}

// The longest lines that each encoding stores whole (80 e acute, 80 b,
// then 120 euro signs, three bytes each in UTF-8) with the last starting
// at each place before a block's end, up to a window for the longest line
// before it: each must still be read in one piece.
TEST(Readlistline, ReadsTheLongestLinesAcrossABlocksEnd) {
  lineread result;  // what the last read gave
  constexpr long block = TARVIX_STREAMBUFFER;  // the reader's, in this build
  const std::u16string wide[] = {std::u16string(80, u'\u00e9'), std::u16string(80, u'b'),
                                 std::u16string(120, u'\u20ac')};
  const std::string wide1252[] = {std::string(80, '\xe9'), std::string(80, 'b'),
                                  std::string(120, '\x80')};
  const std::u16string lead = u"1\r\n";
  const std::u16string icon = wide[0] + u"\r\n" + wide[1] + u"\r\n";
  for (long before = 0; before <= 4 * linemax + 8; before++) {
    for (size_t which = 0; which < 4; which++) {
      const Encoded e = everyencoding(lead + icon)[which];
      const std::string how = e.how;
      const bool utf16 = how.rfind("utf-16", 0) == 0;
      const long unit = utf16 ? 2 : 1;
      // Plain lines in front, of as many characters as bring the euro
      // signs to before bytes from the block's end.
      long room = block - before - static_cast<long>(e.bytes.size());
      if (room % unit != 0)
        continue;
      room /= unit;
      std::u16string pad;
      std::vector<std::string> lines{"1"};
      while (room > 0) {
        long n = room >= 104 ? 100 : room - 2;  // room is never 1
        pad += std::u16string(static_cast<size_t>(n), u'p') + u"\r\n";
        lines.push_back(std::string(static_cast<size_t>(n), 'p'));
        room -= n + 2;
      }
      lines.insert(lines.end(), std::begin(wide1252), std::end(wide1252));
      lines.push_back("end");
      const std::string bytes =
          everyencoding(lead + pad + icon + wide[2] + u"\r\nend\r\n")[which].bytes;
      SCOPED_TRACE(how + ", " + std::to_string(before) + " bytes before the block's end");
      const char *euro = !utf16 ? "\xe2\x82" : how == "utf-16 le" ? "\xac\x20" : "\x20\xac";
      ASSERT_EQ(bytes.substr(static_cast<size_t>(block - before), 2), euro);
      std::FILE *f = streamof(bytes);
      ASSERT_NE(f, nullptr);
      startlist(f);
      char line[linemax + 1];
      for (size_t i = 0; i < lines.size(); i++) {
        ASSERT_EQ(readlistline(line, linemax, f, &result), line_ok) << "line " << i + 1;
        ASSERT_EQ(line, lines[i]) << "line " << i + 1;
      }
      EXPECT_EQ(readlistline(line, linemax, f, &result), line_missing);
      std::fclose(f);
    }
  }
}

// The reader judges several bytes or units at once; each kind of
// character must come out the same wherever it stands among plain ones.
TEST(Readlistline, TakesEachKindOfCharacterAtEveryPlace) {
  lineread result;  // what the last read gave
  enum effect {
    kept,        // stored as stored says
    endsline,    // a line end: the rest is the next line
    endslist,    // Ctrl-Z: the line ends there, and so does the list
    unstorable,  // refused in every list
    refusednul   // refused in every list
  };
  const struct {
    const char *what;
    std::u16string character;
    effect does;
    std::string stored;  // in Windows-1252, for kept
    char32_t bad;        // for unstorable
  } kinds[] = {
      {"plain", u"q", kept, "q", 0},
      {"tab", u"\t", kept, "\t", 0},
      {"escape", u"\x1b", kept, "\x1b", 0},
      {"space", u" ", kept, " ", 0},
      {"delete", u"\x7f", kept, "\x7f", 0},
      {"nbsp", u"\u00a0", kept, "\xa0", 0},
      {"e acute", u"\u00e9", kept, "\xe9", 0},
      {"y diaeresis", u"\u00ff", kept, "\xff", 0},
      {"euro", u"\u20ac", kept, "\x80", 0},
      {"Y diaeresis", u"\u0178", kept, "\x9f", 0},
      {"C1 control", u"\u0085", unstorable, "", 0x85},
      {"l stroke", u"\u0142", unstorable, "", 0x142},
      {"U+0100", u"\u0100", unstorable, "", 0x100},
      {"astral", u"\U0001F600", unstorable, "", 0x1f600},
      {"cr", u"\r", endsline, "", 0},
      {"lf", u"\n", endsline, "", 0},
      {"ctrl-z", u"\x1a", endslist, "", 0},
      {"nul", std::u16string(1, u'\0'), refusednul, "", 0},
  };
  for (const auto &k : kinds) {
    for (int at = 0; at < 40; at++) {
      SCOPED_TRACE(std::string(k.what) + " at " + std::to_string(at));
      const std::u16string before(static_cast<size_t>(at), u'a'), after(39 - at, u'b');
      const std::u16string line = before + k.character + after + u"\r\nz";
      const std::string a8(static_cast<size_t>(at), 'a'), b8(39 - at, 'b');
      for (const Encoded &l : everyencoding(u"1\r\n" + line)) {
        SCOPED_TRACE(l.how);
        std::FILE *f = streamof(l.bytes);
        ASSERT_NE(f, nullptr);
        startlist(f);
        char got[82];
        std::memset(got, '#', sizeof got);
        ASSERT_EQ(readlistline(got, 80, f, &result), line_ok);  // the count line
        std::memset(got, '#', sizeof got);
        linestatus status = readlistline(got, 80, f, &result);
        if (k.does == endslist && at == 0) {
          // At the line's start, Ctrl-Z leaves no line.
          EXPECT_EQ(status, line_missing);
          EXPECT_EQ(readlistline(got, 80, f, &result), line_missing);
          std::fclose(f);
          continue;
        }
        if (k.does == endsline || k.does == endslist) {
          ASSERT_EQ(status, line_ok);
          EXPECT_EQ(std::string(got), a8);
          EXPECT_EQ(got[a8.size() + 1], '#');
          if (k.does == endslist) {
            EXPECT_EQ(readlistline(got, 80, f, &result), line_missing);
            std::fclose(f);
            continue;
          }
          ASSERT_EQ(readlistline(got, 80, f, &result), line_ok);
          EXPECT_EQ(std::string(got), b8);
        } else if (k.does == refusednul || k.does == unstorable) {
          ASSERT_EQ(status, k.does == refusednul ? line_nul : line_unstorable);
          if (k.does == unstorable) {
            EXPECT_EQ(result.refused, k.bad);
          }
          std::fclose(f);
          continue;  // the run ends here
        } else {
          const std::string want = a8 + k.stored + b8;
          ASSERT_EQ(status, line_ok);
          EXPECT_EQ(std::string(got), want);
          EXPECT_EQ(got[want.size() + 1], '#');
        }
        ASSERT_EQ(readlistline(got, 80, f, &result), line_ok);
        EXPECT_EQ(std::string(got), "z");
        std::fclose(f);
      }
    }
  }
}

// Bytes that are not UTF-8, wherever they stand among plain ones, make a
// marked line invalid and leave an unmarked one as read.
TEST(Readlistline, FindsInvalidUtf8AtEveryPlace) {
  lineread result;  // what the last read gave
  const char *const invalid[] = {
      "\x80", "\x8d", "\xbf",  // continuation bytes alone
      "\xc3" "A",              // a lead byte without its continuation
      "\xc0\xaf",              // overlong
      "\xed\xa0\x80",          // a surrogate
      "\xe9",                  // Windows-1252
  };
  for (const char *bad : invalid) {
    for (int at = 0; at < 40; at++) {
      SCOPED_TRACE(testing::PrintToString(std::string(bad)) + " at " + std::to_string(at));
      const std::string line = std::string(static_cast<size_t>(at), 'a') + bad +
                               std::string(39 - at, 'b');
      for (bool marked : {false, true}) {
        std::FILE *f = streamof((marked ? utf8mark : "") + "1\r\n" + line + "\r\nz\r\n");
        ASSERT_NE(f, nullptr);
        startlist(f);
        char got[82];
        ASSERT_EQ(readlistline(got, 80, f, &result), line_ok);
        if (marked) {
          EXPECT_EQ(readlistline(got, 80, f, &result), line_badutf8);
        } else {
          ASSERT_EQ(readlistline(got, 80, f, &result), line_ok);
          EXPECT_EQ(std::string(got), line);
          ASSERT_EQ(readlistline(got, 80, f, &result), line_ok);
          EXPECT_EQ(std::string(got), "z");
        }
        std::fclose(f);
      }
    }
  }
}

// A line of exactly the limit fits and one more character does not,
// however the characters that take more than one byte or unit shift the
// rest.
TEST(Readlistline, KeepsTheLimitWhereverTheCharactersFall) {
  lineread result;  // what the last read gave
  for (int maxchar : {80, 21}) {
    for (int at = 0; at < 20 && at < maxchar; at++) {
      for (int extra : {0, 1}) {
        SCOPED_TRACE("limit " + std::to_string(maxchar) + ", euro sign at " +
                     std::to_string(at) + (extra ? ", one over" : ""));
        // An e acute first: two bytes in UTF-8, plain in UTF-16.
        std::u16string line = u"\u00e9";
        line.append(static_cast<size_t>(at), u'x');
        line += u"\u20ac";
        line.append(static_cast<size_t>(maxchar - at - 2 + extra), u'y');
        std::string want = "\xe9";
        want.append(static_cast<size_t>(at), 'x');
        want += "\x80";
        want.append(static_cast<size_t>(maxchar - at - 2), 'y');
        for (const Encoded &l : everyencoding(u"1\r\n" + line + u"\r\nz")) {
          SCOPED_TRACE(l.how);
          std::FILE *f = streamof(l.bytes);
          ASSERT_NE(f, nullptr);
          startlist(f);
          char got[linemax + 2];
          std::memset(got, '#', sizeof got);
          ASSERT_EQ(readlistline(got, 80, f, &result), line_ok);
          if (extra) {
            EXPECT_EQ(readlistline(got, maxchar, f, &result), line_toolong);
          } else {
            ASSERT_EQ(readlistline(got, maxchar, f, &result), line_ok);
            EXPECT_EQ(std::string(got), want);
            EXPECT_EQ(got[maxchar + 1], '#');
            ASSERT_EQ(readlistline(got, maxchar, f, &result), line_ok);
            EXPECT_EQ(std::string(got), "z");
          }
          std::fclose(f);
        }
      }
    }
  }
}

// Each list starts afresh: nothing of the one before carries over.
TEST(Startlist, ForgetsTheListBefore) {
  lineread result;  // what the last read gave
  std::FILE *first = streamof(le(u"1\r\nab\r\ncd\r\n"));
  std::FILE *second = streamof("2\r\n\xc3\xa9\r\n");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  char line[81];
  startlist(first);
  ASSERT_EQ(readlistline(line, 80, first, &result), line_ok);
  ASSERT_EQ(readlistline(line, 80, first, &result), line_ok);
  EXPECT_STREQ(line, "ab");
  startlist(second);
  ASSERT_EQ(readlistline(line, 80, second, &result), line_ok);
  EXPECT_STREQ(line, "2");
  ASSERT_EQ(readlistline(line, 80, second, &result), line_ok);
  EXPECT_STREQ(line, "\xe9");
  EXPECT_EQ(readlistline(line, 80, second, &result), line_missing);
  std::fclose(first);
  std::fclose(second);
}

TEST(Readlistline, KeepsTheOldTailBehindAShorterLine) {
  lineread result;  // what the last read gave
  std::FILE *f = streamof("abcdef\r\nxy\r\n");
  ASSERT_NE(f, nullptr);
  startlist(f);
  char line[10] = {};
  ASSERT_EQ(readlistline(line, 8, f, &result), line_ok);
  ASSERT_EQ(readlistline(line, 8, f, &result), line_ok);
  EXPECT_EQ(std::string(line, 7), "xy\0def\0"s);
  std::fclose(f);
}

TEST(Readlistline, ReportsAReadError) {
  lineread result;  // what the last read gave
  // A stream opened only for writing cannot be read from.
  std::string path = testing::TempDir() + "readlistline_writeonly.txt";
  std::FILE *writeonly = std::fopen(path.c_str(), "wb");
  ASSERT_NE(writeonly, nullptr);
  std::fgetc(writeonly);
  if (!std::ferror(writeonly)) {
    std::fclose(writeonly);
    std::remove(path.c_str());
    GTEST_SKIP() << "this C library (msvcrt) sets no error for a read from a stream "
                    "opened for writing only";
  }
  std::clearerr(writeonly);
  startlist(writeonly);
  char line[10];
  EXPECT_EQ(readlistline(line, 8, writeonly, &result), line_readerror);
  std::fclose(writeonly);
  std::remove(path.c_str());
}

// The characters that a name of a file may hold: every byte at every place
// of a name of each length, past the sixteen that the vector scans take
// at a time and before, against the list of what no name holds.
TEST(Namelength, StopsAtTheFirstCharacterThatNoNameHolds) {
  auto refused = [](unsigned char c) {
    return c < 0x20 || std::strchr("<>\"|?*", c) != nullptr;
  };
  for (long n = 0; n <= 40; n++) {
    for (long at = 0; at < n; at++) {
      for (int c = 0; c < 256; c++) {
        std::string name(static_cast<size_t>(n), 'a');
        name[static_cast<size_t>(at)] = static_cast<char>(c);
        name += '?';  // behind the name: never read
        ASSERT_EQ(namelength(name.data(), n), refused(static_cast<unsigned char>(c)) ? at : n)
            << "length " << n << ", byte " << c << " at " << at;
      }
    }
    std::string name(static_cast<size_t>(n), '.');
    EXPECT_EQ(namelength((name + "|").data(), n), n);
  }
}

}  // namespace
