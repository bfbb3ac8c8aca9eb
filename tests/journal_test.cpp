// The journal's layout, as written and as read back, on the tests' platform.

#include "journal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fakeplatform.h"
#include "platform.h"
#include "tables.h"

namespace {

// What readjournal makes of bytes as a journal.
journalform formof(const std::string &bytes) {
  fake::reset();
  fake::put(journalname, bytes);
  unsigned char header[headersize];
  int fd;
  char owner[ownermost];
  journalform form = readjournal(journalname, header, &fd, owner);
  if (fd >= 0)
    platform_close(fd);
  return form;
}

TEST(Journal, KeepsTheBlocksThatTheUpdateWritesAgain) {
  const struct {
    long long oldsize;
    int countlen;
    long long endat;
    int endlen;
  } cases[] = {
      {300, 300, 0, 0},    // the count's block holds the end
      {4096, 4096, 0, 0},  // the end on a block's boundary
      {5000, 4096, 4096, 904},
      {8192, 4096, 0, 0},
      {8193, 4096, 8192, 1},
  };
  for (const auto &c : cases) {
    int countlen, endlen;
    long long endat;
    savedblocks(c.oldsize, &countlen, &endat, &endlen);
    EXPECT_EQ(countlen, c.countlen) << c.oldsize;
    EXPECT_EQ(endlen, c.endlen) << c.oldsize;
    if (c.endlen > 0) {
      EXPECT_EQ(endat, c.endat) << c.oldsize;
    }
  }
}

TEST(Journal, IsWrittenAsLaidOutAndReadBackWhole) {
  for (size_t size : {8, 300, 4096, 5000}) {
    const std::string table = sizedtable(0x1234, size);
    fake::reset();
    fake::put("AMIICONS.TBL", table);
    int tablefd = platform_open("AMIICONS.TBL", open_update);
    const std::string identity = fake::identityof("AMIICONS.TBL");
    unsigned char header[headersize];
    makeheader(static_cast<long long>(size), reinterpret_cast<const unsigned char *>(table.data() + 6),
               32767 - 0x1234, reinterpret_cast<const unsigned char *>(identity.data()), header);
    unsigned long checksum;
    ASSERT_EQ(writejournal("", journalname, header, tablefd, &checksum), 0) << size;
    const std::string written = fake::get(journalname);
    EXPECT_TRUE(written == makejournalfor(table, 32767 - 0x1234, identity)) << size;
    EXPECT_EQ(isjournal(journalname, header, checksum), 1) << size;
    EXPECT_EQ(isjournal(journalname, header, checksum ^ 1), 0) << size;
    // Read back: its header, and the blocks as the table holds them.
    unsigned char back[headersize];
    int fd;
    char owner[ownermost];
    ASSERT_EQ(readjournal(journalname, back, &fd, owner), journal_v3) << size;
    EXPECT_EQ(std::memcmp(back, header, headersize), 0) << size;
    EXPECT_EQ(journaloldsize(back), static_cast<long long>(size));
    EXPECT_EQ(journalrecords(back), 32767 - 0x1234);
    bool restsame = false, endsame = false;
    ASSERT_EQ(compareblocks(fd, back, tablefd, &restsame, &endsame), 0);
    EXPECT_TRUE(restsame && endsame) << size;
    platform_close(fd);
    platform_close(tablefd);
    // Any one byte changed, one missing or one more makes it torn; one of
    // the magic, no journal at all.
    for (size_t at = 0; at < written.size(); at++)
      EXPECT_EQ(formof(flipped(written, at)), at < 8 ? journal_foreign : journal_torn)
          << size << " at " << at;
    EXPECT_EQ(formof(written.substr(0, written.size() - 1)), journal_torn) << size;
    EXPECT_EQ(formof(written + "x"), journal_torn) << size;
  }
  EXPECT_EQ(formof(makeoldjournalfor(sizedtable(3, 300), 2)), journal_v1);
  EXPECT_EQ(formof(makejournalfor(sizedtable(3, 300), 2)), journal_v2);
}

TEST(Journal, TellsAWholeJournalOfNoUpdateFromATornOne) {
  const std::string table = sizedtable(5, 300);
  // An old length no table can have, which would overflow the new length.
  std::string huge = makeoldjournalfor(table, 1);
  for (size_t i = 10; i < 18; i++)
    huge[i] = '\xff';
  huge = withcrc(huge.substr(0, 22));
  // A count's block whose count is not the header's.
  std::string mismatched = makejournalfor(table, 1);
  mismatched = withcrc(mismatched.substr(0, 22 + 6) + "\x09" +
                       mismatched.substr(22 + 7, mismatched.size() - 4 - 22 - 7));
  const struct {
    const char *what;
    std::string journal;
    journalform form;
  } cases[] = {
      {"an old length below 8", makejournalfor(table.substr(0, 7), 1), journal_invalid},
      {"no records", makejournalfor(table, 0), journal_invalid},
      {"a count past 32767", makejournalfor(withcount(table, 32000), 768), journal_invalid},
      {"the largest count", makejournalfor(withcount(table, 32000), 767), journal_v2},
      {"a negative count", makejournalfor(withcount(table, -1), 1), journal_invalid},
      {"a count's block that disagrees", mismatched, journal_invalid},
      {"an old length past any table", huge, journal_invalid},
      {"1.0, no records", makeoldjournalfor(table, 0), journal_invalid},
      {"1.0, a count past 32767", makeoldjournalfor(withcount(table, 32767), 1), journal_invalid},
      {"empty", "", journal_torn},
      {"its length on the disk, none of its bytes", std::string(5000, '\0'), journal_torn},
      {"the start of its magic", "TARV", journal_torn},
      {"another file", std::string(100, 'x'), journal_foreign},
      {"a note of the user's", "my notes\n", journal_foreign},
      {"its later sectors on the disk, not its first", std::string(512, '\0') + "x",
       journal_torn},
      {"a zero byte, then others", std::string(1, '\0') + "notes", journal_foreign},
  };
  for (const auto &c : cases)
    EXPECT_EQ(formof(c.journal), c.form) << c.what;
}

}  // namespace
