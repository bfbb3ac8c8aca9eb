// Whole runs: the dry run, which shows what a run would add to the table
// and warns of lines that look wrong, and changes nothing.

#include <gtest/gtest.h>

#include <string>

#include "endtoend.h"

namespace {

// Empties dir, then puts the table (none where it is empty) and the
// journal (likewise) in it.
void freshfolder(const fs::path &dir, const std::string &table, const std::string &journal) {
  fs::remove_all(dir);
  fs::create_directory(dir);
  if (!table.empty())
    writefile(dir / "AMIICONS.TBL", table);
  if (!journal.empty())
    writefile(dir / "TARVIX.JNL", journal);
}

TEST_F(Tarvix, ShowsWhatADryRunWouldAddAndChangesNothing) {
  const std::string good =
      "2  <- number of icons\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\n"
      "Test icon\r\nc:\\amipro\\icons\\myicon.bmp\r\nc:\\amipro\\macros\\myicon.smm!do(\"Hi.\")\r\n"
      "Caf\xe9 au lait\r\n";
  const std::string first =
      "Icon 1 (lines 2 to 4):\n"
      "  bitmap:      c:\\amipro\\icons\\test.bmp\n"
      "  macro:       c:\\amipro\\macros\\test.smm\n"
      "  description: Test icon\n";
  const std::string second =
      "Icon 2 (lines 5 to 7):\n"
      "  bitmap:      c:\\amipro\\icons\\myicon.bmp\n"
      "  macro:       c:\\amipro\\macros\\myicon.smm!do(\"Hi.\")\n"
      "  description: Caf" + eacute() + " au lait\n";
  const std::string shifted =
      "2\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\nTest icon\r\n\r\n"
      "c:\\amipro\\icons\\myicon.bmp\r\nc:\\amipro\\macros\\myicon.smm\r\nMy icon\r\n";
  const std::string longtext(130, 'x');
  const struct {
    const char *what;
    std::string table;    // "" for none
    std::string journal;  // "" for none
    std::string list;
    int status;
    std::string out;  // after the banner
  } cases[] = {
      {"a good list", maketable(10, 10), "", good, 0,
       first + second +
           rawwarning("7", 7, "Caf" + inconsole(eacute(), "\x82") + " au lait", "Caf\xe9 au lait") +
           unlooked() + "AMIICONS.TBL holds 10 icons; with this list it would hold 12.\n"},
      // Refused as the real run refuses it, once its icon is shown.
      {"a shifted list", maketable(1, 1), "", shifted, 1,
       first +
           "Icon 2 (lines 5 to 7):\n"
           "  bitmap:      \n"
           "  macro:       c:\\amipro\\icons\\myicon.bmp\n"
           "  description: c:\\amipro\\macros\\myicon.smm\n"
           "Line 5 of the list file is empty, and icon 2 cannot work without\n"
           "its bitmap. A blank line that moves the lines below it is the usual cause.\n" +
           unchanged},
      {"a short list", maketable(1, 1), "", "2\r\na.bmp\r\nb.smm\r\nc\r\nd.bmp\r\n", 1,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      a.bmp\n"
       "  macro:       b.smm\n"
       "  description: c\n"
       "The list file ends before icon 2 of 2 is complete: it holds the lines\n"
       "of 1 icon, and line 1 says 2.\n" + unchanged},
      {"a field too long", maketable(1, 1), "", "1\r\na.bmp\r\nb.smm\r\n" + longtext + "\r\n", 1,
       "Line 4 of the list file is longer than 120 characters.\n" + unchanged},
      {"a full field, wrapped", maketable(1, 1), "", "1\r\na.bmp\r\nb.smm\r\n" + longtext.substr(0, 120) + "\r\n", 0,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      a.bmp\n"
       "  macro:       b.smm\n"
       "  description: " + longtext.substr(0, 64) + "\n"
       "               " + longtext.substr(0, 56) + "\n"
       + unlooked() + "AMIICONS.TBL holds 1 icon; with this list it would hold 2.\n"},
      {"a journal there", maketable(1, 1) + "part of a record", makejournalfor(maketable(1, 1), 1),
       "1\r\na.bmp\r\nb.smm\r\nc\r\n", 0,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      a.bmp\n"
       "  macro:       b.smm\n"
       "  description: c\n" +
           safetyfile() +
           "TARVIX.JNL holds an update that did not finish; a run would first put\n"
       "AMIICONS.TBL back as it was before it.\n"
       + unlooked() + "AMIICONS.TBL holds 1 icon; with this list it would hold 2.\n"},
      {"a journal of an update that never began", maketable(1, 1),
       makejournalfor(maketable(1, 1), 1), "1\r\na.bmp\r\nb.smm\r\nc\r\n", 0,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      a.bmp\n"
       "  macro:       b.smm\n"
       "  description: c\n" +
           safetyfile() +
           "TARVIX.JNL is left from an update that finished or never began;\n"
       "a run would remove it.\n"
       + unlooked() + "AMIICONS.TBL holds 1 icon; with this list it would hold 2.\n"},
      // The table is found first, as in the real run.
      {"no table", "", "", good, 1, notable},
      {"no icons", maketable(1, 1), "", "0\r\n", 0,
       "The list asks for no icons: a run would change nothing.\n"},
      // Characters of two and three bytes in UTF-8, as the console shows
      // them; one of four is none that Windows-1252 holds.
      {"characters of two and three bytes", maketable(1, 1), "",
       "1\r\nc:\\amipro\\icons\\caf\xc3\xa9.bmp\r\nb.smm\r\n"
       "\xe2\x80\x9c" "Deal\xe2\x80\x9d \xe2\x80\x93 5 \xe2\x82\xac\r\n",
       0,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      c:\\amipro\\icons\\caf" + eacute() + ".bmp\n"
       "  macro:       b.smm\n"
       "  description: " + inconsole("\xe2\x80\x9c") + "Deal" + inconsole("\xe2\x80\x9d") + " " +
           inconsole("\xe2\x80\x93") + " 5 " + inconsole("\xe2\x82\xac") + "\n"
       + unlooked() + "AMIICONS.TBL holds 1 icon; with this list it would hold 2.\n"},
      {"a character of four bytes", maketable(1, 1), "",
       "1\r\na.bmp\r\nb.smm\r\nSmile \xf0\x9f\x98\x80\r\n", 1,
       "Line 4 of the list file holds a character that Ami Pro cannot\nstore (U+1F600).\n" +
           unchanged},
      {"a count past the limit", maketable(32767, 32767), "", "1\r\na.bmp\r\nb.smm\r\nc\r\n", 1,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      a.bmp\n"
       "  macro:       b.smm\n"
       "  description: c\n"
       "AMIICONS.TBL holds 32767 icons; adding 1 would pass the limit of 32767.\n" +
           unchanged},
  };
  for (const auto &c : cases) {
    freshfolder(dir, c.table, c.journal);
    writefile(dir / "icons.lst", c.list);
    const auto before = snapshot(dir);
    for (const char *option : {"-n", "--dry-run"}) {
      Result r = run({option, "icons.lst"});
      EXPECT_EQ(r.status, c.status) << c.what << ", " << option;
      EXPECT_EQ(r.out, banner + c.out) << c.what << ", " << option;
      EXPECT_TRUE(snapshot(dir) == before) << c.what << ", " << option;
    }
  }
}

TEST_F(Tarvix, DryRunReadsATableThatItMayNotWrite) {
  NEEDS(owners);
  // A table on read-only media, or one that the user may only read: the
  // dry run opens it for reading alone, shows the list, and ends as the
  // real run would, which cannot open it.
  const std::string old = maketable(2, 2);
  writefile(table, old);
  writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  ASSERT_TRUE(unprivileged(dir));
  ASSERT_TRUE(setpermissions(table, fs::perms(0444)));
  const fs::path bin = runnablecopy(dir);
  Result dry = run({"-n", "icons.lst"}, asunprivileged());
  Result real = run({"icons.lst"}, asunprivileged());
  dropcopy(bin);
  const std::string refusal = unwritable("Permission denied") + unchanged;
  EXPECT_EQ(dry.status, 1) << dry.out;
  EXPECT_EQ(dry.out, banner +
                         "Icon 1 (lines 2 to 4):\n"
                         "  bitmap:      a.bmp\n"
                         "  macro:       b.smm\n"
                         "  description: c\n" + refusal);
  EXPECT_EQ(real.status, 1) << real.out;
  EXPECT_EQ(real.out, banner + refusal);
  EXPECT_EQ(readfile(table), old);
}

// text, count times over.
std::string times(const std::string &text, int count) {
  std::string all;
  for (int i = 0; i < count; i++)
    all += text;
  return all;
}

TEST_F(Tarvix, ListsTheIconsThatTheTableHolds) {
  // As a run leaves them: the second record over the first's bytes, which
  // stand behind its shorter texts' zeros.
  const std::string first = makerecord("a.bmp", "a.smm", "First");
  const std::string two =
      maketable(0, 0) + first + makerecord("b.bmp", "b.smm!do(\"Hi.\")", "B", first);
  std::string counted = two;
  counted[6] = 2;
  const std::string oddchars =
      makerecord("caf\xe9.bmp", "b.smm", "\x93" "Deal\x94 \x96 5 \x80 \x81\x07\x7f\xa0|");
  const std::string shown =
      "Icon 1:\n"
      "  bitmap:      a.bmp\n"
      "  macro:       a.smm\n"
      "  description: First\n"
      "Icon 2:\n"
      "  bitmap:      b.bmp\n"
      "  macro:       b.smm!do(\"Hi.\")\n"
      "  description: B\n";
  const struct {
    const char *what;
    std::string table;
    std::string journal;
    int status;
    std::string out;
  } cases[] = {
      {"two icons", counted, "", 0, shown + "AMIICONS.TBL holds 2 icons in 578 bytes.\n"},
      // A record of another program's without the zeros behind its texts:
      // each field within its own bytes, 82, 82 and 121, wrapped at 79
      // columns between characters.
      {"a record without its zeros", maketable(1, 0) + std::string(285, '\xe9'), "", 0,
       "Icon 1:\n  bitmap:      " + times(eacute(), 64) + "\n" + std::string(15, ' ') +
           times(eacute(), 18) + "\n  macro:       " + times(eacute(), 64) + "\n" +
           std::string(15, ' ') + times(eacute(), 18) + "\n  description: " +
           times(eacute(), 64) + "\n" + std::string(15, ' ') + times(eacute(), 57) +
           "\nAMIICONS.TBL holds 1 icon in 293 bytes.\n"},
      {"bytes past the records", counted + "xyz", "", 0,
       "Warning: AMIICONS.TBL holds 3 bytes past the 2 icons that its count\ntakes in.\n" +
           shown + "AMIICONS.TBL holds 2 icons in 581 bytes.\n"},
      {"a count that its bytes cannot hold", maketable(4, 2), "", 1,
       "AMIICONS.TBL is 578 bytes long, but its count of 4 icons takes 1148.\n"
       "It was cut short, or is no icon table: restore it from a backup.\n" + unchanged},
      {"a journal there", counted + "part of a record", makejournalfor(counted, 1), 0,
       safetyfile() + "TARVIX.JNL holds an update that did not finish; a run would first put\n"
       "AMIICONS.TBL back as it was before it.\n" + shown +
           "AMIICONS.TBL holds 2 icons in 578 bytes.\n"},
      {"no table", "", "", 1, notable},
      // Windows-1252's characters as the console shows them, of two bytes
      // and of three in UTF-8; a byte that is no character, and the
      // controls, as '?', the no-break space beside them as itself. No
      // byte of the table is a character of four.
      {"characters of two and three bytes", withcount(maketable(0, 0) + oddchars, 1), "", 0,
       "Icon 1:\n"
       "  bitmap:      caf" + eacute() + ".bmp\n"
       "  macro:       b.smm\n"
       "  description: " + inconsole("\xe2\x80\x9c") + "Deal" + inconsole("\xe2\x80\x9d") + " " +
           inconsole("\xe2\x80\x93") + " 5 " + inconsole("\xe2\x82\xac") + " ???" +
           inconsole("\xc2\xa0", "\xff") + "|\n"
       "AMIICONS.TBL holds 1 icon in 293 bytes.\n"},
  };
  for (const auto &c : cases) {
    freshfolder(dir, c.table, c.journal);
    const auto before = snapshot(dir);
    for (const char *option : {"-l", "--list"}) {
      Result r = run({option});
      EXPECT_EQ(r.status, c.status) << c.what << ", " << option;
      EXPECT_EQ(r.out, banner + c.out) << c.what << ", " << option;
      EXPECT_TRUE(snapshot(dir) == before) << c.what << ", " << option;
    }
  }
}

}  // namespace
