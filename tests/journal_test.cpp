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
  // Wipes the fake disk and its descriptors, so callers must have closed theirs and keep the bytes
  // they still need in strings.
  fake::reset();
  fake::put(journalname, bytes);
  unsigned char header[headersize];
  int fd;
  char owner[ownermost];
  journalform form = readjournal(journalname, header, &fd, owner);
  // readjournal must set fd for a refused journal too, as nothing sets it before the call; a
  // negative one means there is nothing to close.
  if (fd >= 0)
    platform_close(fd);
  return form;
}

TEST(Journal, KeepsTheBlocksThatTheUpdateWritesAgain) {
  // The first 4096 bytes, or the whole of a shorter table, are saved, then what lies past the last
  // 4096 boundary: 5000 leaves 5000 - 4096 = 904 bytes at 4096, and 8192 leaves none.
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
    // With no end block its place means nothing, so it is left unchecked.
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
    ASSERT_EQ(writejournal("", journalname, header, tablefd, &checksum), journal_made) << size;
    const std::string written = fake::get(journalname);
    EXPECT_TRUE(written == makejournalfor(table, 32767 - 0x1234, identity)) << size;
    EXPECT_EQ(isjournal(journalname, header, checksum), journal_same) << size;
    EXPECT_EQ(isjournal(journalname, header, checksum ^ 1), journal_changed) << size;
    // Read back: its header, and the blocks as the table holds them.
    unsigned char back[headersize];
    int fd;
    char owner[ownermost];
    ASSERT_EQ(readjournal(journalname, back, &fd, owner), journal_v3) << size;
    EXPECT_EQ(std::memcmp(back, header, headersize), 0) << size;
    EXPECT_EQ(journaloldsize(back), static_cast<long long>(size));
    EXPECT_EQ(journalrecords(back), 32767 - 0x1234);
    tablesurvey survey;
    ASSERT_EQ(surveytable(fd, back, tablefd, &survey), 0);
    EXPECT_EQ(survey.size, static_cast<long long>(size));
    EXPECT_EQ(survey.differs, 0u) << size;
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

// One file beside a journal, as its identity is told on each system.
TEST(Journal, KnowsATableByItsIdentity) {
  auto id = [](int kind, int device, int index) {
    std::string bytes(identitysize, '\0');
    bytes[0] = static_cast<char>(kind);
    bytes[8] = static_cast<char>(device);
    bytes[16] = static_cast<char>(index);
    return bytes;
  };
  const struct {
    const char *what;
    std::string a, b;
    bool same;
  } cases[] = {
      {"one POSIX file", id(identity_posix, 1, 7), id(identity_posix, 1, 7), true},
      {"another device's, the same inode", id(identity_posix, 2, 7), id(identity_posix, 1, 7),
       false},
      {"another inode", id(identity_posix, 1, 8), id(identity_posix, 1, 7), false},
      // Under Wine the file index is the inode, and two drive letters give
      // one folder two serials.
      {"the native run's and Wine's", id(identity_posix, 1, 7), id(identity_windows, 9, 7), true},
      {"two drive letters", id(identity_windows, 9, 7), id(identity_windows, 3, 7), true},
      {"another index", id(identity_windows, 9, 7), id(identity_windows, 9, 8), false},
      {"DOS's names", id(identity_dos, 'A', 0), id(identity_dos, 'B', 0), false},
      {"DOS's and Windows'", id(identity_dos, 0, 7), id(identity_windows, 0, 7), false},
      {"another file under Wine", id(identity_posix, 1, 7), id(identity_windows, 9, 8), false},
      {"DOS's and POSIX's", id(identity_dos, 0, 7), id(identity_posix, 0, 7), false},
  };
  for (const auto &c : cases) {
    const unsigned char *a = reinterpret_cast<const unsigned char *>(c.a.data());
    const unsigned char *b = reinterpret_cast<const unsigned char *>(c.b.data());
    EXPECT_EQ(sameidentity(a, b), c.same) << c.what;
    EXPECT_EQ(sameidentity(b, a), c.same) << c.what;
  }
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
  // A table of 5000 bytes, and a table's identity, for removals' journals.
  const std::string bigger = sizedtable(5, 5000);
  const std::string identity = "\1" + std::string(15, '\0') + "\1" + std::string(7, '\0');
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
      // A removal's count only falls: the limit of 32767 is an append's.
      {"a removal from the largest count",
       makeremovaljournalfor(withcount(bigger, 32767), 2, identity), journal_v3},
      {"a removal of every record", makeremovaljournalfor(withcount(sizedtable(0, 578), 2), 2,
                                                          identity),
       journal_v3},
      {"a removal of more than the count", makeremovaljournalfor(withcount(bigger, 2), 3, identity),
       journal_invalid},
  };
  for (const auto &c : cases)
    EXPECT_EQ(formof(c.journal), c.form) << c.what;
}

// The journals that released builds wrote, kept in tests/data byte for
// byte, before they appended 2 records to the table of 20 there: every
// later build reads each whole, judges it against the table and puts the
// table back from it. This build writes the second layout's journal
// itself, byte for byte: a new layout takes a new file beside these, and
// must still read them.
TEST(Journal, ReadsTheJournalsThatReleasedBuildsWrote) {
  const std::string table = testdata("table20.tbl");
  ASSERT_EQ(table.size(), 5708u) << "tests/data/table20.tbl";
  const std::string rec(285, 'r');
  const std::string counted = withcount(table + rec + rec, 22);
  const unsigned char count20[2] = {20, 0};
  // This build writes the layout of journal-v3.jnl, byte for byte.
  fake::reset();
  fake::put("AMIICONS.TBL", table);
  int tablefd = platform_open("AMIICONS.TBL", open_update);
  unsigned char header[headersize], identity[identitysize];
  int names;
  ASSERT_EQ(platform_identity(tablefd, "AMIICONS.TBL", identity, &names), 0);
  makeheader(5708, count20, 2, identity, header);
  unsigned long checksum;
  ASSERT_EQ(writejournal("", journalname, header, tablefd, &checksum), journal_made);
  platform_close(tablefd);
  EXPECT_TRUE(same(fake::get(journalname), testdata("journal-v3.jnl")));
  const struct {
    const char *what;
    std::string journal;
    journalform form;
  } cases[] = {
      {"journal-v3.jnl", testdata("journal-v3.jnl"), journal_v3},
      {"journal-v2.jnl", testdata("journal-v2.jnl"), journal_v2},
      {"journal-v1.jnl", testdata("journal-v1.jnl"), journal_v1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.journal.size(), c.form == journal_v3 ? 5760u : c.form == journal_v2 ? 5734u : 26u);
    fake::reset();
    fake::put(journalname, c.journal);
    unsigned char header[headersize];
    int fd;
    char owner[ownermost];
    ASSERT_EQ(readjournal(journalname, header, &fd, owner), c.form);
    EXPECT_EQ(journaloldsize(header), 5708);
    EXPECT_EQ(journalrecords(header), 2);
    EXPECT_EQ(std::memcmp(journaloldcount(header), count20, 2), 0);
    EXPECT_EQ(journalkeepsblocks(header), c.form != journal_v1);
    // The identity of the fake's first file, the table it was written for.
    EXPECT_EQ(journalidentity(header) != nullptr, c.form == journal_v3);
    if (c.form == journal_v3) {
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(journalidentity(header)), 24),
                std::string("\1\0\0\0\0\0\0\0", 8) + std::string(8, '\0') + "\1" +
                    std::string(7, '\0'));
    }
    unsigned restore;
    const tablesurvey asitwas = {5708, {20, 0}, 0, 0}, part = {5708 + 385, {20, 0}, 0, 0},
                      complete = {5708 + 570, {22, 0}, 0, 0};
    EXPECT_EQ(judgejournal(header, asitwas, &restore), judged_drop);
    EXPECT_EQ(judgejournal(header, part, &restore), judged_putback);
    EXPECT_EQ(judgejournal(header, complete, &restore), judged_drop);
    if (c.form != journal_v1) {
      // Its blocks are the table's; put back over a table whose count's
      // sector and old end's sector a cut left garbled, they make it whole.
      fake::put("AMIICONS.TBL", garbled(garbled(counted, 0), 5632));
      int tablefd = platform_open("AMIICONS.TBL", open_update);
      ASSERT_GE(tablefd, 0);
      tablesurvey survey;
      ASSERT_EQ(surveytable(fd, header, tablefd, &survey), 0);
      // The count's sector and the old end's (the 512 bytes from 5632).
      EXPECT_EQ(survey.differs, 1u | 1u << 11);
      ASSERT_EQ(judgejournal(header, survey, &restore), judged_putback);
      bool wrote = false;
      ASSERT_EQ(restoresectors(fd, header, tablefd, restore, 5708, count20, &wrote), 0);
      EXPECT_TRUE(wrote);
      platform_close(tablefd);
      EXPECT_TRUE(same(fake::get("AMIICONS.TBL").substr(0, 5708), table));
    }
    platform_close(fd);
  }
}

// A killed append whose first record's write tore the sector that holds
// the old end, wherever the old end falls in its sector (one byte into
// it too), is an update of the journal's own: put back whole.
TEST(Journal, PutsBackTheOldEndsSectorWhereverTheEndFalls) {
  const std::string rec(285, 'r');
  for (int icons : {20, 397}) {  // ends 76 and 1 byte into their sectors
    const size_t size = 8 + static_cast<size_t>(icons) * 285;
    SCOPED_TRACE(std::to_string(size) + "-byte table");
    const std::string table = sizedtable(icons, size);
    fake::reset();
    fake::put("AMIICONS.TBL", table);
    int tablefd = platform_open("AMIICONS.TBL", open_update);
    ASSERT_GE(tablefd, 0);
    unsigned char header[headersize], identity[identitysize];
    int names;
    ASSERT_EQ(platform_identity(tablefd, "AMIICONS.TBL", identity, &names), 0);
    makeheader(static_cast<long long>(size), reinterpret_cast<const unsigned char *>(&table[6]), 2,
               identity, header);
    unsigned long checksum;
    ASSERT_EQ(writejournal("", journalname, header, tablefd, &checksum), journal_made);
    platform_close(tablefd);
    fake::put("AMIICONS.TBL", garbled(table + rec + rec, (size - 1) / 512 * 512));
    tablefd = platform_open("AMIICONS.TBL", open_update);
    int fd;
    char owner[ownermost];
    ASSERT_EQ(readjournal(journalname, header, &fd, owner), journal_v3);
    tablesurvey survey;
    ASSERT_EQ(surveytable(fd, header, tablefd, &survey), 0);
    unsigned restore;
    ASSERT_EQ(judgejournal(header, survey, &restore), judged_putback);
    bool wrote = false;
    ASSERT_EQ(restoresectors(fd, header, tablefd, restore, static_cast<long long>(size),
                             reinterpret_cast<const unsigned char *>(&table[6]), &wrote),
              0);
    platform_close(fd);
    platform_close(tablefd);
    EXPECT_TRUE(same(fake::get("AMIICONS.TBL").substr(0, size), table));
  }
}

}  // namespace
