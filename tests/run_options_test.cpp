// Whole runs: the command line, its options and the help screens, and
// what a run says of the table it looked for and of what it did.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "endtoend.h"

namespace {

TEST_F(Tarvix, ShowsUsageUnlessGivenExactlyOneList) {
  // Below the usage screen, what was wrong where something was given: a
  // second name (the first is the list's), or an option with no name.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{}, usage},
      {{"a.lst", "b.lst"}, twonames("b.lst")},
      {{"MY", "ICONS.LST", "c.lst"}, twonames("ICONS.LST")},
      {{"-n"}, noname("-n")},
      {{"--"}, noname("--")},
      {{"-c", "437"}, noname("-c")},
      {{"-r"}, noname("-r")},
      {{"-r", "-n"}, noname("-n")},
      {{"a.lst", "-n", "b.lst"}, twonames("b.lst")},
      {{"--", "a.lst", "-n"}, twonames("-n")},
  };
  for (const auto &c : cases) {
    // No table in the folder: the argument check comes first. The run
    // could not do what it was asked.
    Result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args.size();
    EXPECT_EQ(r.out, banner + c.out) << c.args.size();
  }
}

// A command line, what the run prints and how it ends, and the icons that
// it adds to the table.
struct OptionCase {
  std::vector<std::string> args;
  int status;
  std::string out;
  int added;
};

// Runs each case, through run, in dir, which holds a table of one icon and
// lists of one icon named like the options.
void answers(const fs::path &dir, const std::vector<OptionCase> &cases,
             const std::function<Result(const std::vector<std::string> &)> &run) {
  const fs::path table = dir / "AMIICONS.TBL";
  const std::string old = maketable(1, 1);
  writefile(table, old);
  size_t size = old.size();
  for (const auto &c : cases) {
    // An icon of its own for each record that a run may add, so that no
    // run adds what the table holds; a removal's is the last one added.
    const size_t records = (size - old.size()) / 285 - (c.added < 0 ? 1 : 0);
    const std::string onelist = "1\r\na.bmp\r\nb.smm\r\nicon " + std::to_string(records) + "\r\n";
    for (const char *name : {"--help", "-h", "-n", "--", "-v", "-"})
      writefile(dir / name, onelist);
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    size += static_cast<size_t>(c.added) * 285;
    EXPECT_EQ(readfile(table).size(), size) << c.args[0];
  }
}

TEST_F(Tarvix, AnswersItsOptionsAndReachesListsNamedLikeThem) {
  const std::string usagescreen = banner + usage;
  const std::string meant = slashwords() ? "Did you mean /C:850?\n" : "Did you mean -c 850?\n";
  answers(dir, {
      // the four ways to ask for help: the usage screen and the options
      {{"/?"}, 0, banner + help, 0},
      {{"-?"}, 0, banner + help, 0},
      {{"-h"}, 0, banner + help, 0},
      {{"--help"}, 0, banner + help, 0},
      // the banner's first line alone
      {{"--version"}, 0, "Tarvix v1.0 by Velderan\n", 0},
      // options wherever they stand: the first that asks for the help or
      // the version, or that is refused, ends the run
      {{"--version", "x"}, 0, "Tarvix v1.0 by Velderan\n", 0},
      {{"--help", "x"}, 0, banner + help, 0},
      {{"-n", "-c", "850", "-h"}, 0, banner + help, 0},
      {{"-v", "--help"}, 1, banner + unknownoption("-v"), 0},
      // options are exact: anything else that starts with - is none
      {{"--Version"}, 1, banner + unknownoption("--Version"), 0},
      {{"-version"}, 1, banner + unknownoption("-version"), 0},
      {{"-v"}, 1, banner + unknownoption("-v"), 0},
      {{"-nv"}, 1, banner + unknownoption("-nv"), 0},
      // the code page's value run on into its option: what was meant
      {{"-c850", "./-h"}, 1, banner + unknownoption("-c850") + meant, 0},
      {{"--codepage850"}, 1, banner + unknownoption("--codepage850") + meant, 0},
      {{"-cx", "./-h"}, 1, banner + unknownoption("-cx"), 0},
      {{"--dry-run=yes", "./-h"}, 1, banner + unknownoption("--dry-run=yes"), 0},
      {{"./-h", "-x"}, 1, banner + unknownoption("-x"), 0},
      // a value that is not there, however the option is written
      {{"-c"}, 1, banner + novalue("-c"), 0},
      {{"./-h", "-c"}, 1, banner + novalue("-c"), 0},
      {{"--codepage"}, 1, banner + novalue("--codepage"), 0},
      {{"--codepage="}, 1, banner + novalue("--codepage="), 0},
      {{"-c", "", "./-h"}, 1, banner + novalue("-c"), 0},
      // an option after the list's name
      {{"./-h", "-c", "1250"}, 1,
       banner + "Tarvix knows no code page 1250; it knows 437, 850, 858 and 1252.\n", 0},
      {{"./-h", "--codepage", "850"}, 0, banner + "1 icon added.\n", 1},
      {{"./-h", "-n", "-h"}, 0, banner + help, 0},
      // the listing takes no list; the removal takes back the icon just
      // added, and then finds the table's own last icon
      {{"-l", "x"}, 1, banner + listnamed("-l", "x"), 0},
      {{"--list", "--", "-h"}, 1, banner + listnamed("--list", "-h"), 0},
      {{"-n", "x", "-l"}, 1, banner + listnamed("-l", "x"), 0},
      // and neither takes the other: the usage screen, in either order
      {{"-l", "-r"}, 1, banner + twomodes(), 0},
      {{"--remove", "./-h", "--list"}, 1, banner + twomodes(), 0},
      {{"./-h", "--remove"}, 0, banner + "1 icon removed.\n", -1},
      {{"-r", "./-h"}, 1,
       banner + "AMIICONS.TBL does not end with the icons of ./-h: icon 1 differs.\n"
                "Something was added after them, or they were never added. Take back the\n"
                "lists added after it first, or put your backup back.\n" + unchanged,
       0},
      // a path is no option here; on Windows and DOS it is one (below)
      {{"/help"}, platformcan(slashoptions) ? 0 : 1,
       banner + (platformcan(slashoptions) ? help : "Could not find /help.\n" + listhelp), 0},
      // a list named like an option, reached by a path or after --
      {{"./--help"}, 0, banner + "1 icon added.\n", 1},
      {{"./-h"}, 0, banner + "1 icon added.\n", 1},
      {{"--", "-n"}, 0, banner + "1 icon added.\n", 1},
      {{"--", "--"}, 0, banner + "1 icon added.\n", 1},
      {{"--", "-v"}, 0, banner + "1 icon added.\n", 1},
      {{"./-v"}, 0, banner + "1 icon added.\n", 1},
      // a dash alone is no option but a name
      {{"-"}, 0, banner + "1 icon added.\n", 1},
      {{"-c", "850", "--", "-h"}, 0, banner + "1 icon added.\n", 1},
      // a code page that Tarvix does not know
      {{"-c", "1250", "./-h"}, 1,
       banner + "Tarvix knows no code page 1250; it knows 437, 850, 858 and 1252.\n", 0},
      {{"-c", "0", "./-h"}, 1,
       banner + "Tarvix knows no code page 0; it knows 437, 850, 858 and 1252.\n", 0},
      {{"--codepage=x", "./-h"}, 1,
       banner + "Tarvix knows no code page x; it knows 437, 850, 858 and 1252.\n", 0},
  }, [this](const std::vector<std::string> &args) { return run(args); });
}

// On Windows and DOS, as their users write options and paths.
TEST_F(Tarvix, AnswersOptionsWrittenWithASlash) {
  NEEDS(slashoptions);
  answers(dir, {
      {{".\\-h"}, 0, banner + "1 icon added.\n", 1},
      {{".\\-v"}, 0, banner + "1 icon added.\n", 1},
      {{"/c:437", ".\\-h"}, 0, banner + "1 icon added.\n", 1},
      // help in any case, also after the list's name
      {{"/H"}, 0, banner + help, 0},
      {{"/h"}, 0, banner + help, 0},
      {{"/HELP"}, 0, banner + help, 0},
      {{"/Help"}, 0, banner + help, 0},
      {{".\\-h", "/?"}, 0, banner + help, 0},
      {{".\\-h", "/n", "/h"}, 0, banner + help, 0},
      // the list's name first, as DOS users type it
      {{".\\-h", "/C:850"}, 0, banner + "1 icon added.\n", 1},
      {{"/c", "850", ".\\-h"}, 0, banner + "1 icon added.\n", 1},
      {{".\\-h", "/c:1250"}, 1,
       banner + "Tarvix knows no code page 1250; it knows 437, 850, 858 and 1252.\n", 0},
      // a slash that is no option, and one without its value
      {{"/X"}, 1, banner + unknownoption("/X"), 0},
      {{"/HELPME"}, 1, banner + unknownoption("/HELPME"), 0},
      {{"/N:1", ".\\-h"}, 1, banner + unknownoption("/N:1"), 0},
      {{".\\-h", "/C:"}, 1, banner + novalue("/C:"), 0},
      {{".\\-h", "/c"}, 1, banner + novalue("/c"), 0},
      // the listing takes no list; the removal takes back the last icon
      {{"/L", "x"}, 1, banner + listnamed("/L", "x"), 0},
      {{"/R", "/L", ".\\-h"}, 1, banner + twomodes(), 0},
      {{"/l", "/r", ".\\-h"}, 1, banner + twomodes(), 0},
      {{"/N"}, 1, banner + noname("/N"), 0},
      // the code page's value without its colon: what was meant
      {{"/C850", ".\\-h"}, 1, banner + unknownoption("/C850") + "Did you mean /C:850?\n", 0},
      {{".\\-h", "/c437"}, 1, banner + unknownoption("/c437") + "Did you mean /C:437?\n", 0},
      {{"/r", ".\\-h"}, 0, banner + "1 icon removed.\n", -1},
      {{"/C:9999", ".\\-h"}, 1,
       banner + "Tarvix knows no code page 9999; it knows 437, 850, 858 and 1252.\n", 0},
  }, [this](const std::vector<std::string> &args) { return run(args); });
}

TEST_F(Tarvix, SaysWhenThereIsNoTable) {
  writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  writefile(dir / "AMIICONS.BAK", maketable(1, 1));
  // The table is looked for before the list file.
  for (const char *list : {"icons.lst", "missing.lst"}) {
    Result r = run({list});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + notable);
  }
  // A name that is not a file is no table.
  fs::create_directory(table);
  Result r = run({"icons.lst"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + notable);
}

TEST_F(Tarvix, ReportsOneIconInTheSingular) {
  writefile(table, maketable(0, 0));
  EXPECT_EQ(runlist("1\r\na.bmp\r\nb.smm\r\nc\r\n").out, banner + "1 icon added.\n");
  writefile(table, maketable(0, 0));
  EXPECT_EQ(runlist("2\r\na.bmp\r\nb.smm\r\nc\r\nd.bmp\r\ne.smm\r\nf\r\n").out,
            banner + "2 icons added.\n");
}

}  // namespace
