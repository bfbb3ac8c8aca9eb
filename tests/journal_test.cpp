#include "journal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tables.h"

namespace {

const unsigned char *bytesof(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

TEST(Journal, KeepsTheBlocksThatTheUpdateWritesAgain) {
  const struct {
    long long oldsize;
    int countlen;
    long long endat;
    int endlen;
  } cases[] = {
      {300, 300, 0, 0},      // the count's block holds the end
      {4096, 4096, 0, 0},    // the end on a block's boundary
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

TEST(Journal, RoundTripsAndRefusesTornCopies) {
  for (size_t size : {8, 300, 5000}) {
    const std::string table = sizedtable(0x1234, size);
    const std::string journal = makejournalfor(table, 32767 - 0x1234);
    ASSERT_EQ(parsejournal(bytesof(journal), static_cast<int>(journal.size())), journal_v2);
    EXPECT_EQ(journaloldsize(bytesof(journal)), static_cast<long long>(size));
    EXPECT_EQ(journalrecords(bytesof(journal)), 32767 - 0x1234);
    EXPECT_EQ(std::memcmp(journaloldcount(bytesof(journal)), table.data() + 6, 2), 0);
    int countlen, endlen;
    long long endat;
    const unsigned char *countblock, *endblock;
    journalblocks(bytesof(journal), &countlen, &endat, &endlen, &countblock, &endblock);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(countblock), countlen),
              table.substr(0, static_cast<size_t>(countlen)));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(endblock), endlen),
              table.substr(static_cast<size_t>(endat), static_cast<size_t>(endlen)));
    // Any one byte changed, one missing or one more makes it torn.
    for (size_t at = 0; at < journal.size(); at++) {
      std::string torn = flipped(journal, at);
      EXPECT_EQ(parsejournal(bytesof(torn), static_cast<int>(torn.size())), journal_torn) << at;
    }
    const std::string longer = journal + "x";
    EXPECT_EQ(parsejournal(bytesof(journal), static_cast<int>(journal.size()) - 1), journal_torn);
    EXPECT_EQ(parsejournal(bytesof(longer), static_cast<int>(longer.size())), journal_torn);
  }
  // Tarvix 1.0's layout.
  const std::string old = makeoldjournalfor(sizedtable(3, 300), 2);
  ASSERT_EQ(parsejournal(bytesof(old), static_cast<int>(old.size())), journal_v1);
  EXPECT_EQ(journaloldsize(bytesof(old)), 300);
  EXPECT_EQ(journalrecords(bytesof(old)), 2);
}

TEST(Journal, TellsAWholeJournalOfNoUpdateFromATornOne) {
  const std::string table = sizedtable(5, 300);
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
      {"1.0, no records", makeoldjournalfor(table, 0), journal_invalid},
      {"1.0, a count past 32767", makeoldjournalfor(withcount(table, 32767), 1), journal_invalid},
      {"empty", "", journal_torn},
      {"another file", std::string(100, 'x'), journal_torn},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parsejournal(bytesof(c.journal), static_cast<int>(c.journal.size())), c.form)
        << c.what;
  // An old length no table can have, which would overflow the new length,
  // with a checksum made to fit.
  std::string huge = makeoldjournalfor(table, 1);
  for (int i = 10; i < 18; i++)
    huge[static_cast<size_t>(i)] = '\xff';
  huge = withcrc(huge.substr(0, 22));
  EXPECT_EQ(parsejournal(bytesof(huge), static_cast<int>(huge.size())), journal_invalid);
}

}  // namespace
