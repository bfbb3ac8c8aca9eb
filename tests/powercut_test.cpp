// Power cuts: whole runs of Tarvix on the tests' platform, whose disk is
// taken at every sync of a run and at its end, and turned into every disk
// that a power cut at that moment could leave (fake::States), on disks of
// 512-byte and of 4096-byte sectors, written whole or not. The next run on
// each must find the table whole: as it was before the first run or as
// that run left it, with its own change made once, and no journal left.
// Where that run puts a part update back, the syncs of its put-back and
// its end (the journal's removal, up to the moment the run makes a file of
// its own) are cut off the same way, and a third run must put things right.
//
// A moment with more states than the bound is checked on a sample of that
// many, drawn with a fixed seed; the figure line says how many states were
// checked, of how many, and at how many moments all of them were.
//
// Failed calls (below): each call of a run failed in turn, the status
// checked against the table, and the disk the run left cut off again.

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fakeplatform.h"
#include "icontable.h"
#include "journal.h"
#include "tables.h"

namespace {

// The most states checked at a moment of a first run, and at a moment of
// the put-back that the next run makes; beyond them, a sample as large.
// Where a first run's moment is sampled, the put-backs of the first
// sampled states that make one are cut off in turn, and no more.
constexpr unsigned long long bound = 2048, putbackbound = 512, sampledputbacks = 64;

// The disks a power cut is taken on.
const fake::Model models[] = {{512, true}, {512, false}, {4096, true}, {4096, false}};

std::string describe(fake::Model model) {
  return std::to_string(model.sector) + "-byte sectors" + (model.atomic ? "" : ", not atomic");
}

// What the checks came to.
struct Tally {
  unsigned long long checked = 0, possible = 0;
  int moments = 0, enumerated = 0;
  std::vector<std::string> wrong;
};

// Calls check on the states that a power cut at moment could leave, set as
// fake::disk: all of them up to most, else a sample of most, and tells it
// whether they are all.
void eachstate(const fake::Disk &moment, fake::Model model, unsigned long long most,
               std::mt19937_64 &random, Tally &tally, const std::function<void(bool)> &check) {
  fake::States states(moment, model);
  unsigned long long count = states.count();
  tally.moments++;
  tally.possible += count;
  bool all = count <= most;
  tally.enumerated += all;
  std::uniform_int_distribution<unsigned long long> pick(0, count - 1);
  for (unsigned long long i = 0; i < (all ? count : most); i++) {
    fake::Disk state = states.at(all ? i : pick(random));
    fake::reset();
    fake::disk = state;
    tally.checked++;
    check(all);
  }
}

// The files a run may leave beside the table.
bool islist(const std::string &name) { return name.find(".lst") != std::string::npos; }

// What the run that just ended left, and why it is wrong, or "": it must
// end with status 0 and leave one of tables, on the disk for certain, and
// nothing but the table and the lists.
std::string verdict(int status, const std::set<std::string> &tables,
                    const std::string &before) {
  std::string table = fake::get("AMIICONS.TBL");
  // A journal whose first sector a disk without atomic sectors garbled
  // while it was written is no journal that Tarvix can know for its own:
  // it is kept, and the table, never touched, left as it was.
  if (status == 1 && fake::output.find("is not a safety file of Tarvix's") != std::string::npos)
    return table == before ? "" : "a journal refused over a table changed: " + fake::output;
  if (status != 0)
    return "status " + std::to_string(status) + ": " + fake::output;
  if (tables.count(table) == 0)
    return "a table neither old nor new with the change made once (" +
           std::string(same(table, *tables.begin()).message()) + "): " + fake::output;
  if (!fake::isdurable("AMIICONS.TBL"))
    return "status 0 over a table not on the disk for certain";
  for (const auto &entry : fake::disk.names)
    if (entry.first != "AMIICONS.TBL" && !islist(entry.first))
      return "left " + entry.first;
  return "";
}

// Runs args on the fake disk as it is, and judges what it left as verdict
// does.
std::string judgerun(const std::vector<std::string> &args, const std::set<std::string> &tables) {
  const std::string before = fake::get("AMIICONS.TBL");
  int status = fake::run(args);
  return verdict(status, tables, before);
}

// The tables that run leaves after each of disks, where it succeeds.
std::set<std::string> after(const std::vector<fake::Disk> &disks,
                            const std::vector<std::string> &run) {
  std::set<std::string> tables;
  for (const fake::Disk &disk : disks) {
    fake::reset();
    fake::disk = disk;
    EXPECT_EQ(fake::run(run), 0) << fake::output;
    tables.insert(fake::get("AMIICONS.TBL"));
  }
  return tables;
}

// A disk as a string, to tell moments that are the same disk.
std::string fingerprint(const fake::Disk &disk) {
  std::string print;
  for (const auto &entry : disk.files) {
    print += std::to_string(entry.first) + ":" + entry.second.data + "|" + entry.second.durable +
             "|";
    for (long long sector : entry.second.written)
      print += std::to_string(sector) + ",";
  }
  for (const auto &entry : disk.names)
    print += entry.first + "=" + std::to_string(entry.second) + ";";
  print += "/";
  for (const auto &entry : disk.durable)
    print += entry.first + "=" + std::to_string(entry.second) + ";";
  return print;
}

std::string listof(int icons, const std::string &name) {
  std::string list = std::to_string(icons) + "\r\n";
  for (int i = 0; i < icons; i++)
    list += "c:\\amipro\\icons\\" + name + std::to_string(i) + ".bmp\r\n" + name + ".smm\r\n" +
            "An icon\r\n";
  return list;
}

// A run cut off by a power cut at each of its moments, and the runs after.
struct Scenario {
  const char *what;
  std::vector<std::string> setup;        // a run before it, not cut off, or none
  std::vector<std::string> first;        // the first run's arguments
  std::vector<fake::Failure> failures;   // calls that fail in it
  int status;                            // the status it ends with
  std::vector<std::string> second;       // the run after its cut
};

TEST(PowerCut, EveryCutOffRunIsPutRightByTheNextRun) {
  // The first run's syncs: the journal, its folder, the records, the count.
  const Scenario scenarios[] = {
      {"an update of twenty icons", {}, {"icons.lst"}, {}, 0, {"second.lst"}},
      {"an update of two icons", {}, {"few.lst"}, {}, 0, {"second.lst"}},
      {"the undo after the records' sync failed", {}, {"few.lst"}, {{fake::call_sync, 2}}, 1,
       {"second.lst"}},
      {"the undo after the count's sync failed", {}, {"few.lst"}, {{fake::call_sync, 3}}, 1,
       {"second.lst"}},
      // A removal's syncs: the journal, its folder, the count, the cut.
      {"a removal of two icons", {"few.lst"}, {"-r", "few.lst"}, {}, 0, {"second.lst"}},
      {"a removal whose count's sync failed", {"few.lst"}, {"-r", "few.lst"},
       {{fake::call_sync, 2}}, 2, {"second.lst"}},
      {"a removal whose cut's sync failed", {"few.lst"}, {"-r", "few.lst"},
       {{fake::call_sync, 3}}, 2, {"second.lst"}},
      // A list refused once its first records are in the table, which its
      // run puts back: the journal, its folder, the put-back's.
      {"a list refused part-way", {}, {"refused.lst"}, {}, 1, {"second.lst"}},
  };
  const std::vector<std::string> third = {"third.lst"};
  std::mt19937_64 random(20261225);
  Tally updates, putbacks;
  std::set<std::string> seen;  // the put-back moments already checked

  // Tables whose count's block holds their end, whose end lies in a block
  // of its own, and whose end is on a sector's boundary.
  for (int icons : {1, 17, 88}) {
    const size_t size = countoffset + 2 + static_cast<size_t>(icons) * recordsize;
    for (const Scenario &scenario : scenarios) {
      for (fake::Model model : models) {
        std::string where = std::string(scenario.what) + ", a " + std::to_string(size) +
                            "-byte table, " + describe(model);
        fake::reset();
        fake::put("AMIICONS.TBL", sizedtable(icons, size));
        fake::put("icons.lst", listof(20, "icon"));
        fake::put("few.lst", listof(2, "few"));
        fake::put("second.lst", listof(1, "second"));
        fake::put("third.lst", listof(1, "third"));
        // 240 records, more than a 64 KiB block of them, then an icon
        // without its bitmap.
        fake::put("refused.lst", "241" + listof(240, "many").substr(3) + "\r\nm.smm\r\nd\r\n");
        if (!scenario.setup.empty()) {
          ASSERT_EQ(fake::run(scenario.setup), 0) << where << ": " << fake::output;
        }
        const fake::Disk before = fake::disk;
        std::vector<fake::Disk> moments;
        fake::onsync = [&] { moments.push_back(fake::disk); };
        fake::failures = scenario.failures;
        EXPECT_EQ(fake::run(scenario.first), scenario.status) << where << ": " << fake::output;
        moments.push_back(fake::disk);  // and once it has ended
        EXPECT_GE(moments.size(), 4u) << where << ": the journal, its folder, the records, the end";
        fake::failures.clear();
        const fake::Disk ended = fake::disk;
        // Cut off before it failed, the run may have left its change whole;
        // a refused list has none.
        fake::reset();
        fake::disk = before;
        ASSERT_EQ(fake::run(scenario.first), scenario.failures.empty() ? scenario.status : 0)
            << where << ": " << fake::output;
        const fake::Disk whole = fake::disk;
        const std::set<std::string> seconds = after({before, ended, whole}, scenario.second);
        const std::set<std::string> thirds = after({before, ended, whole}, third);
        // Once it has ended, only what its status said.
        const std::set<std::string> secondsatend = after({ended}, scenario.second);

        for (size_t at = 0; at < moments.size(); at++) {
          std::string when = where + ", " +
                             (at + 1 < moments.size() ? "sync " + std::to_string(at + 1)
                                                      : std::string("its end"));
          unsigned long long cutputbacks = 0;
          eachstate(moments[at], model, bound, random, updates, [&](bool all) {
            // The moments of the put-back that the run makes: its syncs,
            // and its end, once it goes on to make a file of its own.
            std::vector<fake::Disk> putback;
            const std::map<std::string, int> found = fake::disk.names;
            bool ended = false;
            fake::onsync = [&] {
              if (!ended)
                putback.push_back(fake::disk);
            };
            fake::onmake = [&] {
              if (!ended && (!putback.empty() || fake::disk.names != found))
                putback.push_back(fake::disk);
              ended = true;
            };
            // Once it has ended, what its status said: status 2 says it
            // is not sure, the change made or not.
            std::string why = judgerun(scenario.second, at + 1 < moments.size() ||
                                                                scenario.status == 2
                                                            ? seconds
                                                            : secondsatend);
            if (!why.empty()) {
              updates.wrong.push_back(when + ": " + why);
              return;
            }
            if (!putback.empty() && !all && ++cutputbacks > sampledputbacks)
              return;
            for (size_t step = 0; step < putback.size(); step++) {
              if (!seen.insert(fingerprint(putback[step])).second)
                continue;
              eachstate(putback[step], model, putbackbound, random, putbacks, [&](bool) {
                std::string why = judgerun(third, thirds);
                if (!why.empty())
                  putbacks.wrong.push_back(when + ", the put-back cut off at " +
                                           (step + 1 < putback.size()
                                                ? "its sync " + std::to_string(step + 1)
                                                : std::string("its end")) +
                                           ": " + why);
              });
            }
          });
        }
      }
    }
  }
  std::printf("power cuts: %llu states checked of %llu possible, on disks of 512- and "
              "4096-byte sectors, atomic and not: %llu of %llu after a cut-off update or undo "
              "(every state at %d of %d moments, %llu drawn at each of the rest), %llu of %llu "
              "after a cut-off put-back (every state at %d of %d moments, %llu drawn at each "
              "of the rest); %zu left the table wrong (%zu after an update or undo, %zu after "
              "a put-back)\n",
              updates.checked + putbacks.checked, updates.possible + putbacks.possible,
              updates.checked, updates.possible, updates.enumerated, updates.moments, bound,
              putbacks.checked, putbacks.possible, putbacks.enumerated, putbacks.moments,
              putbackbound, updates.wrong.size() + putbacks.wrong.size(), updates.wrong.size(),
              putbacks.wrong.size());
  std::vector<std::string> wrong = updates.wrong;
  wrong.insert(wrong.end(), putbacks.wrong.begin(), putbacks.wrong.end());
  for (size_t i = 0; i < wrong.size() && i < 10; i++)
    ADD_FAILURE() << wrong[i];
  EXPECT_TRUE(wrong.empty());
  EXPECT_GT(putbacks.checked, 0u) << "no state made the next run put a table back";
}

// The disk that a kill at moment leaves: everything the system holds.
fake::Disk killed(fake::Disk disk) {
  for (auto &entry : disk.files) {
    entry.second.durable = entry.second.data;
    entry.second.written.clear();
    entry.second.stuck.clear();
  }
  disk.durable = disk.names;
  return disk;
}

// A fresh disk with the table and the lists.
void putfiles(const std::string &table) {
  fake::reset();
  fake::put("AMIICONS.TBL", table);
  fake::put("few.lst", listof(2, "few"));
  fake::put("second.lst", listof(1, "second"));
  fake::put("third.lst", listof(1, "third"));
}

// Failed calls: each call that a run makes, failed in turn (and, on top of
// a failed sync of the records or the count, each call after it, the
// undo's among them), on a fresh table and on one that a killed update
// left (the settling's put-back). A run must end with status 0 over the
// complete table, on the disk for certain; 1 over the table as it was
// (or as the settling put it back); or 2. Then the disk as the run left
// it is cut off by a power cut (every state up to a bound, on disks of
// 512- and 4096-byte sectors that are not atomic) and the next run must
// find the table as the status said: the complete one after 0, the one
// the run found (settled) after 1, either after 2.
TEST(FailedCall, EachCallFailedInTurnEndsWithAStatusThatTellsTheTruth) {
  const struct {
    const char *what;
    std::vector<fake::Failure> base;  // failing in every run of the sweep
    int killat;                       // the sync of an update killed before, or 0
    bool putback;                     // settling puts the table back as it was
    std::vector<std::string> run;
  } cases[] = {
      {"an update", {}, 0, false, {"few.lst"}},
      {"an update whose records' sync failed", {{fake::call_sync, 2}}, 0, false, {"few.lst"}},
      {"an update whose count's sync failed", {{fake::call_sync, 3}}, 0, false, {"few.lst"}},
      // Killed with its records written, and with its count too: the
      // settling puts the first back, and finds the second complete.
      {"the settling of an update killed at its records' sync", {}, 3, true, {"second.lst"}},
      {"the settling of an update killed at its count's sync", {}, 4, false, {"second.lst"}},
  };
  const fake::Model cutmodels[] = {{512, false}, {4096, false}};
  constexpr unsigned long long cutbound = 1024;
  std::mt19937_64 random(20270102);
  int runs = 0, ontop = 0, statuses[3] = {0, 0, 0};
  Tally cuts;
  for (int icons : {1, 17}) {
    const size_t size = countoffset + 2 + static_cast<size_t>(icons) * recordsize;
    const std::string original = sizedtable(icons, size);
    for (const auto &c : cases) {
      std::string where = std::string(c.what) + ", a " + std::to_string(size) + "-byte table";
      // The disk the run starts on.
      putfiles(original);
      if (c.killat > 0) {
        std::vector<fake::Disk> moments;
        fake::onsync = [&] { moments.push_back(fake::disk); };
        ASSERT_EQ(fake::run({"few.lst"}), 0) << where;
        ASSERT_GE(moments.size(), static_cast<size_t>(c.killat)) << where;
        fake::disk = killed(moments[static_cast<size_t>(c.killat) - 1]);
      }
      const fake::Disk start = fake::disk;
      const std::string found = fake::get("AMIICONS.TBL");
      const std::string asitwas = c.putback ? original : found;
      // Its table when no call fails, and the calls it makes.
      fake::reset();
      fake::disk = start;
      ASSERT_EQ(fake::run(c.run), 0) << where << ": " << fake::output;
      const std::string done = fake::get("AMIICONS.TBL");
      // What the next run makes of the disk as the run found it, and of
      // the complete table.
      fake::reset();
      fake::disk = start;
      EXPECT_EQ(fake::run({"third.lst"}), 0) << where;
      const std::string nextfound = fake::get("AMIICONS.TBL");
      putfiles(done);
      EXPECT_EQ(fake::run({"third.lst"}), 0) << where;
      const std::string nextdone = fake::get("AMIICONS.TBL");
      // The points at which a call fails: by kind, or, on top of a failed
      // sync, every call after it.
      fake::reset();
      fake::disk = start;
      fake::failures = c.base;
      int ran = fake::run(c.run);
      std::vector<std::vector<fake::Failure>> points;
      if (c.base.empty()) {
        int counted[fake::callkinds];
        std::copy(fake::calls, fake::calls + fake::callkinds, counted);
        for (int kind = 0; kind < fake::callkinds; kind++)
          for (int nth = 1; nth <= counted[kind]; nth++)
            points.push_back({{static_cast<fake::call>(kind), nth}});
      } else {
        EXPECT_EQ(ran, 1) << where << ": " << fake::output;
        ASSERT_EQ(fake::failed.size(), 1u) << where;
        for (int nth = fake::failed[0] + 1; nth <= fake::calls[fake::call_any]; nth++) {
          points.push_back(c.base);
          points.back().push_back({fake::call_any, nth});
        }
      }
      for (const std::vector<fake::Failure> &point : points) {
        const fake::Failure &own = point.back();
        std::string at = where + ", " + fake::callnames[own.kind] + " #" + std::to_string(own.nth) +
                         " failed";
        fake::reset();
        fake::disk = start;
        fake::failures = point;
        int status = fake::run(c.run);
        std::string output = fake::output;
        runs++;
        ontop += !c.base.empty();
        std::string table = fake::get("AMIICONS.TBL");
        std::string why;
        if (status < 0 || status > 2)
          why = "status " + std::to_string(status);
        else if (status == 0 && table != done)
          why = "status 0 over a table that is not complete";
        else if (status == 0 && !fake::isdurable("AMIICONS.TBL"))
          why = "status 0 over a table not on the disk for certain";
        else if (status == 1 && table != found && table != asitwas)
          why = "status 1 over a table that is not as it was";
        if (!why.empty()) {
          cuts.wrong.push_back(at + ": " + why + ": " + output);
          continue;
        }
        statuses[status]++;
        std::set<std::string> tables;
        if (status != 1)
          tables.insert(nextdone);
        if (status != 0)
          tables.insert(nextfound);
        const fake::Disk ended = fake::disk;
        for (fake::Model model : cutmodels)
          eachstate(ended, model, cutbound, random, cuts, [&](bool) {
            std::string why = judgerun({"third.lst"}, tables);
            if (!why.empty())
              cuts.wrong.push_back(at + " (status " + std::to_string(status) + ": " + output +
                                   "), then a power cut, on " + describe(model) + ": " + why);
          });
      }
    }
  }
  std::printf("failed calls: %d runs with a call failed in turn, %d of them after a failed "
              "sync of the update; statuses 0: %d, 1: %d, 2: %d; then %llu of %llu states "
              "that a power cut could leave (all where a run left at most %llu, else that "
              "many drawn); %zu wrong\n",
              runs, ontop, statuses[0], statuses[1], statuses[2], cuts.checked, cuts.possible,
              cutbound, cuts.wrong.size());
  for (size_t i = 0; i < cuts.wrong.size() && i < 10; i++)
    ADD_FAILURE() << cuts.wrong[i];
  EXPECT_TRUE(cuts.wrong.empty());
  EXPECT_GT(statuses[1], 0);
  EXPECT_GT(statuses[2], 0);
}

// A removal on a disk that does not take a cut (DOSBox's disk images) is
// refused with status 1 before the table is touched, and leaves no
// journal; so it is with each of its calls failed in turn, and the next
// run, on a disk that cuts, finds the table as it was and removes the
// icons.
TEST(FailedCall, ARemovalWhereCutsDoNotTakeIsRefusedBeforeTheTableIsTouched) {
  // A table of 16 icons, whose new end lies past its count's block.
  const std::string original = sizedtable(16, 8 + 16 * recordsize);
  putfiles(original);
  ASSERT_EQ(fake::run({"few.lst"}), 0) << fake::output;
  const fake::Disk start = fake::disk;
  const std::string added = fake::get("AMIICONS.TBL");
  const std::string refusal =
      "Tarvix v1.0 by Velderan\n\n"
      "Could not remove the icons: the disk did not cut a file short, as a removal\n"
      "must. Copy AMIICONS.TBL and the list to another disk, run the removal there,\n"
      "and copy the table back.\nAMIICONS.TBL was not changed.\n";
  fake::ignorecuts = true;
  EXPECT_EQ(fake::run({"-r", "few.lst"}), 1);
  EXPECT_EQ(fake::output, refusal);
  int counted[fake::callkinds];
  std::copy(fake::calls, fake::calls + fake::callkinds, counted);
  std::vector<std::vector<fake::Failure>> points = {{}};
  for (int kind = 0; kind < fake::callkinds; kind++)
    for (int nth = 1; nth <= counted[kind]; nth++)
      points.push_back({{static_cast<fake::call>(kind), nth}});
  int refused = 0;
  for (const std::vector<fake::Failure> &point : points) {
    std::string at = point.empty() ? std::string("no call failed")
                                   : std::string(fake::callnames[point[0].kind]) + " #" +
                                         std::to_string(point[0].nth) + " failed";
    fake::reset();
    fake::disk = start;
    fake::ignorecuts = true;
    fake::failures = point;
    EXPECT_EQ(fake::run({"-r", "few.lst"}), 1) << at << ": " << fake::output;
    refused += fake::output == refusal;
    EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), added)) << at;
    EXPECT_TRUE(fake::isdurable("AMIICONS.TBL")) << at;
    // A journal whose removal failed is left torn, and removed unheeded.
    EXPECT_TRUE(!fake::exists(journalname) ||
                (!point.empty() && point[0].kind == fake::call_remove &&
                 fake::get(journalname).size() <= 2))
        << at << ": " << fake::output;
    fake::failures.clear();
    fake::ignorecuts = false;
    EXPECT_EQ(fake::run({"-r", "few.lst"}), 0) << at << ": " << fake::output;
    EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), original)) << at;
  }
  EXPECT_GT(refused, 1) << "no call failed after the cut that did not take";
}

// A run that only shows (a dry run, a listing) and cannot read the
// table's length or count says why, with status 1; the table as it was.
TEST(FailedCall, ARunThatOnlyShowsSaysWhyItCouldNotReadTheTable) {
  const std::string old = sizedtable(2, 8 + 2 * recordsize);
  const std::vector<std::string> runs[] = {{"-n", "few.lst"}, {"-l"}, {"-n", "-r", "few.lst"}};
  for (const auto &args : runs) {
    for (fake::call call : {fake::call_size, fake::call_pread}) {
      SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : "") + ", the first " +
                   fake::callnames[call] + " failed");
      putfiles(old);
      fake::failures = {{call, 1}};
      EXPECT_EQ(fake::run(args), 1) << fake::output;
      EXPECT_NE(fake::output.find("Input/output error"), std::string::npos) << fake::output;
      fake::failures.clear();
      EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), old));
    }
  }
}

// Runs in one process start afresh: what one run's command line asked for
// (a dry run, a code page) is not carried into the next.
TEST(Runs, TakeNothingFromTheRunBefore) {
  fake::reset();
  const std::string old = sizedtable(1, 293);
  fake::put("AMIICONS.TBL", old);
  fake::put("icons.lst", "1\r\na.bmp\r\na.smm\r\nA\xe9\r\n");
  EXPECT_EQ(fake::run({"-n", "-c", "850", "icons.lst"}), 0) << fake::output;
  EXPECT_EQ(fake::run({"icons.lst"}), 0) << fake::output;
  // Added, by the second run, with the description's byte as it stands
  // (no code page), not as 850's e acute converted.
  std::string rec(recordsize, '\0');
  rec.replace(bitmapfield, 5, "a.bmp");
  rec.replace(macrofield, 5, "a.smm");
  rec.replace(descfield, 2, "A\xe9");
  EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), withcount(old, 2) + rec));
}

// A run whose update failed, and could not be undone whole, says what
// became of the table and ends with 2: a removal whose lowered count is on
// the disk is left for the next run to finish, and a put-back whose cut
// does not take (DOSBox's disk images) leaves the journal for a run where
// cuts work. The next run, where cuts work, puts the table right.
TEST(Runs, SayWhatBecameOfATableWhoseUpdateCouldNotBeUndone) {
  const std::string old = sizedtable(1, 293);
  const std::string failed = "Could not update AMIICONS.TBL: Input/output error.\n";
  const struct {
    const char *what;
    std::vector<std::string> setup, args;
    std::vector<fake::Failure> failures;
    bool ignorecuts;
    std::string said, next;
  } cases[] = {
      {"a removal whose cut failed", {"few.lst"}, {"-r", "few.lst"}, {{fake::call_cut, 1}},
       false,
       failed + "AMIICONS.TBL's count is lowered; the next run of Tarvix finishes the removal.\n",
       "AMIICONS.TBL held part of a removal that did not finish;\nit was finished.\n"},
      {"an addition whose records' sync failed, on a disk that keeps its length", {},
       {"few.lst"}, {{fake::call_sync, 2}}, true,
       failed +
           "Could not put AMIICONS.TBL back: the disk did not cut it to its old length.\n"
           "Copy AMIICONS.TBL, its safety file TARVIX.JNL and the list to another disk\n"
           "and run Tarvix there: it puts the table back and adds the icons. Then copy\n"
           "the table back.\n",
       "AMIICONS.TBL held part of an update that did not finish;\nit was put back as it was.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    putfiles(old);
    if (!c.setup.empty()) {
      ASSERT_EQ(fake::run(c.setup), 0) << fake::output;
    }
    const std::string before = fake::get("AMIICONS.TBL");
    fake::ignorecuts = c.ignorecuts;
    fake::failures = c.failures;
    EXPECT_EQ(fake::run(c.args), 2);
    EXPECT_EQ(fake::output, "Tarvix v1.0 by Velderan\n\n" + c.said);
    EXPECT_TRUE(fake::exists(journalname));
    fake::ignorecuts = false;
    fake::failures.clear();
    EXPECT_EQ(fake::run({"second.lst"}), 0) << fake::output;
    EXPECT_EQ(fake::output, "Tarvix v1.0 by Velderan\n\n" + c.next + "1 icon added.\n");
    // What the failed run would have left, and the second list's icon.
    const std::string wanted = c.setup.empty() ? before : old;
    EXPECT_TRUE(same(fake::get("AMIICONS.TBL").substr(8, wanted.size() - 8),
                     wanted.substr(8)));
    EXPECT_EQ(fake::get("AMIICONS.TBL").size(), wanted.size() + recordsize);
    EXPECT_FALSE(fake::exists(journalname));
  }
}

// A run whose write finds a disk that takes none (EROFS: a read-only
// mount, a write-protected floppy) says which disk, at the journal as at
// the table, and leaves the table as it was.
TEST(Runs, SayWhichDiskTakesNoWrites) {
  const std::string old = sizedtable(1, 293);
  const std::string protectedline = "AMIICONS.TBL's disk is write-protected; make it writable.\n";
  const struct {
    const char *what;
    fake::Failure failure;
    std::string said;
  } cases[] = {
      {"the journal", {fake::call_open, 2, EROFS},
       "TARVIX.JNL: the name of the safety file that Tarvix writes beside the table.\n"
       "Could not write TARVIX.JNL: Read-only file system.\n" + protectedline},
      {"the records", {fake::call_pwrite, 2, EROFS},
       "Could not update AMIICONS.TBL: Read-only file system.\n" + protectedline},
      // Another reason says nothing of the disk.
      {"the records, for another reason", {fake::call_pwrite, 2, EIO},
       "Could not update AMIICONS.TBL: Input/output error.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    putfiles(old);
    fake::failures = {c.failure};
    EXPECT_EQ(fake::run({"few.lst"}), 1);
    EXPECT_EQ(fake::output, "Tarvix v1.0 by Velderan\n\n" + c.said + "AMIICONS.TBL was not changed.\n");
    fake::failures.clear();
    EXPECT_EQ(fake::get("AMIICONS.TBL"), old);
  }
}

// A run whose update is complete but whose journal cannot be removed says
// so and ends with 0; the next run finds the table whole and never undoes
// that update, whether it added or removed (and, where it cannot remove
// the journal either, says why and changes nothing).
TEST(Runs, DropTheJournalOfACompleteUpdateThatOutlivedItsRun) {
  const std::string old = sizedtable(1, 293);
  const struct {
    const char *what;
    std::vector<std::string> setup, args;
    std::string said;
  } cases[] = {
      {"an addition", {}, {"few.lst"}, "2 icons added.\n"},
      {"a removal", {"few.lst"}, {"-r", "few.lst"}, "2 icons removed.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    putfiles(old);
    if (!c.setup.empty()) {
      ASSERT_EQ(fake::run(c.setup), 0) << fake::output;
    }
    fake::failures = {{fake::call_remove, 1}};
    EXPECT_EQ(fake::run(c.args), 0) << fake::output;
    EXPECT_EQ(fake::output, "Tarvix v1.0 by Velderan\n\n" + c.said +
                                "TARVIX.JNL, the safety file that Tarvix writes beside the table, "
                                "could not\nbe removed (Input/output error). AMIICONS.TBL is "
                                "complete; the next run of Tarvix removes\nit.\n");
    EXPECT_TRUE(fake::exists(journalname));
    const std::string done = fake::get("AMIICONS.TBL");
    // A next run that cannot remove it either says why, and changes nothing.
    fake::failures = {{fake::call_remove, 1}};
    EXPECT_EQ(fake::run({"second.lst"}), 1) << fake::output;
    EXPECT_EQ(fake::output, "Tarvix v1.0 by Velderan\n\n"
                            "TARVIX.JNL: the name of the safety file that Tarvix writes beside "
                            "the table.\nCould not remove TARVIX.JNL: "
                            "Input/output error.\nAMIICONS.TBL was not changed.\n");
    EXPECT_TRUE(same(fake::get("AMIICONS.TBL"), done));
    fake::failures.clear();
    EXPECT_EQ(fake::run({"second.lst"}), 0) << fake::output;
    EXPECT_EQ(fake::output, "Tarvix v1.0 by Velderan\n\n1 icon added.\n");
    EXPECT_TRUE(fake::get("AMIICONS.TBL").substr(6, 2) != done.substr(6, 2));
    EXPECT_EQ(fake::get("AMIICONS.TBL").substr(8, done.size() - 8), done.substr(8));
    EXPECT_FALSE(fake::exists(journalname));
  }
}

}  // namespace
