// Whole runs: the names of the table and the list, in any case, typed in
// any script and shown in the console's code page; tables and lists that
// cannot be opened, for their permissions, their folder's or another
// program's hold; and a disk too full for the update.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "endtoend.h"

namespace {

// What a run says where the table is there but cannot be opened for
// update.
const std::string denied = unwritable("Permission denied");

TEST_F(Tarvix, FindsTheTableInAnyCase) {
  const std::string old = maketable(1, 1);
  writefile(dir / "AmiIcons.Tbl", old);
  Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
  EXPECT_EQ(r.out, banner + "1 icon added.\n");
  EXPECT_EQ(readfile(dir / "AmiIcons.Tbl").size(), old.size() + 285);
}

TEST_F(Tarvix, RefusesTwoTablesThatDifferOnlyInCase) {
  NEEDS(casenames);
  const std::string old = maketable(1, 1);
  writefile(dir / "amiicons.tbl", old);
  writefile(dir / "AMIICONS.TBL", old);
  Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.out == banner + "Found both amiicons.tbl and AMIICONS.TBL; cannot tell which one Ami Pro uses.\n" + unchanged ||
      r.out == banner + "Found both AMIICONS.TBL and amiicons.tbl; cannot tell which one Ami Pro uses.\n" + unchanged)
      << r.out;
  // A removal and a listing refuse them alike.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-r", "icons.lst"}, {"-l"}}) {
    Result again = run(args);
    EXPECT_EQ(again.status, 1) << args[0];
    EXPECT_EQ(again.out, r.out) << args[0];
  }
  EXPECT_EQ(readfile(dir / "amiicons.tbl"), old);
  EXPECT_EQ(readfile(dir / "AMIICONS.TBL"), old);
}

TEST_F(Tarvix, PassesOverNamesThatCannotBeTheTable) {
  NEEDS(casenames);
  NEEDS(links);
  const std::string old = maketable(1, 1);
  writefile(table, old);
  fs::create_directory(dir / "amiicons.tbl");
  fs::create_symlink("nowhere", dir / "AmiIcons.tbl");
  Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "1 icon added.\n");
  EXPECT_EQ(readfile(table).size(), old.size() + 285);
}

TEST_F(Tarvix, SaysWhyTheTableCannotBeOpened) {
  NEEDS(sharemodes);
  const std::string old = maketable(2, 2);
  // Another program holds it open and lets no one else in, as Ami Pro and
  // backup tools do.
  writefile(table, old);
  ASSERT_TRUE(holdshut(table));
  Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
  letgo();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + denied + unchanged);
  EXPECT_EQ(readfile(table), old);
}

TEST_F(Tarvix, SaysWhyAReadOnlyTableCannotBeOpened) {
  // The file is read-only, as files copied from a CD are; where the
  // system lets this process write it all the same (Wine run by root),
  // there is nothing to test.
  NEEDS(readonlyfiles);
  const std::string old = maketable(2, 2);
  writefile(table, old);
  ASSERT_TRUE(setreadonly(table, true));
  Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
  // A dry run opens it for reading only, as on a CD: it shows the list,
  // then ends as the run does.
  Result dry = run({"-n", "icons.lst"});
  // A removal is refused alike; a listing only reads.
  Result removal = run({"-r", "icons.lst"});
  Result listing = run({"-l"});
  setreadonly(table, false);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + denied + unchanged);
  EXPECT_EQ(removal.status, 1);
  EXPECT_EQ(removal.out, r.out);
  EXPECT_EQ(listing.status, 0) << listing.out;
  EXPECT_EQ(readfile(table), old);
  EXPECT_EQ(dry.status, 1) << dry.out;
  EXPECT_TRUE(dry.out.size() > denied.size() + unchanged.size() &&
              dry.out.substr(dry.out.size() - denied.size() - unchanged.size()) ==
                  denied + unchanged)
      << dry.out;
}

TEST_F(Tarvix, FindsNamesAndFoldersAsTyped) {
  NEEDS(unicodenames);
  NEEDS(unicodefiles);
  const std::string old = maketable(1, 1);
  const struct {
    const char *what;
    const char *folder;  // under the scratch folder, in UTF-8
    const char *list;
  } cases[] = {
      {"a folder outside the ANSI code page", u8"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b/amipro",
       "icons.lst"},
      {"a list name outside it", "amipro", u8"\u0142\u00f3d\u017a.lst"},
      {"both, in another script", u8"\u0141\u00f3d\u017a", u8"\u0414\u043e\u043a.lst"},
      {"a character beyond 16 bits", "amipro", u8"\U0001d11e clef.lst"},
  };
  // What the ANSI code page makes of the list name of the second case.
  const char *lookalikes[] = {"lodz.lst", u8"l\u00f3dz.lst"};
  for (const auto &c : cases) {
    fs::path folder = dir / fs::u8path(c.folder);
    fs::create_directories(folder);
    writefile(folder / "AMIICONS.TBL", old);
    for (const char *lookalike : lookalikes)
      writefile(folder / fs::u8path(lookalike),
                "1\r\nwrong.bmp\r\nwrong.smm\r\nA look-alike\r\n");
    writefile(folder / fs::u8path(c.list), "1\r\nright.bmp\r\nright.smm\r\nTyped\r\n");
    Result r = runtarvix(folder, {c.list});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(withoutfiles(r.out), banner + "1 icon added.\n") << c.what;
    std::string want = old + makerecord("right.bmp", "right.smm", "Typed");
    want[6] = 2;
    EXPECT_EQ(readfile(folder / "AMIICONS.TBL"), want) << c.what;
  }
}

TEST_F(Tarvix, WritesNamesToAPipeInTheConsoleCodePage) {
  NEEDS(unicodenames);
  if (consolecodepage() != 437)
    GTEST_SKIP() << "the expected bytes are those of code page 437";
  writefile(table, maketable(1, 1));
  const struct {
    const char *list;
    std::string shown;
  } cases[] = {
      // in the code page: its byte there, not the ANSI one
      {u8"cafe2\u00e9.lst", "cafe2\x82.lst"},
      // not in it: a question mark, never a look-alike
      {u8"\u0142\u00f3d\u017a.lst", "?\xa2" "d?.lst"},
  };
  for (const auto &c : cases) {
    Result r = run({c.list});
    EXPECT_EQ(r.status, 1) << c.shown;
    EXPECT_EQ(r.out, banner + "Could not find " + c.shown + ".\n" + listhelp);
  }
}

TEST_F(Tarvix, MeetsFolderAndTablePermissions) {
  NEEDS(owners);
  const std::string old = withcount(maketable(0, 0) + makerecord("x.bmp", "x.smm", "X"), 1);
  const std::string updated = withcount(old + makerecord("a.bmp", "b.smm", "c"), 2);
  // What a dry run shows of the list, and what a listing shows of updated.
  const std::string shown =
      "Icon 1 (lines 2 to 4):\n"
      "  bitmap:      a.bmp\n"
      "  macro:       b.smm\n"
      "  description: c\n";
  const std::string listed =
      "Icon 1:\n"
      "  bitmap:      x.bmp\n"
      "  macro:       x.smm\n"
      "  description: X\n"
      "Icon 2:\n"
      "  bitmap:      a.bmp\n"
      "  macro:       b.smm\n"
      "  description: c\n"
      "AMIICONS.TBL holds 2 icons in 578 bytes.\n";
  const std::string nojournal =
      safetyfile() + "Could not write TARVIX.JNL: Permission denied.\n" + unchanged;
  const struct {
    const char *what;
    fs::perms folder;
    fs::perms file;
    std::vector<std::string> args;  // with icons.lst, which adds updated's icon
    std::string table;              // before the run
    int status;
    std::string out;
    std::string after;
  } cases[] = {
      // May be entered and written but not listed: found all the same.
      {"execute-only folder", fs::perms(0311), fs::perms(0644), {"icons.lst"}, old, 0,
       "1 icon added.\n", updated},
      {"execute-only folder, a removal", fs::perms(0311), fs::perms(0644), {"-r", "icons.lst"},
       updated, 0, "1 icon removed.\n", old},
      // No journal can be made where nothing may be created: every run that
      // would write one is refused, the dry ones as the real ones.
      {"read-only folder", fs::perms(0555), fs::perms(0644), {"icons.lst"}, old, 1, nojournal,
       old},
      {"read-only folder, a dry run", fs::perms(0555), fs::perms(0644), {"-n", "icons.lst"}, old,
       1, shown + nojournal, old},
      {"read-only folder, a removal", fs::perms(0555), fs::perms(0644), {"-r", "icons.lst"},
       updated, 1, nojournal, updated},
      {"read-only folder, a dry removal", fs::perms(0555), fs::perms(0644),
       {"-n", "-r", "icons.lst"}, updated, 1, shown + nojournal, updated},
      {"read-only folder, a listing", fs::perms(0555), fs::perms(0644), {"-l"}, updated, 0,
       listed, updated},
      // Found, but not to be opened for update; a listing only reads it.
      {"read-only table", fs::perms(0755), fs::perms(0444), {"icons.lst"}, old, 1,
       denied + unchanged, old},
      {"read-only table, a removal", fs::perms(0755), fs::perms(0444), {"-r", "icons.lst"},
       updated, 1, denied + unchanged, updated},
      // The dry removal stops where the removal does, before the list.
      {"read-only table, a dry removal", fs::perms(0755), fs::perms(0444),
       {"-n", "-r", "icons.lst"}, updated, 1, denied + unchanged, updated},
      {"read-only table, a listing", fs::perms(0755), fs::perms(0444), {"-l"}, updated, 0, listed,
       updated},
  };
  // A copy of the program that the other user may run: the build's own
  // folder may be closed to others.
  const fs::path bin = runnablecopy(dir);
  for (const auto &c : cases) {
    writefile(table, c.table);
    writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
    if (!unprivileged(dir)) {
      dropcopy(bin);
      GTEST_SKIP() << "no unprivileged user to run as";
    }
    ASSERT_TRUE(setpermissions(table, c.file));
    ASSERT_TRUE(setpermissions(dir, c.folder));
    Result r = run(c.args, asunprivileged());
    setpermissions(dir, fs::perms(0700));
    setpermissions(table, fs::perms(0644));
    if (c.folder == fs::perms(0311) && !platformcan(unlistedfolders)) {
      // Not found, and so left alone.
      EXPECT_EQ(r.status, 1) << c.what << " (" << whynot(unlistedfolders) << ")";
      EXPECT_EQ(r.out, banner + "Could not find AMIICONS.TBL.\n"
                                "Make sure you are in the Ami Pro directory when you run "
                                "this program.\n")
          << c.what;
      EXPECT_EQ(readfile(table), c.table) << c.what;
    } else {
      EXPECT_EQ(r.status, c.status) << c.what;
      EXPECT_EQ(r.out, banner + c.out) << c.what;
      EXPECT_EQ(readfile(table), c.after) << c.what;
    }
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"}) << c.what;
  }
  dropcopy(bin);
}

TEST_F(Tarvix, SaysWhyAListThatIsThereCannotBeOpened) {
  NEEDS(owners);
  const std::string old = maketable(1, 1);
  writefile(table, old);
  writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  ASSERT_TRUE(setpermissions(dir / "icons.lst", fs::perms(0)));
  if (!unprivileged(dir))
    GTEST_SKIP() << "no unprivileged user to run as";
  if (unprivilegedreads(dir / "icons.lst"))
    GTEST_SKIP() << "this user reads files of mode 0";
  const fs::path bin = runnablecopy(dir);
  Result r = run({"icons.lst"}, asunprivileged());
  dropcopy(bin);
  // Not "Could not find", and no list help: the list is there.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "Could not open icons.lst: Permission denied.\n" + unchanged);
  EXPECT_EQ(readfile(table), old);
}

TEST_F(Tarvix, PutsTheTableBackWhenTheDiskIsFull) {
  NEEDS(sizelimits);
  const std::string old = maketable(4, 4);
  std::string list = "40\r\n";
  for (int i = 0; i < 40; i++)
    list += "c:\\amipro\\icons\\i" + std::to_string(i) + ".bmp\r\nm.smm\r\nIcon\r\n";
  // Room for no journal (it keeps the table's bytes), for a few records,
  // and for all but the last.
  const struct {
    unsigned long long room;
    const char *what;
  } cases[] = {
      {0, "write TARVIX.JNL"},
      {3 * 285, "update AMIICONS.TBL"},
      {39 * 285, "update AMIICONS.TBL"},
  };
  for (const auto &c : cases) {
    writefile(table, old);
    Start capped;
    capped.filesizemost = old.size() + c.room;
    Result r = runlist(list, capped);
    EXPECT_EQ(r.status, 1) << c.room;
    EXPECT_EQ(r.out, banner + (c.room == 0 ? safetyfile() : "") + "Could not " + c.what +
                         ": File too large.\n" + unchanged)
        << c.room;
    EXPECT_EQ(readfile(table), old) << c.room;
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"}) << c.room;
  }
  // With room for all of it the same run succeeds.
  writefile(table, old);
  Start capped;
  capped.filesizemost = old.size() + 40 * 285;
  EXPECT_EQ(runlist(list, capped).status, 0);
  EXPECT_EQ(readfile(table).size(), old.size() + 40 * 285);
}

// A table that the system lets no one write, whatever its permission bits:
// append-only and immutable. The dry run opens it for writing, writing
// nothing, and ends as the real run does.
TEST_F(Tarvix, DryRunEndsAsTheRealRunOnATableTheSystemKeepsFromWrites) {
  NEEDS(fileflags);
  const std::string old = maketable(2, 2);
  writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  for (const char *flag : {"+a", "+i"}) {
    SCOPED_TRACE(flag);
    writefile(table, old);
    ASSERT_TRUE(setflags(table, flag));
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-n", "icons.lst"}, {"icons.lst"}, {"-n", "-r", "icons.lst"}}) {
      Result r = run(args);
      EXPECT_EQ(r.status, 1) << args[0] << ": " << r.out;
      const std::string end = "Could not open AMIICONS.TBL: Operation not permitted.\n";
      EXPECT_NE(r.out.find(end), std::string::npos) << args[0] << ": " << r.out;
    }
    ASSERT_TRUE(setflags(table, flag[1] == 'a' ? "-a" : "-i"));
    EXPECT_EQ(readfile(table), old);
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
  }
  // The listing opens nothing for writing.
  writefile(table, old);
  ASSERT_TRUE(setflags(table, "+i"));
  EXPECT_EQ(run({"-l"}).status, 0);
  setflags(table, "-i");
}

// A disk without room for the icons and the journal: the real run refuses
// before it writes anything, naming the room it needs, and the dry run says
// the same. The table lies alone on a small disk (a tmpfs, which counts
// its room in pages of 4 KiB), in one page; the list beside the disk's
// folder. Without the refusal, where no page is left, the journal's first
// write would fail; where there is room for the journal alone, the records
// would be written until the disk was full, and cut off again. The room is
// that of the table's disk, also where a link leads there from a folder on
// another.
TEST_F(Tarvix, SaysHowMuchRoomTheUpdateNeedsOnAFullDisk) {
  NEEDS(smalldisks);
  const fs::path disk = dir / "disk";
  const std::string old = maketable(4, 4);
  const struct {
    const char *what;
    unsigned long long size;  // the disk's
    int icons;
    bool throughlink;  // run in dir, whose AMIICONS.TBL leads to the disk's
    bool room;         // whether the disk has room for the update
  } cases[] = {
      {"more icons than the disk holds", 64 * 1024, 300, false, false},
      {"no page left", 4 * 1024, 1, false, false},
      {"room for the journal alone", 16 * 1024, 40, false, false},
      {"no page left on the disk that a link leads to", 4 * 1024, 1, true, false},
      {"room for all", 64 * 1024, 40, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.throughlink && !platformcan(links))
      continue;
    std::string list = std::to_string(c.icons) + "\r\n";
    for (int i = 0; i < c.icons; i++)
      list += "c:\\amipro\\icons\\i" + std::to_string(i) + ".bmp\r\nm.smm\r\nIcon\r\n";
    writefile(dir / "icons.lst", list);
    ASSERT_TRUE(mountdisk(disk, c.size));
    writefile(disk / "AMIICONS.TBL", old);
    if (c.throughlink) {
      ASSERT_TRUE(makelink("disk/AMIICONS.TBL", table));
    }
    const fs::path here = c.throughlink ? dir : disk;
    const std::string listname = c.throughlink ? "icons.lst" : "../icons.lst";
    // The records and the journal: its header, the count's block and its
    // checksum (the old end lies in the count's block).
    const long long needed = c.icons * 285 + 48 + static_cast<long long>(old.size()) + 4;
    const std::string refusal = noroom(here, needed) + unchanged;
    for (bool dry : {true, false}) {
      Result r = runtarvix(here, dry ? std::vector<std::string>{"-n", listname}
                                     : std::vector<std::string>{listname});
      if (!c.room) {
        EXPECT_EQ(r.status, 1) << dry;
        EXPECT_EQ(r.out.substr(r.out.size() < refusal.size() ? 0 : r.out.size() - refusal.size()),
                  refusal) << dry;
        EXPECT_EQ(readfile(disk / "AMIICONS.TBL"), old) << dry;
      } else if (dry) {
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(readfile(disk / "AMIICONS.TBL"), old);
      } else {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(withoutfiles(r.out), banner + std::to_string(c.icons) + " icons added.\n");
        EXPECT_EQ(readfile(disk / "AMIICONS.TBL").size(), old.size() + c.icons * 285);
      }
    }
    EXPECT_EQ(othernames(disk), std::vector<std::string>{});
    if (c.throughlink) {
      ASSERT_TRUE(removelink(table));
    }
    unmountdisk(disk);
  }
}

}  // namespace
