// Power cuts: whole runs of Tarvix on the tests' platform, whose disk is
// taken at every sync of an update and turned into the disks that a power
// cut at that moment could leave, on disks that write sectors whole and on
// disks that do not. The next run on each must find the table whole: old
// or new, with its own icon added once, and no journal left. Where that run
// puts a part update back, its own syncs are cut off the same way, and a
// third run must put things right.

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fakeplatform.h"
#include "icontable.h"
#include "journal.h"
#include "manifest.h"
#include "tables.h"

int tarvixmain(int argc, char *argv[]);

namespace {

std::jmp_buf back;
int status;

}  // namespace

// Takes the place of the process's exit in the runs under test.
[[noreturn]] void leave(int code) {
  status = code;
  std::longjmp(back, 1);
}

namespace {

// Runs Tarvix on list in the fake folder, as a fresh process would.
// Returns its exit status.
int runtarvix(const char *list) {
  std::memset(buffer, 0, sizeof buffer);
  std::memset(fileline, 0, sizeof fileline);
  fake::output.clear();
  static char name[] = "tarvix", arg[16];
  std::snprintf(arg, sizeof arg, "%s", list);
  char *argv[] = {name, arg, nullptr};
  if (setjmp(back) == 0)
    tarvixmain(2, argv);  // ends through leave
  return status;
}

// The record that a list's three lines make, given the record before it:
// each text overwrites its field's start and is followed by a zero.
std::string record(const std::string &bitmap, const std::string &macro,
                   const std::string &desc, std::string before = std::string(recordsize, '\0')) {
  before.replace(bitmapfield, bitmap.size() + 1, bitmap + '\0');
  before.replace(macrofield, macro.size() + 1, macro + '\0');
  before.replace(descfield, desc.size() + 1, desc + '\0');
  return before;
}

std::string plusone(const std::string &table, const std::string &rec) {
  return withcount(table, countvalue(reinterpret_cast<const unsigned char *>(table.data()) + 6) + 1) +
         rec;
}

// What the next run left, and why it is wrong, or "".
std::string verdict(int status, const std::string &old, const std::string &updated,
                    const std::string &rec) {
  std::string table = fake::get("AMIICONS.TBL");
  // A journal whose first sector a disk without atomic sectors garbled
  // while it was written is no journal that Tarvix can know for its own:
  // it is kept, and the table was never touched.
  if (status == 1 && fake::output.find("is not a journal of Tarvix's") != std::string::npos)
    return table == old ? "" : "a journal refused over a table changed";
  if (status != 0)
    return "status " + std::to_string(status) + ": " + fake::output;
  if (table != plusone(old, rec) && table != plusone(updated, rec))
    return "a table neither old nor new with the icon once (" +
           std::string(same(table, plusone(old, rec)).message()) + "): " + fake::output;
  for (const auto &entry : fake::disk.names)
    if (entry.first != "AMIICONS.TBL" && entry.first.find(".lst") == std::string::npos)
      return "left " + entry.first;
  return "";
}

TEST(PowerCut, EveryCutOffUpdateIsPutRightByTheNextRun) {
  std::mt19937 random(20261225);
  const int icons = 20;
  std::string first = std::to_string(icons) + "\r\n", records;
  std::string previous(recordsize, '\0');
  for (int i = 0; i < icons; i++) {
    std::string bitmap = "c:\\amipro\\icons\\icon" + std::to_string(i) + ".bmp";
    first += bitmap + "\r\nicon.smm\r\nAn icon\r\n";
    previous = record(bitmap, "icon.smm", "An icon", previous);
    records += previous;
  }
  const std::string second = record("second.bmp", "second.smm", "Second");
  const std::string third = record("third.bmp", "third.smm", "Third");
  const fake::kind kinds[] = {fake::atomic, fake::torn};
  int cutupdates = 0, cutputbacks = 0;
  std::vector<std::string> wrong;

  // Tables whose count's block holds their end, whose end lies in a block
  // of its own, and whose end is on a block's boundary.
  for (size_t size : {300, 5000, 8192}) {
    const std::string old = sizedtable(1, size);
    const std::string updated = withcount(old, 1 + icons) + records;
    fake::reset();
    fake::put("AMIICONS.TBL", old);
    fake::put("icons.lst", first);
    fake::put("second.lst", "1\r\nsecond.bmp\r\nsecond.smm\r\nSecond\r\n");
    fake::put("third.lst", "1\r\nthird.bmp\r\nthird.smm\r\nThird\r\n");
    std::vector<fake::Disk> moments;
    fake::onsync = [&] { moments.push_back(fake::disk); };
    ASSERT_EQ(runtarvix("icons.lst"), 0) << fake::output;
    ASSERT_TRUE(same(fake::get("AMIICONS.TBL"), updated));
    moments.push_back(fake::disk);  // and once it has ended
    ASSERT_GE(moments.size(), 5u) << "the journal, its folder, the records, the count";

    for (size_t at = 0; at < moments.size(); at++) {
      for (fake::kind disktype : kinds) {
        for (int trial = 0; trial < 10; trial++) {
          std::string where = std::to_string(size) + "-byte table, sync " + std::to_string(at) +
                              (disktype == fake::torn ? ", torn sectors" : "");
          fake::reset();
          fake::disk = fake::powercut(moments[at], disktype, random);
          // The syncs of what the second run puts back, before it writes a
          // journal of its own.
          std::vector<fake::Disk> putback;
          fake::onsync = [&] {
            if (fake::made == 0)
              putback.push_back(fake::disk);
          };
          cutupdates++;
          std::string why = verdict(runtarvix("second.lst"), old, updated, second);
          if (!why.empty()) {
            wrong.push_back(where + ": " + why);
            continue;
          }
          for (const fake::Disk &moment : putback) {
            for (fake::kind again : kinds) {
              fake::reset();
              fake::disk = fake::powercut(moment, again, random);
              cutputbacks++;
              why = verdict(runtarvix("third.lst"), old, updated, third);
              if (!why.empty())
                wrong.push_back(where + ", its put-back cut off: " + why);
            }
          }
        }
      }
    }
  }
  std::printf("power cuts: %d states after a cut-off update, %d after a cut-off put-back, "
              "on disks with atomic and with torn sectors; %zu left the table wrong\n",
              cutupdates, cutputbacks, wrong.size());
  for (size_t i = 0; i < wrong.size() && i < 10; i++)
    ADD_FAILURE() << wrong[i];
  EXPECT_TRUE(wrong.empty());
  EXPECT_GT(cutputbacks, 0) << "no state made the next run put a table back";
}

// Runs Tarvix with the arguments args, which ends in nullptr, in the fake
// folder. Returns its exit status.
int runwith(char **args) {
  fake::output.clear();
  static int argc;  // static: not clobbered by the longjmp
  for (argc = 0; args[argc] != nullptr;)
    argc++;
  if (setjmp(back) == 0)
    tarvixmain(argc, args);  // ends through leave
  return status;
}

// Runs in one process start afresh: what one run's command line asked for
// (a dry run, a code page) is not carried into the next.
TEST(Runs, TakeNothingFromTheRunBefore) {
  fake::reset();
  const std::string old = sizedtable(1, 300);
  fake::put("AMIICONS.TBL", old);
  fake::put("icons.lst", "1\r\na.bmp\r\na.smm\r\nA\xe9\r\n");
  static char name[] = "tarvix", dry[] = "-n", option[] = "-c", codepage[] = "850",
              list[] = "icons.lst";
  char *first[] = {name, dry, option, codepage, list, nullptr};
  char *second[] = {name, list, nullptr};
  EXPECT_EQ(runwith(first), 0) << fake::output;
  EXPECT_EQ(runwith(second), 0) << fake::output;
  // Added, by the second run, with the description's byte as it stands
  // (no code page), not as 850's e acute converted.
  EXPECT_TRUE(same(fake::get("AMIICONS.TBL"),
                   plusone(old, record("a.bmp", "a.smm", "A\xe9"))));
}

}  // namespace
