// What the end-to-end tests share: the texts that a run prints, made-up
// tables, the records that lists make and the journals that runs write,
// and the fixture that runs the program under test in a scratch folder of
// its own. Each run_*_test.cpp holds the cases of one behaviour; runner.h
// is what they need of the system they run on.
#ifndef TARVIX_TESTS_ENDTOEND_H_
#define TARVIX_TESTS_ENDTOEND_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "encodings.h"
#include "runner.h"
#include "tables.h"

using namespace std::string_literals;

inline const std::string banner = "Tarvix v1.0 by Velderan\n\n";
inline const std::string unchanged = "AMIICONS.TBL was not changed.\n";

inline const std::string usage =
    "Add ready-made smarticons to Ami Pro without using the built-in editor.\n"
    "\n"
    "Syntax:\n"
    "TARVIX filename\n"
    "\n"
    "The filename you specify is a list of all smarticons to be added. It should be\n"
    "a simple text file. The first line will contain the number of icons. After\n"
    "that you need three lines per icon:\n"
    "\n"
    "1. Icon bitmap file and path, such as c:\\amipro\\icons\\test.bmp\n"
    "2. Icon macro and path, such as c:\\amipro\\macros\\test.smm\n"
    "3. Icon description, such as Test icon\n"
    "\n"
    "Tarvix must be run from the main Ami Pro directory (usually c:\\amipro) to work\n"
    "properly.\n"
    "\n"
    "Tarvix is free software under the ISC licence and asks for nothing in\n"
    "return. Questions, bug reports and offers of help go to the issue tracker\n"
    "of its source repository, tarvix, on the site that you got Tarvix from.\n";

inline const std::string listhelp =
    "A list file is a text file and should look something like this:\n"
    "\n"
    "2\n"
    "c:\\amipro\\icons\\test.bmp\n"
    "c:\\amipro\\macros\\test.smm\n"
    "Test icon\n"
    "c:\\amipro\\icons\\myicon.bmp\n"
    "c:\\amipro\\macros\\myicon.smm!do(\"Hi.\")\n"
    "My icon that says \"hi\"\n"
    "\n"
    "Line 1 holds the number of icons, then each icon has three lines: its bitmap,\n"
    "its macro (and what to call in it, after a \"!\") and its description.\n"
    "You should not use blank lines to separate the icon information.\n";

// The help screen: the usage screen with the options before its last
// paragraph.
inline const std::string help = usage.substr(0, usage.find("Tarvix is free software")) +
    "Options:\n"
    "-n, --dry-run, /N\n"
    "               Show the icons as the table would store them, warn of lines\n"
    "               that look wrong, and change nothing.\n"
    "-c NNN, --codepage=NNN, /C:NNN\n"
    "               The list's code page (437, 850, 858 or 1252), for lines saved\n"
    "               without a byte-order mark that are not UTF-8, as DOS EDIT\n"
    "               saves them. Without it they are stored as they are.\n"
    "-l, --list, /L\n"
    "               Show the icons that AMIICONS.TBL holds, and change nothing;\n"
    "               takes no filename (TARVIX -l, or TARVIX -l | MORE).\n"
    "-r, --remove, /R\n"
    "               Take back the icons that a run of the list added, where they\n"
    "               are the last ones in the table (TARVIX -r LIST.TXT after\n"
    "               TARVIX LIST.TXT); with -n, show what it would take.\n"
    "--             What follows is the filename, even if it starts with - or /.\n"
    "-h, -?, --help, /?, /H, /HELP\n"
    "               Show this screen.\n"
    "--version      Show the program's name and version alone.\n"
    "Options may also follow the filename. Those with a slash are for Windows and\n"
    "DOS, where they work in any case of letters. For example,\n"
    "TARVIX -n LIST.TXT on a list of one icon shows:\n"
    "\n"
    "Icon 1 (lines 2 to 4):\n"
    "  bitmap:      c:\\amipro\\icons\\test.bmp\n"
    "  macro:       c:\\amipro\\macros\\test.smm\n"
    "  description: Test icon\n"
    "AMIICONS.TBL holds 10 icons; with this list it would hold 11.\n"
    "\n" + usage.substr(usage.find("Tarvix is free software"));

// The line that ends a run given an argument that looks like an option and
// is none, and the one for an option without its value.
inline std::string unknownoption(const std::string &arg) {
  return "Tarvix knows no option " + arg + "; " +
         (platformcan(slashoptions) ? "TARVIX /?" : "tarvix --help") + " lists the options.\n";
}
inline std::string novalue(const std::string &arg) {
  return "The option " + arg + " needs a value; " +
         (platformcan(slashoptions) ? "TARVIX /?" : "tarvix --help") + " lists the options.\n";
}

// What a native dry run says once outside a Wine prefix, where it could
// not look for the icons' files; Windows and DOS always look.
inline std::string unlooked() {
  return platformcan(systempaths)
             ? ""
             : "Tarvix did not look for the icons' files: the list names Windows paths, and\n"
               "AMIICONS.TBL lies in no Wine prefix, whose drives would lead to them.\n";
}

// Leaves out of a run's output what it says of the icons' files and
// nothing else: the dry run's line "  files: ..." of each icon, and each
// warning of files (not there, no BMP, a long name on DOS), summed up,
// with the path of its first below it and what to do; and the way back of
// a real run that only they warned, which only they brought. On Windows
// and DOS every run looks for the files, and the made-up lists of the
// cases that are not about them name files that no case's folder holds;
// the cases about them keep these lines (seesfiles). The cases that start
// the program without the fixture's run call it themselves.
// Whether line, without its end, is the first line of a warning of files.
inline bool fileswarning(const std::string &line) {
  static const char *const files[] = {" that is not there.", " that are not there.",
                                      " that is no BMP file.", " that are no BMP files.",
                                      " by a long name, which DOS cannot open.",
                                      " by a long name,"};
  bool file = false;
  for (const char *words : files)
    file = file || (line.size() > std::strlen(words) &&
                    line.compare(line.size() - std::strlen(words), std::string::npos, words) == 0);
  return file && line.rfind("Warning: line", 0) == 0;
}
// Whether line, without its end, is the line of a warning of files that
// the path of the first stands below.
inline bool pathfollows(const std::string &line) {
  return (line.rfind("Ami Pro will look for ", 0) == 0 || line.rfind("Ami Pro will open ", 0) == 0) &&
         line.size() > 3 && line.compare(line.size() - 3, 3, " as") == 0;
}
inline std::string withoutfiles(const std::string &out) {
  // Natively the output is left whole: no case's folder lies in a Wine
  // prefix, and a run outside one looks for no files.
  if (!platformcan(systempaths))
    return out;
  std::string left;
  bool files = false, others = false;  // warnings of files, and others kept
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = out.substr(start, end + 1 - start);
    if (line.rfind("  files: ", 0) == 0)
      continue;
    bool wayback = line == "To take this run back, type this before you change the list:\n";
    if (fileswarning(line.substr(0, line.size() - 1)) || (wayback && files && !others)) {
      files = true;
      // A warning's lines up to the path, the path, and what to do; the way
      // back's command.
      while (!wayback && end != std::string::npos && !pathfollows(out.substr(start, end - start))) {
        start = end + 1;
        end = out.find('\n', start);
      }
      for (int below = 0; below < (wayback ? 1 : 2) && end != std::string::npos; below++)
        end = out.find('\n', end + 1);
      if (end == std::string::npos)
        return left;
      continue;
    }
    others = others || line.rfind("Warning: ", 0) == 0;
    left += line;
  }
  return left + out.substr(start);
}

// The line that names the journal for what it is, before a message of
// it.
inline std::string safetyfile(const std::string &path = "TARVIX.JNL") {
  return path + ": the name of the safety file that Tarvix writes beside the table.\n";
}

// What a run says where the table cannot be opened for update.
inline std::string unwritable(const std::string &reason) {
  return "Could not open AMIICONS.TBL: " + reason + ".\n"
         "Close Ami Pro; where the table is read-only, type " +
         (platformcan(slashoptions) ? "attrib -r" : "chmod u+w") + " AMIICONS.TBL.\n";
}

// What a run says where the disk of the table, in dir, has no room for
// the bytes that its update writes.
inline std::string noroom(const fs::path &dir, long long bytes) {
  return "The disk has no room for the " + std::to_string(bytes) +
         " bytes that the update writes: its\n"
         "icons and TARVIX.JNL, the safety file that Tarvix writes beside the table.\n"
         "Make room on " + diskwords(dir) + " and run Tarvix again.\n";
}

// The usage screen with, below it, what was wrong with the command line:
// a second name, no list's name after an option, a name for the listing,
// the listing and the removal together.
inline bool slashwords() { return platformcan(slashoptions); }
inline std::string twonames(const std::string &second) {
  return usage + "\nGive one filename; " + second + " is a second one.\n" +
         (platformcan(dosbox) ? ""
                              : std::string("A name with blanks goes in quotes: ") +
                                    (slashwords() ? "TARVIX" : "tarvix") + " \"MY ICONS.LST\"\n");
}
inline std::string noname(const std::string &option) {
  return usage + "\n" + option + " needs a list's filename after it.\n";
}
inline std::string listnamed(const std::string &option, const std::string &name) {
  return usage + "\n" + option + " takes no filename; " + (slashwords() ? "TARVIX /R " : "tarvix -r ") +
         name + " takes a list back.\n";
}
inline std::string twomodes() {
  return usage + (slashwords() ? "\nGive /L or /R, not both.\n" : "\nGive -l or -r, not both.\n");
}

inline const std::string notable =
    "Could not find AMIICONS.TBL.\n"
    "Make sure you are in the Ami Pro directory when you run this program.\n";

// How the program's output shows a character of Windows-1252, given in
// UTF-8: as it is where the output is UTF-8, else (where a pipe gets the
// console's code page, 437) as its byte in437 there, '?' where 437 lacks
// it.
inline std::string inconsole(const std::string &utf8, const std::string &in437 = "?") {
  return consolecodepage() == 0 ? utf8 : in437;
}

// The warning of a list's lines, lines ("2", "2 and 4" ...), that are not
// UTF-8 and were stored as Windows-1252 since no code page was named: it
// names the option, and under DOSBox the console's code page, and shows
// the first of them, line first, as Ami Pro will show it (amipro, in the
// program's output) and, under DOSBox, as the console reads its bytes.
inline std::string rawwarning(const std::string &lines, int first, const std::string &amipro,
                              const std::string &bytes) {
  bool many = lines.find(' ') != std::string::npos;
  std::string said = "Warning: line" + std::string(many ? "s " : " ") + lines +
                     (many ? " are not UTF-8,\n" : " is not UTF-8, ") +
                     "and no code page was named.\nIf the list is in ";
  if (platformcan(dosbox))
    return said + "this console's code page, add /C:" + std::to_string(consolecodepage()) +
           ". Line " + std::to_string(first) + " as\nAmi Pro and as this code page show it:\n" +
           "  Ami Pro:     " + amipro + "\n  console:     " + bytes + "\n";
  return said + "a DOS code page, name it with " +
         (platformcan(slashoptions) ? "/C:NNN" : "-c NNN") + ". Line " + std::to_string(first) +
         " as\nAmi Pro will show it:\n  Ami Pro:     " + amipro + "\n";
}

// What a real run that was warned of says last: the command that takes it
// back, with the code page given, then, with raw, the one that adds the
// list again in its code page (the console's under DOSBox).
inline std::string takeback(const std::string &list = "icons.lst", const std::string &codepage = "",
                            bool raw = false) {
  const bool slash = platformcan(slashoptions);
  std::string said = "To take this run back, type this before you change the list:\n  " +
                     std::string(slash ? "TARVIX /R " : "tarvix -r ") +
                     (codepage.empty() ? "" : (slash ? "/C:" : "-c ") + codepage + " ") + list +
                     "\n";
  if (!raw)
    return said;
  const std::string named =
      platformcan(dosbox) ? std::to_string(consolecodepage()) : std::string("NNN");
  return said + "and add it again in its code page:\n  " + (slash ? "TARVIX /C:" : "tarvix -c ") +
         named + " " + list + "\n";
}


// The refusal of a table that holds past bytes past the count icons that
// its count takes in, in needed bytes: restore it, or (where the system has
// the command) cut it.
inline std::string pastcount(long past, int count, long needed) {
  std::string head = "AMIICONS.TBL holds " + std::to_string(past) + " bytes past the " +
                     std::to_string(count) + (count == 1 ? " icon" : " icons") +
                     " that its count takes in,\nwhich Ami Pro does not read as icons. ";
  if (platformcan(slashoptions))
    return head + "Restore AMIICONS.TBL from a backup.\n";
  return head + "Restore it from a backup, or cut it\nto the " + std::to_string(needed) +
         " bytes that its icons take: truncate -s " + std::to_string(needed) + " AMIICONS.TBL\n";
}

// Every byte of the file at path, or "" where it cannot be read.
inline std::string readfile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the file at path hold bytes.
inline void writefile(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The names in dir other than the table's, sorted: what a run left beside
// the table.
inline std::vector<std::string> othernames(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "AMIICONS.TBL")
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file in dir and its bytes: what a run must leave as it was.
inline std::vector<std::pair<std::string, std::string>> snapshot(const fs::path &dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto &entry : fs::directory_iterator(dir))
    files.emplace_back(entry.path().filename().string(),
                       entry.is_regular_file() ? readfile(entry.path()) : "(not a file)");
  std::sort(files.begin(), files.end());
  return files;
}

// A made-up table: a six-byte header, the count, and that many records of
// recognisable bytes.
inline std::string maketable(int count, int records) {
  std::string t = "DEMO\x01\x00"s;
  t += static_cast<char>(count & 0xff);
  t += static_cast<char>(count >> 8 & 0xff);
  for (int i = 0; i < records * 285; i++)
    t += static_cast<char>(i * 7 + 1);
  return t;
}

// The record that a list's three lines make, given the record before it:
// each text overwrites its field's start and is followed by a zero.
inline std::string makerecord(const std::string &bitmap, const std::string &macro,
                              const std::string &desc,
                              std::string before = std::string(285, '\0')) {
  before.replace(0, bitmap.size() + 1, bitmap + '\0');
  before.replace(82, macro.size() + 1, macro + '\0');
  before.replace(164, desc.size() + 1, desc + '\0');
  return before;
}

// A journal as a run writes it before it updates a table of oldtable's
// bytes by records records, naming the table of identity (identityof), or
// in the layout before that, which named none.
inline std::string journalfor(const std::string &oldtable, int records,
                              const std::string &identity = "") {
  return makejournalfor(oldtable, records, identity);
}

// How a run starts as the user that unprivileged() readied.
inline Start asunprivileged() {
  Start how;
  how.unprivileged = true;
  return how;
}

// A copy of the program under test that the user of unprivileged() may
// run, in a folder beside dir: the build's own folder may be closed to
// others. The next runs run it, until dropcopy.
inline fs::path runnablecopy(const fs::path &dir) {
  const fs::path bin = dir.string() + "-bin";
  fs::create_directory(bin);
  fs::permissions(bin, fs::perms(0755));
  fs::copy_file(program(), bin / "tarvix");
  fs::permissions(bin / "tarvix", fs::perms(0755));
  setvariable("TARVIX_UNDER_TEST", (bin / "tarvix").string().c_str());
  return bin;
}

// Runs the build's program again, and removes the copy in bin.
inline void dropcopy(const fs::path &bin) {
  setvariable("TARVIX_UNDER_TEST", nullptr);
  fs::remove_all(bin);
}

// A scratch folder of the test's own, removed after it, and the table's
// place in it.
class Tarvix : public testing::Test {
 protected:
  fs::path dir;
  fs::path table;
  // Where run starts the program, when not in dir.
  fs::path runfolder;
  // Whether run keeps what the program says of the icons' files on Windows
  // and DOS (withoutfiles): for the cases about them.
  bool seesfiles = false;

  void SetUp() override {
    dir = makescratch();
    ASSERT_FALSE(dir.empty());
    table = dir / "AMIICONS.TBL";
  }
  void TearDown() override { removescratch(dir); }

  // Runs tarvix with args in dir, as how says, and expects nothing on the
  // error stream, and every line of its own to fit an 80-column screen:
  // in UTF-8 (where the program writes it), whole characters. A path that
  // the program names (the folder's, an argument's, a file's below its
  // warning) may take more.
  Result run(const std::vector<std::string> &args, const Start &how = {}) {
    const fs::path &folder = runfolder.empty() ? dir : runfolder;
    Result r = runtarvix(folder, args, how);
    EXPECT_EQ(r.err, "");
    if (!seesfiles)
      r.out = withoutfiles(r.out);
    bool path = false;  // the line is the path below a file's warning
    size_t start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = r.out.substr(start, end - start);
      bool named = path || line.find(folder.string()) != std::string::npos;
      path = pathfollows(line);
      for (const std::string &arg : args)
        named = named || (!arg.empty() && line.find(arg) != std::string::npos);
      size_t columns = line.size();
      if (eacute().size() > 1) {
        columns = 0;
        for (size_t i = 0; i < line.size(); i++) {
          unsigned char c = static_cast<unsigned char>(line[i]);
          int more = c < 0x80 ? 0 : c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : -1;
          bool whole = more >= 0 && i + more < line.size();
          for (int k = 1; whole && k <= more; k++)
            whole = (static_cast<unsigned char>(line[i + k]) & 0xc0) == 0x80;
          EXPECT_TRUE(whole || named) << "a character cut at " << i << ": " << line;
          i += more > 0 ? static_cast<size_t>(more) : 0;
          columns++;
        }
      }
      EXPECT_TRUE(columns <= 79 || named) << "a line of " << columns << " columns: " << line;
    }
    return r;
  }
  // Runs tarvix on icons.lst, which it makes hold list.
  Result runlist(const std::string &list, const Start &how = {}) {
    writefile(dir / "icons.lst", list);
    return run({"icons.lst"}, how);
  }
};

#endif  // TARVIX_TESTS_ENDTOEND_H_
