// Whole runs: reading the list, its count, line ends and encodings, the
// records that its lines make, and the lines and lists that are refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "endtoend.h"

namespace {

// The table has to be there: a run looks for it before the list, and without one it would end with
// the message about the table instead. The exact comparison also holds the run to quoting the name
// as it was given.
TEST_F(Tarvix, SaysWhenThereIsNoListFile) {
  const std::string old = maketable(3, 3);
  writefile(table, old);
  // The first name holds a space, so it must reach the program as one argument and come back
  // unbroken in the message.
  for (const std::string &name : {std::string("No Such.lst"), std::string("icons.lst")}) {
    Result r = run({name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "Could not find " + name + ".\n" + listhelp);
    EXPECT_EQ(readfile(table), old);
  }
}

TEST_F(Tarvix, NamesTheListThatNotepadSavedAsATextDocument) {
  // Notepad saves ICONS.LST as ICONS.LST.txt, its "Text document": a run
  // of ICONS.LST names that file and what to type. DOS's names hold one
  // dot, and a run there looks for none.
  const std::string old = maketable(3, 3);
  writefile(table, old);
  writefile(dir / "icons.lst.txt", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  Result r = run({"icons.lst"});
  EXPECT_EQ(r.status, 1);
  if (platformcan(dosbox)) {
    EXPECT_EQ(r.out, banner + "Could not find icons.lst.\n" + listhelp);
  } else {
    EXPECT_EQ(r.out, banner +
                         "Could not find icons.lst, but icons.lst.txt is there:\n"
                         "Notepad adds .txt to a \"Text document\". Type " +
                         (slashwords() ? "TARVIX" : "tarvix") +
                         " icons.lst.txt,\nor rename it to icons.lst.\n");
  }
  EXPECT_EQ(readfile(table), old);
  // Run by the name that it has, the list is added.
  r = run({"icons.lst.txt"});
  EXPECT_EQ(r.status, platformcan(dosbox) ? 1 : 0) << r.out;
}

TEST_F(Tarvix, NamesAMissingListWholeHoweverLongItsName) {
  // Here one through a hundred folders that are not there.
  std::string deep;
  // Each turn adds 11 characters, so the folders come to 1100 and the whole name, with icons.lst,
  // to 1109.
  for (int i = 0; i < 100; i++)
    deep += "folder" + std::to_string(i % 10) + "abc/";
  const std::string name = deep + "icons.lst";
  // The limit has to cover the program's own path as well as the name; 1200 leaves 91 characters
  // beyond the 1109.
  if (commandlinemost() <= 1200)
    GTEST_SKIP() << "a command line of " << commandlinemost() << " characters cannot hold a name of "
                 << name.size();
  const std::string old = maketable(3, 3);
  writefile(table, old);
  Result r = run({name});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "Could not find " + name + ".\n" + listhelp);
  EXPECT_EQ(readfile(table), old);
}

TEST_F(Tarvix, TellsACountOfNoIconsFromALineWithoutACount) {
  const std::string old = maketable(3, 3);
  const std::string nocount =
      "The first line of icons.lst must hold the number of icons.\n" + unchanged;
  const struct {
    const char *list;
    int status;
    std::string out;  // after the banner
  } cases[] = {
      // The list asks for none: nothing to do, quietly.
      {"0\r\na.bmp\r\nb.smm\r\nc\r\n", 0, ""},
      {"-1\r\n", 0, ""},
      {"-99999999999999\r\n", 0, ""},
      // No number where it should start.
      {"abc 2\r\n", 1, nocount},
      {"x2\r\n", 1, nocount},
      {"  \r\n1\r\n", 1, nocount},
      {"+\r\n", 1, nocount},
      {"- 2\r\n", 1, nocount},
      {"\r\n1\r\na.bmp\r\nb.smm\r\nc\r\n", 1, nocount},
      {"", 1, nocount},
  };
  for (const auto &c : cases) {
    writefile(table, old);
    writefile(dir / "TARVIX.JNL", "left by someone");  // no run of these settles it
    Result r = runlist(c.list);
    EXPECT_EQ(r.status, c.status) << c.list;
    EXPECT_EQ(r.out, banner + c.out) << c.list;
    EXPECT_EQ(readfile(table), old) << c.list;
    EXPECT_EQ(readfile(dir / "TARVIX.JNL"), "left by someone") << c.list;
  }
}

TEST_F(Tarvix, AppendsOneRecordPerIconAndRaisesTheCount) {
  const std::string old = maketable(10, 10);
  writefile(table, old);
  // A count line of the longest length, a note behind the number.
  std::string countline = "3  <- number of icons, then a note that is ignored ";
  countline.resize(80, '.');
  Result r = runlist(
      countline + "\r\n"
      "c:\\amipro\\icons\\test.bmp\r\nc:\\amipro\\macros\\test.smm\r\n"
      "Test icon\r\n"
      "c:\\amipro\\icons\\longer.bmp\r\nc:\\m.smm!do(\"Hi.\")\r\n"
      "A much longer description\r\n"
      "b.bmp\r\nm.smm\r\nShort\r\n" +
      // Never read as a field, or it would be refused as too long: only
      // warned of.
      std::string(300, 'x') + "\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner +
                       "Warning: line 11, after the last icon, is not read; is the count too small?\n"
                       "3 icons added.\n" + takeback());
  // No other file is left behind.
  EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});

  std::string first = makerecord("c:\\amipro\\icons\\test.bmp",
                                 "c:\\amipro\\macros\\test.smm", "Test icon");
  std::string second = makerecord("c:\\amipro\\icons\\longer.bmp",
                                  "c:\\m.smm!do(\"Hi.\")",
                                  "A much longer description", first);
  // The third record keeps the tails of the second's longer texts.
  std::string third = makerecord("b.bmp", "m.smm", "Short", second);
  ASSERT_EQ(third.substr(164, 26), "Short\0 longer description\0"s);
  std::string want = old + first + second + third;
  want[6] = 13;
  EXPECT_EQ(readfile(table), want);
}

TEST_F(Tarvix, ReadsEveryKindOfListTheSameWay) {
  const std::string old = maketable(1, 1);
  const std::string want = [&] {
    // The first description empty: a line of nothing between two ends.
    std::string t = old + makerecord("a.bmp", "a.smm", "") +
                    makerecord("b.bmp", "b.smm", "Second", makerecord("a.bmp", "a.smm", ""));
    t[6] = 3;
    return t;
  }();
  const struct {
    const char *what;
    std::string list;
  } cases[] = {
      {"cr lf", "2\r\na.bmp\r\na.smm\r\n\r\nb.bmp\r\nb.smm\r\nSecond\r\n"},
      {"lf only", "2\na.bmp\na.smm\n\nb.bmp\nb.smm\nSecond\n"},
      {"cr only", "2\ra.bmp\ra.smm\r\rb.bmp\rb.smm\rSecond\r"},
      {"mixed, no end on the last line", "2\na.bmp\r\na.smm\r\rb.bmp\r\nb.smm\rSecond"},
  };
  for (const auto &c : cases) {
    writefile(table, old);
    Result r = runlist(c.list);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(readfile(table), want) << c.what;
  }
}

TEST_F(Tarvix, StoresFullLengthFieldsAndEveryByteUnchanged) {
  const std::string old = maketable(0, 0);
  writefile(table, old);
  const std::string bitmap(80, 'b'), macro(80, 'm'), desc(120, 'd');
  // Controls, which no name of a file holds, in the macro's call and the
  // description alone.
  const std::string odd = "\x01\x1b\xe9\xff\t\x7f"s, oddname = "\xe9\xff\x7f", oddmacro = "!" + odd;
  runlist("2\r\n" + bitmap + "\r\n" + macro + "\r\n" + desc + "\r\n" + oddname +
          "\r\n" + oddmacro + "\r\n" + odd + "\r\n");
  std::string first = makerecord(bitmap, macro, desc);
  std::string want = old + first + makerecord(oddname, oddmacro, odd, first);
  want[6] = 2;
  std::string got = readfile(table);
  EXPECT_EQ(got, want);
  ASSERT_EQ(got.size(), 8u + 2 * 285);
  // The bytes behind each full-length text stay zero.
  for (size_t at : {8 + 80, 8 + 81, 8 + 162, 8 + 163, 8 + 284})
    EXPECT_EQ(got[at], '\0') << at;
}

TEST_F(Tarvix, CarriesALongListAcrossEveryBufferSize) {
  // A list whose CR LF pairs straddle every power of two from 512 bytes to
  // 64 KiB, the sizes a stream buffer may have, so that each pair is split
  // between two reads; its records pass through the table's buffer as
  // often.
  const int icons = 400;
  std::string list = std::to_string(icons) + "\r\n";
  std::string record(285, '\0');
  std::string records;
  size_t boundary = 512;
  for (int i = 0; i < icons; i++) {
    std::string fields[3];
    for (int f = 0; f < 3; f++) {
      const size_t most = f == 2 ? 120 : 80;
      while (boundary <= list.size())
        boundary *= 2;
      // The length that puts this line's CR just before the boundary.
      const size_t room = boundary - 1 - list.size();
      std::string text = "icon " + std::to_string(i) + " field " + std::to_string(f);
      if (room >= text.size() && room <= most)
        text.resize(room, 'x');
      else if (room > most && room <= most + 62)
        text.resize(room - 62, 'y');  // the next line can reach it
      else
        text.resize(56, 'z');
      if (f < 2)  // a bitmap's and a macro's ending, which the judge asks for
        text.replace(text.size() - 4, 4, f == 0 ? ".bmp" : ".smm");
      list += text + "\r\n";
      fields[f] = text;
    }
    record = makerecord(fields[0], fields[1], fields[2], record);
    records += record;
  }
  for (size_t at = 512; at <= 65536; at *= 2)
    ASSERT_EQ(list.substr(at - 1, 2), "\r\n") << at;
  const std::string old = maketable(7, 7);
  writefile(table, old);
  Result r = runlist(list);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "400 icons added.\n");
  std::string want = old + records;
  want[6] = static_cast<char>((7 + icons) & 0xff);
  want[7] = static_cast<char>((7 + icons) >> 8);
  EXPECT_EQ(readfile(table), want);
}

TEST_F(Tarvix, FillsTheCountFieldToItsLimit) {
  writefile(table, maketable(32766, 32766));
  Result r = runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n");
  EXPECT_EQ(r.status, 0);
  std::string got = readfile(table);
  EXPECT_EQ(got.substr(6, 2), "\xff\x7f"s);
}

TEST_F(Tarvix, RefusesBadInputAndLeavesTheTableAsItWas) {
  const std::string two = "2\r\na.bmp\r\nb.smm\r\nc\r\n";  // only one icon follows
  // 300 icons, whose records fill more than a 64 KiB block of the table:
  // a run that reads the list once has written them when it meets what
  // follows, and must put the table back.
  std::string many;
  for (int i = 0; i < 300; i++)
    many += "icon" + std::to_string(i) + ".bmp\r\nm.smm\r\nIcon " + std::to_string(i) + "\r\n";
  const struct {
    const char *what;
    std::string table;
    std::string list;
    std::string message;
  } cases[] = {
      {"count line too long", maketable(1, 1), std::string(81, '1') + "\r\n",
       "Line 1 of the list file is longer than 80 characters."},
      {"bitmap line too long in the second icon", maketable(1, 1),
       "2\r\na.bmp\r\nb.smm\r\nc\r\n" + std::string(81, 'x') + "\r\nm\r\nd\r\n",
       "Line 5 of the list file is longer than 80 characters."},
      {"macro line too long", maketable(1, 1),
       "1\r\na\r\n" + std::string(81, 'm') + "\r\nd\r\n",
       "Line 3 of the list file is longer than 80 characters."},
      {"description too long", maketable(1, 1),
       "1\r\na\r\nb\r\n" + std::string(121, 'x') + "\r\n",
       "Line 4 of the list file is longer than 120 characters."},
      {"list ends before an icon", maketable(1, 1), two,
       "The list file ends before icon 2 of 2 is complete: it holds the lines\n"
       "of 1 icon, and line 1 says 2."},
      {"list ends inside an icon", maketable(1, 1), "1\r\na\r\nb\r\n",
       "The list file ends before icon 1 of 1 is complete: it holds the lines\n"
       "of 0 icons, and line 1 says 1."},
      {"count above 32767", maketable(1, 1), "32768\r\n",
       "The list file asks for more than 32767 icons."},
      {"count far above 32767", maketable(1, 1), "99999999999999999999999\r\n",
       "The list file asks for more than 32767 icons."},
      {"table of 7 bytes", "DEMO\x01\x00\x01"s, "1\r\na.bmp\r\nb.smm\r\nc\r\n",
       "AMIICONS.TBL is too short to be an icon table."},
      {"empty table", "", "1\r\na.bmp\r\nb.smm\r\nc\r\n",
       "AMIICONS.TBL is too short to be an icon table."},
      {"negative count field", maketable(-2, 1), "1\r\na.bmp\r\nb.smm\r\nc\r\n",
       "AMIICONS.TBL holds an invalid icon count (-2)."},
      {"sum past the limit", maketable(32766, 32766), two + "d.bmp\r\ne.smm\r\nf\r\n",
       "AMIICONS.TBL holds 32766 icons; adding 2 would pass the limit of 32767."},
      // A count that claims more icons than the bytes hold: cut short, or
      // no table at all.
      {"count past the table's bytes", maketable(5, 2), "1\r\na.bmp\r\nb.smm\r\nc\r\n",
       "AMIICONS.TBL is 578 bytes long, but its count of 5 icons takes 1433.\n"
       "It was cut short, or is no icon table: restore it from a backup."},
      {"a text file as the table", "My notes on Ami Pro\r\n", "1\r\na.bmp\r\nb.smm\r\nc\r\n",
       "AMIICONS.TBL is 21 bytes long, but its count of 29541 icons takes 8419193.\n"
       "It was cut short, or is no icon table: restore it from a backup."},
      // Marked lists: what is not valid, or not Windows-1252, is refused.
      {"utf-8, invalid bytes", maketable(1, 1),
       utf8mark + "1\r\na.bmp\r\nCaf\xe9.smm\r\nc\r\n",
       "Line 3 of the list file is not valid UTF-8."},
      {"utf-8, a character outside Windows-1252", maketable(1, 1),
       utf8mark + "2\r\na.bmp\r\nb.smm\r\nc\r\nd\r\ne\r\n\xc5\x81\xc3\xb3" "d\xc5\xba\r\n",
       "Line 7 of the list file holds a character that Ami Pro cannot\nstore (U+0141)."},
      {"unmarked utf-8, a character outside Windows-1252", maketable(1, 1),
       "1\r\na.bmp\r\nm.smm\r\n\xc5\x81\xc3\xb3" "d\xc5\xba\r\n",
       "Line 4 of the list file holds a character that Ami Pro cannot\nstore (U+0141)."},
      {"utf-16 le, an unpaired surrogate", maketable(1, 1),
       le(u"1\r\na.bmp\r\nb.smm\r\nc\xd83d\r\n"),
       "Line 4 of the list file is not valid UTF-16."},
      {"utf-16 be, an astral character", maketable(1, 1),
       be(u"1 \u2192 one icon\r\n\U0001F600.bmp\r\nb\r\nc\r\n"),
       "Line 2 of the list file holds a character that Ami Pro cannot\nstore (U+1F600)."},
      {"utf-16, an odd byte at the end", maketable(1, 1), le(u"1\r\na.bmp\r\nb.smm\r\nc") + "d",
       "Line 4 of the list file is not valid UTF-16."},
      {"utf-8, one two-byte character over", maketable(1, 1),
       utf8mark + "1\r\na\r\nb\r\n" + std::string(120, 'x') + "\xc3\xa9\r\n",
       "Line 4 of the list file is longer than 120 characters."},
      {"utf-16, count line too long", maketable(1, 1), le(u"1" + std::u16string(80, u'\u00e9')),
       "Line 1 of the list file is longer than 80 characters."},
      // Ami Pro's strings would end at a NUL.
      {"nul in a description", maketable(1, 1), "1\r\na.bmp\r\nb.smm\r\nc\0d\r\n"s,
       "Line 4 of the list file holds a NUL byte."},
      {"utf-16 le without a mark", maketable(1, 1), le(u"1\r\na.bmp\r\nb.smm\r\nc\r\n").substr(2),
       "The list file reads as UTF-16 without a byte-order mark;\n"
       "save it as UTF-8 or ANSI and run Tarvix again."},
      // Refused after records were written.
      {"a line too long after 300 icons", maketable(1, 1),
       "301\r\n" + many + std::string(81, 'x') + "\r\nm.smm\r\nd\r\n",
       "Line 902 of the list file is longer than 80 characters."},
      {"an empty bitmap after 300 icons", maketable(1, 1),
       "301\r\n" + many + "\r\nm.smm\r\nd\r\n",
       "Line 902 of the list file is empty, and icon 301 cannot work without\n"
       "its bitmap. A blank line that moves the lines below it is the usual cause."},
      {"a list that ends after 300 icons of 302", maketable(1, 1), "302\r\n" + many,
       "The list file ends before icon 301 of 302 is complete: it holds the lines\n"
       "of 300 icons, and line 1 says 302."},
      // Ctrl-Z ends the list: a field of only the mark is missing.
      {"ctrl-z as the last field", maketable(1, 1), "1\r\na\r\nb\r\n\x1a\r\n",
       "The list file ends before icon 1 of 1 is complete: it holds the lines\n"
       "of 0 icons, and line 1 says 1."},
  };
  for (const auto &c : cases) {
    writefile(table, c.table);
    Result r = runlist(c.list);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, banner + c.message + "\n" + unchanged) << c.what;
    EXPECT_EQ(readfile(table), c.table) << c.what;
    EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"}) << c.what;
    // The dry run refuses alike, after what it showed.
    r = run({"-n", "icons.lst"});
    EXPECT_EQ(r.status, 1) << c.what << ", dry run";
    const std::string end = c.message + "\n" + unchanged;
    EXPECT_TRUE(r.out.size() >= end.size() && r.out.substr(r.out.size() - end.size()) == end)
        << c.what << ", dry run: " << r.out;
    EXPECT_EQ(readfile(table), c.table) << c.what << ", dry run";
  }
}

// Ami Pro reads the icon after the count's last where that one ends: a
// table with bytes past its count would have the icons added after them
// read wrong, or not at all. Adding to it, and the dry run of that, are
// refused (a listing shows it, with a warning: ListsTheIconsThatTheTableHolds).
TEST_F(Tarvix, RefusesToAddPastBytesThatTheCountLeavesOut) {
  const struct {
    const char *what;
    std::string table;
    long past;
  } cases[] = {
      {"an uncounted record", maketable(3, 4), 285},
      {"stray bytes", maketable(3, 3) + std::string(100, 'x'), 100},
  };
  writefile(dir / "icons.lst", "2\r\na.bmp\r\nb.smm\r\nc\r\nd.bmp\r\ne.smm\r\nf\r\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    writefile(table, c.table);
    Result dry = run({"-n", "icons.lst"});
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(dry.out.substr(dry.out.find("Icon 2")),
              "Icon 2 (lines 5 to 7):\n  bitmap:      d.bmp\n  macro:       e.smm\n"
              "  description: f\n" + pastcount(c.past, 3, 863) + unchanged);
    Result real = run({"icons.lst"});
    EXPECT_EQ(real.status, 1);
    EXPECT_EQ(real.out, banner + pastcount(c.past, 3, 863) + unchanged);
    EXPECT_EQ(readfile(table), c.table);
  }
}

TEST_F(Tarvix, StoresEveryEncodingAsWindows1252) {
  const std::string old = maketable(1, 1);
  const std::string bitmap = std::string(76, '\xe9') + ".bmp",
                    macro = std::string(76, '\xe9') + ".smm", desc(120, '\xe9');
  const std::string leftover =
      "Warning: line 5, after the last icon, is not read; is the count too small?\n";
  const std::string cafe8 = "Caf\xc3\xa9 \xe2\x82\xac" "5 \xe2\x84\xa2";
  const std::u16string cafe16 = u"Caf\u00e9 \u20ac" u"5 \u2122";
  const std::string cafe1252 = "Caf\xe9 \x80" "5 \x99";
  const std::string e8 = "\xc3\xa9", full8 = [&] {
    std::string all;
    for (int i = 0; i < 120; i++)
      all += e8;
    return all;
  }();
  const struct {
    const char *what;
    std::string list;
    std::string bitmap, macro, desc;  // as stored
    std::string said;                 // the warnings before the result line
  } cases[] = {
      {"utf-8 mark", utf8mark + "1 \xe2\x86\x92 icons\r\nc:\\" + e8 + ".bmp\r\nm.smm\r\n" + cafe8 + "\r\n",
       "c:\\\xe9.bmp", "m.smm", cafe1252, ""},
      {"utf-16 le mark", le(u"1 \u2192 icons\r\nc:\\\u00e9.bmp\r\nm.smm\r\n" + cafe16 + u"\r\n"),
       "c:\\\xe9.bmp", "m.smm", cafe1252, ""},
      {"utf-16 be mark", be(u"1 \u2192 icons\r\nc:\\\u00e9.bmp\r\nm.smm\r\n" + cafe16 + u"\r\n"),
       "c:\\\xe9.bmp", "m.smm", cafe1252, ""},
      {"no mark, utf-8", "1 \xe2\x86\x92 icons\r\nc:\\" + e8 + ".bmp\r\nm.smm\r\n" + cafe8 + "\r\n",
       "c:\\\xe9.bmp", "m.smm", cafe1252, ""},
      // Unmarked lines that are not UTF-8 stay as read, with a warning.
      {"no mark, windows-1252", "1\r\nc:\\\xe9.bmp\r\nm.smm\r\n" + cafe1252 + "\r\n",
       "c:\\\xe9.bmp", "m.smm", cafe1252,
       rawwarning("2 and 4", 2, "c:\\" + inconsole(eacute(), "\x82") + ".bmp", "c:\\\xe9.bmp")},
      // Full-length fields of two-byte characters fit.
      {"utf-8 mark, full fields", utf8mark + "1\r\n" + full8.substr(0, 152) + ".bmp\r\n" + full8.substr(0, 152) + ".smm\r\n" + full8 + "\r\n",
       bitmap, macro, desc, ""},
      {"utf-16 mark, full fields", le(u"1\r\n" + std::u16string(76, u'\u00e9') + u".bmp\r\n" + std::u16string(76, u'\u00e9') + u".smm\r\n" + std::u16string(120, u'\u00e9')),
       bitmap, macro, desc, ""},
      // Lines after the last icon are never judged, only warned of.
      {"utf-8 mark, invalid after the last icon", utf8mark + "1\r\na.bmp\r\nb.smm\r\nc\r\n\xff\xfe\r\n", "a.bmp", "b.smm", "c", leftover},
      {"utf-16 mark, odd byte after the last icon", be(u"1\r\na.bmp\r\nb.smm\r\nc\r\n") + "x", "a.bmp", "b.smm", "c", leftover},
      // Ctrl-Z ends the list; nothing behind it is read.
      {"ctrl-z behind the last field", "1\r\na.bmp\r\nm.smm\r\nTest icon\x1a\0\xff\r\n"s,
       "a.bmp", "m.smm", "Test icon", ""},
      {"utf-16 le mark, ctrl-z", le(u"1\r\na.bmp\r\nm.smm\r\nTest icon\x1a\xd83d"),
       "a.bmp", "m.smm", "Test icon", ""},
  };
  for (const auto &c : cases) {
    writefile(table, old);
    Result r = runlist(c.list);
    EXPECT_EQ(r.status, 0) << c.what;
    const bool raw = c.said.find("not UTF-8") != std::string::npos;
    EXPECT_EQ(r.out, banner + c.said + "1 icon added.\n" +
                         (c.said.empty() ? "" : takeback("icons.lst", "", raw)))
        << c.what;
    std::string want = old + makerecord(c.bitmap, c.macro, c.desc);
    want[6] = 2;
    EXPECT_EQ(readfile(table), want) << c.what;
  }
}

TEST_F(Tarvix, ReportsAListThatCannotBeRead) {
  // Only where a folder can be opened like a file does the failure come with the reason expected
  // below.
  NEEDS(folderfiles);
  const std::string old = maketable(1, 1);
  writefile(table, old);
  // A folder, named whole however deep it lies, with the reason.
  std::string deep = "icons";
  // "icons" and 30 parts of 100 characters each give a path of 3005. Each folder's own name stays
  // at 99, below the 255 that common file systems allow.
  while (deep.size() < 3000)
    deep += "/" + std::string(99, 'e');
  fs::create_directories(dir / deep);
  // One call made the whole chain, so "icons" is itself a folder and serves as the short name.
  for (const std::string &name : {std::string("icons"), deep}) {
    Result r = run({name});
    EXPECT_EQ(r.status, 1);
    // The list exists here, so the message ends with the note that the table is unchanged and not
    // with the help for a list that was not found.
    EXPECT_EQ(r.out, banner + "Could not read " + name + ": Is a directory.\n" + unchanged);
    EXPECT_EQ(readfile(table), old);
  }
}

TEST_F(Tarvix, TakesBackWhatAListAdded) {
  const std::string old = maketable(3, 3);
  const std::string two = "2\r\na.bmp\r\na.smm\r\nFirst, longer\r\nb.bmp\r\nb.smm\r\nB\r\n";
  const std::string other = "1\r\nx.bmp\r\nx.smm\r\nX\r\n";
  writefile(dir / "two.lst", two);
  writefile(dir / "other.lst", other);
  // The table after two.lst was added, as the run made it.
  writefile(table, old);
  ASSERT_EQ(run({"two.lst"}).status, 0);
  const std::string added = readfile(table);
  ASSERT_EQ(added.size(), old.size() + 2 * 285);
  const std::string notit =
      "AMIICONS.TBL does not end with the icons of two.lst: icon %d differs.\n"
      "Something was added after them, or they were never added. Take back the\n"
      "lists added after it first, or put your backup back.\n" + unchanged;
  auto differs = [&](int icon) {
    std::string text = notit;
    text.replace(text.find("%d"), 2, std::to_string(icon));
    return text;
  };
  std::string edited = added;
  edited[added.size() - 285 - 285 + 164] = 'f';  // icon 1's description
  // two.lst's records as the run made them, the second over the first's
  // bytes; the table that is all of them, and the fullest table.
  const std::string tworecords = added.substr(old.size());
  const std::string whole = withcount(maketable(0, 0) + tworecords, 2);
  const std::string full = withcount(maketable(32765, 32765) + tworecords, 32767);
  std::string edited2 = added;
  edited2[added.size() - 285 + 164] = 'c';  // icon 2's
  std::string stalebytes = added;
  stalebytes[added.size() - 285 + 166] = 'x';  // behind icon 2's description
  // What a dry removal shows of two.lst's icons.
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
    std::string table;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string after;
  } cases[] = {
      {"added, then taken back", added, {"-r", "two.lst"}, 0, "2 icons removed.\n", old},
      {"the long option", added, {"--remove", "two.lst"}, 0, "2 icons removed.\n", old},
      {"a dry removal", added, {"-n", "-r", "two.lst"}, 0,
       shown + "AMIICONS.TBL holds 5 icons; without this list's it would hold 3.\n",
       added},
      {"the whole table", whole, {"-r", "two.lst"}, 0, "2 icons removed.\n", maketable(0, 0)},
      {"the whole table, a dry removal", whole, {"-n", "-r", "two.lst"}, 0,
       shown + "AMIICONS.TBL holds 2 icons; without this list's it would hold 0.\n",
       whole},
      // The limit of 32767 is an addition's: a full table gives icons back.
      {"a table of 32767 icons", full, {"-r", "two.lst"}, 0, "2 icons removed.\n",
       maketable(32765, 32765)},
      // The listing and the removal exclude each other, in either order.
      {"-l before -r", added, {"-l", "-r", "two.lst"}, 1, twomodes(), ""},
      {"-r before -l", added, {"-r", "-l", "two.lst"}, 1, twomodes(), ""},
      // The first icon whose texts differ is named.
      {"another list added after it", added.substr(0, 6) + "\x06\x00"s + added.substr(8) +
                                          makerecord("x.bmp", "x.smm", "X"),
       {"-r", "two.lst"}, 1, differs(1), ""},
      {"one field changed since", edited, {"-r", "two.lst"}, 1, differs(1), ""},
      {"the last field changed since", edited2, {"-r", "two.lst"}, 1, differs(2), ""},
      {"never added", old, {"-r", "two.lst"}, 1, differs(1), ""},
      // Its texts, but not the bytes behind them: added by another list.
      {"the bytes behind a text", stalebytes, {"-r", "two.lst"}, 1, differs(2), ""},
      // Records past the count, which a removal would take out of the count.
      {"records past the count", added.substr(0, 6) + "\x03\x00"s + added.substr(8),
       {"-r", "two.lst"}, 1, pastcount(570, 3, 863) + unchanged, ""},
      {"more icons than the table holds", maketable(1, 1), {"-r", "two.lst"}, 1,
       "AMIICONS.TBL holds 1 icon, fewer than the 2 of two.lst.\n" + unchanged, ""},
      {"a table that its count does not fill", maketable(9, 3), {"-r", "two.lst"}, 1,
       "AMIICONS.TBL is 863 bytes long, but its count of 9 icons takes 2573.\n"
       "It was cut short, or is no icon table: restore it from a backup.\n" + unchanged, ""},
  };
  for (const auto &c : cases) {
    writefile(table, c.table);
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, banner + c.out) << c.what;
    EXPECT_EQ(readfile(table), c.after.empty() ? c.table : c.after) << c.what;
    EXPECT_EQ(othernames(dir), (std::vector<std::string>{"other.lst", "two.lst"})) << c.what;
  }
}

// A run that was warned of ends with the command that takes it back, with
// the list's name as it was typed: in quotes where it holds a blank, which
// no name on DOS does.
TEST_F(Tarvix, SaysHowToTakeBackAWarnedRunInTheNameAsTyped) {
  const std::string name = platformcan(dosbox) ? "icons.lst" : "my icons.lst";
  const std::string old = maketable(1, 1);
  writefile(table, old);
  writefile(dir / name, "1\r\na.bpm\r\na.smm\r\nA\r\n");
  Result r = run({name});
  EXPECT_EQ(r.status, 0);
  const std::string typed = platformcan(dosbox) ? name : "\"" + name + "\"";
  EXPECT_EQ(r.out, banner + "Warning: line 2 does not end in .bmp, as a bitmap's name does.\n" +
                       "1 icon added.\n" + takeback(typed));
  // What it says takes the run back.
  r = run({"-r", name});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readfile(table), old);
}

// A list typed in a DOS code page and added with it is taken back with
// the same code page; without it, its lines are read as Windows-1252, and
// the run says so.
TEST_F(Tarvix, TakesBackAListOfACodePageWithTheSameOne) {
  const std::string old = maketable(1, 1);
  writefile(dir / "dos.lst", "1\r\nc:\\caf\x82.bmp\r\nm.smm\r\nCaf\x82\r\n");
  const std::string added =
      withcount(old + makerecord("c:\\caf\xe9.bmp", "m.smm", "Caf\xe9"), 2);
  const std::string option = platformcan(slashoptions) ? "/C:NNN" : "-c NNN";
  const struct {
    const char *what;
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {"without the code page", {"-r", "dos.lst"}, 1,
       "AMIICONS.TBL does not end with the icons of dos.lst: icon 1 differs.\n"
       "Something was added after them, or they were never added. Take back the\n"
       "lists added after it first, or put your backup back.\n"
       "If the list was added with " + option + ", give the same " + option + ".\n" + unchanged},
      {"with it", {"-r", "-c", "437", "dos.lst"}, 0, "1 icon removed.\n"},
  };
  for (const auto &c : cases) {
    writefile(table, added);
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, banner + c.out) << c.what;
    EXPECT_EQ(readfile(table), c.status == 0 ? old : added) << c.what;
  }
}

}  // namespace
