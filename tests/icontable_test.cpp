#include "icontable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testfile.h"

using namespace std::string_literals;

namespace {

// A table file in the test's scratch folder, opened for update.
class TableFile : public testing::Test {
 protected:
  // Tests may run at the same time, each in a process of its own.
  std::string path = testing::TempDir() + "icontable_test_" +
                     testing::UnitTest::GetInstance()->current_test_info()->name() +
                     ".tbl";

  std::FILE *open(const std::string &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
      return nullptr;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written)
      return nullptr;
    return std::fopen(path.c_str(), "rb+");
  }

  std::string bytes() {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
      return "(missing)";
    std::string all = contentsof(f);
    std::fclose(f);
    return all;
  }

  void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(TableFile, ReadsTheCountLowByteFirst) {
  const struct {
    std::string field;
    int count;
  } cases[] = {
      {"\x0a\x00"s, 10},
      {"\x34\x12"s, 0x1234},
      {"\xff\x7f"s, 32767},   // the largest count
      {"\x00\x80"s, -32768},  // the high bit is the sign
      {"\xff\xff"s, -1},
  };
  for (const auto &c : cases) {
    std::FILE *table = open("HEADER"s + c.field + "rest");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(locktable(table), 0);
    int current = 0;
    EXPECT_EQ(readcount(&current), 0);
    EXPECT_EQ(current, c.count);
    EXPECT_EQ(restoretable(table), 0);
  }
}

TEST_F(TableFile, RefusesATableThatEndsInsideTheCount) {
  std::FILE *table = open("HEADER\x01"s);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(tablesize(table), 7);
  ASSERT_EQ(locktable(table), 0);
  int current = 0;
  EXPECT_EQ(readcount(&current), -1);
  EXPECT_EQ(restoretable(table), 0);
}

TEST_F(TableFile, CommitAppendsTheRecordsAndWritesTheCount) {
  const std::string old = "HEADER\x02\x01tail"s;
  std::FILE *table = open(old);
  ASSERT_NE(table, nullptr);
  int current = 0;
  ASSERT_EQ(locktable(table), 0);
  ASSERT_EQ(readcount(&current), 0);
  ASSERT_EQ(current, 0x0102);
  ASSERT_EQ(beginappend(table, tablesize(table)), 0);
  for (char fill : {'a', 'b'}) {
    std::memset(buffer, fill, sizeof buffer);
    ASSERT_EQ(writerecord(table), 0);
  }
  ASSERT_EQ(committable(table, 0x0304), 0);
  EXPECT_EQ(bytes(), "HEADER\x04\x03tail"s + std::string(recordsize, 'a') +
                         std::string(recordsize, 'b'));
  // Once committed there is nothing left to undo.
  EXPECT_EQ(restoretable(nullptr), 0);
  EXPECT_EQ(bytes().size(), old.size() + 2 * recordsize);
}

TEST_F(TableFile, RestorePutsBackEveryByte) {
  // More records than a stream buffer holds, so some reach the file.
  for (int records : {1, 100}) {
    const std::string old = "HEADER\x05\x00tail"s;
    std::FILE *table = open(old);
    ASSERT_NE(table, nullptr);
    int current = 0;
    ASSERT_EQ(locktable(table), 0);
    ASSERT_EQ(readcount(&current), 0);
    ASSERT_EQ(beginappend(table, tablesize(table)), 0);
    std::memset(buffer, 'r', sizeof buffer);
    for (int i = 0; i < records; i++)
      ASSERT_EQ(writerecord(table), 0);
    EXPECT_EQ(restoretable(table), 0);
    EXPECT_EQ(bytes(), old) << records << " records";
  }
}

}  // namespace
