// Whole runs of TARVIX.COM under DOSBox, through the wrapper's settings
// (see cmake/dosbox-run.in): the memory and the DOS version it needs,
// Ctrl-C and Ctrl-Break, critical errors and full disks among its calls,
// the pause at each screenful, the console's code page, the room on a disk in clusters, the disks a DOS
// user's table lies on, and runs side by side without a lock. Elsewhere
// they are skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "endtoend.h"
#include "int64cases.h"

namespace {

// What a run says where the disk did not take the cut that puts a table
// back, as DOSBox's disk images do not.
const std::string cutignored =
    "Could not put AMIICONS.TBL back: the disk did not cut it to its old length.\n"
    "Copy AMIICONS.TBL, its safety file TARVIX.JNL and the list to another disk\n"
    "and run Tarvix there: it puts the table back and adds the icons. Then copy\n"
    "the table back.\n";

// What a removal says where the disk does not take a cut: it is refused
// before the table is touched.
const std::string cutrefused =
    "Could not remove the icons: the disk did not cut a file short, as a removal\n"
    "must. Copy AMIICONS.TBL and the list to another disk, run the removal there,\n"
    "and copy the table back.\n";

// What a run says where the disk did not take the cut that finishes a
// removal cut off after its count was written.
const std::string finishignored =
    "Could not finish the removal: the disk did not cut AMIICONS.TBL to its new\n"
    "length. Copy AMIICONS.TBL, its safety file TARVIX.JNL and the list to another\n"
    "disk: the next run of Tarvix there finishes the removal first. Then copy the\n"
    "table back.\n";

// Runs tarvix in dir with args under the wrapper's settings (see
// cmake/dosbox-run.in): pairs of a variable's name and value, which are
// unset again afterwards. Its output is without what it says of the
// icons' files, which these cases' lists do not have (withoutfiles).
using settings = std::vector<std::pair<std::string, std::string>>;
Result runwith(const settings &env, const fs::path &dir,
               const std::vector<std::string> &args) {
  for (const auto &[name, value] : env)
    setvariable(name.c_str(), value.c_str());
  Result r = runtarvix(dir, args);
  for (const auto &setting : env)
    setvariable(setting.first.c_str(), nullptr);
  r.out = withoutfiles(r.out);
  return r;
}

// Runs tarvix in dir with args after setup, a DOS command line that the
// wrapper runs first.
Result runafter(const std::string &setup, const fs::path &dir,
                const std::vector<std::string> &args) {
  return runwith({{"DOSBOX_RUN_SETUP", setup}}, dir, args);
}

// Whether a table of got's bytes is the one wanted; when not, says where
// they part, rather than showing both in full.
testing::AssertionResult sametable(const std::string &got, const std::string &want) {
  if (got == want)
    return testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at])
    at++;
  return testing::AssertionFailure() << "the table has " << got.size() << " bytes, "
                                     << want.size() << " wanted; they differ from byte "
                                     << at;
}

// A list of count icons, each with a bitmap line of its own, and the
// table that old becomes with them.
std::string iconlist(int count, const std::string &old, std::string *updated) {
  std::string list = std::to_string(count) + "\r\n", record(285, '\0');
  *updated = old;
  for (int i = 0; i < count; i++) {
    std::string bitmap = "c:\\amipro\\icons\\i" + std::to_string(i) + ".bmp";
    list += bitmap + "\r\nm.smm\r\nIcon\r\n";
    record = makerecord(bitmap, "m.smm", "Icon", record);
    *updated += record;
  }
  int icons = (static_cast<unsigned char>(old[6]) | static_cast<unsigned char>(old[7]) << 8) + count;
  (*updated)[6] = static_cast<char>(icons & 0xff);
  (*updated)[7] = static_cast<char>(icons >> 8);
  return list;
}

TEST_F(Tarvix, StartsOnlyWithRoomForItsStackInItsMemory) {
  NEEDS(dosbox);
  // The tests' DOS helper leaves the run n KiB (more than TARVIX.COM's
  // file, which DOS must load first). In less than 64 KiB the
  // block that DOS gives the program ends below the top of its segment,
  // where DOSBox puts the stack all the same. The KiB that it needs, as
  // the build reckons them from its link (cmake/dosmemory.cmake) and the
  // DOS package's README.TXT gives them: enough, and a KiB less not.
  const char *file = std::getenv("TARVIX_COM_MEMORY");
  ASSERT_NE(file, nullptr) << "TARVIX_COM_MEMORY names no file";
  const int needs = std::atoi(readfile(file).c_str());
  ASSERT_GT(needs, 54) << file;
  // Where it has less, it says so with the same figure.
  const std::string nomemory =
      "Tarvix needs " + std::to_string(needs) + " KB free, as MEM shows it: unload a resident "
      "program.\n";
  const std::string old = maketable(4, 4);
  std::string updated;
  writefile(dir / "icons.lst", iconlist(40, old, &updated));
  const struct {
    int kib;
    int status;
    std::string out;
    std::string after;
  } cases[] = {
      {50, 1, nomemory, old},
      {54, 1, nomemory, old},
      {needs - 1, 1, nomemory, old},
      {needs, 0, banner + "40 icons added.\n", updated},
      {63, 0, banner + "40 icons added.\n", updated},
      {200, 0, banner + "40 icons added.\n", updated},
  };
  for (const auto &c : cases) {
    writefile(table, old);
    Result r = runafter("D:\\DOSFAULT.COM M " + std::to_string(c.kib), dir, {"icons.lst"});
    EXPECT_EQ(r.status, c.status) << c.kib;
    EXPECT_EQ(r.out, c.out) << c.kib;
    EXPECT_TRUE(sametable(readfile(table), c.after)) << c.kib;
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"}) << c.kib;
  }
}

TEST_F(Tarvix, NeedsDOS33OrLater) {
  NEEDS(dosbox);
  const std::string old = maketable(1, 1);
  std::string updated = old + makerecord("a.bmp", "b.smm", "c");
  updated[6] = 2;
  const std::string refused = "Tarvix needs DOS 3.3 or later.\n";
  const struct {
    const char *version;
    int status;
    std::string out;
    std::string after;
  } cases[] = {
      {"2 11", 1, refused, old},
      {"3 20", 1, refused, old},
      {"3 30", 0, banner + "1 icon added.\n", updated},
  };
  writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  for (const auto &c : cases) {
    writefile(table, old);
    Result r = runafter("VER SET "s + c.version, dir, {"icons.lst"});
    EXPECT_EQ(r.status, c.status) << c.version;
    EXPECT_EQ(r.out, c.out) << c.version;
    EXPECT_EQ(readfile(table), c.after) << c.version;
  }
}

TEST_F(Tarvix, WaitsWhileAnotherProgramHoldsTheLock) {
  NEEDS(dosbox);
  // As under SHARE, with another run holding the table for three tries.
  const std::string old = maketable(2, 2);
  std::string updated = old + makerecord("a.bmp", "b.smm", "c");
  updated[6] = 3;
  writefile(table, old);
  writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  Result r = runafter("D:\\DOSFAULT.COM L L 4", dir, {"icons.lst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "1 icon added.\n");
  EXPECT_EQ(readfile(table), updated);
}

// Runs a 40-icon update once for each n = 1, 2, ... with the tests' DOS
// helper making the nth write or read (op) of a file meet fault, until a
// run succeeds because n lies past every call the run makes that fault
// can stop. Every run before must have been stopped, said one of reasons
// and left the table as it was; the last one must have updated it.
void sweep(const fs::path &dir, const std::string &fault,
           const std::vector<std::string> &reasons) {
  const fs::path table = dir / "AMIICONS.TBL";
  const std::string old = maketable(4, 4);
  std::string updated;
  writefile(dir / "icons.lst", iconlist(40, old, &updated));
  int n = 1;
  for (; n <= 40; n++) {
    SCOPED_TRACE(fault + " " + std::to_string(n));
    writefile(table, old);
    Result r = runafter("D:\\DOSFAULT.COM " + fault + " " + std::to_string(n), dir,
                        {"icons.lst"});
    if (r.status == 0) {
      EXPECT_EQ(r.out, banner + "40 icons added.\n");
      EXPECT_EQ(readfile(table), updated);
      EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
      break;
    }
    EXPECT_EQ(r.status, 1);
    bool said = false;
    for (const std::string &reason : reasons)
      said = said || r.out == banner + reason + "\n" + unchanged;
    EXPECT_TRUE(said) << r.out;
    EXPECT_EQ(readfile(table), old);
    // A stop while the journal itself is written removes it, before the
    // run says that the table was not changed.
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
  }
  EXPECT_GT(n, 2) << "the fault stopped fewer than two calls";
  EXPECT_LE(n, 40) << "no run got past the fault";
}

const std::string interrupted = "Could not update AMIICONS.TBL: Interrupted.";

TEST_F(Tarvix, CtrlBreakAmongTheWritesPutsTheTableBack) {
  NEEDS(dosbox);
  sweep(dir, "B W", {interrupted});  // the journal, the records, the count
}

TEST_F(Tarvix, CtrlBreakAmongTheReadsLeavesTheTableAlone) {
  NEEDS(dosbox);
  sweep(dir, "B R", {interrupted});  // the list, the count
}

// Critical errors are answered with Fail, so that the call fails with
// DOS's reason and the update is undone.
TEST_F(Tarvix, UndoesTheUpdateOnAWriteProtectedDisk) {
  NEEDS(dosbox);
  const std::string which = "\nDrive C: is write-protected; make it writable.";
  sweep(dir, "W W", {safetyfile() + "Could not write TARVIX.JNL: Write protected." + which,
                     "Could not update AMIICONS.TBL: Write protected." + which});
}

TEST_F(Tarvix, UndoesTheUpdateWhenTheDriveIsNotReady) {
  NEEDS(dosbox);
  sweep(dir, "N R", {"Could not read icons.lst: Drive not ready.",
                     safetyfile() + "Could not write TARVIX.JNL: Drive not ready.",
                     "Could not update AMIICONS.TBL: Drive not ready."});
}

TEST_F(Tarvix, UndoesTheUpdateWhenTheDiskIsFull) {
  NEEDS(dosbox);
  sweep(dir, "F W", {safetyfile() + "Could not write TARVIX.JNL: Insufficient disk space.",
                     "Could not update AMIICONS.TBL: Insufficient disk space."});
}

// Ctrl-C and Ctrl-Break as typed: the key waits in the BIOS keyboard
// buffer, where DOS finds it at the keyboard status call and DOSBox at no
// call at all, so the run looks for it itself before each line of the
// list. A key typed after the last line finds the run finishing.
TEST_F(Tarvix, TypedCtrlCAmongTheReadsPutsTheTableBack) {
  NEEDS(dosbox);
  sweep(dir, "C R", {interrupted});
}

TEST_F(Tarvix, TypedCtrlCAmongTheWritesPutsTheTableBack) {
  NEEDS(dosbox);
  sweep(dir, "C W", {interrupted});
}

TEST_F(Tarvix, TypedCtrlBreakPutsTheTableBack) {
  NEEDS(dosbox);
  sweep(dir, "K W", {interrupted});
}

// Runs DOSPROBE.COM, the tests' probe of the DOS build's system side, with
// args after setup, under the wrapper's settings env.
Result probe(const fs::path &dir, const std::string &args, const std::string &setup,
             settings env = {}) {
  env.push_back({"DOSBOX_RUN_COMMAND", "D:\\DOSPROBE.COM " + args});
  env.push_back({"DOSBOX_RUN_SETUP", setup});
  return runwith(env, dir, {});
}

// The waits for a key that output of lines makes on a screen of rows
// lines and a prompt: before each line that finds the screen full. With
// paragraphs (the help's), one that does not fit in what is left of the
// screen starts the next: a paragraph runs to its blank line (one that
// ends in a colon goes on with the next), and among the options each
// entry is one, its heading with the first.
long pausesof(const std::string &out, long rows, bool paragraphs) {
  std::vector<std::vector<std::string>> blocks(1);
  std::istringstream in(out);
  bool options = false;
  for (std::string line; std::getline(in, line);) {
    bool entry = options && line[0] != ' ' && line.rfind("Options may", 0) != 0;
    if (line.rfind("Options may", 0) == 0)
      options = false;
    if (paragraphs && entry && !blocks.back().empty() && blocks.back().back() != "Options:")
      blocks.emplace_back();
    blocks.back().push_back(line);
    if (line == "Options:")
      options = true;
    bool colon = blocks.back().size() > 1 && blocks.back()[blocks.back().size() - 2].back() == ':';
    if (paragraphs && line.empty() && !colon)
      blocks.emplace_back();
  }
  long pauses = 0, used = 0;
  for (const auto &block : blocks) {
    if (paragraphs && used > 0 && used + static_cast<long>(block.size()) > rows) {
      pauses++;
      used = 0;
    }
    for (size_t n = 0; n < block.size(); n++, used++)
      if (used == rows) {
        pauses++;
        used = 0;
      }
  }
  return pauses;
}

TEST_F(Tarvix, PausesAtEachScreenfulOnlyOnTheScreen) {
  NEEDS(dosbox);
  std::string table;
  writefile(dir / "AMIICONS.TBL", maketable(0, 0));
  writefile(dir / "ICONS.LST", iconlist(12, maketable(0, 0), &table));
  // Twelve icons whose bitmap and macro each look wrong, with a slip of
  // another kind in each description, an icon the table holds already and
  // lines left over: more warnings than a screen holds, summed up as they
  // are a kind at a time.
  const char *const slips[] = {" Warned", "Warned ", " Warned ", "Warned <- a note",
                               "\"Warned\"", "Caf\xe9"};
  std::string warned = "13\r\n";
  for (int i = 0; i < 12; i++)
    warned += "w" + std::to_string(i) + ".x\r\nm.y\r\n" + slips[i % 6] + "\r\n";
  warned += "c:\\amipro\\icons\\i0.bmp\r\nm.smm\r\nIcon\r\nleft\r\nover\r\n";
  writefile(dir / "WARNED.LST", warned);
  // The listing, the help, a dry run's icons and a run's warnings.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"/L"}, {"/?"}, {"/N", "ICONS.LST"}, {"WARNED.LST"}}) {
    std::string line;
    for (const std::string &arg : args)
      line += " " + arg;
    // Into a file it does not wait: the run ends by itself.
    writefile(dir / "AMIICONS.TBL", table);
    Result r = runtarvix(dir, args);
    ASSERT_EQ(r.status, 0) << line << ": " << r.out;
    // On DOSBox's screen of 25 rows: 24 lines, then a wait for a key; the
    // help's paragraphs each on one screen.
    const long pauses = pausesof(r.out, 24, args[0] == "/?");
    ASSERT_GE(pauses, 1) << line << ": " << r.out;
    for (long keys : {pauses, pauses - 1}) {
      SCOPED_TRACE(line + ", " + std::to_string(keys) + " keys typed ahead");
      fs::remove(dir / "DONE.TXT");
      writefile(dir / "AMIICONS.TBL", table);
      writefile(dir / "PAGE.BAT", "@ECHO OFF\r\nD:\\DOSPROBE.COM KEYS " + std::to_string(keys) +
                                      " >NUL\r\nD:\\TARVIX.COM" + line +
                                      "\r\nIF ERRORLEVEL 1 GOTO END\r\nECHO done>C:\\DONE.TXT\r\n:END\r\n");
      Result paged = runwith({{"DOSBOX_RUN_SETUP", "CALL C:\\PAGE.BAT"},
                              {"DOSBOX_RUN_COMMAND", "D:\\DOSPROBE.COM CODEPAGE"},
                              {"DOSBOX_RUN_SECONDS", "20"}},
                             dir, {});
      // A key for each wait ends the run; one too few leaves it waiting
      // until DOSBox is stopped.
      EXPECT_EQ(paged.status, keys == pauses ? 0 : 125) << paged.out;
      EXPECT_EQ(fs::exists(dir / "DONE.TXT"), keys == pauses);
      // A run stopped while it waits leaves the table that the next run
      // finds whole: as it was, or, where the wait came after its result
      // (the way back that a warned run ends with), with its icons.
      if (keys < pauses) {
        Result next = runtarvix(dir, {"/L"});
        EXPECT_EQ(next.status, 0) << next.out;
        const std::string after = readfile(dir / "AMIICONS.TBL");
        const size_t added = args[0] == "WARNED.LST" ? 13 : 0;
        EXPECT_TRUE(after == table ||
                    (added > 0 && after.size() == table.size() + added * 285 &&
                     after.compare(8, table.size() - 8, table, 8) == 0))
            << "the table has " << after.size() << " bytes";
      }
    }
  }
}

TEST_F(Tarvix, TellsTheConsoleCodePage) {
  NEEDS(dosbox);
  // DOSBox's KEYB loads a code page as DOS's does.
  const struct {
    const char *setup;
    std::string out;
  } cases[] = {
      {"REM", "437\n"},
      {"KEYB GR 850", "850\n"},
      {"KEYB GR 437", "437\n"},
  };
  for (const auto &c : cases) {
    Result r = probe(dir, "CODEPAGE", c.setup);
    EXPECT_EQ(r.status, 0) << c.setup;
    EXPECT_EQ(r.out, c.out) << c.setup;
  }
}

TEST_F(Tarvix, LooksForAListsFilesAsDosOpensThem) {
  NEEDS(dosbox);
  // C: is the case's folder, and the current one; DOSBox finds its files
  // in any case.
  const std::string bmp = "BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s + std::string(52, '\0');
  fs::create_directories(dir / "icons");
  fs::create_directories(dir / "MACROS");
  writefile(dir / "icons" / "test.bmp", bmp);
  writefile(dir / "icons" / "Notes.BMP", "This is a text file named notes.bmp.\r\n");
  writefile(dir / "icons" / "longnameicon.bmp", bmp);  // which DOS cannot open by its name
  writefile(dir / "icons" / "longname.bmp", bmp);      // and that name cut short
  writefile(dir / "MACROS" / "MY.SMM", "");
  fs::create_directories(dir / "icons" / "folder.bmp");
  const struct {
    const char *line;
    std::string out;
  } cases[] = {
      {"B C:\\ICONS\\TEST.BMP", "found C:\\ICONS\\TEST.BMP"},
      {"B icons\\test.bmp", "found C:\\ICONS\\TEST.BMP"},
      {"B \\icons\\test.bmp", "found C:\\ICONS\\TEST.BMP"},
      {"B c:icons/test.bmp", "found C:\\ICONS\\TEST.BMP"},
      {"B ICONS\\NOTES.BMP", "notbmp C:\\ICONS\\NOTES.BMP"},
      {"M ICONS\\NOTES.BMP", "found C:\\ICONS\\NOTES.BMP"},
      {"M macros\\my.smm!do(\"Hi!\")", "found C:\\MACROS\\MY.SMM"},
      {"B ICONS\\GONE.BMP", "missing C:\\ICONS\\GONE.BMP"},
      {"M GONE\\MY.SMM", "missing C:\\GONE\\MY.SMM"},
      {"B Q:\\ICONS\\TEST.BMP", "missing Q:\\ICONS\\TEST.BMP"},
      {"B ICONS\\LONGNAMEICON.BMP", "longname ICONS\\LONGNAMEICON.BMP"},
      {"B LONGFOLDER\\TEST.BMP", "longname LONGFOLDER\\TEST.BMP"},
      {"B ICONS\\TEST.BMPX", "longname ICONS\\TEST.BMPX"},
      {"B ICONS\\A.B.BMP", "longname ICONS\\A.B.BMP"},
      {"B ICONS\\FOLDER.BMP", "found C:\\ICONS\\FOLDER.BMP"},  // DOS: access denied
      {"B ICONS\\NUL.BMP", "missing C:\\ICONS\\NUL.BMP"},        // a device, not read
  };
  std::string looks, expected;
  for (const auto &c : cases) {
    looks += c.line + "\r\n"s;
    expected += c.out + "\n";
  }
  writefile(dir / "LOOKS.TXT", looks);
  Result r = probe(dir, "LOOK C:\\LOOKS.TXT", "REM");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected);
  r = probe(dir, "FULL -", "REM");
  EXPECT_EQ(r.out, "C:\\\n");
}

// The compiler calls the DOS library's helpers for 64-bit shifts,
// products, quotients and remainders (the table's offsets, the room on a
// disk); each gives what the host's arithmetic gives.
TEST_F(Tarvix, WorksSixtyFourBitArithmeticAsTheHostDoes) {
  NEEDS(dosbox);
  std::string expected;
  for (const int64case &c : int64cases) {
    const long long sn = static_cast<long long>(c.n), sd = static_cast<long long>(c.d);
    const unsigned long long values[] = {
        c.n / c.d,
        c.n % c.d,
        static_cast<unsigned long long>(sn / sd),
        static_cast<unsigned long long>(sn % sd),
        c.n << c.shift,
        c.n >> c.shift,
        static_cast<unsigned long long>(sn >> c.shift),
        c.n * c.d};
    std::string line;
    for (unsigned long long v : values) {
      line += ' ';
      for (int bit = 60; bit >= 0; bit -= 4)
        line += "0123456789abcdef"[(v >> bit) & 15];
    }
    expected += line.substr(1) + "\n";
  }
  Result r = probe(dir, "INT64", "REM");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected);
}

TEST_F(Tarvix, CountsTheRoomOnTheDiskInWholeClusters) {
  NEEDS(dosbox);
  // C: shows 100 free clusters of 1 KiB. The bytes go to two files, the
  // table and the journal, each of which may end in a cluster that it
  // fills only in part: one cluster more than the bytes fill.
  const std::string full = "-1 Insufficient disk space\n";
  const struct {
    long bytes;
    std::string out;
  } cases[] = {
      {0, "0\n"},
      {1, "0\n"},
      {99 * 1024, "0\n"},
      {99 * 1024 + 1, full},
      {100 * 1024, full},
      {32767L * 285 + 8217, full},
  };
  for (const auto &c : cases) {
    Result r = probe(dir, "ROOM " + std::to_string(c.bytes), "REM", {{"DOSBOX_RUN_FREE", "100"}});
    EXPECT_EQ(r.status, 0) << c.bytes;
    EXPECT_EQ(r.out, c.out) << c.bytes;
  }
}

// The disks a DOS user's table lies on: a folder of the host that DOSBox
// mounts, and FAT images that DOSBox's imgmount mounts with a FAT driver of
// its own, a 1.44 MB floppy and a hard disk with a partition table.
class TarvixOnDisk : public Tarvix, public testing::WithParamInterface<const char *> {};

TEST_P(TarvixOnDisk, LeavesTheTableAsItSays) {
  NEEDS(dosbox);
  const std::string disk = GetParam();
  const bool image = disk != "folder";
  const std::string old = maketable(4, 4);
  const std::string rec = makerecord("x.bmp", "x.smm", "X");
  const std::string cutoff = old + rec + rec.substr(0, 100);
  std::string withone = old + makerecord("a.bmp", "b.smm", "c");
  withone[6] = 5;
  std::string ignored;
  // Refused at the 31st icon, when the records of 30 could be in the table.
  std::string refused = iconlist(40, old, &ignored);
  const std::string thirtyfirst = "c:\\amipro\\icons\\i30.bmp";
  refused.replace(refused.find(thirtyfirst), thirtyfirst.size(), std::string(90, 'x'));
  // About 1.7 MB of records, where 1 MiB is free.
  const std::string big = iconlist(6000, old, &ignored);
  // The table after a run of a list of two icons, which a removal takes
  // back, and the same with its count lowered by a removal cut off.
  std::string withtwo;
  const std::string two = iconlist(2, old, &withtwo);
  const std::string lowered = withcount(withtwo, 4);
  const std::string one = "1\r\na.bmp\r\nb.smm\r\nc\r\n";
  const std::string preview =
      "Icon 1 (lines 2 to 4):\n  bitmap:      a.bmp\n  macro:       b.smm\n"
      "  description: c\n";
  std::string previewtwo;
  for (int i = 0; i < 2; i++)
    previewtwo += "Icon " + std::to_string(i + 1) + " (lines " + std::to_string(3 * i + 2) +
                  " to " + std::to_string(3 * i + 4) + "):\n  bitmap:      c:\\amipro\\icons\\i" +
                  std::to_string(i) + ".bmp\n  macro:       m.smm\n  description: Icon\n";
  // What a run says where the disk has no room for bytes: the records and
  // the journal, here its header, the count's block (which holds the old
  // end) and its checksum.
  const size_t journal = 48 + old.size() + 4;
  auto noroom = [&](size_t bytes) { return ::noroom(dir, static_cast<long long>(bytes)); };
  const std::string readonly = unwritable("Access denied") + unchanged;
  const struct {
    const char *what;
    std::string journal;  // TARVIX.JNL before the run, if any
    std::string table;
    std::string list;
    const char *free;  // KiB free on the disk, or "" for the disk's own
    int status;
    std::string out;
    std::string after;
    bool keepsjournal;
    std::vector<std::string> args = {"icons.lst"};
    bool readonly = false;  // the table marked read-only, in an image alone
  } cases[] = {
      // Every line is judged before the table is touched, so that nothing
      // needs to be cut off again.
      {"a refused list", "", old, refused, "", 1,
       banner + "Line 92 of the list file is longer than 80 characters.\n" + unchanged, old,
       false},
      // An earlier run was cut off among its records. DOSBox's FAT driver
      // does not shorten a file at a write of no bytes: on an image the
      // records cannot be cut off, and the run must say so and stop.
      {"an earlier run's part update", journalfor(old, 2), cutoff, "1\r\na.bmp\r\nb.smm\r\nc\r\n", "",
       image ? 2 : 0,
       image ? banner + cutignored
             : banner + "AMIICONS.TBL held part of an update that did not finish;\n"
                        "it was put back as it was.\n1 icon added.\n",
       image ? cutoff : withone, image},
      // Refused before the journal is written, by the free space DOS shows.
      {"a full disk", "", old, big, "1024", 1, banner + noroom(6000 * 285 + journal) + unchanged,
       old, false},
      // Two icons and their journal, 1770 bytes, where 2 KiB are free: a
      // cluster more than they fill, since each of the two files may end
      // in one that it fills in part. The dry run ends as the run does.
      {"a small list on a full disk", "", old, two, "2", 1,
       banner + noroom(2 * 285 + journal) + unchanged, old, false},
      {"a dry run on a full disk", "", old, two, "2", 1,
       banner + previewtwo + noroom(2 * 285 + journal) + unchanged, old, false,
       {"/N", "icons.lst"}},
      // A removal cuts the table: where the disk does not take a cut, it
      // is refused before the table is touched, its journal removed.
      {"a removal", "", withtwo, two, "", image ? 1 : 0,
       image ? banner + cutrefused + unchanged : banner + "2 icons removed.\n",
       image ? withtwo : old, false, {"/R", "icons.lst"}},
      // An earlier removal was cut off once its count was written: the
      // next run finishes it, where the disk takes the cut.
      {"an earlier run's part removal",
       makeremovaljournalfor(withtwo, 2, identityof(dir / "AMIICONS.TBL")), lowered, one, "",
       image ? 2 : 0,
       image ? banner + finishignored
             : banner + "AMIICONS.TBL held part of a removal that did not finish;\n"
                        "it was finished.\n1 icon added.\n",
       image ? lowered : withone, image},
      // DOSBox's FAT driver writes a read-only file all the same: the run
      // looks at the attribute itself, and ends as the dry run does.
      {"a read-only table", "", old, one, "", 1, banner + readonly, old, false, {"icons.lst"},
       true},
      {"a dry run on a read-only table", "", old, one, "", 1, banner + preview + readonly, old,
       false, {"/N", "icons.lst"}, true},
      {"a removal from a read-only table", "", withtwo, two, "", 1, banner + readonly, withtwo,
       false, {"/R", "icons.lst"}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(disk + ", " + c.what);
    // DOSBox's mount of a folder shows no attributes: the folder's
    // read-only table is run_files_test's, where a system can mark one.
    if (c.readonly && !image)
      continue;
    fs::remove(dir / "TARVIX.JNL");
    if (!c.journal.empty())
      writefile(dir / "TARVIX.JNL", c.journal);
    writefile(table, c.table);
    writefile(dir / "icons.lst", c.list);
    settings env = {{"DOSBOX_RUN_DISK", disk}};
    if (*c.free != '\0')
      env.push_back({"DOSBOX_RUN_FREE", c.free});
    if (c.readonly)
      env.push_back({"DOSBOX_RUN_READONLY", "AMIICONS.TBL"});
    Result r = runwith(env, dir, c.args);
    ASSERT_NE(r.status, 125) << "the wrapper could not run DOSBox";
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(sametable(readfile(table), c.after));
    if (c.keepsjournal) {
      EXPECT_EQ(readfile(dir / "TARVIX.JNL"), c.journal);
      EXPECT_EQ(othernames(dir), (std::vector<std::string>{"TARVIX.JNL", "icons.lst"}));
    } else {
      EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, TarvixOnDisk, testing::Values("folder", "floppy", "hdd"),
                         [](const testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param);
                         });

TEST_F(Tarvix, ParallelRunsReportOnlyWhatTheTableHolds) {
  NEEDS(dosbox);
  // DOSBox gives TARVIX.COM no lock, and several DOSBoxes may share a
  // folder of the host. A run may fail then, but one that says it added its
  // icons must have them all in the table, within its count.
  const int runs = 4, icons = 2000;
  const std::string old = maketable(5, 5);
  writefile(table, old);
  std::vector<std::string> blocks;
  std::vector<Child> children;
  for (int run = 0; run < runs; run++) {
    std::string name = "list" + std::to_string(run) + ".lst";
    std::string list = std::to_string(icons) + "\r\n", block, record(285, '\0');
    for (int icon = 0; icon < icons; icon++) {
      std::string bitmap = "run" + std::to_string(run) + ".bmp",
                  macro = "icon" + std::to_string(icon) + ".smm";
      list += bitmap + "\r\n" + macro + "\r\nd\r\n";
      record = makerecord(bitmap, macro, "d", record);
      block += record;
    }
    writefile(dir / name, list);
    blocks.push_back(block);
    children.push_back(starttarvix(dir, {name}));
  }
  std::vector<Result> results;
  for (const Child &c : children)
    results.push_back(collect(c));
  const std::string got = readfile(table);
  ASSERT_GE(got.size(), 8u);
  const size_t count = static_cast<unsigned char>(got[6]) | static_cast<unsigned char>(got[7]) << 8;
  const size_t counted = std::min(got.size(), 8 + count * 285);
  int succeeded = 0;
  for (int run = 0; run < runs; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    const Result &r = results[static_cast<size_t>(run)];
    ASSERT_NE(r.status, 125) << "the wrapper could not run DOSBox";
    if (r.status != 0) {
      EXPECT_EQ(r.out.substr(0, banner.size()), banner);
      continue;
    }
    succeeded++;
    EXPECT_EQ(withoutfiles(r.out), banner + std::to_string(icons) + " icons added.\n");
    size_t at = got.find(blocks[static_cast<size_t>(run)]);
    ASSERT_NE(at, std::string::npos) << "its records are not all in the table";
    EXPECT_EQ((at - 8) % 285, 0u);
    EXPECT_LE(at + blocks[static_cast<size_t>(run)].size(), counted)
        << "its records lie beyond the count";
  }
  std::printf("%d of %d runs succeeded\n", succeeded, runs);
}

}  // namespace
