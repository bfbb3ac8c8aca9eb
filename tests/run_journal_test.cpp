// Whole runs: the journal that a run leaves while it updates the table,
// settled by the next run; journals that are not a run's own, which are
// not obeyed; and the journal beside a table that a link reaches.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "endtoend.h"

namespace {

// A dry run, a run, a removal and a listing of the table, with icons.lst.
const std::vector<std::vector<std::string>> everyrun = {
    {"-n", "icons.lst"}, {"icons.lst"}, {"-r", "icons.lst"}, {"-l"}};

// The refusal of a table reached through a link where other users may
// write, on a system that does not show whose a link is (!linkownersshown).
const std::string unseenlink =
    "AMIICONS.TBL leads through a link where other users may write, and the system\n"
    "does not show whose link it is; Tarvix did not follow it. Run Tarvix in the\n"
    "folder of the table itself.\n";

TEST_F(Tarvix, SettlesAJournalThatAnEarlierRunLeft) {
  const std::string old = maketable(4, 4);
  const std::string rec = makerecord("x.bmp", "x.smm", "X");
  auto counted = [](std::string t, int count) {
    t[6] = static_cast<char>(count);
    return t;
  };
  const std::string complete = counted(old + rec + rec, 6);
  const std::string stale = counted(old, 5) + rec;
  const std::string putback =
      "AMIICONS.TBL held part of an update that did not finish;\n"
      "it was put back as it was.\n";
  const std::string leftalone =
      safetyfile() + "TARVIX.JNL did not belong to the table as it is now; it was removed.\n";
  const std::string released = testdata("table20.tbl");
  ASSERT_EQ(released.size(), 5708u) << "tests/data/table20.tbl";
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
      {"stale", journalfor(old, 2), stale, leftalone, stale},
      // Tarvix 1.0's journal, and its put-back cut off with the old length
      // on the disk and the new count.
      {"1.0, partial", makeoldjournalfor(old, 2), old + rec, putback, old},
      {"1.0, old length with the new count", makeoldjournalfor(old, 2), counted(old, 6),
       putback, old},
      // The journals that released builds wrote, as they wrote them, of
      // the table of 20 in tests/data: cut off among the records, and
      // with the old end's block garbled by the first.
      {"released, partial", testdata("journal-v2.jnl"), released + rec + rec.substr(0, 100),
       putback, released},
      {"released, the end's sector garbled", testdata("journal-v2.jnl"),
       garbled(released, 5632) + rec, putback, released},
      {"released 1.0, partial", testdata("journal-v1.jnl"), released + rec, putback, released},
      // Changed since where the update never wrote: after a backup was
      // copied over the table, icon 1 edited, or a description of the
      // last icon before the old end's sector; another table copied over.
      {"an edit in icon 1", journalfor(old, 2), flipped(old, 20), leftalone,
       flipped(old, 20)},
      {"an edit in the last icon of 20", testdata("journal-v2.jnl"), flipped(released, 5500),
       leftalone, flipped(released, 5500)},
      {"another table copied over", journalfor(old, 6), counted(maketable(5, 5), 5), leftalone,
       counted(maketable(5, 5), 5)},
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

// Where the count's sector differs from the journal's after every record
// was written, and its count is one that a table could hold, a sector torn
// in part and a change since look alike: every kind of run refuses, says
// what each choice means, and leaves both files as they were.
TEST_F(Tarvix, LeavesATableThatATornSectorOrAChangeMayExplainToTheUser) {
  const std::string old = maketable(4, 4);
  const std::string rec = makerecord("x.bmp", "x.smm", "X");
  std::string now = flipped(old + rec + rec, 100);
  now[6] = 6;
  writefile(table, now);
  const std::string journal = journalfor(old, 2, identityof(table));
  const std::string del = platformcan(slashoptions) ? "DEL TARVIX.JNL" : "rm TARVIX.JNL";
  writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  for (const std::vector<std::string> &args : everyrun) {
    SCOPED_TRACE(args[0]);
    writefile(table, now);
    writefile(dir / "TARVIX.JNL", journal);
    Result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("TARVIX.JNL holds what an earlier run of Tarvix found in AMIICONS.TBL"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find(del), std::string::npos) << r.out;
    EXPECT_EQ(readfile(table), now);
    EXPECT_EQ(readfile(dir / "TARVIX.JNL"), journal);
  }
}

// After a run was cut off, the user put a backup in the table's place (a
// file of its own, as move puts it): the journal's table is no longer in
// the folder under any name. The dry run says what a run would do; the run
// removes the journal, leaves the table as it is, and goes on. On DOS,
// where a file is known by its name, the backup is judged as the table,
// and found changed since.
TEST_F(Tarvix, RemovesTheJournalOfATableReplacedSince) {
  const bool byname = platformcan(dosbox);
  const std::string old = maketable(4, 4), backup = maketable(3, 3);
  writefile(table, old + makerecord("x.bmp", "x.smm", "X"));
  const std::string journal = journalfor(old, 2, identityof(table));
  writefile(dir / "TARVIX.JNL", journal);
  writefile(dir / "AMIICONS.BAK", backup);
  fs::rename(dir / "AMIICONS.BAK", table);
  writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  Result dry = run({"-n", "icons.lst"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_NE(dry.out.find(byname ? "TARVIX.JNL does not belong to the table as it is now; a run "
                                  "would remove\nit and leave the table alone.\n"
                                : "TARVIX.JNL belongs to a table that is no longer in its "
                                  "folder: AMIICONS.TBL\nwas replaced since, as by a backup "
                                  "copied over it. A run would remove it\nand leave the table "
                                  "alone.\n"),
            std::string::npos) << dry.out;
  EXPECT_EQ(readfile(dir / "TARVIX.JNL"), journal);
  Result r = run({"icons.lst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + safetyfile() +
                       (byname ? "TARVIX.JNL did not belong to the table as it is now; it was "
                                 "removed.\n"
                               : "TARVIX.JNL belonged to a table that is no longer in its folder: "
                                 "AMIICONS.TBL\nwas replaced since, as by a backup copied over "
                                 "it. It was removed.\n") +
                       "1 icon added.\n");
  std::string want = backup + makerecord("a.bmp", "b.smm", "c");
  want[6] = 4;
  EXPECT_EQ(readfile(table), want);
  EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
}

TEST_F(Tarvix, FinishesARemovalCutOffOnceItsCountWasWritten) {
  // A removal of two icons cut off after its lowered count reached the
  // disk, before its cut: the next run finishes it, a dry run says so;
  // also from a full table, since the limit of 32767 is an addition's.
  for (int count : {5, 32767}) {
    SCOPED_TRACE(count);
    const std::string before = maketable(count, count);
    const std::string after = maketable(count - 2, count - 2);
    const std::string now = withcount(before, count - 2);
    writefile(table, now);
    writefile(dir / "TARVIX.JNL", makeremovaljournalfor(before, 2, identityof(table)));
    writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
    Result r = run({"-n", "icons.lst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("TARVIX.JNL holds a removal that did not finish; a run would first\n"
                         "finish it.\n" + unlooked() + "AMIICONS.TBL holds " + std::to_string(count - 2) +
                         " icons; with this list it would hold " + std::to_string(count - 1) +
                         ".\n"),
              std::string::npos) << r.out;
    EXPECT_EQ(readfile(table), now);
    r = run({"icons.lst"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "AMIICONS.TBL held part of a removal that did not finish;\n"
                              "it was finished.\n1 icon added.\n");
    EXPECT_EQ(readfile(table), withcount(after + makerecord("a.bmp", "b.smm", "c"), count - 1));
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
  }
}

TEST_F(Tarvix, TakesBackAListFromTheTableAsTheSettlingLeavesIt) {
  // A removal after a run that was cut off: it judges the list against the
  // table as the settling leaves it, and the dry removal against the table
  // as the settling would leave it.
  const std::string old = maketable(3, 3);
  writefile(table, old);
  writefile(dir / "two.lst", "2\r\na.bmp\r\na.smm\r\nFirst, longer\r\nb.bmp\r\nb.smm\r\nB\r\n");
  ASSERT_EQ(run({"two.lst"}).status, 0);
  const std::string added = readfile(table);
  ASSERT_EQ(added.size(), old.size() + 2 * 285);
  const std::string other = withcount(added + makerecord("x.bmp", "x.smm", "X"), 6);
  const std::string shown =
      "Icon 1 (lines 2 to 4):\n"
      "  bitmap:      a.bmp\n"
      "  macro:       a.smm\n"
      "  description: First, longer\n"
      "Icon 2 (lines 5 to 7):\n"
      "  bitmap:      b.bmp\n"
      "  macro:       b.smm\n"
      "  description: B\n";
  const struct {
    const char *what;
    std::string now;
    std::string journal;
    std::string would;  // what the dry removal says of the journal
    std::string did;    // and the removal
  } cases[] = {
      {"an addition cut off among its records", added + std::string(100, 'r'),
       journalfor(added, 1, identityof(table)),
       "TARVIX.JNL holds an update that did not finish; a run would first put\n"
       "AMIICONS.TBL back as it was before it.\n",
       "AMIICONS.TBL held part of an update that did not finish;\nit was put back as it was.\n"},
      {"a removal cut off after its count", withcount(other, 5),
       makeremovaljournalfor(other, 1, identityof(table)),
       "TARVIX.JNL holds a removal that did not finish; a run would first\nfinish it.\n",
       "AMIICONS.TBL held part of a removal that did not finish;\nit was finished.\n"},
  };
  for (const auto &c : cases) {
    writefile(table, c.now);
    writefile(dir / "TARVIX.JNL", c.journal);
    const auto before = snapshot(dir);
    Result r = run({"-n", "-r", "two.lst"});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, banner + safetyfile() + c.would + shown +
                         "AMIICONS.TBL holds 5 icons; without this list's it would hold 3.\n")
        << c.what;
    EXPECT_TRUE(snapshot(dir) == before) << c.what;
    r = run({"-r", "two.lst"});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, banner + c.did + "2 icons removed.\n") << c.what;
    EXPECT_EQ(readfile(table), old) << c.what;
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"two.lst"}) << c.what;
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
    EXPECT_EQ(r.out, banner + safetyfile() +
                         "TARVIX.JNL is not a regular file; Tarvix did not obey it.\n" + unchanged);
  } else {  // a folder does not open, for a reason that is the system's
    const std::string prefix = banner + safetyfile() + "Could not read TARVIX.JNL: ";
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
      safetyfile() + "TARVIX.JNL is not a regular file; Tarvix did not obey it.\n" + unchanged;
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

TEST_F(Tarvix, RemovesNoFileNamedLikeTheJournalThatIsNoneOfItsOwn) {
  const std::string old = maketable(2, 2);
  const std::string refusal =
      " is not a safety file of Tarvix's; Tarvix did not obey it nor\n"
      "remove it. If no program of yours made it, remove it and run Tarvix again.\n" +
      unchanged;
  for (const char *name : {"Tarvix.Jnl", "TARVIX.JNL"}) {
    writefile(table, old);
    writefile(dir / name, "my notes\n");
    Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
    // Named as the folder lists it; DOS lists names in capitals.
    const std::string shown = platformcan(casenames) ? name : r.out.substr(banner.size(), 10);
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, banner + safetyfile(shown) + shown + refusal) << name;
    EXPECT_TRUE(shown == name || shown == "TARVIX.JNL") << shown;
    EXPECT_EQ(readfile(table), old) << name;
    EXPECT_EQ(readfile(dir / name), "my notes\n") << name;
    // The dry run, the removal and the listing say the same.
    for (const std::vector<std::string> &args : everyrun) {
      r = run(args);
      EXPECT_EQ(r.status, 1) << name << ' ' << args[0];
      EXPECT_NE(r.out.find(safetyfile(shown) + shown + refusal), std::string::npos) << r.out;
      EXPECT_EQ(readfile(dir / name), "my notes\n") << name << ' ' << args[0];
    }
    fs::remove(dir / name);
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
  EXPECT_EQ(r.out, banner + safetyfile() + "TARVIX.JNL belongs to " + ownername(nobody) +
                       ", not to the user running Tarvix;\nTarvix did not obey it.\n" +
                       unchanged);
  EXPECT_EQ(readfile(table), cutoff);
  EXPECT_EQ(readfile(dir / "TARVIX.JNL"), journal);
  // A journal of one's own that cannot be read, as one left with a umask
  // of 077 by a run of the same user under sudo: refused, not taken for a
  // torn one and removed.
  writefile(table, cutoff);
  ASSERT_TRUE(setpermissions(dir / "TARVIX.JNL", fs::perms(0)));
  ASSERT_TRUE(unprivileged(dir));
  const fs::path bin = runnablecopy(dir);
  r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n", asunprivileged());
  dropcopy(bin);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + safetyfile() + "Could not read TARVIX.JNL: Permission denied.\n" +
                       unchanged);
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
  const std::string cutoff = old + std::string(100, 'r');
  writefile(real / "AMIICONS.TBL", cutoff);
  ASSERT_TRUE(makelink("real/AMIICONS.TBL", table));
  // A journal that names no table, of the layout before the table's
  // identity: through a link it may be another table's.
  writefile(real / "TARVIX.JNL", journalfor(old, 1));
  Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
  EXPECT_EQ(r.status, 1);
  const std::string realjournal = (fs::canonical(real) / "TARVIX.JNL").make_preferred().string();
  EXPECT_EQ(r.out, banner + safetyfile(realjournal) + realjournal +
                       " was left by an older Tarvix, and AMIICONS.TBL is reached through\n"
                       "a link: it may belong to another table. Tarvix did not obey it; run the\n"
                       "Tarvix that left it, in the folder it was run in.\n" + unchanged);
  EXPECT_EQ(readfile(real / "AMIICONS.TBL"), cutoff);
  // A run through the link finds the journal that names the real table
  // beside it and puts the part update back.
  writefile(real / "TARVIX.JNL", journalfor(old, 1, identityof(real / "AMIICONS.TBL")));
  r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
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
  if (platformcan(folderfiles)) {
    EXPECT_EQ(r.out, banner + safetyfile(realjournal) + realjournal +
                         " is not a regular file; Tarvix did not obey it.\n" + unchanged);
  } else {  // a folder does not open, for a reason that is the system's
    const std::string prefix = banner + safetyfile(realjournal) + "Could not read " + realjournal + ": ";
    EXPECT_EQ(r.out.substr(0, prefix.size()), prefix) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - unchanged.size()), unchanged) << r.out;
  }
  EXPECT_EQ(othernames(dir), (std::vector<std::string>{"icons.lst", "real"}));
}

TEST_F(Tarvix, ObeysNoJournalOfAnotherTableInTheSameFolder) {
  NEEDS(links);
  // shared/ holds this table and another's file, X.TBL, which a link in
  // other/ makes another folder's AMIICONS.TBL: a run there, cut off,
  // left its journal in shared/, beside this table.
  const fs::path shared = dir / "shared", other = dir / "other";
  fs::create_directories(shared);
  fs::create_directories(other);
  const std::string mine = maketable(3, 3), theirs = maketable(2, 2);
  writefile(shared / "AMIICONS.TBL", mine);
  writefile(shared / "X.TBL", theirs + makerecord("p", "q", "r"));
  ASSERT_TRUE(makelink("../shared/X.TBL", other / "AMIICONS.TBL"));
  const std::string journal = journalfor(theirs, 2, identityof(shared / "X.TBL"));
  writefile(shared / "TARVIX.JNL", journal);
  writefile(shared / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  for (const std::vector<std::string> &args : everyrun) {
    const std::string &option = args[0];
    Result r = runtarvix(shared, args);
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_NE(r.out.find(safetyfile() + "TARVIX.JNL belongs to X.TBL, beside AMIICONS.TBL, not to AMIICONS.TBL;\n"
                         "Tarvix did not obey it. Run Tarvix where a link named AMIICONS.TBL "
                         "leads\nto X.TBL: that run settles it.\n" + unchanged),
              std::string::npos)
        << option << ": " << r.out;
    EXPECT_EQ(readfile(shared / "AMIICONS.TBL"), mine) << option;
    EXPECT_EQ(readfile(shared / "TARVIX.JNL"), journal) << option;
  }
  // The other table's own run, through its link, settles it.
  writefile(other / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  Result r = runtarvix(other, {"icons.lst"});
  EXPECT_EQ(r.status, 0) << r.out;
  std::string want = theirs + makerecord("a.bmp", "b.smm", "c");
  want[6] = 3;
  EXPECT_EQ(readfile(shared / "X.TBL"), want);
  EXPECT_EQ(readfile(shared / "AMIICONS.TBL"), mine);
  EXPECT_FALSE(fs::exists(shared / "TARVIX.JNL"));
}

TEST_F(Tarvix, RefusesATableOfMoreThanOneName) {
  NEEDS(links);
  // d1/AMIICONS.TBL and this table are one file: a run through d1 would
  // leave its journal in d1, where a run here cannot see it.
  const std::string old = maketable(2, 2);
  writefile(table, old);
  fs::create_directory(dir / "d1");
  fs::create_hard_link(table, dir / "d1" / "AMIICONS.TBL");
  const std::string refusal =
      "AMIICONS.TBL has more than one name (hard links), and a run through one\n"
      "cannot see the safety file (TARVIX.JNL) of a run through another. Make it\n"
      "one file: copy it, then rename the copy to AMIICONS.TBL in its place.\n" + unchanged;
  writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  // Every run that reaches the table refuses it alike.
  for (const std::vector<std::string> &args : everyrun) {
    const std::string &option = args[0];
    Result r = run(args);
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_NE(r.out.find(refusal), std::string::npos) << option << ": " << r.out;
    EXPECT_EQ(readfile(table), old) << option;
  }
  EXPECT_EQ(othernames(dir), (std::vector<std::string>{"d1", "icons.lst"}));
}

TEST_F(Tarvix, FollowsNoLinkOfAnotherUser) {
  NEEDS(links);
  NEEDS(owners);
  if (!runasroot())
    GTEST_SKIP() << "needs root, to give a link to another user";
  const char *nobody = otheruser();
  if (nobody == nullptr)
    GTEST_SKIP() << "no user nobody to give the link to";
  // Each case in a folder of its own, in a shared one: the user's own
  // files, bashrc and mine.tbl, and Ami Pro's real table in real/, cut off
  // among the records of a run whose journal is beside it, reached by the
  // case's chain of links from AMIICONS.TBL. Another user's link anywhere
  // on the way, folder links too, could lead the run to any file of the
  // user's: the chain is refused, named by that link (in the run's folder
  // as it is, elsewhere by its whole path), and every file left alone. A
  // chain of the running user's own links and root's is followed, and the
  // journal beside the real table settled.
  //
  // Where the system does not show whose a link is (Wine shows a link as
  // the file that it leads to), a table reached through a link is refused
  // wherever another user may write the run's folder or the table's,
  // whoever's the links are: each case makes one of them such a folder,
  // where the other user could have made his link.
  enum whose { mine, roots, theirs };
  struct link {
    const char *path;
    const char *target;
    whose owner;
  };
  const struct {
    const char *what;
    std::vector<link> links;
    const char *refused;  // the link that the refusal names, or nullptr
    bool asother;         // run as the other user, whose own links are mine
    const char *shared;   // the folder that anyone may write (sticky, as /tmp):
                          // "." for the case's own, else "real"
  } cases[] = {
      {"one link", {{"AMIICONS.TBL", "bashrc", theirs}}, "AMIICONS.TBL", false, "."},
      {"two links, the other's first",
       {{"AMIICONS.TBL", "l2", theirs}, {"l2", "mine.tbl", mine}}, "AMIICONS.TBL", false, "."},
      {"two links, the other's last",
       {{"AMIICONS.TBL", "l2", mine}, {"l2", "mine.tbl", theirs}}, "l2", false, "."},
      {"three links, the other's first",
       {{"AMIICONS.TBL", "l2", theirs}, {"l2", "l3", mine}, {"l3", "mine.tbl", mine}},
       "AMIICONS.TBL", false, "."},
      {"three links, the other's in the middle",
       {{"AMIICONS.TBL", "l2", mine}, {"l2", "l3", theirs}, {"l3", "mine.tbl", mine}}, "l2",
       false, "."},
      {"three links, the other's last",
       {{"AMIICONS.TBL", "l2", mine}, {"l2", "l3", mine}, {"l3", "mine.tbl", theirs}}, "l3",
       false, "."},
      {"the other's link in another folder",
       {{"AMIICONS.TBL", "sub/l2", mine}, {"sub/l2", "../mine.tbl", theirs}}, "sub/l2", false,
       "."},
      // The other user's link to the real folder: he could change it
      // to lead anywhere.
      {"the other's folder link on the way",
       {{"AMIICONS.TBL", "shared/cur/AMIICONS.TBL", mine}, {"shared/cur", "../real", theirs}},
       "shared/cur", false, "."},
      {"the user's own chain, through a folder link",
       {{"AMIICONS.TBL", "l2", mine},
        {"l2", "shared/cur/AMIICONS.TBL", mine},
        {"shared/cur", "../real", mine}},
       nullptr, false, "."},
      {"the user's own links and root's, run as the other user",
       {{"AMIICONS.TBL", "l2", mine}, {"l2", "cur/AMIICONS.TBL", roots}, {"cur", "real", mine}},
       nullptr, true, "."},
      // Only the table's folder is shared.
      {"the user's own link into a shared folder", {{"AMIICONS.TBL", "real/AMIICONS.TBL", mine}},
       nullptr, false, "real"},
  };
  const std::string victim = "# ~/.bashrc: executed by bash(1)\n" + std::string(900, '#');
  const std::string minetable = maketable(3, 3);
  const std::string old = maketable(2, 2);
  const std::string cutoff = old + std::string(100, 'r');
  std::string added = old + makerecord("a.bmp", "b.smm", "c");
  added[6] = 3;
  ASSERT_TRUE(setpermissions(dir, fs::perms(0755)));  // for the other user's runs
  int number = 0;
  for (const auto &c : cases) {
    const fs::path here = dir / ("case" + std::to_string(++number));
    const fs::path real = here / "real";
    fs::create_directories(real);
    writefile(here / "bashrc", victim);
    writefile(here / "mine.tbl", minetable);
    writefile(real / "AMIICONS.TBL", cutoff);
    const std::string journal = journalfor(old, 1, identityof(real / "AMIICONS.TBL"));
    writefile(real / "TARVIX.JNL", journal);
    writefile(here / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
    fs::path bin;
    if (c.asother) {
      ASSERT_TRUE(unprivileged(here)) << c.what;
      for (const fs::path &p : {real, real / "AMIICONS.TBL", real / "TARVIX.JNL"})
        ASSERT_TRUE(giveto(p, nobody)) << c.what;
      bin = runnablecopy(here);
    }
    const fs::path shared = std::string(c.shared) == "." ? here : here / c.shared;
    ASSERT_TRUE(setpermissions(shared, fs::perms(01777))) << c.what;
    for (const link &l : c.links) {
      fs::create_directories((here / l.path).parent_path());
      ASSERT_TRUE(makelink(l.target, here / l.path)) << c.what << ": " << l.path;
      const char *owner = l.owner == theirs || (l.owner == mine && c.asother) ? nobody : "root";
      ASSERT_TRUE(giveto(here / l.path, owner)) << c.what << ": " << l.path;
    }
    const Start how = c.asother ? asunprivileged() : Start{};
    std::string refusal;
    if (!linkownersshown()) {
      refusal = unseenlink;
    } else if (c.refused != nullptr) {
      const std::string shown = std::string(c.refused).find('/') == std::string::npos
                                    ? c.refused
                                    : fs::canonical(here).string() + "/" + c.refused;
      refusal = shown + " is a link that belongs to " + ownername(nobody) +
                ", not to the user running\nTarvix; Tarvix did not follow it.\n";
    }
    if (!refusal.empty()) {
      // Every run that reaches the table refuses it alike.
      for (const std::vector<std::string> &args : everyrun) {
        const std::string &option = args[0];
        Result r = runtarvix(here, args, how);
        EXPECT_EQ(r.status, 1) << c.what << ", " << option;
        EXPECT_NE(r.out.find(refusal + unchanged), std::string::npos)
            << c.what << ", " << option << ": " << r.out;
      }
      EXPECT_EQ(readfile(real / "AMIICONS.TBL"), cutoff) << c.what;
      EXPECT_EQ(readfile(real / "TARVIX.JNL"), journal) << c.what;
    } else {
      Result r = runtarvix(here, {"icons.lst"}, how);
      EXPECT_EQ(r.status, 0) << c.what;
      EXPECT_EQ(r.out, banner + "AMIICONS.TBL held part of an update that did not finish;\n"
                                "it was put back as it was.\n1 icon added.\n")
          << c.what;
      EXPECT_EQ(readfile(real / "AMIICONS.TBL"), added) << c.what;
      EXPECT_EQ(othernames(real), std::vector<std::string>{}) << c.what;
    }
    if (c.asother)
      dropcopy(bin);
    EXPECT_EQ(readfile(here / "bashrc"), victim) << c.what;
    EXPECT_EQ(readfile(here / "mine.tbl"), minetable) << c.what;
    EXPECT_FALSE(fs::exists(here / "TARVIX.JNL")) << c.what;
  }
}

TEST_F(Tarvix, FollowsNoLinkSwappedWhileItRuns) {
  NEEDS(links);
  NEEDS(owners);
  if (!runasroot())
    GTEST_SKIP() << "needs root, to have another user swap his link with root's";
  const char *nobody = otheruser();
  if (nobody == nullptr)
    GTEST_SKIP() << "no user nobody to swap the links";
  // In a folder that anyone may write, not sticky, another user swaps his
  // own link with root's AMIICONS.TBL again and again, each time in one
  // step, while root's runs read it. His leads to a table of root's, which
  // a run that checked the owner of one link and followed the other would
  // add to; root's leads to the real table. Each run either follows root's
  // whole or refuses his; where the system does not show whose a link is
  // (Wine), each refuses both, as others may write the folder.
  ASSERT_TRUE(setpermissions(dir, fs::perms(0777)));
  const fs::path real = dir / "real" / "AMIICONS.TBL", victim = dir / "victim.tbl";
  fs::create_directory(dir / "real");
  std::string want = maketable(2, 2);
  const std::string victimtable = maketable(3, 3);
  writefile(real, want);
  writefile(victim, victimtable);
  ASSERT_TRUE(makelink("real/AMIICONS.TBL", table));
  ASSERT_TRUE(makelink("victim.tbl", dir / "swap"));
  ASSERT_TRUE(giveto(dir / "swap", nobody));
  if (!startswapping(table, dir / "swap", nobody))
    GTEST_SKIP() << "this system cannot swap two names in one step (renameat2)";
  const std::string refusal =
      (linkownersshown() ? "AMIICONS.TBL is a link that belongs to " + ownername(nobody) +
                               ", not to the user running\nTarvix; Tarvix did not follow it.\n"
                         : unseenlink) +
      unchanged;
  int added = 0, refused = 0;
  // Two seconds of runs, and on a loaded machine, where a run takes long
  // and few fall on either link, as long as it takes to meet both (or,
  // where both are refused, the other user's), within half a minute.
  const auto start = std::chrono::steady_clock::now();
  const auto metboth = [&] { return refused > 0 && (added > 0 || !linkownersshown()); };
  while (std::chrono::steady_clock::now() < start + std::chrono::seconds(2) ||
         (!metboth() && std::chrono::steady_clock::now() < start + std::chrono::seconds(30))) {
    // A new icon each time, which the table does not hold yet.
    const std::string bitmap = "a" + std::to_string(added + refused) + ".bmp";
    writefile(dir / "icons.lst", "1\r\n" + bitmap + "\r\nb.smm\r\nc\r\n");
    Result r = runtarvix(dir, {"icons.lst"});
    if (r.status == 0) {
      want += makerecord(bitmap, "b.smm", "c");
      want[6] = static_cast<char>((2 + added + 1) & 0xff);
      want[7] = static_cast<char>((2 + added + 1) >> 8);
    }
    bool right = r.status == 0 ? r.out == banner + "1 icon added.\n"
                               : r.status == 1 && r.out == banner + refusal;
    added += r.status == 0;
    refused += r.status == 1;
    if (!right || readfile(real) != want || readfile(victim) != victimtable) {
      ADD_FAILURE() << "run " << added + refused << " ended with status " << r.status
                    << (readfile(victim) != victimtable ? ", and the other user's link was "
                                                          "followed to root's victim.tbl"
                                                        : "")
                    << (readfile(real) != want ? ", and the real table is not as the "
                                                 "runs' statuses say"
                                               : "")
                    << ":\n" << r.out;
      break;
    }
  }
  stopswapping();
  // Both links were met.
  if (linkownersshown()) {
    EXPECT_GT(added, 0);
  } else {
    EXPECT_EQ(added, 0);
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(othernames(dir / "real"), std::vector<std::string>{});
}

TEST_F(Tarvix, KeepsToTheFolderThatItFoundThoughItsPathChanges) {
  NEEDS(links);
  NEEDS(fifos);
  // The table is reached through a link into real/, which holds the
  // journal of a run cut off among its records. While the run waits for
  // its list, with the table open, real/ is renamed, and a link to another
  // folder takes its name: the run settles, writes and removes its journal
  // in the folder that it found, and leaves the other alone.
  const fs::path real = dir / "real", moved = dir / "moved", other = dir / "other";
  fs::create_directory(real);
  fs::create_directory(other);
  const std::string old = maketable(2, 2), theirs = maketable(3, 3);
  writefile(real / "AMIICONS.TBL", old + std::string(100, 'r'));
  writefile(real / "TARVIX.JNL", journalfor(old, 1, identityof(real / "AMIICONS.TBL")));
  writefile(other / "AMIICONS.TBL", theirs);
  writefile(other / "TARVIX.JNL", "my notes\n");
  fs::create_symlink("real/AMIICONS.TBL", table);
  ASSERT_TRUE(makefifo(dir / "icons.lst"));
  Child child = starttarvix(dir, {"icons.lst"});
  // Opened once the run has opened the table.
  std::FILE *fifo = openfifo(dir / "icons.lst");
  ASSERT_NE(fifo, nullptr);
  fs::rename(real, moved);
  fs::create_directory_symlink("other", real);
  feed(fifo, "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  std::fclose(fifo);
  Result r = collect(child);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "AMIICONS.TBL held part of an update that did not finish;\n"
                            "it was put back as it was.\n1 icon added.\n");
  std::string want = old + makerecord("a.bmp", "b.smm", "c");
  want[6] = 3;
  EXPECT_EQ(readfile(moved / "AMIICONS.TBL"), want);
  EXPECT_EQ(othernames(moved), std::vector<std::string>{});
  EXPECT_EQ(readfile(other / "AMIICONS.TBL"), theirs);
  EXPECT_EQ(readfile(other / "TARVIX.JNL"), "my notes\n");
}

TEST_F(Tarvix, GivesTheJournalNoWiderPermissionsThanTheTable) {
  NEEDS(fifos);
  NEEDS(owners);
  // A list from a FIFO is read while the update runs, a block at a time:
  // the journal is there to look at until the list ends.
  const std::string old = maketable(2, 2);
  writefile(table, old);
  fs::permissions(table, fs::perms(0600));
  std::string icons;
  for (int i = 0; i < 8000; i++)
    icons += "icon" + std::to_string(i) + ".bmp\r\nicon.smm\r\nAn icon\r\n";
  ASSERT_TRUE(makefifo(dir / "icons.lst"));
  Child child = starttarvix(dir, {"icons.lst"});
  std::FILE *fifo = openfifo(dir / "icons.lst");
  ASSERT_NE(fifo, nullptr);
  ASSERT_TRUE(feed(fifo, "8001\r\n" + icons));
  for (int wait = 0; wait < 500 && !fs::exists(dir / "TARVIX.JNL"); wait++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(dir / "TARVIX.JNL"));
  EXPECT_EQ(fs::status(dir / "TARVIX.JNL").permissions() & fs::perms::all, fs::perms(0600));
  feed(fifo, "d\r\ne\r\nf\r\n");
  std::fclose(fifo);
  Result r = collect(child);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(readfile(table).size(), old.size() + 8001 * 285);
}

}  // namespace
