#include "charset.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace std::string_literals;

namespace {

const unsigned char *bytesof(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

TEST(Markof, TellsTheEncodingByTheFirstBytes) {
  const struct {
    std::string bytes;
    encoding code;
    int size;
  } cases[] = {
      {"\xef\xbb\xbf" "2\r\n", enc_utf8, 3},
      {"\xef\xbb\xbf", enc_utf8, 3},       // the mark alone
      {"\xff\xfe" "2\0"s, enc_utf16le, 2},
      {"\xfe\xff\0" "2"s, enc_utf16be, 2},
      {"\xff\xfe", enc_utf16le, 2},
      {"\xef\xbb" "2", enc_bytes, 0},      // a mark cut short is none
      {"\xef\xbb", enc_bytes, 0},
      {"\xff", enc_bytes, 0},
      {"", enc_bytes, 0},
      {"2\r\n\xef\xbb\xbf", enc_bytes, 0}, // only at the start
      {"\xbb\xef\xbf", enc_bytes, 0},
  };
  for (const auto &c : cases) {
    int size = -1;
    EXPECT_EQ(markof(bytesof(c.bytes), static_cast<long>(c.bytes.size()), &size), c.code)
        << testing::PrintToString(c.bytes);
    EXPECT_EQ(size, c.size) << testing::PrintToString(c.bytes);
  }
}

TEST(Utf8char, DecodesOnlyWellFormedSequences) {
  const struct {
    const char *what;
    std::string bytes;
    int size;  // 0: refused
    char32_t cp;
  } cases[] = {
      {"ascii", "A", 1, 0x41},
      {"nul", std::string(1, '\0'), 1, 0},
      {"two bytes, lowest", "\xc2\x80", 2, 0x80},
      {"e acute", "\xc3\xa9" "x", 2, 0xe9},
      {"euro", "\xe2\x82\xac", 3, 0x20ac},
      {"lowest three-byte", "\xe0\xa0\x80", 3, 0x800},
      {"last before the surrogates", "\xed\x9f\xbf", 3, 0xd7ff},
      {"first after the surrogates", "\xee\x80\x80", 3, 0xe000},
      {"U+FFFF", "\xef\xbf\xbf", 3, 0xffff},
      {"astral", "\xf0\x9f\x98\x80", 4, 0x1f600},
      {"highest", "\xf4\x8f\xbf\xbf", 4, 0x10ffff},
      {"lone continuation byte", "\x80", 0, 0},
      {"overlong two bytes (C0)", "\xc0\x80", 0, 0},
      {"overlong two bytes (C1)", "\xc1\xbf", 0, 0},
      {"overlong three bytes", "\xe0\x9f\xbf", 0, 0},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", 0, 0},
      {"surrogate", "\xed\xa0\x80", 0, 0},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
      {"F5 cannot start", "\xf5\x80\x80\x80", 0, 0},
      {"FF cannot start", "\xff", 0, 0},
      {"continuation missing", "\xc3" "A", 0, 0},
      {"third byte missing", "\xe2\x82" "A", 0, 0},
      {"cut short by the end", "\xe2\x82", 0, 0},
      {"fourth byte cut off", "\xf0\x9f\x98", 0, 0},
  };
  for (const auto &c : cases) {
    char32_t cp = 0x12345;
    EXPECT_EQ(utf8char(bytesof(c.bytes), static_cast<long>(c.bytes.size()), &cp), c.size)
        << c.what;
    EXPECT_EQ(cp, c.size ? c.cp : 0x12345) << c.what;
  }
  char32_t cp;
  EXPECT_EQ(utf8char(bytesof("A"), 0, &cp), 0) << "no bytes";
}

TEST(Utf16char, PairsSurrogatesInEitherByteOrder) {
  const struct {
    const char *what;
    std::string le;  // little-endian; each case runs big-endian too
    int size;
    char32_t cp;
  } cases[] = {
      {"ascii", "A\0"s, 2, 0x41},
      {"euro", "\xac\x20", 2, 0x20ac},
      {"pair", "\x3d\xd8\x00\xde"s, 4, 0x1f600},
      {"highest pair", "\xff\xdb\xff\xdf", 4, 0x10ffff},
      {"high surrogate alone at the end", "\x3d\xd8", 0, 0},
      {"high surrogate then a letter", "\x3d\xd8" "A\0"s, 0, 0},
      {"two high surrogates", "\x3d\xd8\x3d\xd8", 0, 0},
      {"low surrogate first", "\x00\xde\x3d\xd8"s, 0, 0},
      {"odd byte", "A", 0, 0},
  };
  for (const auto &c : cases) {
    std::string be = c.le;
    for (size_t i = 0; i + 1 < be.size(); i += 2)
      std::swap(be[i], be[i + 1]);
    for (bool big : {false, true}) {
      const std::string &bytes = big ? be : c.le;
      char32_t cp = 0x12345;
      EXPECT_EQ(utf16char(bytesof(bytes), static_cast<long>(bytes.size()), big, &cp), c.size)
          << c.what << (big ? ", big-endian" : "");
      EXPECT_EQ(cp, c.size ? c.cp : 0x12345) << c.what;
    }
  }
}

// Windows-1252 over all of Unicode: 251 characters, each on a byte of
// its own, Latin-1 on the bytes of its code points, nothing on the five
// bytes that the code page leaves unassigned; and from1252, a table of its
// own, the inverse.
TEST(To1252, StoresExactlyTheCharactersOfTheCodePage) {
  std::set<int> bytes;
  int storable = 0;
  for (char32_t cp = 0; cp <= 0x10ffff; cp++) {
    int b = to1252(cp);
    bool latin1 = cp < 0x80 || (cp >= 0xa0 && cp <= 0xff);
    if (latin1) {
      EXPECT_EQ(b, static_cast<int>(cp)) << std::hex << cp;
    }
    if (cp >= 0x80 && cp <= 0x9f) {
      EXPECT_EQ(b, -1) << "C1 control " << std::hex << cp;
    }
    if (b < 0)
      continue;
    storable++;
    EXPECT_TRUE(b < 256 && bytes.insert(b).second) << std::hex << cp;
    EXPECT_EQ(from1252(static_cast<unsigned char>(b)), cp) << std::hex << cp;
  }
  EXPECT_EQ(storable, 251);
  for (int unassigned : {0x81, 0x8d, 0x8f, 0x90, 0x9d}) {
    EXPECT_EQ(bytes.count(unassigned), 0u) << std::hex << unassigned;
    // As Windows converts them: the C1 control of the same value.
    EXPECT_EQ(from1252(static_cast<unsigned char>(unassigned)),
              static_cast<char32_t>(unassigned));
  }
}

const int codepages[] = {437, 850, 858, 1252};

TEST(Codepages, KnowsTheFourAndNoOthers) {
  for (int known : codepages)
    EXPECT_TRUE(knowncodepage(known)) << known;
  for (int unknown : {0, -1, 1, 852, 1250, 1251, 28591, 65001}) {
    EXPECT_FALSE(knowncodepage(unknown)) << unknown;
    EXPECT_EQ(tocodepage(U'A', unknown), -1) << unknown;
  }
}

// Each code page stands for 256 different characters, ASCII and its
// controls on their own bytes, and tocodepage is fromcodepage's inverse,
// but for Windows-1252's five unassigned bytes.
TEST(Codepages, MapEachByteToACharacterOfItsOwnAndBack) {
  for (int page : codepages) {
    SCOPED_TRACE(page);
    std::set<char32_t> characters;
    for (int b = 0; b < 256; b++) {
      char32_t c = fromcodepage(static_cast<unsigned char>(b), page);
      if (b < 0x80) {
        EXPECT_EQ(c, static_cast<char32_t>(b));
      }
      EXPECT_TRUE(characters.insert(c).second) << std::hex << b;
      bool unassigned = page == 1252 && c >= 0x80 && c <= 0x9f;
      EXPECT_EQ(tocodepage(c, page), unassigned ? -1 : b) << std::hex << b;
    }
    for (char32_t lacking : {0x142, 0x3a9b, 0x1f600})
      EXPECT_EQ(tocodepage(lacking, page), -1) << std::hex << lacking;
  }
  // 858 is 850 with the euro sign in place of the dotless i.
  for (int b = 0; b < 256; b++) {
    auto byte = static_cast<unsigned char>(b);
    if (b != 0xd5) {
      EXPECT_EQ(fromcodepage(byte, 858), fromcodepage(byte, 850)) << std::hex << b;
    }
  }
}

// A few characters from each table's start, middle and end, which a table
// shifted or mixed up with another would get wrong.
TEST(Codepages, HoldTheirCharactersWhereDosPutsThem) {
  const struct {
    int page;
    unsigned char b;
    char32_t c;
  } cases[] = {
      {437, 0x80, 0xc7},   {437, 0x82, 0xe9},   {437, 0x9b, 0xa2},
      {437, 0x9e, 0x20a7}, {437, 0xb0, 0x2591}, {437, 0xe1, 0xdf},
      {437, 0xfa, 0xb7},   {437, 0xff, 0xa0},   {850, 0x9b, 0xf8},
      {850, 0x9d, 0xd8},   {850, 0xb5, 0xc1},   {850, 0xd5, 0x131},
      {850, 0xf0, 0xad},   {850, 0xff, 0xa0},   {858, 0xd5, 0x20ac},
      {1252, 0x80, 0x20ac}, {1252, 0x99, 0x2122}, {1252, 0x9f, 0x178},
  };
  for (const auto &c : cases)
    EXPECT_EQ(fromcodepage(c.b, c.page), c.c) << c.page << " " << std::hex << int{c.b};
}

}  // namespace
