// Whole runs beside other runs and programs: parallel runs and the
// table's lock, standard streams that are closed or that nobody reads,
// and the signals that interrupt a run or that it inherits ignored.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "endtoend.h"

namespace {

TEST_F(Tarvix, ParallelRunsWaitForEachOther) {
  NEEDS(locks);
  const int runs = 24;
  const std::string old = maketable(5, 5);
  writefile(table, old);
  // Hold the table while the runs start, so that they all wait for it and
  // then go at it at once.
  ASSERT_TRUE(locktable(table));
  std::vector<Child> children;
  for (int run = 0; run < runs; run++) {
    std::string name = "list" + std::to_string(run) + ".lst";
    std::string list = "3\r\n";
    for (int icon = 0; icon < 3; icon++)
      list += "run" + std::to_string(run) + ".bmp\r\nicon" + std::to_string(icon) +
              ".smm\r\nd\r\n";
    writefile(dir / name, list);
    children.push_back(starttarvix(dir, {name}));
  }
  // Long enough for the runs to say why they wait; on a machine busy
  // with other tests, the last ones started may not yet have waited a
  // second.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  EXPECT_EQ(readfile(table), old) << "a run did not wait for the lock";
  unlocktable();
  // A run that waited a second for the lock says why it waits, once.
  const std::string waiting =
      "Another program holds AMIICONS.TBL; Tarvix waits for it. Ctrl-C ends\n"
      "the wait and changes nothing.\n";
  int said = 0;
  for (const Child &c : children) {
    Result r = collect(c);
    r.out = withoutfiles(r.out);
    EXPECT_EQ(r.status, 0);
    if (r.out == banner + waiting + "3 icons added.\n")
      said++;
    else
      EXPECT_EQ(r.out, banner + "3 icons added.\n");
  }
  EXPECT_GT(said, 0) << "no run said why it waits";
  std::string got = readfile(table);
  ASSERT_EQ(got.size(), old.size() + runs * 3 * 285);
  EXPECT_EQ(got.substr(0, 6), old.substr(0, 6));
  EXPECT_EQ(got.substr(6, 2), "\x4d\x00"s);  // 5 + 72
  EXPECT_EQ(got.substr(8, old.size() - 8), old.substr(8));
  // Each run's three records stand together, complete and in order.
  std::vector<bool> seen(runs);
  for (int group = 0; group < runs; group++) {
    size_t at = old.size() + group * 3 * 285;
    std::string bitmap = got.c_str() + at;
    ASSERT_EQ(bitmap.substr(0, 3), "run");
    int run = std::stoi(bitmap.substr(3));
    EXPECT_FALSE(seen[run]) << run;
    seen[run] = true;
    std::string want;
    for (int icon = 0; icon < 3; icon++)
      want += makerecord("run" + std::to_string(run) + ".bmp",
                         "icon" + std::to_string(icon) + ".smm", "d",
                         want.empty() ? std::string(285, '\0') : want.substr(want.size() - 285));
    EXPECT_EQ(got.substr(at, 3 * 285), want) << run;
  }
}

TEST_F(Tarvix, SaysNothingOfAShortWaitForTheLock) {
  NEEDS(locks);
  // Another program holds the table for less than the second after which
  // a run says why it waits: the run waits, and says nothing of it.
  const std::string old = maketable(2, 2);
  writefile(table, old);
  writefile(dir / "icons.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  ASSERT_TRUE(locktable(table));
  Child child = starttarvix(dir, {"icons.lst"});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(readfile(table), old) << "the run did not wait for the lock";
  unlocktable();
  Result r = collect(child);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutfiles(r.out), banner + "1 icon added.\n");
  EXPECT_EQ(readfile(table).size(), old.size() + 285);
}

TEST_F(Tarvix, WorksTheSameWithStandardStreamsClosed) {
  NEEDS(closedstreams);
  const std::string old = maketable(3, 3);
  const std::string good = "1\r\na.bmp\r\nb.smm\r\nc\r\n";
  std::string updated = old + makerecord("a.bmp", "b.smm", "c");
  updated[6] = 4;
  const struct {
    std::vector<int> closed;
    const char *list;  // the argument; icons.lst holds good
    int status;
    std::string after;
  } cases[] = {
      {{0}, "icons.lst", 0, updated},
      {{1}, "icons.lst", 0, updated},
      {{2}, "icons.lst", 0, updated},
      {{0, 1, 2}, "icons.lst", 0, updated},
      // Lines printed while the table is open go to no file either.
      {{1}, "missing.lst", 1, old},
      {{0, 1, 2}, "missing.lst", 1, old},
  };
  writefile(dir / "icons.lst", good);
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.closed.size()) + " closed, first " +
                 std::to_string(c.closed[0]) + ", " + c.list);
    Start how;
    how.closed = c.closed;
    writefile(table, old);
    Result r = run({c.list}, how);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(readfile(table), c.after);
  }
}

TEST_F(Tarvix, InterruptsLeaveTheTableAsItWas) {
  NEEDS(fifos);
  NEEDS(signals);
  const std::string old = maketable(2, 2);
  // The list is read a block at a time. With two icons in the pipe the run
  // still waits for its first block and has written nothing; with 4000
  // (over 100 KB) it has taken a whole block and already written records
  // out when it waits for the next.
  for (int icons : {2, 4000}) {
    for (signalname s : {interrupt, terminate, hangup, quit}) {
      const int signo = signalnumber(s);
      SCOPED_TRACE(std::to_string(icons) + " icons, signal " + std::to_string(signo));
      writefile(table, old);
      fs::path fifo = dir / "icons.lst";
      fs::remove(fifo);
      ASSERT_TRUE(makefifo(fifo));
      Child c = starttarvix(dir, {"icons.lst"});
      // Opening blocks until tarvix opens its end.
      std::FILE *list = openfifo(fifo);
      ASSERT_NE(list, nullptr);
      std::string lines = "9999\r\n";
      for (int i = 0; i < icons; i++)
        lines += "icon.bmp\r\nicon.smm\r\nAn icon\r\n";
      ASSERT_TRUE(feed(list, lines));
      // Let tarvix take the lines in and wait in its read of the next ones.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (icons > 2) {
        EXPECT_GT(fs::file_size(table), old.size()) << "no records written yet";
      }
      sendsignal(c, s);
      Result r = collect(c);
      std::fclose(list);
      EXPECT_EQ(r.signal, signo);
      EXPECT_EQ(r.out, banner + "Could not update AMIICONS.TBL: Interrupted.\n" + unchanged);
      EXPECT_EQ(readfile(table), old);
      EXPECT_EQ(othernames(dir), std::vector<std::string>{"icons.lst"});
    }
  }
}

// Runs each kind of run with standard output that cannot be written, as
// how makes it, for reason: the run says so on the error stream, and its
// status still tells what became of the table, 1 where what it showed was
// all it did and none of it reached its reader.
void losesitsoutput(const fs::path &dir, const Start &how, const std::string &reason) {
  const fs::path table = dir / "AMIICONS.TBL";
  const std::string old = maketable(1, 1);
  std::string updated = old + makerecord("a.bmp", "b.smm", "c");
  updated[6] = 2;
  writefile(dir / "one.lst", "1\r\na.bmp\r\nb.smm\r\nc\r\n");
  writefile(dir / "short.lst", "2\r\na.bmp\r\nb.smm\r\nc\r\n");
  const struct {
    std::vector<std::string> args;
    int status;
    bool updates;
  } cases[] = {
      {{"one.lst"}, 0, true}, {{"short.lst"}, 1, false}, {{"-n", "one.lst"}, 1, false},
      {{"-l"}, 1, false},     {{"--help"}, 1, false},    {{"--version"}, 1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    writefile(table, old);
    Result r = runtarvix(dir, c.args, how);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "tarvix: could not write its output: " + reason +
                         (c.updates ? "; AMIICONS.TBL was updated all the same.\n" : ".\n"));
    EXPECT_EQ(readfile(table), c.updates ? updated : old);
  }
}

// Standard output a pipe whose reader has gone, as in tarvix | head.
TEST_F(Tarvix, StatusTellsWhatBecameOfTheTableWhenNobodyReadsTheOutput) {
  NEEDS(goneoutput);
  Start gone;
  gone.outputgone = true;
  losesitsoutput(dir, gone, "Broken pipe");
}

// Standard output a file on a full disk.
TEST_F(Tarvix, StatusTellsWhatBecameOfTheTableWhenTheOutputFindsNoRoom) {
  NEEDS(fulloutput);
  Start full;
  full.outputfull = true;
  losesitsoutput(dir, full, "No space left on device");
}

TEST_F(Tarvix, SignalsIgnoredByTheParentStayIgnored) {
  NEEDS(fifos);
  NEEDS(signals);
  // As nohup and a script's background jobs start a program.
  Start ignoring;
  ignoring.ignored = {hangup, interrupt};
  const std::string old = maketable(2, 2);
  writefile(table, old);
  fs::path fifo = dir / "icons.lst";
  ASSERT_TRUE(makefifo(fifo));
  Child c = starttarvix(dir, {"icons.lst"}, ignoring);
  // A run that ends early must fail this test, not kill it: feed fails.
  std::FILE *list = openfifo(fifo);
  ASSERT_NE(list, nullptr);
  const std::string first = "2\r\na.bmp\r\nb.smm\r\nc\r\n", rest = "d.bmp\r\ne.smm\r\nf\r\n";
  ASSERT_TRUE(feed(list, first));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  sendsignal(c, hangup);
  sendsignal(c, interrupt);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(feed(list, rest));
  std::fclose(list);
  Result r = collect(c);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "2 icons added.\n");
  std::string want = old + makerecord("a.bmp", "b.smm", "c") +
                     makerecord("d.bmp", "e.smm", "f", makerecord("a.bmp", "b.smm", "c"));
  want[6] = 4;
  EXPECT_EQ(readfile(table), want);
}

// Another program that takes no lock (Ami Pro) appends a record of its own
// and raises the count while a run waits for the rest of its list: the
// run writes none of its records over that one, nor the count, and says
// the table may be damaged.
TEST_F(Tarvix, WritesNothingOverAWriterThatIgnoresTheLock) {
  NEEDS(fifos);
  const std::string old = maketable(2, 2);
  writefile(table, old);
  fs::path fifo = dir / "icons.lst";
  ASSERT_TRUE(makefifo(fifo));
  Child c = starttarvix(dir, {"icons.lst"});
  std::FILE *list = openfifo(fifo);
  ASSERT_NE(list, nullptr);
  // Lines enough for more than a block of records, which the run writes
  // as it reads them.
  std::string first = "4000\r\n";
  for (int i = 0; i < 2000; i++)
    first += "c:\\amipro\\icons\\i" + std::to_string(i) + ".bmp\r\nm.smm\r\n" +
             std::string(60, 'd') + "\r\n";
  ASSERT_TRUE(feed(list, first));
  for (int wait = 0; wait < 200 && fs::file_size(table) == old.size(); wait++)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(fs::file_size(table), old.size()) << "the run wrote no records";
  std::string theirs = readfile(table) + makerecord("theirs.bmp", "theirs.smm", "Theirs");
  theirs[6] = 3;
  writefile(table, theirs);
  std::string rest;
  for (int i = 2000; i < 4000; i++)
    rest += "c:\\amipro\\icons\\i" + std::to_string(i) + ".bmp\r\nm.smm\r\nd\r\n";
  feed(list, rest);  // the run may have ended already
  std::fclose(list);
  Result r = collect(c);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, banner + safetyfile() + "Another program changed AMIICONS.TBL or TARVIX.JNL while Tarvix "
                            "ran;\nthe count was left alone.\n"
                            "AMIICONS.TBL may be damaged; restore it from a backup.\n");
  EXPECT_EQ(readfile(table), theirs);
}

}  // namespace
