// Whole runs: the judge of a list's icons, the same in the dry run and in
// the real run. Each mistake a list's writer makes is refused, the line
// named and the table as it was, or warned of, line by line, before the
// run's usual result.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "endtoend.h"

namespace {

// The refusal of line's name of a file, which holds what.
std::string notaname(int line, const std::string &what, const std::string &deleted = "each one") {
  return "Line " + std::to_string(line) + " of the list file holds " + what +
         ", which no\nfile's name can hold: delete " + deleted + ".\n";
}
std::string noteinname(int line) {
  return notaname(line, "a note after \"<-\"", "the note, from the blank before \"<-\" on");
}

// The warning of an icon on line that the table holds as its icon index.
std::string repeated(int line, int index) {
  return "Warning: line " + std::to_string(line) + " starts an icon already in AMIICONS.TBL, as its icon " +
         std::to_string(index) + ".\n";
}

std::string emptyline(int line, int icon, const char *field) {
  return "Line " + std::to_string(line) + " of the list file is empty, and icon " +
         std::to_string(icon) + " cannot work without\nits " + field +
         ". A blank line that moves the lines below it is the usual cause.\n";
}

// A table whose count takes in the records given, followed by extra, bytes
// that no count takes in.
std::string tableof(const std::vector<std::string> &records, const std::string &extra = "") {
  std::string t = maketable(static_cast<int>(records.size()), 0);
  for (const std::string &r : records)
    t += r;
  return t + extra;
}

// What is left of a dry run's output without the icons it shows: the
// lines of each "Icon N (lines ...):" and its fields, each behind its
// name and going on under itself.
std::string findings(const std::string &out) {
  std::string left;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = out.substr(start, end + 1 - start);
    bool shown = false;
    for (const char *heading : {"Icon ", "  bitmap:", "  macro:", "  description:", "               "})
      shown = shown || line.rfind(heading, 0) == 0;
    if (!shown)
      left += line;
  }
  return left + out.substr(start);
}

struct Case {
  const char *what;
  std::string table;
  std::string list;
  std::vector<std::string> options;  // before the list's name
  bool refused;
  std::string said;  // the findings, before the result line
  bool raw = false;  // warned of lines not UTF-8, as the real run's last words say
};

// A list of the icons given, each its three lines.
std::string listof(const std::vector<std::string> &icons) {
  std::string list = std::to_string(icons.size()) + "\r\n";
  for (const std::string &icon : icons)
    list += icon;
  return list;
}

std::vector<Case> cases() {
  const std::string icon = "c:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\nTest icon\r\n";
  const std::string record =
      makerecord("c:\\amipro\\icons\\test.bmp", "c:\\amipro\\macros\\test.smm", "Test icon");
  const std::string one = maketable(1, 1);
  const std::string longer =
      makerecord("c:\\amipro\\icons\\a much longer name.bmp", "c:\\amipro\\macros\\a longer one.smm",
                 "A description longer than the next");
  return {
      {"a good list", one, "1\r\n" + icon, {}, false, ""},
      // Refused: an icon cannot work without its bitmap or its macro.
      {"a blank line between icons", one,
       "2\r\n" + icon + "\r\nc:\\amipro\\icons\\my.bmp\r\nc:\\amipro\\macros\\my.smm\r\nMine\r\n",
       {}, true, emptyline(5, 2, "bitmap")},
      {"a count one too high, blank lines at the end", one, "2\r\n" + icon + "\r\n\r\n\r\n", {},
       true, emptyline(5, 2, "bitmap")},
      {"an empty macro", one, "1\r\nc:\\amipro\\icons\\test.bmp\r\n\r\nTest icon\r\n", {}, true,
       emptyline(3, 1, "macro")},
      {"an empty description is allowed", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\n\r\n", {}, false, ""},
      // Refused: unmarked UTF-8 that Windows-1252 cannot store all of.
      {"unmarked utf-8 outside windows-1252", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\n"
       "\xc5\x81\xc3\xb3" "d\xc5\xba \xe2\x80\x93 \xe2\x80\x9cquote\xe2\x80\x9d\r\n",
       {}, true,
       "Line 4 of the list file holds a character that Ami Pro cannot\nstore (U+0141).\n"},
      // The help screen's list typed in as it stands, and the list of an
      // older help, whose lines carried notes: refused, since no file's
      // name holds one.
      {"the help screen's list", one,
       "2\r\n"
       "c:\\amipro\\icons\\test.bmp\r\n"
       "c:\\amipro\\macros\\test.smm\r\n"
       "Test icon\r\n"
       "c:\\amipro\\icons\\myicon.bmp\r\n"
       "c:\\amipro\\macros\\myicon.smm!do(\"Hi.\")\r\n"
       "My icon that says \"hi\"\r\n",
       {}, false, ""},
      {"the older help screen's notes", one,
       "2  <- number of icons\r\n"
       "c:\\amipro\\icons\\test.bmp  <- bitmap file for first icon\r\n"
       "c:\\amipro\\macros\\test.smm  <- macro filename for first icon\r\n"
       "Test icon  <- description of first icon\r\n"
       "c:\\amipro\\icons\\myicon.bmp  <- bitmap file for second icon\r\n"
       "c:\\amipro\\macros\\myicon.smm!do(\"Hi.\")  <- macro for second icon\r\n"
       "My icon that says \"hi\" <- description of second icon\r\n",
       {}, true, noteinname(2)},
      // A note on one line alone: looked for in every field, not only up
      // to the record's first zero; in a macro's name of a file refused, in
      // its call or the description warned of.
      {"a note on the macro line alone", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm  <- the macro\r\n"
       "Test icon\r\n",
       {}, true, noteinname(3)},
      {"a note after a macro's call", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm!do()  <- the macro\r\n"
       "Test icon\r\n",
       {}, false,
       "Warning: line 3 holds a note after \"<-\"; it is stored as part of the line.\n"},
      // A note whose "<-" ends the name: the character alone.
      {"an arrow at a bitmap's end", one,
       "1\r\nc:\\amipro\\icons\\test.bmp <-\r\nc:\\amipro\\macros\\test.smm\r\nTest icon\r\n",
       {}, true, notaname(2, "the character <")},
      {"a note on the description line alone", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\n"
       "Test icon <- what it says\r\n",
       {}, false,
       "Warning: line 4 holds a note after \"<-\"; it is stored as part of the line.\n"},
      // An arrow without the blank before it is no note.
      {"an arrow that is no note", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\nUndo<- redo\r\n", {},
       false, ""},
      // The older usage screen's quotes typed in: in a name refused, in the
      // description warned of, in a macro's call what it says.
      {"fields in double quotes", one,
       "1\r\n\"c:\\amipro\\icons\\test.bmp\"\r\n\"c:\\amipro\\icons\\test.smm\"\r\n\"Test icon\"\r\n",
       {}, true, notaname(2, "the character \"")},
      {"a macro's name in double quotes", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\n\"c:\\amipro\\macros\\test.smm\"\r\nTest icon\r\n",
       {}, true, notaname(3, "the character \"")},
      {"a description in double quotes", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm!do(\"x\")\r\n"
       "\"Test icon\"\r\n",
       {}, false, "Warning: line 4 is in double quotes, which are stored too.\n"},
      // Each character that no file's name holds, in a bitmap's name and in
      // a macro's, at each end and within, past sixteen and before.
      {"a question mark in a bitmap", one,
       "1\r\nc:\\amipro\\icons\\te?t.bmp\r\nc:\\amipro\\macros\\test.smm\r\nTest icon\r\n",
       {}, true, notaname(2, "the character ?")},
      {"a star in a macro's name", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\*.smm!do()\r\nTest icon\r\n",
       {}, true, notaname(3, "the character *")},
      {"a bar at a short bitmap's end", one,
       "1\r\nt.bmp|\r\nc:\\amipro\\macros\\test.smm\r\nTest icon\r\n", {}, true,
       notaname(2, "the character |")},
      {"a greater-than sign at a long bitmap's start", one,
       "1\r\n>c:\\amipro\\icons\\a long name of a bitmap.bmp\r\nc:\\amipro\\macros\\test.smm\r\n"
       "Test icon\r\n",
       {}, true, notaname(2, "the character >")},
      {"a tab in a bitmap's name", one,
       "1\r\n\tc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\nTest icon\r\n",
       {}, true, notaname(2, "a control character (a tab?)")},
      {"a control character at a long macro's end", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\a long name of a macro\x1b!do()\r\n"
       "Test icon\r\n",
       {}, true, notaname(3, "a control character (a tab?)")},
      // All of them are in a macro's call, and in a description.
      {"what no name holds, after a macro's call and in a description", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm!do(\"<a|b>?*\")\r\n"
       "Is a > b? \"Yes\" | *no*\r\n",
       {}, false, ""},
      // The warnings before a refusal are said before it, the reader's too.
      {"a warning, then a line too long", one,
       "2\r\nc:\\amipro\\icons\\test.bpm\r\nc:\\amipro\\macros\\test.smm\r\nTest icon\r\n" +
           std::string(81, 'x') + "\r\nc:\\amipro\\macros\\my.smm\r\nMine\r\n",
       {}, true,
       "Warning: line 2 does not end in .bmp, as a bitmap's name does.\n"
       "Line 5 of the list file is longer than 80 characters.\n"},
      {"a warning, then a refusal", one,
       "2\r\nc:\\amipro\\icons\\test.bpm\r\nc:\\amipro\\macros\\test.smm\r\nTest icon\r\n"
       "\"c:\\amipro\\icons\\my.bmp\"\r\nc:\\amipro\\macros\\my.smm\r\nMine\r\n",
       {}, true,
       "Warning: line 2 does not end in .bmp, as a bitmap's name does.\n" +
           notaname(5, "the character \"")},
      // Blanks said as such, not as a wrong ending; each kind once.
      {"blanks at a field's ends", one,
       "1\r\nc:\\amipro\\icons\\test.bmp \r\n c:\\amipro\\macros\\test.smm\r\n\tTest icon \r\n", {},
       false,
       "Warning: line 4 starts and ends with blanks, which are stored too.\n"
       "Warning: line 3 starts with a blank, which is stored too.\n"
       "Warning: line 2 ends with a blank, which is stored too.\n"},
      // A tab alone at one end, the other end clean: a blank all the same.
      {"a tab at a field's start alone, or at its end alone", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm!do()\t\r\n\tTest icon\r\n",
       {}, false,
       "Warning: line 4 starts with a blank, which is stored too.\n"
       "Warning: line 3 ends with a blank, which is stored too.\n"},
      // Fields that are one blank alone: a blank at both ends, and no name.
      {"fields of one blank", one, "1\r\n \r\n \r\n\t\r\n", {}, false,
       "Warning: lines 2, 3 and 4 start and end with blanks,\nwhich are stored too.\n"
       "Warning: line 2 does not end in .bmp, as a bitmap's name does.\n"
       "Warning: line 3 does not name a .smm file, as a macro does.\n"},
      // The same slip in every icon: once, with the first lines, and how
      // many in all.
      {"two icons' slips", one,
       listof({"c:\\amipro\\icons\\a.bpm\r\nc:\\amipro\\macros\\a.smm\r\nA\r\n",
               "c:\\amipro\\icons\\b.bpm\r\nc:\\amipro\\macros\\b.smm\r\nB\r\n"}),
       {}, false,
       "Warning: lines 2 and 5 do not end in .bmp,\nas a bitmap's name does.\n"},
      {"three icons' slips, two a line", one,
       [] {
         std::vector<std::string> icons;
         for (char c : {'a', 'b', 'c'})
           icons.push_back(std::string(" c:\\amipro\\icons\\") + c + ".bpm\r\nc:\\amipro\\macros\\" +
                           c + ".smm\r\nA\r\n");
         return listof(icons);
       }(),
       {}, false,
       "Warning: lines 2, 5 and 8 start with a blank,\nwhich is stored too.\n"
       "Warning: lines 2, 5 and 8 do not end in .bmp,\nas a bitmap's name does.\n"},
      {"nine icons' slips", one,
       [] {
         std::vector<std::string> icons;
         for (int i = 0; i < 9; i++)
           icons.push_back("c:\\amipro\\icons\\" + std::to_string(i) + ".bmp\r\nc:\\amipro\\macros\\" +
                           std::to_string(i) + (i == 4 ? ".smm" : ".mac") + "\r\nA\r\n");
         return listof(icons);
       }(),
       {}, false,
       "Warning: lines 3, 6, 9 and 5 more do not name a .smm file,\nas a macro does.\n"},
      {"wrong endings", one,
       "1\r\nc:\\amipro\\icons\\test.bpm\r\nc:\\amipro\\macros\\test.mac!do(\"x.smm\")\r\nTest icon\r\n",
       {}, false,
       "Warning: line 2 does not end in .bmp, as a bitmap's name does.\n"
       "Warning: line 3 does not name a .smm file, as a macro does.\n"},
      // No dot where the ending would start, and a name too short for one.
      {"no ending at all", one, "1\r\nc:\\amipro\\icons\\test\r\nm\r\nTest icon\r\n", {}, false,
       "Warning: line 2 does not end in .bmp, as a bitmap's name does.\n"
       "Warning: line 3 does not name a .smm file, as a macro does.\n"},
      {"endings in any case", one,
       "1\r\nC:\\AMIPRO\\ICONS\\TEST.BMP\r\nC:\\AMIPRO\\MACROS\\TEST.SMM!DO()\r\nTest icon\r\n", {},
       false, ""},
      // Lines after the last icon, blank ones at the end not counted.
      {"lines left over", one, "1\r\n" + icon + "c:\\amipro\\icons\\my.bmp\r\n\r\nMine\r\n\r\n\r\n",
       {}, false,
       "Warning: 3 lines from line 5 on are not read; is the count too small?\n"},
      {"one line left over", one, "1\r\n" + icon + "\r\nc:\\amipro\\icons\\my.bmp", {}, false,
       "Warning: line 6, after the last icon, is not read; is the count too small?\n"},
      {"blank lines alone at the end", one, "1\r\n" + icon + "\r\n\r\n", {}, false, ""},
      // Not UTF-8 and no code page: the e acute of code page 437, 82.
      {"not utf-8, no code page", one,
       "1\r\nc:\\amipro\\icons\\caf\x82.bmp\r\nc:\\amipro\\macros\\test.smm\r\nCaf\x82\r\n", {},
       false,
       rawwarning("2 and 4", 2, "c:\\amipro\\icons\\caf" + inconsole("\u201a") + ".bmp",
                  "c:\\amipro\\icons\\caf\x82.bmp"),
       true},
      // A run that was warned of says how to take it back with the code
      // page as given.
      {"a line left over, code page named", one, "1\r\n" + icon + "Mine\r\n", {"-c", "850"}, false,
       "Warning: line 5, after the last icon, is not read; is the count too small?\n"},
      {"not utf-8, code page named", one,
       "1\r\nc:\\amipro\\icons\\caf\x82.bmp\r\nc:\\amipro\\macros\\test.smm\r\nCaf\x82\r\n",
       {"-c", "437"}, false, ""},
      // Running the same list twice.
      {"an icon already in the table", tableof({makerecord("a.bmp", "a.smm", "A"), record}),
       "2\r\n" + icon + "c:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\nTest\r\n",
       {}, false, repeated(2, 2)},
      // The same list run twice on a table that held none: the table's
      // only record, its first.
      {"an icon already in a table of one icon", tableof({record}), "1\r\n" + icon, {}, false,
       repeated(2, 1)},
      {"two icons already in the table",
       tableof({record, makerecord("c:\\amipro\\icons\\my.bmp", "c:\\amipro\\macros\\my.smm", "Mine")}),
       "2\r\n" + icon + "c:\\amipro\\icons\\my.bmp\r\nc:\\amipro\\macros\\my.smm\r\nMine\r\n", {}, false,
       "Warning: lines 2 and 5 start icons already in\nAMIICONS.TBL.\n"},
      // Records as a run leaves them: each text over the bytes of the
      // record before, so that a shorter one keeps stale bytes behind its
      // zeros. The texts are compared, not the bytes behind them.
      {"an icon in the table after a longer one",
       tableof({longer, makerecord("c:\\amipro\\icons\\test.bmp", "c:\\amipro\\macros\\test.smm",
                                   "Test icon", longer)}),
       "1\r\n" + icon, {}, false, repeated(2, 2)},
      {"an icon of the list after a longer one", tableof({makerecord("a.bmp", "a.smm", "A"), record}),
       "2\r\nc:\\amipro\\icons\\a much longer name.bmp\r\nc:\\amipro\\macros\\a longer one.smm\r\n"
       "A description longer than the next\r\n" + icon,
       {}, false, repeated(5, 2)},
      // Bytes past the count: icons appended after them would not be where
      // Ami Pro reads its next icons.
      {"an icon past the table's count", tableof({}, record), "1\r\n" + icon, {}, true,
       pastcount(285, 0, 8)},
      {"bytes past the count of one", tableof({makerecord("a.bmp", "a.smm", "A")}, "xyz"),
       "1\r\n" + icon, {}, true,
       pastcount(3, 1, 293)},
      // More records than TARVIX.COM keeps hashes of (64): the last compared
      // too.
      {"an icon at the end of a long table",
       [&] {
         std::vector<std::string> records;
         for (int i = 0; i < 700; i++)
           records.push_back(makerecord("r" + std::to_string(i) + ".bmp", "m.smm", "R"));
         records.push_back(record);
         return tableof(records);
       }(),
       "1\r\n" + icon, {}, false,
       repeated(2, 701)},
      // Twice in it: the first one named.
      {"an icon twice in a long table",
       [&] {
         std::vector<std::string> records;
         for (int i = 0; i < 600; i++)
           records.push_back(i == 3 || i == 500 ? record
                                                : makerecord("r" + std::to_string(i) + ".bmp",
                                                             "m.smm", "R"));
         return tableof(records);
       }(),
       "1\r\n" + icon, {}, false,
       repeated(2, 4)},
  };
}

// The result line of a run that was not refused: the dry run's, with a
// table of count icons, or the real run's.
std::string result(bool dry, int count, int icons) {
  if (!dry)
    return std::to_string(icons) + (icons == 1 ? " icon added.\n" : " icons added.\n");
  return unlooked() + "AMIICONS.TBL holds " + std::to_string(count) + (count == 1 ? " icon" : " icons") +
         "; with this list it would hold " + std::to_string(count + icons) + ".\n";
}

// What a run of case c says after its result: a real run that was warned
// of, how to take it back.
std::string lastwords(const Case &c, bool dry) {
  if (dry || c.refused || c.said.empty())
    return "";
  return takeback("icons.lst", c.options.empty() ? "" : c.options.back(), c.raw);
}

TEST_F(Tarvix, JudgesAListAloudInTheDryRunAndTheRealRunAlike) {
  for (const Case &c : cases()) {
    const int count = static_cast<unsigned char>(c.table[6]) | static_cast<unsigned char>(c.table[7]) << 8;
    const int icons = c.list[0] - '0';
    for (bool dry : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (dry ? ", dry run" : ", real run"));
      writefile(table, c.table);
      writefile(dir / "icons.lst", c.list);
      std::vector<std::string> args = c.options;
      if (dry)
        args.insert(args.begin(), "-n");
      args.push_back("icons.lst");
      Result r = run(args);
      EXPECT_EQ(r.status, c.refused ? 1 : 0);
      const std::string said = dry ? findings(r.out) : r.out;
      EXPECT_EQ(said, banner + c.said + (c.refused ? unchanged : result(dry, count, icons)) +
                          lastwords(c, dry));
      std::string want = c.table;
      if (!dry && !c.refused) {
        want = withcount(want, count + icons);
        EXPECT_EQ(readfile(table).substr(0, c.table.size()), want);
        EXPECT_EQ(readfile(table).size(), c.table.size() + 285u * icons);
      } else {
        EXPECT_EQ(readfile(table), want);
      }
    }
  }
}

// From a pipe the list is read once: an icon that is refused has the
// records already written taken back.
TEST_F(Tarvix, JudgesAListFromAPipeAsAFile) {
  NEEDS(fifos);
  for (const Case &c : cases()) {
    if (!c.options.empty())
      continue;
    SCOPED_TRACE(c.what);
    const int count = static_cast<unsigned char>(c.table[6]) | static_cast<unsigned char>(c.table[7]) << 8;
    const int icons = c.list[0] - '0';
    writefile(table, c.table);
    fs::path fifo = dir / "icons.lst";
    fs::remove(fifo);
    ASSERT_TRUE(makefifo(fifo));
    Child child = starttarvix(dir, {"icons.lst"});
    std::FILE *list = openfifo(fifo);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(feed(list, c.list));
    std::fclose(list);
    Result r = collect(child);
    EXPECT_EQ(r.status, c.refused ? 1 : 0);
    EXPECT_EQ(r.out, banner + c.said + (c.refused ? unchanged : result(false, count, icons)) +
                         lastwords(c, false));
    if (c.refused)
      EXPECT_EQ(readfile(table), c.table);
    else
      EXPECT_EQ(readfile(table).size(), c.table.size() + 285u * icons);
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
  }
}

// The files of each icon, looked for where Ami Pro will look for them: in
// any case of letters, the macro's file before its first '!', a bitmap that
// is no BMP told apart. Natively the Ami Pro folder lies in a Wine prefix
// made in the case's folder (dosdevices/c: leads to drive_c), under Wine in
// the test prefix's drive C:, in DOSBox on C:, the case's folder.
TEST_F(Tarvix, LooksForEachIconsFilesWhereAmiProWill) {
  seesfiles = true;
  const bool native = !platformcan(systempaths), dos = platformcan(dosbox);
  const fs::path prefix = dir / "wine";
  const fs::path amipro = native ? prefix / "drive_c" / "amipro" : dir;
  // The Ami Pro folder as a path of the list's: natively the prefix's C:.
  const std::string folder = native ? "c:\\amipro" : dos ? "C:" : amipro.string();
  if (native) {
    fs::create_directories(prefix / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    runfolder = amipro;
    table = amipro / "AMIICONS.TBL";
  }
  const std::string bmp = "BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s + std::string(52, '\0');
  fs::create_directories(amipro / "Icons");
  fs::create_directories(amipro / "MACROS");
  writefile(amipro / "Icons" / "Test.bmp", bmp);
  writefile(amipro / "Icons" / "NOTES.BMP", "A text file named notes.bmp.\r\n");
  writefile(amipro / "MACROS" / "my.smm", "");
  // Each icon: its bitmap and macro lines, what the dry run finds of them;
  // on DOS a name longer than 8.3 too, which another system would find,
  // whose warning names it as typed.
  struct Icon {
    std::string bitmap, macro;
    const char *found;
  };
  std::vector<Icon> icons = {
      {"ICONS\\TEST.BMP", folder + "\\macros\\MY.SMM!Say(\"a!b\")", "bitmap found, macro found"},
      {"icons\\notes.bmp", "Macros\\Gone.smm!my.smm", "bitmap no BMP file, macro not there"},
      {folder + "\\icons\\gone.bmp", "macros\\my.smm", "bitmap not there, macro found"},
  };
  if (dos)
    icons.push_back({"icons\\alongname.bmp", "macros\\my.smm", "bitmap a long name, macro found"});
  const std::string count = std::to_string(icons.size());
  // A path as the warning shows it: from the Ami Pro folder (natively its
  // path in the prefix, from its drive's letter in capitals), in DOS's
  // capitals.
  auto shown = [&](const std::string &path) {
    std::string whole = path.find(':') != std::string::npos ? path
                        : native ? "C:\\amipro\\" + path
                                 : folder + "\\" + path;
    if (dos)
      for (char &c : whole)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return whole;
  };
  std::string list = count + "\r\n", files, recorded;
  for (const auto &icon : icons) {
    list += icon.bitmap + "\r\n" + icon.macro + "\r\nIcon\r\n";
    files += "  files:       " + std::string(icon.found) + "\n";
  }
  // Summed up a kind at a time: the lines, then the first's path and what
  // to do, in the platform's words.
  const std::string warnings =
      "Warning: lines 6 and 8 name files that are not there.\n"
      "Ami Pro will look for the first, a macro, as\n  " + shown("Macros\\Gone.smm") + "\n" +
      "Copy them there" + (native ? " in the Wine prefix" : "") + ", or correct the lines.\n" +
      "Warning: line 5 names a bitmap that is no BMP file.\n"
      "Ami Pro will open it as\n  " + shown("icons\\notes.bmp") + "\n" +
      "Save it there as a BMP file, or correct the line.\n" +
      (dos ? "Warning: line 11 names a bitmap by a long name, which DOS cannot open.\n"
             "Ami Pro will look for it as\n  icons\\alongname.bmp\n"
             "Give its 8.3 name in the list, as DIR shows it.\n"
           : "");
  // The dry run's lines of the files, in order.
  auto fileslines = [](const std::string &out) {
    std::string left;
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
      if (out.compare(start, 9, "  files: ") == 0)
        left += out.substr(start, end + 1 - start);
    return left;
  };
  writefile(table, maketable(0, 0));
  writefile(runfolder.empty() ? dir / "icons.lst" : runfolder / "icons.lst", list);
  Result r = run({"-n", "icons.lst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fileslines(r.out), files);
  EXPECT_EQ(findings(r.out), banner + files + warnings +
                                 "AMIICONS.TBL holds 0 icons; with this list it would hold " +
                                 count + ".\n");
  r = run({"icons.lst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + warnings + count + " icons added.\n" + takeback());
  // The listing marks the icons whose files are not all there.
  r = run({platformcan(slashoptions) ? "/L" : "-l"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fileslines(r.out), files.substr(files.find('\n') + 1));
  EXPECT_NE(r.out.find("Icon 3:\n  bitmap:      " + icons[2].bitmap), std::string::npos) << r.out;
  // The same list again, whose icons the table holds now: the judge reads
  // the table's records as it looks for the files, and each warning keeps
  // its first path all the same.
  r = run({"-n", "icons.lst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(findings(r.out), banner + files + warnings + "Warning: lines 2, 5" +
                                 (dos ? ", 8 and 1 more" : " and 8") +
                                 " start icons already in\nAMIICONS.TBL.\n"
                                 "AMIICONS.TBL holds " + count +
                                 " icons; with this list it would hold " +
                                 std::to_string(2 * icons.size()) + ".\n");
  if (native) {
    // Outside a prefix the list's paths lead nowhere: the real run says
    // nothing of them, the dry run once that it could not look.
    fs::remove_all(prefix / "dosdevices");
    writefile(table, maketable(0, 0));
    r = run({"icons.lst"});
    EXPECT_EQ(r.out, banner + "3 icons added.\n");
    writefile(table, maketable(0, 0));
    r = run({"-n", "icons.lst"});
    EXPECT_EQ(fileslines(r.out), "");
    EXPECT_EQ(findings(r.out), banner + unlooked() +
                                   "AMIICONS.TBL holds 0 icons; with this list it would hold 3.\n");
  }
}

}  // namespace
