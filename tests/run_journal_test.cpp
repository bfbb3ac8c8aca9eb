// Whole runs: the journal that a run leaves while it updates the table,
// settled by the next run; journals that are not a run's own, which are
// not obeyed; and the journal beside a table that a link reaches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "endtoend.h"

namespace {

TEST_F(Tarvix, SettlesAJournalThatAnEarlierRunLeft) {
  const std::string old = maketable(4, 4);
  const std::string rec = makerecord("x.bmp", "x.smm", "X");
  auto counted = [](std::string t, int count) {
    t[6] = static_cast<char>(count);
    return t;
  };
  const std::string complete = counted(old + rec + rec, 6);
  const std::string stale = counted(old, 9) + rec;
  const std::string putback =
      "AMIICONS.TBL held part of an update that did not finish;\n"
      "it was put back as it was.\n";
  const struct {
    const char *what;
    std::string journal;
    std::string table;
    std::string message;
    std::string base;  // the table that this run's icon is added to
  } cases[] = {
      // Torn while it was written: the table was never touched.
      {"torn", journalfor(old, 2).substr(0, 20), old, "", old},
      // Cut off before its first record.
      {"nothing appended", journalfor(old, 2), old, "", old},
      // Cut off after its count, before it removed the journal.
      {"complete", journalfor(old, 2), complete, "", complete},
      // Cut off among its records: they are taken off again.
      {"partial", journalfor(old, 2), old + rec + rec.substr(0, 100), putback, old},
      // The table was restored from a backup since: it is left alone.
      {"stale", journalfor(old, 2), stale,
       "TARVIX.JNL did not belong to the table as it is now; it was removed.\n", stale},
      // Tarvix 1.0's journal, and its put-back cut off with the old length
      // on the disk and the new count.
      {"1.0, partial", makeoldjournalfor(old, 2), old + rec, putback, old},
      {"1.0, old length with the new count", makeoldjournalfor(old, 2), counted(old, 6),
       putback, old},
  };
  for (const auto &c : cases) {
    writefile(dir / "TARVIX.JNL", c.journal);
    writefile(table, c.table);
    Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, banner + c.message + "1 icon added.\n") << c.what;
    std::string want = c.base + makerecord("a.bmp", "b.smm", "c");
    want[6] = static_cast<char>(c.base[6] + 1);
    EXPECT_EQ(readfile(table), want) << c.what;
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"}) << c.what;
  }
}

TEST_F(Tarvix, LeavesTheFolderAloneUnlessItUpdates) {
  // A journal of a run cut off among its records, which only an update
  // may settle.
  const std::string old = maketable(2, 2);
  const std::string cutoff = old + std::string(100, 'r');
  const std::string journal = journalfor(old, 1);
  for (const char *list : {"0\r\n", "40000\r\n"}) {
    writefile(dir / "TARVIX.JNL", journal);
    writefile(table, cutoff);
    runlist(list);
    EXPECT_EQ(readfile(table), cutoff) << list;
    EXPECT_EQ(readfile(dir / "TARVIX.JNL"), journal) << list;
  }
}

TEST_F(Tarvix, ObeysNoJournalThatIsNotAFileOfItsOwn) {
  const std::string old = maketable(2, 2);
  const std::string cutoff = old + std::string(100, 'r');
  writefile(table, cutoff);
  // A folder in the journal's place: not to be read as a journal, nor
  // removed, nor written over.
  fs::create_directory(dir / "TARVIX.JNL");
  Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
  EXPECT_EQ(r.status, 1);
  if (platformcan(folderfiles)) {
    EXPECT_EQ(r.out, banner + "TARVIX.JNL is not a regular file; Tarvix did not obey it.\n" +
                         unchanged);
  } else {  // a folder does not open, for a reason that is the system's
    const std::string prefix = banner + "Could not read TARVIX.JNL: ";
    EXPECT_EQ(r.out.substr(0, prefix.size()), prefix) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - unchanged.size()), unchanged) << r.out;
  }
  EXPECT_EQ(readfile(table), cutoff);
  EXPECT_TRUE(fs::is_directory(dir / "TARVIX.JNL"));
}

TEST_F(Tarvix, ObeysNoJournalThatIsNotARegularFile) {
  NEEDS(fifos);
  NEEDS(links);
  const std::string old = maketable(2, 2);
  const std::string cutoff = old + std::string(100, 'r');
  const std::string refused =
      "TARVIX.JNL is not a regular file; Tarvix did not obey it.\n" + unchanged;
  const struct {
    const char *what;
    void (*make)(const fs::path &);
  } cases[] = {
      {"a FIFO", [](const fs::path &p) { makefifo(p); }},
      {"a dangling link", [](const fs::path &p) { fs::create_symlink("nowhere", p); }},
      {"a link to a whole journal",
       [](const fs::path &p) {
         writefile(p.string() + ".real", journalfor(maketable(2, 2), 1));
         fs::create_symlink(p.filename().string() + ".real", p);
       }},
  };
  for (const auto &c : cases) {
    writefile(table, cutoff);
    c.make(dir / "TARVIX.JNL");
    Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, banner + refused) << c.what;
    EXPECT_EQ(readfile(table), cutoff) << c.what;
    EXPECT_TRUE(fs::is_symlink(dir / "TARVIX.JNL") || fs::exists(dir / "TARVIX.JNL")) << c.what;
    fs::remove(dir / "TARVIX.JNL");
    fs::remove(dir / "TARVIX.JNL.real");
  }
}

TEST_F(Tarvix, ObeysNoJournalOfAnotherUserNorOneItCannotRead) {
  NEEDS(owners);
  if (!runasroot())
    GTEST_SKIP() << "needs root, to give the journal to another user";
  const char *nobody = otheruser();
  if (nobody == nullptr)
    GTEST_SKIP() << "no user nobody to give the journal to";
  const std::string old = maketable(2, 2);
  const std::string cutoff = old + std::string(100, 'r');
  const std::string journal = journalfor(old, 1);
  // Another user's journal in a shared folder, whole and well formed: it
  // would cut the table back if it were obeyed.
  writefile(table, cutoff);
  writefile(dir / "TARVIX.JNL", journal);
  ASSERT_TRUE(giveto(dir / "TARVIX.JNL", nobody));
  Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "TARVIX.JNL belongs to user nobody, not to the user running "
                            "Tarvix;\nTarvix did not obey it.\n" + unchanged);
  EXPECT_EQ(readfile(table), cutoff);
  EXPECT_EQ(readfile(dir / "TARVIX.JNL"), journal);
  // A journal of one's own that cannot be read, as one left with a umask
  // of 077 by a run of the same user under sudo: refused, not taken for a
  // torn one and removed.
  writefile(table, cutoff);
  fs::permissions(dir / "TARVIX.JNL", fs::perms(0));
  ASSERT_TRUE(unprivileged(dir));
  const fs::path bin = runnablecopy(dir);
  r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n", asunprivileged());
  dropcopy(bin);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "Could not read TARVIX.JNL: Permission denied.\n" + unchanged);
  EXPECT_EQ(readfile(table), cutoff);
  EXPECT_TRUE(fs::exists(dir / "TARVIX.JNL"));
}

TEST_F(Tarvix, KeepsTheJournalBesideTheTableThatALinkReaches) {
  NEEDS(links);
  // The table lives in another folder and is reached through a link, as
  // when Ami Pro's folder is shared between prefixes.
  const fs::path real = dir / "real";
  fs::create_directory(real);
  const std::string old = maketable(2, 2);
  writefile(real / "AMIICONS.TBL", old + std::string(100, 'r'));
  writefile(real / "TARVIX.JNL", journalfor(old, 1));
  fs::create_symlink("real/AMIICONS.TBL", table);
  // A run through the link finds the journal beside the real table and
  // puts the part update back.
  Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "AMIICONS.TBL held part of an update that did not finish;\n"
                            "it was put back as it was.\n1 icon added.\n");
  std::string want = old + makerecord("a.bmp", "b.smm", "c");
  want[6] = 3;
  EXPECT_EQ(readfile(real / "AMIICONS.TBL"), want);
  EXPECT_FALSE(fs::exists(real / "TARVIX.JNL"));
  // And the journal it writes is made there: a folder in its place there
  // stops the run, named by its path.
  fs::create_directory(real / "TARVIX.JNL");
  r = runlist("1\r\nd.bmp\r\ne.smm\r\nf\r\n");
  EXPECT_EQ(r.status, 1);
  const std::string realjournal = fs::canonical(real).string() + "/TARVIX.JNL";
  EXPECT_EQ(r.out, banner + realjournal + " is not a regular file; Tarvix did not obey it.\n" +
                       unchanged);
  EXPECT_EQ(othernames(dir), (std::vector<std::string>{"icons.lst", "real"}));
}

}  // namespace
