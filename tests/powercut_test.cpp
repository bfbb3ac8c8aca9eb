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

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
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
std::string verdict(int status, const std::set<std::string> &tables) {
  std::string table = fake::get("AMIICONS.TBL");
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
  std::vector<std::string> first;        // the first run's arguments
  std::vector<fake::Failure> failures;   // calls that fail in it
  int status;                            // the status it ends with
  std::vector<std::string> second;       // the run after its cut
};

TEST(PowerCut, EveryCutOffRunIsPutRightByTheNextRun) {
  // The first run's syncs: the journal, its folder, the records, the count.
  const Scenario scenarios[] = {
      {"an update of twenty icons", {"icons.lst"}, {}, 0, {"second.lst"}},
      {"an update of two icons", {"few.lst"}, {}, 0, {"second.lst"}},
      {"the undo after the records' sync failed", {"few.lst"}, {{fake::call_sync, 2}}, 1,
       {"second.lst"}},
      {"the undo after the count's sync failed", {"few.lst"}, {{fake::call_sync, 3}}, 1,
       {"second.lst"}},
  };
  const std::vector<std::string> third = {"third.lst"};
  std::mt19937_64 random(20261225);
  Tally updates, putbacks;
  std::set<std::string> seen;  // the put-back moments already checked

  // Tables whose count's block holds their end, whose end lies in a block
  // of its own, and whose end is on a block's boundary.
  for (size_t size : {300, 5000, 8192}) {
    for (const Scenario &scenario : scenarios) {
      for (fake::Model model : models) {
        std::string where = std::string(scenario.what) + ", a " + std::to_string(size) +
                            "-byte table, " + describe(model);
        fake::reset();
        fake::put("AMIICONS.TBL", sizedtable(3, size));
        fake::put("icons.lst", listof(20, "icon"));
        fake::put("few.lst", listof(2, "few"));
        fake::put("second.lst", listof(1, "second"));
        fake::put("third.lst", listof(1, "third"));
        const fake::Disk before = fake::disk;
        std::vector<fake::Disk> moments;
        fake::onsync = [&] { moments.push_back(fake::disk); };
        fake::failures = scenario.failures;
        ASSERT_EQ(fake::run(scenario.first), scenario.status) << where << ": " << fake::output;
        moments.push_back(fake::disk);  // and once it has ended
        EXPECT_GE(moments.size(), 4u) << where << ": the journal, its folder, the records and the end";
        fake::failures.clear();
        const fake::Disk ended = fake::disk;
        // Cut off before it failed, the run may have left its change whole.
        fake::reset();
        fake::disk = before;
        ASSERT_EQ(fake::run(scenario.first), 0) << where << ": " << fake::output;
        const fake::Disk whole = fake::disk;
        const std::set<std::string> seconds = after({before, ended, whole}, scenario.second);
        const std::set<std::string> thirds = after({before, ended, whole}, third);
        // Once it has ended, only what it said.
        const std::set<std::string> secondsatend = after({before, ended}, scenario.second);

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
            std::string why = verdict(fake::run(scenario.second),
                                      at + 1 < moments.size() ? seconds : secondsatend);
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
                std::string why = verdict(fake::run(third), thirds);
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
              "of the rest); %zu left the table wrong (%zu, %zu)\n",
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

}  // namespace
