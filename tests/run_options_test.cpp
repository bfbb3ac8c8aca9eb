// Whole runs: the command line, its options and the help screens, and
// what a run says of the table it looked for and of what it did.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "endtoend.h"

namespace {

TEST_F(Tarvix, ShowsUsageUnlessGivenExactlyOneList) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, {"a.lst", "b.lst"}, {"-n"}, {"--"}, {"-c", "437"}}) {
    // No table in the folder: the argument check comes first. The run
    // could not do what it was asked.
    Result r = run(args);
    EXPECT_EQ(r.status, 1) << args.size();
    EXPECT_EQ(r.out, banner + usage) << args.size();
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
    // A list of its own for each run, which no run before it added.
    const std::string onelist = "1\r\na.bmp\r\nb.smm\r\nrun " + std::to_string(&c - &cases[0]) + "\r\n";
    for (const char *name : {"--help", "-h", "-n", "--"})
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
  answers(dir, {
      // the four ways to ask for help: the usage screen and the options
      {{"/?"}, 0, banner + help, 0},
      {{"-?"}, 0, banner + help, 0},
      {{"-h"}, 0, banner + help, 0},
      {{"--help"}, 0, banner + help, 0},
      // the banner's first line alone
      {{"--version"}, 0, "Tarvix v1.0 by Velderan\n", 0},
      // beside another argument they are lists: two of them
      {{"--version", "x"}, 1, usagescreen, 0},
      {{"--help", "x"}, 1, usagescreen, 0},
      // options are exact: anything else names a list file
      {{"--Version"}, 1, banner + "Could not find --Version.\n" + listhelp, 0},
      {{"-version"}, 1, banner + "Could not find -version.\n" + listhelp, 0},
      {{"/help"}, 1, banner + "Could not find /help.\n" + listhelp, 0},
      // a list named like an option, reached by a path or after --
      {{"./--help"}, 0, banner + "1 icon added.\n", 1},
      {{"./-h"}, 0, banner + "1 icon added.\n", 1},
      {{"--", "-n"}, 0, banner + "1 icon added.\n", 1},
      {{"--", "--"}, 0, banner + "1 icon added.\n", 1},
      {{"-c", "850", "--", "-h"}, 0, banner + "1 icon added.\n", 1},
      // a code page that Tarvix does not know
      {{"-c", "1250", "-h"}, 1,
       banner + "Tarvix knows no code page 1250; it knows 437, 850, 858 and 1252.\n", 0},
      {{"--codepage=x", "-h"}, 1,
       banner + "Tarvix knows no code page x; it knows 437, 850, 858 and 1252.\n", 0},
  }, [this](const std::vector<std::string> &args) { return run(args); });
}

// On Windows and DOS, as their users write options and paths.
TEST_F(Tarvix, AnswersOptionsWrittenWithASlash) {
  NEEDS(slashoptions);
  answers(dir, {
      {{".\\-h"}, 0, banner + "1 icon added.\n", 1},
      {{"/c:437", "-h"}, 0, banner + "1 icon added.\n", 1},
      {{"/C:9999", "-h"}, 1,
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
