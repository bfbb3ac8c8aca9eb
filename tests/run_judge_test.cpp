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
// lines of each "Icon N (lines ...):" and its indented fields.
std::string findings(const std::string &out) {
  std::string left;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = out.substr(start, end + 1 - start);
    if (line.rfind("Icon ", 0) != 0 && line.rfind("  ", 0) != 0)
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
};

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
      // Warned: the help screen's example typed in as it stands.
      {"the help screen's notes", one,
       "2  <- number of icons\r\n"
       "c:\\amipro\\icons\\test.bmp  <- bitmap file for first icon\r\n"
       "c:\\amipro\\macros\\test.smm  <- macro filename for first icon\r\n"
       "Test icon  <- description of first icon\r\n"
       "c:\\amipro\\icons\\myicon.bmp  <- bitmap file for second icon\r\n"
       "c:\\amipro\\macros\\myicon.smm!do(\"Hi.\")  <- macro for second icon\r\n"
       "My icon that says \"hi\" <- description of second icon\r\n",
       {}, false,
       [] {
         std::string all;
         for (int line = 2; line <= 7; line++)
           all += "Warning: line " + std::to_string(line) +
                  " holds a note after \"<-\"; it is stored as part of the line.\n";
         return all;
       }()},
      // A note on one line alone: looked for in every field, not only up
      // to the record's first zero.
      {"a note on the macro line alone", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm  <- the macro\r\n"
       "Test icon\r\n",
       {}, false,
       "Warning: line 3 holds a note after \"<-\"; it is stored as part of the line.\n"},
      {"a note on the description line alone", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\n"
       "Test icon <- what it says\r\n",
       {}, false,
       "Warning: line 4 holds a note after \"<-\"; it is stored as part of the line.\n"},
      // An arrow without the blank before it is no note.
      {"an arrow that is no note", one,
       "1\r\nc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\nUndo<- redo\r\n", {},
       false, ""},
      // The usage screen's quotes typed in.
      {"fields in double quotes", one,
       "1\r\n\"c:\\amipro\\icons\\test.bmp\"\r\n\"c:\\amipro\\icons\\test.smm\"\r\n\"Test icon\"\r\n",
       {}, false,
       "Warning: line 2 is in double quotes, which are stored too.\n"
       "Warning: line 3 is in double quotes, which are stored too.\n"
       "Warning: line 4 is in double quotes, which are stored too.\n"},
      // Blanks said as such, not as a wrong ending.
      {"blanks at a field's ends", one,
       "1\r\nc:\\amipro\\icons\\test.bmp \r\n c:\\amipro\\macros\\test.smm\r\n\tTest icon \r\n", {},
       false,
       "Warning: line 2 ends with a blank, which is stored too.\n"
       "Warning: line 3 starts with a blank, which is stored too.\n"
       "Warning: line 4 starts and ends with blanks, which are stored too.\n"},
      // A tab alone at one end, the other end clean: a blank all the same.
      {"a tab at a field's start alone, or at its end alone", one,
       "1\r\n\tc:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\t\r\nTest icon\r\n", {},
       false,
       "Warning: line 2 starts with a blank, which is stored too.\n"
       "Warning: line 3 ends with a blank, which is stored too.\n"},
      // Fields that are one blank alone: a blank at both ends, and no name.
      {"fields of one blank", one, "1\r\n \r\n\t\r\n \r\n", {}, false,
       "Warning: line 2 starts and ends with blanks, which are stored too.\n"
       "Warning: line 2 does not end in .bmp, as a bitmap's name does.\n"
       "Warning: line 3 starts and ends with blanks, which are stored too.\n"
       "Warning: line 3 does not name a .smm file, as a macro does.\n"
       "Warning: line 4 starts and ends with blanks, which are stored too.\n"},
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
       false, rawwarning(2) + rawwarning(4)},
      {"not utf-8, code page named", one,
       "1\r\nc:\\amipro\\icons\\caf\x82.bmp\r\nc:\\amipro\\macros\\test.smm\r\nCaf\x82\r\n",
       {"-c", "437"}, false, ""},
      // Running the same list twice.
      {"an icon already in the table", tableof({makerecord("a.bmp", "a.smm", "A"), record}),
       "2\r\n" + icon + "c:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\nTest\r\n",
       {}, false, "Warning: lines 2 to 4 are already in AMIICONS.TBL, as its icon 2.\n"},
      // The same list run twice on a table that held none: the table's
      // only record, its first.
      {"an icon already in a table of one icon", tableof({record}), "1\r\n" + icon, {}, false,
       "Warning: lines 2 to 4 are already in AMIICONS.TBL, as its icon 1.\n"},
      // Records as a run leaves them: each text over the bytes of the
      // record before, so that a shorter one keeps stale bytes behind its
      // zeros. The texts are compared, not the bytes behind them.
      {"an icon in the table after a longer one",
       tableof({longer, makerecord("c:\\amipro\\icons\\test.bmp", "c:\\amipro\\macros\\test.smm",
                                   "Test icon", longer)}),
       "1\r\n" + icon, {}, false,
       "Warning: lines 2 to 4 are already in AMIICONS.TBL, as its icon 2.\n"},
      {"an icon of the list after a longer one", tableof({makerecord("a.bmp", "a.smm", "A"), record}),
       "2\r\nc:\\amipro\\icons\\a much longer name.bmp\r\nc:\\amipro\\macros\\a longer one.smm\r\n"
       "A description longer than the next\r\n" + icon,
       {}, false, "Warning: lines 5 to 7 are already in AMIICONS.TBL, as its icon 2.\n"},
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
       "Warning: lines 2 to 4 are already in AMIICONS.TBL, as its icon 701.\n"},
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
       "Warning: lines 2 to 4 are already in AMIICONS.TBL, as its icon 4.\n"},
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
      EXPECT_EQ(said, banner + c.said + (c.refused ? unchanged : result(dry, count, icons)));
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
    EXPECT_EQ(r.out, banner + c.said + (c.refused ? unchanged : result(false, count, icons)));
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
  // Each icon: its bitmap and macro lines, what the dry run finds of them.
  const struct {
    std::string bitmap, macro;
    const char *found;
  } icons[] = {
      {"ICONS\\TEST.BMP", folder + "\\macros\\MY.SMM!Say(\"a!b\")", "bitmap found, macro found"},
      {"icons\\notes.bmp", "Macros\\Gone.smm!my.smm", "bitmap no BMP file, macro not there"},
      {folder + "\\icons\\gone.bmp", "macros\\my.smm", "bitmap not there, macro found"},
  };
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
  std::string list = "3\r\n", files, recorded;
  for (const auto &icon : icons) {
    list += icon.bitmap + "\r\n" + icon.macro + "\r\nIcon\r\n";
    files += "  files:       " + std::string(icon.found) + "\n";
  }
  const std::string warnings =
      "Warning: line 5 names a bitmap that is no BMP file:\n  " + shown("icons\\notes.bmp") + "\n" +
      "Warning: line 6 names a macro that is not there:\n  " + shown("Macros\\Gone.smm") + "\n" +
      "Warning: line 8 names a bitmap that is not there:\n  " + shown(folder + "\\icons\\gone.bmp") +
      "\n";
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
  EXPECT_EQ(findings(r.out), banner + "Warning: line 5 names a bitmap that is no BMP file:\n" +
                                 "Warning: line 6 names a macro that is not there:\n" +
                                 "Warning: line 8 names a bitmap that is not there:\n" +
                                 "AMIICONS.TBL holds 0 icons; with this list it would hold 3.\n");
  r = run({"icons.lst"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + warnings + "3 icons added.\n");
  // The listing marks the icons whose files are not all there.
  r = run({platformcan(slashoptions) ? "/L" : "-l"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fileslines(r.out), files.substr(files.find('\n') + 1));
  EXPECT_NE(r.out.find("Icon 3:\n  bitmap:      " + icons[2].bitmap), std::string::npos) << r.out;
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
