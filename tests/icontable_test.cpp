/*
 * Checks a table's signed 16-bit count, low byte first, in both directions between bytes and int,
 * then its place behind a six-byte header in a stream, where a write must leave the bytes around
 * it alone.
 */
#include "icontable.h"

#include <gtest/gtest.h>

#include <string>

#include "testfile.h"

using namespace std::string_literals;

namespace {

TEST(CountField, IsSignedAndLowByteFirst) {
  const struct {
    unsigned char field[2];
    int count;
  } cases[] = {
      {{0x0a, 0x00}, 10},
      {{0x34, 0x12}, 0x1234},
      {{0xff, 0x7f}, 32767},   // the largest count
      {{0x00, 0x80}, -32768},  // the high bit is the sign
      {{0xff, 0xff}, -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(countvalue(c.field), c.count);
    unsigned char back[2];
    countbytes(c.count, back);
    EXPECT_EQ(back[0], c.field[0]) << c.count;
    EXPECT_EQ(back[1], c.field[1]) << c.count;
  }
}

TEST(CountField, IsReadAndWrittenAtByteSix) {
  // The bytes 02 01 give 0x0102 only when the low byte comes first; the other order would give
  // 0x0201.
  std::FILE *table = streamof("HEADER\x02\x01tail"s);
  ASSERT_NE(table, nullptr);
  int fd = fileno(table);
  unsigned char field[2];
  ASSERT_EQ(readcount(fd, field), 0);
  EXPECT_EQ(countvalue(field), 0x0102);
  countbytes(0x0304, field);
  ASSERT_EQ(writecount(fd, field), 0);
  EXPECT_EQ(contentsof(table), "HEADER\x04\x03tail"s);
  std::fclose(table);
}

TEST(CountField, CannotBeReadFromATableThatEndsInsideIt) {
  // Seven bytes hold only the count's low byte.
  std::FILE *table = streamof("HEADER\x01"s);
  ASSERT_NE(table, nullptr);
  unsigned char field[2];
  EXPECT_EQ(readcount(fileno(table), field), -1);
  EXPECT_EQ(errno, EIO);
  std::fclose(table);
}

}  // namespace
