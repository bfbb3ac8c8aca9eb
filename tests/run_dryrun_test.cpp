// Whole runs: the dry run, which shows what a run would add to the table
// and warns of lines that look wrong, and changes nothing.

#include <gtest/gtest.h>

#include <string>

#include "endtoend.h"

namespace {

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
       first + second + rawwarning(7) +
           "AMIICONS.TBL holds 10 icons; with this list it would hold 12.\n"},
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
       "The list file ends before icon 2 of 2 is complete.\n" + unchanged},
      {"a field too long", maketable(1, 1), "", "1\r\na.bmp\r\nb.smm\r\n" + longtext + "\r\n", 1,
       "Line 4 of the list file is longer than 120 characters.\n" + unchanged},
      {"a full field, wrapped", maketable(1, 1), "", "1\r\na.bmp\r\nb.smm\r\n" + longtext.substr(0, 120) + "\r\n", 0,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      a.bmp\n"
       "  macro:       b.smm\n"
       "  description: " + longtext.substr(0, 64) + "\n"
       "               " + longtext.substr(0, 56) + "\n"
       "AMIICONS.TBL holds 1 icon; with this list it would hold 2.\n"},
      {"a journal there", maketable(1, 1) + "part of a record", makejournalfor(maketable(1, 1), 1),
       "1\r\na.bmp\r\nb.smm\r\nc\r\n", 0,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      a.bmp\n"
       "  macro:       b.smm\n"
       "  description: c\n"
       "TARVIX.JNL is there: an update did not finish. The next run that updates\n"
       "AMIICONS.TBL puts that right first.\n"
       "AMIICONS.TBL holds 1 icon; with this list it would hold 2.\n"},
      // The table is found first, as in the real run.
      {"no table", "", "", good, 1, notable},
      {"no icons", maketable(1, 1), "", "0\r\n", 0,
       "The list asks for no icons: a run would change nothing.\n"},
      {"a count past the limit", maketable(32767, 0), "", "1\r\na.bmp\r\nb.smm\r\nc\r\n", 1,
       "Icon 1 (lines 2 to 4):\n"
       "  bitmap:      a.bmp\n"
       "  macro:       b.smm\n"
       "  description: c\n"
       "AMIICONS.TBL holds 32767 icons; adding 1 would pass the limit of 32767.\n" +
           unchanged},
  };
  for (const auto &c : cases) {
    fs::remove_all(dir);
    fs::create_directory(dir);
    if (!c.table.empty())
      writefile(table, c.table);
    if (!c.journal.empty())
      writefile(dir / "TARVIX.JNL", c.journal);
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

}  // namespace
