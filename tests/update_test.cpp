#include "update.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "icontable.h"
#include "journal.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

std::string readfile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return "(missing)";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writefile(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The update works on the current folder: each test has one of its own.
class Update : public testing::Test {
 protected:
  fs::path before;
  fs::path dir;

  void SetUp() override {
    before = fs::current_path();
    dir = fs::path(testing::TempDir()) /
          ("update_test_" +
           std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(before);
    fs::remove_all(dir);
  }

  // Opens a table of bytes for update and takes it as a run does.
  std::FILE *take(const std::string &bytes) {
    writefile("AMIICONS.TBL", bytes);
    std::FILE *table = std::fopen("AMIICONS.TBL", "rb+");
    if (table != nullptr && locktable(table) != 0) {
      std::fclose(table);
      return nullptr;
    }
    return table;
  }

  std::FILE *begin(const std::string &bytes, int records) {
    std::FILE *table = take(bytes);
    if (table == nullptr)
      return nullptr;
    long long size;
    unsigned char count[2];
    if (tablestate(&size, count) != 0 ||
        beginupdate(table, size, count, records) != 0) {
      undoupdate(table);
      return nullptr;
    }
    return table;
  }
};

TEST_F(Update, CommitAppendsTheRecordsWritesTheCountAndDropsTheJournal) {
  std::FILE *table = begin("HEADER\x02\x01tail"s, 2);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(fs::exists(journalname)) << "the journal comes before the records";
  for (char fill : {'a', 'b'}) {
    std::memset(buffer, fill, sizeof buffer);
    ASSERT_EQ(appendrecord(table), 0);
  }
  const unsigned char newcount[2] = {0x04, 0x01};
  ASSERT_EQ(commitupdate(table, newcount), 0);
  EXPECT_EQ(readfile("AMIICONS.TBL"), "HEADER\x04\x01tail"s +
                                          std::string(recordsize, 'a') +
                                          std::string(recordsize, 'b'));
  EXPECT_FALSE(fs::exists(journalname));
  // Once committed there is nothing left to undo.
  EXPECT_EQ(undoupdate(nullptr), 0);
  EXPECT_EQ(readfile("AMIICONS.TBL").size(), 12u + 2 * recordsize);
}

TEST_F(Update, UndoPutsBackEveryByteAndDropsTheJournal) {
  // More records than a stream buffer holds, so some reach the file.
  for (int records : {1, 300}) {
    const std::string old = "HEADER\x05\x00tail"s;
    std::FILE *table = begin(old, records);
    ASSERT_NE(table, nullptr);
    std::memset(buffer, 'r', sizeof buffer);
    for (int i = 0; i < records; i++)
      ASSERT_EQ(appendrecord(table), 0);
    EXPECT_EQ(undoupdate(table), 0);
    EXPECT_EQ(readfile("AMIICONS.TBL"), old) << records << " records";
    EXPECT_FALSE(fs::exists(journalname));
  }
}

TEST_F(Update, RefusesToStartWhereAJournalCannotBeCreated) {
  // Something that is not a journal stands in the journal's place.
  fs::create_directory(journalname);
  const std::string old = "HEADER\x05\x00tail"s;
  std::FILE *table = take(old);
  ASSERT_NE(table, nullptr);
  const unsigned char count[2] = {5, 0};
  EXPECT_EQ(beginupdate(table, static_cast<long long>(old.size()), count, 1), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(undoupdate(table), 0);
  EXPECT_EQ(readfile("AMIICONS.TBL"), old);
  EXPECT_TRUE(fs::is_directory(journalname));
}

TEST_F(Update, SettlesWhatAnEarlierRunLeft) {
  const std::string old = "HEADER\x05\x00tail"s;  // 12 bytes, 5 icons
  const std::string rec(recordsize, 'r');
  auto withcount = [](std::string t, char count) {
    t[6] = count;
    return t;
  };
  unsigned char journal[journalsize];
  const unsigned char oldcount[2] = {5, 0};
  makejournal(static_cast<long long>(old.size()), oldcount, 2, journal);
  const std::string whole(reinterpret_cast<char *>(journal), journalsize);
  const struct {
    const char *what;
    std::string journal;
    std::string table;
    std::string after;
    int outcome;
  } cases[] = {
      // Torn while being written: the table was never touched.
      {"torn", whole.substr(0, 10), old + rec, old + rec, 0},
      {"bad checksum", whole.substr(0, 25) + "x", old, old, 0},
      // Cut off before the first record reached the table.
      {"nothing appended", whole, old, old, 0},
      // Cut off after the count was written: the update was complete.
      {"complete", whole, withcount(old, 7) + rec + rec, withcount(old, 7) + rec + rec, 0},
      // Cut off among the records, or before their count.
      {"half a record", whole, old + rec.substr(0, 100), old, settled_putback},
      {"all records, old count", whole, old + rec + rec, old, settled_putback},
      // Part of the records under either count is cut back all the same.
      {"new count, records short", whole, withcount(old, 7) + rec, old, settled_putback},
      // Changed since by something else: left as it is.
      {"restored from a backup", whole, withcount(old, 9) + rec, withcount(old, 9) + rec,
       settled_stale},
      {"shorter than before", whole, "HEADER\x05\x00"s, "HEADER\x05\x00"s, settled_stale},
      {"too short for a count", whole, "HEAD"s, "HEAD"s, settled_stale},
  };
  for (const auto &c : cases) {
    writefile("tarvix.jnl", c.journal);  // found in any case
    std::FILE *table = take(c.table);
    ASSERT_NE(table, nullptr) << c.what;
    EXPECT_EQ(settletable(), c.outcome) << c.what;
    EXPECT_EQ(undoupdate(table), 0) << c.what;
    EXPECT_EQ(readfile("AMIICONS.TBL"), c.after) << c.what;
    EXPECT_FALSE(fs::exists("tarvix.jnl")) << c.what;
  }
}

TEST(Journal, RoundTripsAndRefusesTornCopies) {
  const unsigned char count[2] = {0x34, 0x82};
  unsigned char bytes[journalsize];
  makejournal(0x123456789aLL, count, 32767, bytes);
  long long size = 0;
  unsigned char back[2] = {};
  int records = 0;
  ASSERT_TRUE(parsejournal(bytes, journalsize, &size, back, &records));
  EXPECT_EQ(size, 0x123456789aLL);
  EXPECT_EQ(back[0], 0x34);
  EXPECT_EQ(back[1], 0x82);
  EXPECT_EQ(records, 32767);
  // Any one byte changed, or one missing, makes it torn.
  for (int at = 0; at < journalsize; at++) {
    unsigned char torn[journalsize];
    std::memcpy(torn, bytes, journalsize);
    torn[at] ^= 0x40;
    EXPECT_FALSE(parsejournal(torn, journalsize, &size, back, &records)) << at;
  }
  EXPECT_FALSE(parsejournal(bytes, journalsize - 1, &size, back, &records));
}

}  // namespace
