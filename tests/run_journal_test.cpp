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
      {"stale", journalfor(old, 2), stale,
       "TARVIX.JNL did not belong to the table as it is now; it was removed.\n", stale},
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
      {"released, the end's block garbled", testdata("journal-v2.jnl"),
       garbled(released, 4608) + rec, putback, released},
      {"released 1.0, partial", testdata("journal-v1.jnl"), released + rec, putback, released},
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

TEST_F(Tarvix, FinishesARemovalCutOffOnceItsCountWasWritten) {
  // A removal of two icons cut off after its lowered count reached the
  // disk, before its cut: the next run finishes it, a dry run says so.
  const std::string before = maketable(5, 5);
  std::string after = maketable(3, 3);
  std::string now = before;
  now[6] = after[6] = 3;
  writefile(table, now);
  writefile(dir / "TARVIX.JNL", makeremovaljournalfor(before, 2, identityof(table)));
  writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  Result r = run({"-n", "icons.lst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("TARVIX.JNL holds a removal that did not finish; a run would first\n"
                       "finish it.\nAMIICONS.TBL holds 3 icons; with this list it would hold 4.\n"),
            std::string::npos) << r.out;
  EXPECT_EQ(readfile(table), now);
  r = run({"icons.lst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "AMIICONS.TBL held part of a removal that did not finish;\n"
                            "it was finished.\n1 icon added.\n");
  std::string want = after + makerecord("a.bmp", "b.smm", "c");
  want[6] = 4;
  EXPECT_EQ(readfile(table), want);
  EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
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

TEST_F(Tarvix, RemovesNoFileNamedLikeTheJournalThatIsNoneOfItsOwn) {
  const std::string old = maketable(2, 2);
  const std::string refusal =
      " is not a journal of Tarvix's; Tarvix did not obey it nor\n"
      "remove it. If no program of yours made it, remove it and run Tarvix again.\n" +
      unchanged;
  for (const char *name : {"Tarvix.Jnl", "TARVIX.JNL"}) {
    writefile(table, old);
    writefile(dir / name, "my notes\n");
    Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
    // Named as the folder lists it; DOS lists names in capitals.
    const std::string shown = platformcan(casenames) ? name : r.out.substr(banner.size(), 10);
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, banner + shown + refusal) << name;
    EXPECT_TRUE(shown == name || shown == "TARVIX.JNL") << shown;
    EXPECT_EQ(readfile(table), old) << name;
    EXPECT_EQ(readfile(dir / name), "my notes\n") << name;
    // The dry run, the removal and the listing say the same.
    for (const std::vector<std::string> &args : everyrun) {
      r = run(args);
      EXPECT_EQ(r.status, 1) << name << ' ' << args[0];
      EXPECT_NE(r.out.find(shown + refusal), std::string::npos) << r.out;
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
  EXPECT_EQ(r.out, banner + "TARVIX.JNL belongs to " + ownername(nobody) +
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
  const std::string cutoff = old + std::string(100, 'r');
  writefile(real / "AMIICONS.TBL", cutoff);
  ASSERT_TRUE(makelink("real/AMIICONS.TBL", table));
  // A journal that names no table, of the layout before the table's
  // identity: through a link it may be another table's.
  writefile(real / "TARVIX.JNL", journalfor(old, 1));
  Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
  EXPECT_EQ(r.status, 1);
  const std::string realjournal = (fs::canonical(real) / "TARVIX.JNL").make_preferred().string();
  EXPECT_EQ(r.out, banner + realjournal +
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
    EXPECT_EQ(r.out, banner + realjournal + " is not a regular file; Tarvix did not obey it.\n" +
                         unchanged);
  } else {  // a folder does not open, for a reason that is the system's
    const std::string prefix = banner + "Could not read " + realjournal + ": ";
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
    EXPECT_NE(r.out.find("TARVIX.JNL belongs to another table, which a link leads to, not to\n"
                         "AMIICONS.TBL; Tarvix did not obey it.\n" + unchanged),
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
      "cannot see the journal of a run through another. Make it one file: copy\n"
      "it, then rename the copy to AMIICONS.TBL in its place.\n" + unchanged;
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
  // In a shared folder, where anyone may make a name, another user's
  // AMIICONS.TBL leads to a file of the user's own, whose bytes 6 and 7
  // read as a count: the link itself, or one of a chain of links, each of
  // the user's own but that one.
  setpermissions(dir, fs::perms(01777));
  const std::string victim = "# ~/.bashrc: executed by bash(1)\n" + std::string(900, '#');
  writefile(dir / "bashrc", victim);
  writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  const struct {
    std::vector<const char *> chain;  // the links from AMIICONS.TBL on, the last to bashrc
    const char *theirs;               // the other user's among them
  } cases[] = {
      {{"AMIICONS.TBL"}, "AMIICONS.TBL"},
      {{"AMIICONS.TBL", "l2"}, "AMIICONS.TBL"},
      {{"AMIICONS.TBL", "l2"}, "l2"},
      {{"AMIICONS.TBL", "l2", "l3"}, "AMIICONS.TBL"},
      {{"AMIICONS.TBL", "l2", "l3"}, "l2"},
      {{"AMIICONS.TBL", "l2", "l3"}, "l3"},
  };
  for (const auto &c : cases) {
    const std::string what = std::to_string(c.chain.size()) + " deep, " + c.theirs + "'s";
    for (size_t i = 0; i < c.chain.size(); i++) {
      ASSERT_TRUE(makelink(i + 1 < c.chain.size() ? c.chain[i + 1] : "bashrc", dir / c.chain[i]));
      if (std::string(c.chain[i]) == c.theirs) {
        ASSERT_TRUE(giveto(dir / c.chain[i], nobody));
      }
    }
    // The link is named where its owner is shown; where it is not (Wine),
    // no link in a folder that others may write is followed.
    const std::string refusal =
        linkownersshown()
            ? std::string(c.theirs) + " is a link that belongs to " + ownername(nobody) +
                  ", not to the user running\nTarvix; Tarvix did not follow it.\n"
            : "AMIICONS.TBL leads through a link where other users may write, and the system\n"
              "does not show whose link it is; Tarvix did not follow it. Run Tarvix in the\n"
              "folder of the table itself.\n";
    // Every run that reaches the table refuses it alike.
    for (const std::vector<std::string> &args : everyrun) {
      const std::string &option = args[0];
      Result r = run(args);
      EXPECT_EQ(r.status, 1) << what << ", " << option;
      EXPECT_NE(r.out.find(refusal + unchanged), std::string::npos)
          << what << ", " << option << ": " << r.out;
      EXPECT_EQ(readfile(dir / "bashrc"), victim) << what << ", " << option;
    }
    for (const char *link : c.chain)
      ASSERT_TRUE(removelink(dir / link));
    EXPECT_EQ(othernames(dir), (std::vector<std::string>{"bashrc", "icons.lst"})) << what;
  }
  // The user's own links there: followed where their owners are shown.
  ASSERT_TRUE(makelink("l2", table));
  ASSERT_TRUE(makelink("real.tbl", dir / "l2"));
  const std::string old = maketable(1, 1);
  writefile(dir / "real.tbl", old);
  Result r = run({"icons.lst"});
  if (linkownersshown()) {
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readfile(dir / "real.tbl").size(), old.size() + 285);
  } else {
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(readfile(dir / "real.tbl"), old);
  }
  setpermissions(dir, fs::perms(0700));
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
