// The update on the tests' platform (fakeplatform.h): the journal it
// writes, its commit and undo, and what it does with a journal that an
// earlier run left.

#include "update.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakeplatform.h"
#include "icontable.h"
#include "journal.h"
#include "tables.h"

namespace {

class Update : public testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
  void TearDown() override {
    closetable();
    fake::reset();
  }

  // Takes the table of bytes (put there unless it is) as a run does, up to
  // its settling.
  settleoutcome take(const std::string &bytes) {
    if (!fake::exists("AMIICONS.TBL"))
      fake::put("AMIICONS.TBL", bytes);
    EXPECT_EQ(opentable("AMIICONS.TBL", true), opened);
    EXPECT_EQ(locktable([] {}), 0);
    return settletable(false);
  }

  // Takes the table and begins to append records to it.
  void begin(const std::string &bytes, int records) {
    ASSERT_EQ(take(bytes), settle_none);
    ASSERT_EQ(beginupdate(records, update_append), begun);
  }
};

TEST_F(Update, CommitAppendsTheRecordsThenRaisesTheCount) {
  const std::string old = sizedtable(5, 5000);
  begin(old, 2);
  EXPECT_TRUE(fake::get(journalname) == makejournalfor(old, 2, fake::identityof("AMIICONS.TBL")))
      << "the journal comes first";
  EXPECT_TRUE(fake::disk.durable.count(journalname)) << "and its name is durable";
  for (char fill : {'a', 'b'})
    ASSERT_EQ(appendrecord(std::string(recordsize, fill).c_str()), appended);
  ASSERT_EQ(commitupdate(), committed);
  EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), withcount(old, 7) + std::string(recordsize, 'a') +
                                                  std::string(recordsize, 'b')));
  EXPECT_FALSE(fake::exists(journalname));
}

TEST_F(Update, AsksForTheRoomThatTheUpdateTakes) {
  // An append needs room for its journal and its records; a removal, which
  // only shortens the table, for its journal alone. With a byte less, the
  // update does not begin: no journal, the table as it was.
  const std::string old = sizedtable(5, 5000);
  const std::string before = old + std::string(2 * recordsize, 'r');
  fake::put("AMIICONS.TBL", old);  // the fake's first file, as in each case
  const std::string identity = fake::identityof("AMIICONS.TBL");
  const struct {
    const char *what;
    std::string table;
    int how;
    long long needs;
  } cases[] = {
      {"an append", old, update_append,
       static_cast<long long>(makejournalfor(old, 2, identity).size()) + 2 * recordsize},
      {"a removal", withcount(before, 7), update_remove,
       static_cast<long long>(makeremovaljournalfor(withcount(before, 7), 2, identity).size())},
  };
  for (const auto &c : cases) {
    for (long long room : {c.needs, c.needs - 1}) {
      SCOPED_TRACE(std::string(c.what) + ", room for " + std::to_string(room) + " bytes");
      fake::reset();
      fake::room = room;
      ASSERT_EQ(take(c.table), settle_none);
      beginning began = beginupdate(2, c.how);
      if (room == c.needs) {
        EXPECT_EQ(began, begun);
        EXPECT_TRUE(fake::exists(journalname));
        EXPECT_EQ(undoupdate(), 0);
      } else {
        EXPECT_EQ(began, begin_noroom);
        EXPECT_EQ(roomneeded(), c.needs);
        EXPECT_FALSE(fake::exists(journalname));
      }
      EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), c.table));
      closetable();
    }
  }
}

TEST_F(Update, WritesTheRecordsInBlocksOnTheFilesMultiplesOf64KiB) {
  const std::string old = sizedtable(5, 5000);
  begin(old, 500);
  std::vector<size_t> ends;  // where the table's length stood at each sync
  fake::onsync = [&] { ends.push_back(fake::get("AMIICONS.TBL").size()); };
  // Record the table's length after each record: it grows by whole blocks.
  std::vector<size_t> lengths;
  for (int i = 0; i < 500; i++) {
    ASSERT_EQ(appendrecord(std::string(recordsize, 'r').c_str()), appended);
    lengths.push_back(fake::get("AMIICONS.TBL").size());
  }
  for (size_t length : lengths)
    EXPECT_TRUE(length == old.size() || length % 65536 == 0) << length;
  ASSERT_EQ(commitupdate(), committed);
  EXPECT_EQ(fake::get("AMIICONS.TBL").size(), old.size() + 500 * recordsize);
}

TEST_F(Update, UndoPutsBackEveryByteAndDropsTheJournal) {
  // More records than one block of writes holds, so that some reach the
  // table before the undo.
  for (int records : {1, 300}) {
    fake::reset();
    const std::string old = sizedtable(5, 5000);
    begin(old, records);
    for (int i = 0; i < records; i++)
      ASSERT_EQ(appendrecord(std::string(recordsize, 'r').c_str()), appended);
    EXPECT_EQ(undoupdate(), undo_asfound);
    EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), old)) << records << " records";
    EXPECT_FALSE(fake::exists(journalname));
    closetable();
  }
}

TEST_F(Update, UndoAfterAFailedSyncPutsTheTableBackOnTheDisk) {
  // A failed sync may leave what it was to write off the disk, while the
  // system's copy looks right: the undo must write the old end's block
  // again for the table to be as it was on the disk for certain. The
  // journal's sync is the first, the records' the second, the count's the
  // third.
  for (size_t size : {300, 5000}) {
    for (int failing : {2, 3}) {
      fake::reset();
      const std::string old = sizedtable(5, size);
      begin(old, 2);
      fake::failures = {{fake::call_sync, failing}};
      for (char fill : {'a', 'b'})
        ASSERT_EQ(appendrecord(std::string(recordsize, fill).c_str()), appended);
      EXPECT_EQ(commitupdate(), commit_failed) << size << ", sync " << failing;
      EXPECT_EQ(undoupdate(), undo_asfound) << size << ", sync " << failing;
      EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), old)) << size << ", sync " << failing;
      EXPECT_TRUE(fake::isdurable("AMIICONS.TBL")) << size << ", sync " << failing;
      EXPECT_FALSE(fake::exists(journalname)) << size << ", sync " << failing;
      closetable();
    }
  }
}

TEST_F(Update, LeavesTheCountAloneWhenAnotherProgramChangedTheTable) {
  const std::string old = sizedtable(5, 300);
  const std::string rec(recordsize, 'r');
  const struct {
    const char *what;
    void (*meddle)();
  } cases[] = {
      {"the table grew", [] { fake::disk.files[fake::disk.names["AMIICONS.TBL"]].data += "x"; }},
      {"the journal is gone", [] { fake::disk.names.erase(journalname); }},
      {"the journal is another's", [] { fake::put(journalname, "another run's"); }},
  };
  for (const auto &c : cases) {
    fake::reset();
    begin(old, 1);
    ASSERT_EQ(appendrecord(rec.c_str()), appended);
    c.meddle();
    EXPECT_EQ(commitupdate(), commit_changed) << c.what;
    EXPECT_EQ(fake::get("AMIICONS.TBL").substr(0, old.size()), old) << c.what;
    closetable();
  }
  // Another program appends its record and raises the count while this
  // run is among its records: the next block of them is not written over
  // it, nor the count, and nothing is undone.
  fake::reset();
  begin(old, 500);
  for (int i = 0; i < 300; i++)
    ASSERT_EQ(appendrecord(rec.c_str()), appended);
  const std::string theirs = withcount(fake::get("AMIICONS.TBL"), 9) + std::string(recordsize, 't');
  fake::disk.files[fake::disk.names["AMIICONS.TBL"]].data = theirs;
  appending done = appended;
  for (int i = 0; i < 200 && done == appended; i++)
    done = appendrecord(rec.c_str());
  EXPECT_EQ(done, append_changed);
  EXPECT_EQ(undoupdate(), undo_unsure) << "the table is another's now, not as this run found it";
  EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), theirs));
}

TEST_F(Update, SettlesWhatAnEarlierRunLeft) {
  const std::string rec(recordsize, 'r');
  // A table whose count's block holds its end, and one whose end lies in
  // a block of its own.
  const std::string small = sizedtable(5, 300), large = sizedtable(5, 5000);
  // One whose count's block, of sectors of its own, holds its end.
  const std::string mid = sizedtable(5, 8 + 5 * 285);
  // bytes with the 4096-byte block from at garbled, as a disk of such
  // sectors loses one; and another table, 8 icons long, none of its icons
  // the same.
  auto lostblock = [](std::string bytes, size_t at) {
    for (size_t sector = at; sector < at + 4096 && sector < bytes.size(); sector += 512)
      bytes = garbled(bytes, sector);
    return bytes;
  };
  const std::string another = withcount(lostblock(sizedtable(8, 8 + 8 * 285), 0), 8);

  const struct {
    const char *what;
    std::string table;    // the table before the earlier run
    int records;          // that run's records
    bool oldlayout;       // its journal in Tarvix 1.0's layout
    std::string journal;  // "" for the journal that run wrote
    std::string now;      // the table as it left it
    settleoutcome outcome;
    std::string after;    // "" for the table before that run
  } cases[] = {
      // Torn while being written: the table was never touched.
      {"torn", large, 2, false, makejournalfor(large, 2).substr(0, 40), large + rec, settle_removed,
       large + rec},
      {"bad checksum", small, 2, false, flipped(makejournalfor(small, 2), 100), small, settle_removed,
       small},
      // Cut off before any record, or after the count.
      {"nothing appended", large, 2, false, "", large, settle_removed, ""},
      {"complete", large, 2, false, "", withcount(large, 7) + rec + rec, settle_removed,
       withcount(large, 7) + rec + rec},
      // Cut off among the records, or while the count was written.
      {"half a record", large, 2, false, "", large + rec.substr(0, 100), settle_putback, ""},
      {"all records, old count", small, 2, false, "", small + rec + rec, settle_putback, ""},
      {"count's block garbled", large, 2, false, "", garbled(withcount(large, 7), 0) + rec + rec,
       settle_putback, ""},
      {"small table garbled by its first record", small, 2, false, "", garbled(small, 0) + rec,
       settle_putback, ""},
      {"end's sector garbled, nothing appended", large, 2, false, "", garbled(large, 4608),
       settle_putback, ""},
      {"end's sector garbled under records", large, 2, false, "", garbled(large, 4608) + rec,
       settle_putback, ""},
      // A disk of 4096-byte sectors loses one whole: the end's block, or
      // the count's once every record is written.
      {"end's block lost whole", large, 2, false, "", garbled(garbled(large, 4096), 4608) + rec,
       settle_putback, ""},
      {"count's block lost whole", large, 2, false, "", lostblock(withcount(large, 7), 0) + rec + rec,
       settle_putback, ""},
      {"small table's block lost whole under records", mid, 2, false, "", lostblock(mid, 0) + rec,
       settle_putback, ""},
      // Changed since by something else: left as it is.
      {"restored from a backup", large, 2, false, "", withcount(large, 9) + rec, settle_leftalone,
       withcount(large, 9) + rec},
      {"shorter than before", large, 2, false, "", large.substr(0, 4000), settle_leftalone,
       large.substr(0, 4000)},
      {"longer than the update", small, 2, false, "", small + rec + rec + rec, settle_leftalone,
       small + rec + rec + rec},
      {"count's block changed, nothing appended", large, 2, false, "", garbled(large, 512),
       settle_leftalone, garbled(large, 512)},
      // Where the update never wrote: the count's sector before the count,
      // the end's block but for the end's sector, a block in part.
      {"an edit in icon 1, the count's block holding the end", mid, 2, false, "",
       flipped(mid, 20), settle_leftalone, flipped(mid, 20)},
      {"an edit in icon 1 under records", mid, 2, false, "", flipped(mid, 20) + rec,
       settle_leftalone, flipped(mid, 20) + rec},
      {"an edit before the end's sector", large, 2, false, "", flipped(large, 4200) + rec,
       settle_leftalone, flipped(large, 4200) + rec},
      {"count's block lost in part, every record written", large, 2, false, "",
       garbled(garbled(large, 0), 1024) + rec + rec, settle_leftalone,
       garbled(garbled(large, 0), 1024) + rec + rec},
      {"count's block lost whole, records short", large, 2, false, "", lostblock(large, 0) + rec,
       settle_leftalone, lostblock(large, 0) + rec},
      // Another table, of a count that its length agrees with.
      {"another table copied over it", mid, 4, false, "", another, settle_leftalone, another},
      {"new count, records short", large, 2, false, "", withcount(large, 7) + rec,
       settle_leftalone, withcount(large, 7) + rec},
      {"count raised over a changed end", large, 2, false, "",
       garbled(withcount(large, 7), 4608) + rec + rec, settle_leftalone,
       garbled(withcount(large, 7), 4608) + rec + rec},
      // The count's sector differs where the count was written, and its
      // count is one a table could hold: torn in part, or changed since.
      {"count's sector changed, the new count", large, 2, false, "",
       flipped(withcount(large, 7), 100) + rec + rec, settle_undecided,
       flipped(withcount(large, 7), 100) + rec + rec},
      {"count's sector changed, the old count", large, 2, false, "", flipped(large, 100) + rec + rec,
       settle_undecided, flipped(large, 100) + rec + rec},
      // Tarvix 1.0's journal knows only the length and the count.
      {"1.0: nothing appended", large, 2, true, "", large, settle_removed, ""},
      {"1.0: complete", large, 2, true, "", withcount(large, 7) + rec + rec, settle_removed,
       withcount(large, 7) + rec + rec},
      {"1.0: half a record", small, 2, true, "", small + rec.substr(0, 10), settle_putback, ""},
      {"1.0: new count, records short", small, 2, true, "", withcount(small, 7) + rec,
       settle_putback, ""},
      // Its own put-back wrote the old count and cut, with one sync after
      // both: the disk may have kept the cut without the count.
      {"1.0: old length, new count", large, 2, true, "", withcount(large, 7), settle_putback, ""},
      {"1.0: restored from a backup", large, 2, true, "", withcount(large, 9) + rec,
       settle_leftalone, withcount(large, 9) + rec},
      {"1.0: too short for a count", large, 2, true, "", "HEAD", settle_leftalone, "HEAD"},
  };
  for (const auto &c : cases) {
    fake::reset();
    // Each as the layout before this one wrote it, which names no table,
    // and, but for Tarvix 1.0's, as this one writes it, naming this table
    // (the fake's first file, put first).
    for (bool named : {false, true}) {
      if (named && (c.oldlayout || !c.journal.empty()))
        continue;
      fake::reset();
      fake::put("AMIICONS.TBL", c.now);
      std::string journal = !c.journal.empty() ? c.journal
                            : c.oldlayout      ? makeoldjournalfor(c.table, c.records)
                            : named ? makejournalfor(c.table, c.records,
                                                     fake::identityof("AMIICONS.TBL"))
                                    : makejournalfor(c.table, c.records);
      fake::put("tarvix.jnl", journal);  // found in any case
      EXPECT_EQ(take(c.now), c.outcome) << c.what << (named ? ", named" : "");
      EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), c.after.empty() ? c.table : c.after))
          << c.what << (named ? ", named" : "");
      // Where it cannot be told what happened, both files stay.
      EXPECT_EQ(fake::exists("tarvix.jnl"), c.outcome == settle_undecided) << c.what;
      closetable();
    }
  }
}

TEST_F(Update, JournalsTheTableAsItIsWhenTheUpdateBegins) {
  // beginupdate takes the length and count that tablestate read, but only
  // while nothing has changed the table since: a put-back in between
  // leaves the table that is journalled.
  const std::string old = sizedtable(5, 5000), rec(recordsize, 'r');
  const struct {
    const char *what;
    bool earlierrun;  // a part update is left to put back after tablestate
  } cases[] = {{"read by tablestate", false}, {"put back since", true}};
  for (const auto &c : cases) {
    fake::reset();
    fake::put("AMIICONS.TBL", c.earlierrun ? old + rec.substr(0, 100) : old);
    if (c.earlierrun)
      fake::put("tarvix.jnl", makejournalfor(old, 2));
    ASSERT_EQ(opentable("AMIICONS.TBL", true), opened) << c.what;
    ASSERT_EQ(locktable([] {}), 0) << c.what;
    int count = 0;
    long long length = 0;
    ASSERT_EQ(tablestate(&count, &length), state_read) << c.what;
    EXPECT_EQ(length, static_cast<long long>(old.size()) + (c.earlierrun ? 100 : 0)) << c.what;
    ASSERT_EQ(settletable(false), c.earlierrun ? settle_putback : settle_none) << c.what;
    ASSERT_EQ(beginupdate(3, update_append), begun) << c.what;
    EXPECT_TRUE(fake::get(journalname) ==
                makejournalfor(old, 3, fake::identityof("AMIICONS.TBL")))
        << c.what;
    ASSERT_EQ(appendrecord(rec.c_str()), appended) << c.what;
    ASSERT_EQ(undoupdate(), undo_asfound) << c.what;
    EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), old)) << c.what;
    closetable();
  }
}

// A FIFO or a device put in the table's place after it was found is no
// table: nothing of it is read or written.
TEST_F(Update, OpensNoTableThatIsNoRegularFile) {
  fake::put("AMIICONS.TBL", "");
  fake::notregular.insert(fake::disk.names["AMIICONS.TBL"]);
  for (bool update : {true, false})
    EXPECT_EQ(opentable("AMIICONS.TBL", update), opened_notfile) << update;
}

TEST_F(Update, ObeysNoJournalThatCannotDescribeTheTable) {
  const std::string old = sizedtable(5, 300);
  const std::string rec(recordsize, 'r');
  const struct {
    const char *what;
    std::string journal;
    settleoutcome outcome;
  } cases[] = {
      {"an old length below 8", makejournalfor(old.substr(0, 7), 1), settle_invalid},
      {"no records", makejournalfor(old, 0), settle_invalid},
      {"a count past 32767", makejournalfor(withcount(old, 32760), 8), settle_invalid},
      {"a negative count", makejournalfor(withcount(old, -3), 1), settle_invalid},
      {"1.0, no records", makeoldjournalfor(old, 0), settle_invalid},
      // Another table's beside this one, which a link led its run to: its
      // identity is not this table's (the fake's first file, number 1) but
      // that of the file put third, OTHER.TBL.
      {"another table's", makejournalfor(old, 1, std::string("\1\0\0\0\0\0\0\0", 8) +
                                                     std::string(8, '\0') + "\3" +
                                                     std::string(7, '\0')),
       settle_othertable},
      {"a file of the user's", "my notes\n", settle_foreign},
  };
  for (const auto &c : cases) {
    fake::reset();
    fake::put("AMIICONS.TBL", old + rec);
    fake::put(journalname, c.journal);
    fake::put("OTHER.TBL", old);
    EXPECT_EQ(take(old + rec), c.outcome) << c.what;
    if (c.outcome == settle_othertable) {
      EXPECT_STREQ(settlednames().table, "OTHER.TBL") << c.what;
    }
    EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), old + rec)) << c.what;
    EXPECT_TRUE(fake::get(journalname) == c.journal) << c.what << ": kept as it was";
    EXPECT_TRUE(fake::get(journalname) == c.journal) << c.what;
    closetable();
  }
  // A journal of a table that no file beside this one is any more: the
  // table was replaced since (a backup copied over it), or the journal is
  // of another device's file with this table's inode.
  for (const std::string &device : {std::string(1, '\0'), std::string(1, '\5')}) {
    fake::reset();
    fake::put("AMIICONS.TBL", old + rec);
    fake::put(journalname, makejournalfor(old, 1, std::string("\1\0\0\0\0\0\0\0", 8) +
                                                      device + std::string(7, '\0') +
                                                      (device[0] == 0 ? "\7" : "\1") +
                                                      std::string(7, '\0')));
    EXPECT_EQ(take(old + rec), settle_replaced) << int(device[0]);
    EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), old + rec));
    EXPECT_FALSE(fake::exists(journalname));
    closetable();
  }
  // Two spellings: which one is the table's cannot be told.
  fake::reset();
  fake::put("TARVIX.JNL", makejournalfor(old, 1));
  fake::put("tarvix.jnl", makejournalfor(old, 1));
  EXPECT_EQ(take(old + rec), settle_twojournals);
  EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), old + rec));
  EXPECT_TRUE(fake::exists("TARVIX.JNL") && fake::exists("tarvix.jnl"));
}

TEST_F(Update, RemovesRecordsCountFirstAndSettlesARemovalCutOff) {
  const std::string rec(recordsize, 'r'), other(recordsize, 'o');
  // A removal of two records from a table whose new end lies in a block
  // of its own, and from one whose blocks are all the count's.
  for (size_t size : {5000, 300}) {
    SCOPED_TRACE(size);
    const std::string before = sizedtable(3, size) + rec + rec;
    const std::string after = withcount(sizedtable(3, size), 1);
    fake::reset();
    ASSERT_EQ(take(before), settle_none);
    std::vector<std::string> synced;  // the table at each sync
    fake::onsync = [&] { synced.push_back(fake::get("AMIICONS.TBL")); };
    ASSERT_EQ(beginupdate(2, update_remove), begun);
    EXPECT_TRUE(fake::get(journalname) ==
                makeremovaljournalfor(before, 2, fake::identityof("AMIICONS.TBL")));
    ASSERT_EQ(commitremoval(), committed);
    fake::onsync = nullptr;
    EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), after));
    EXPECT_FALSE(fake::exists(journalname));
    // Rule 10: the lowered count at the old length, before the cut.
    bool countfirst = false;
    for (const std::string &t : synced)
      countfirst = countfirst || t == withcount(before, 1);
    EXPECT_TRUE(countfirst) << "the count was not synced before the cut";
    closetable();

    const struct {
      const char *what;
      std::string now;
      settleoutcome outcome;
      std::string settled;
    } cases[] = {
        {"nothing written", before, settle_removed, before},
        {"the count's block garbled", garbled(before, 0), settle_putback, before},
        {"the count written", withcount(before, 1), settle_finished, after},
        {"the count written, part cut", withcount(before, 1).substr(0, after.size() + 100),
         settle_finished, after},
        {"cut, the new end's block garbled", size > 4096 ? garbled(after, 4608) : after,
         size > 4096 ? settle_finished : settle_removed, after},
        {"cut, not yet removed", after, settle_removed, after},
        {"the count's sector changed, the new count", flipped(withcount(before, 1), 100),
         settle_undecided, flipped(withcount(before, 1), 100)},
        {"the count written, the new end's sector cleared past it",
         withcount(before, 1).substr(0, after.size()) +
             std::string(512 - after.size() % 512, '\0') +
             before.substr(after.size() + 512 - after.size() % 512),
         settle_finished, after},
        // Where the cut never writes (before the new end's sector); where
        // the new end's sector is the count's, its count intact beside a
        // change, which may be the cut's tear in part.
        {"an edit the count and the cut cannot explain",
         flipped(withcount(before, 1), size > 4096 ? 4200 : 100),
         size > 4096 ? settle_leftalone : settle_undecided,
         flipped(withcount(before, 1), size > 4096 ? 4200 : 100)},
        {"the count alone changed", withcount(before, 4), settle_leftalone, withcount(before, 4)},
        {"records added since", withcount(before, 4) + other, settle_leftalone,
         withcount(before, 4) + other},
        {"shorter than the removal leaves", after.substr(0, after.size() - 10), settle_leftalone,
         after.substr(0, after.size() - 10)},
    };
    for (const auto &c : cases) {
      fake::reset();
      fake::put("AMIICONS.TBL", c.now);
      fake::put(journalname, makeremovaljournalfor(before, 2, fake::identityof("AMIICONS.TBL")));
      EXPECT_EQ(take(c.now), c.outcome) << c.what;
      EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), c.settled)) << c.what;
      EXPECT_EQ(fake::exists(journalname), c.outcome == settle_undecided) << c.what;
      closetable();
    }
  }
}

TEST_F(Update, SaysSoWhenACutDoesNotTake) {
  const std::string old = sizedtable(5, 300);
  const std::string rec(recordsize, 'r');
  fake::ignorecuts = true;
  // Settling a part update keeps the journal for a run where cuts work.
  fake::put(journalname, makejournalfor(old, 2));
  EXPECT_EQ(take(old + rec), settle_cutignored);
  EXPECT_TRUE(fake::exists(journalname));
  closetable();
  // So does undoing this run's own update, once records reached the table.
  fake::reset();
  fake::ignorecuts = true;
  begin(old, 300);
  for (int i = 0; i < 300; i++)
    ASSERT_EQ(appendrecord(rec.c_str()), appended);
  EXPECT_EQ(undoupdate(), undo_cutignored);
  EXPECT_TRUE(fake::exists(journalname));
  closetable();
  // A removal finds out first, by a cut of its new journal: it is refused
  // before the table is touched, and its journal is gone; where cuts take,
  // the same removal begins.
  for (bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "cuts not taken" : "cuts taken, where they may not be");
    fake::reset();
    const std::string before = withcount(old, 7) + rec + rec;
    ASSERT_EQ(take(before), settle_none);
    fake::ignorecuts = ignored;
    fake::cutsmaynottake = true;
    std::vector<std::string> synced;  // the table at each sync
    fake::onsync = [&] { synced.push_back(fake::get("AMIICONS.TBL")); };
    EXPECT_EQ(beginupdate(2, update_remove), ignored ? begin_nocut : begun);
    fake::onsync = nullptr;
    EXPECT_EQ(fake::made, 1) << "the journal is made to be cut";
    EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), before));
    EXPECT_TRUE(fake::isdurable("AMIICONS.TBL"));
    for (const std::string &t : synced)
      EXPECT_TRUE(same(t, before));
    if (ignored) {
      EXPECT_FALSE(fake::exists(journalname));
      EXPECT_EQ(undoupdate(), undo_asfound) << "nothing began";
    } else {
      EXPECT_TRUE(fake::get(journalname) ==
                  makeremovaljournalfor(before, 2, fake::identityof("AMIICONS.TBL")))
          << "the journal as it always was, the cut's byte overwritten";
      EXPECT_EQ(commitremoval(), committed);
      EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), withcount(old, 5)));
    }
    closetable();
  }
  // An append, whose refusals come before its records on such a disk,
  // begins all the same.
  fake::reset();
  fake::ignorecuts = true;
  begin(old, 1);
  EXPECT_TRUE(fake::exists(journalname));
}

}  // namespace
