/*
 * The update, and what reaches the disk before what.
 *
 * A power cut may stop a run anywhere, and of what the run wrote since a
 * file's last sync the disk may keep any part, in any order; on many disks
 * (floppies, old disks, cheap flash) a sector being written is lost whole,
 * bytes the run did not change included, and a name made or removed since
 * the folder's last sync may be there or not. These rules keep the table
 * one that the next run can put right, whatever the disk kept; the code
 * names the rule it follows.
 *
 * 1. The journal is whole on the disk before the table is touched: written
 *    as a new file, synced, closed, and its folder synced. A journal that
 *    is torn, or whose name did not survive, so stands for a table that was
 *    never touched, and is removed unheeded.
 * 2. A folder sync that fails for a real reason (an I/O error) ends the
 *    update before the table is touched: the journal's name might not
 *    survive a power cut.
 * 3. The journal keeps the old bytes of each disk block that the update
 *    writes again (journal.cpp): the count's block, and the block that the
 *    first record completes. Whatever a power cut does to them, the table
 *    can be put back byte for byte.
 * 4. The records are on the disk before the count that takes them in:
 *    written, then synced, then the count. The count never claims records
 *    that are not there, and while the count is written the length is
 *    the new one.
 * 5. Before it writes the count, the run reads back the table's length,
 *    which must be the old one and its own records, and the journal, which
 *    must still be there and the one it wrote. Else another program (Ami
 *    Pro, which takes no lock, or a run that no lock kept out) changed
 *    them, and the count is left alone.
 * 6. The journal is removed only once the table is whole: after the
 *    count's sync, or after a put-back's last sync and a check of its
 *    length. A journal that outlives its removal then finds the table whole
 *    and is removed again unheeded.
 * 7. Putting back first writes the saved blocks where the table differs
 *    from them, the count's block among them, and syncs; then it cuts the
 *    table to its old length, syncs, and reads the length back. A block is
 *    written only where it differs, so that a block the run never wrote
 *    (the count's, while records were appended) cannot be garbled by the
 *    put-back; and the cut comes last, so that the old length never stands
 *    on the disk beside a new or garbled count. Every state that a cut-off
 *    put-back leaves is one that the judge (journal.cpp) puts back again,
 *    so putting back can be repeated until it is done.
 * 8. The table is locked from before the journal is read until the table
 *    is closed, so that runs on one table take turns; and an interrupt
 *    never stops a put-back or a commit halfway: it waits for the
 *    settling, and is ignored once the commit or the undo has begun.
 */

#include "update.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "icontable.h"
#include "journal.h"

char journalpath[pathmost];
char otherjournal[pathmost];
char journalowner[ownermost];

// The records are written in blocks that start on the file's multiples of
// stagesize: whole blocks of the disk and of the system's cache.
#if defined(TARVIX_STREAMBUFFER)
constexpr int stagesize = TARVIX_STREAMBUFFER;
#else
constexpr int stagesize = 64 * 1024;
#endif

static int tablefd = -1;
static char folder[pathmost];        // the table's own folder, "" or ending in /
static char newjournal[pathmost];    // this run's journal
static unsigned char header[headersize];  // this run's journal's, or the one settled
static unsigned long checksum;       // this run's journal's
static long long oldsize;            // this run's table before the update
static int records;                  // and the records it appends
static long long flushed;            // bytes of records written past oldsize
static int staged;                   // bytes of records in stage
static char stage[stagesize + recordsize];
static bool putback;                 // the last settle put a table back

// What an interrupt may do now: end the run, wait for the settling, put
// back this run's update, or nothing, once the commit or the undo is on.
enum { phase_idle, phase_settling, phase_updating, phase_ending };
static volatile std::sig_atomic_t phase;
static volatile std::sig_atomic_t pending;  // a stop came while settling

// Ends a failed call: makes sure errno names a reason, for the calls that
// can fail without setting one.
static int failed() {
  if (errno == 0)
    errno = EIO;
  return -1;
}

// Puts the path of name in the table's folder into path.
static void infolder(const char *name, char *path) {
  std::strcpy(path, folder);
  std::strcat(path, name);
}

int opentable(const char *name) {
  phase = phase_idle;
  pending = 0;
  putback = false;
  journalpath[0] = otherjournal[0] = journalowner[0] = '\0';
  errno = 0;
  tablefd = platform_open(name, open_update);
  if (tablefd < 0)
    return failed();
  // The journal lies beside the table's own file, where every run that
  // reaches the same table finds it, through a link or not.
  if (platform_realfolder(name, folder) != 0) {
    int saved = errno;
    closetable();
    errno = saved;
    return failed();
  }
  infolder(journalname, newjournal);
  return 0;
}

int locktable() {
  errno = 0;
  return platform_lock(tablefd) == 0 ? 0 : failed();
}

// Puts the table back as the journal whose header is read found it (rule
// 7): its saved blocks from the journal open as journalfd where they
// differ, or, where journalfd is -1 (this run's own update, whose writes
// the system holds: no byte before the old end but the count can have
// changed) or the journal keeps no blocks, its count alone; then the cut.
// Returns 0, -1 with errno set (when the call set it), or -2 when the cut
// did not take. Safe in the handler.
static int putbacktable(int journalfd) {
  long long size;
  bool wrote = false;
  if (platform_size(tablefd, &size) != 0)
    return -1;
  if (journalfd >= 0 && journalkeepsblocks(header)) {
    if (restoreblocks(journalfd, header, tablefd, &wrote) != 0)
      return -1;
  } else {
    unsigned char count[2];
    const unsigned char *oldcount = journaloldcount(header);
    if (readcount(tablefd, count) != 0)
      return -1;
    if (std::memcmp(count, oldcount, 2) != 0) {
      if (writecount(tablefd, oldcount) != 0)
        return -1;
      wrote = true;
    }
  }
  if (wrote && platform_sync(tablefd) != 0)
    return -1;
  long long was = journaloldsize(header);
  if (size != was && (platform_cut(tablefd, was) != 0 || platform_sync(tablefd) != 0))
    return -1;
  // Not every system does what it says: DOSBox's disk images take a cut
  // and leave the length as it was.
  if (platform_size(tablefd, &size) != 0)
    return -1;
  return size == was ? 0 : -2;
}

// Judges the whole journal open as journalfd, whose header is read, and
// puts the table back where it holds part of an update. Returns the
// outcome before the journal's removal: settle_none, settle_putback,
// settle_leftalone, or a failure.
static settleoutcome judgeandputback(int journalfd) {
  long long size;
  unsigned char count[2] = {0, 0};
  bool restsame = false, endsame = false;
  errno = 0;
  if (platform_size(tablefd, &size) != 0) {
    failed();
    return settle_unreadable;
  }
  if (size >= journaloldsize(header) &&
      (readcount(tablefd, count) != 0 ||
       (journalkeepsblocks(header) &&
        compareblocks(journalfd, header, tablefd, &restsame, &endsame) != 0))) {
    failed();
    return settle_unreadable;
  }
  switch (judgejournal(header, size, count, restsame, endsame)) {
  case judged_drop:
    return settle_none;
  case judged_stale:
    return settle_leftalone;
  case judged_putback:
    break;
  }
  errno = 0;
  int done = putbacktable(journalfd);
  if (done != 0) {
    failed();
    return done == -2 ? settle_cutignored : settle_failed;
  }
  putback = true;
  return settle_putback;
}

// Judges and settles the journal at journalpath.
static settleoutcome settleone() {
  int journalfd;
  settleoutcome outcome = settle_none;
  switch (readjournal(journalpath, header, &journalfd, journalowner)) {
  case journal_unreadable:
    return settle_unreadable;
  case journal_notfile:
    return settle_notfile;
  case journal_notours:
    return settle_notours;
  case journal_invalid:
    return settle_invalid;
  case journal_torn:
    break;  // rule 1: the table was never touched
  case journal_v1:
  case journal_v2:
    outcome = judgeandputback(journalfd);
    platform_close(journalfd);  // only read from
    if (outcome != settle_none && outcome != settle_putback && outcome != settle_leftalone)
      return outcome;
    break;
  }
  errno = 0;
  if (platform_remove(journalpath) != 0) {
    failed();
    return settle_notremoved;
  }
  return outcome;
}

// Looks for the journal beside the table: puts its path into journalpath,
// and a second spelling's into otherjournal. Returns how many it found,
// at most 2.
static int lookforjournal() {
  char found[2][13];
  int count = platform_findfiles(folder, journalname, true, found, 2);
  if (count > 0)
    infolder(found[0], journalpath);
  if (count > 1)
    infolder(found[1], otherjournal);
  return count;
}

settleoutcome settletable() {
  switch (lookforjournal()) {
  case 0:
    return settle_none;
  case 1:
    break;
  default:
    return settle_twojournals;
  }
  // An interrupt waits until the put-back is done (rule 8).
  phase = phase_settling;
  settleoutcome outcome = settleone();
  phase = phase_idle;
  return outcome;
}

bool findjournal() { return lookforjournal() > 0; }

bool settledputback() { return putback; }

bool stoppending() { return pending != 0; }

int tablestate(int *count) {
  errno = 0;
  long long size;
  if (platform_size(tablefd, &size) != 0)
    return failed();
  if (size < countoffset + 2)
    return 1;
  unsigned char field[2];
  if (readcount(tablefd, field) != 0)
    return failed();
  *count = countvalue(field);
  return 0;
}

int tablerecord(int index, char *record) {
  errno = 0;
  int done = readrecord(tablefd, index, record);
  return done < 0 ? failed() : done;
}

int beginupdate(int count) {
  errno = 0;
  long long size;
  unsigned char oldcount[2];
  if (platform_size(tablefd, &size) != 0 || readcount(tablefd, oldcount) != 0)
    return failed();
  // Room on the disk for the records and the journal, where the system can
  // tell, before either is written.
  if (platform_room(static_cast<long long>(count) * recordsize + journallength(size)) != 0)
    return failed();
  makeheader(size, oldcount, count, header);
  // Rules 1, 2 and 3.
  std::strcpy(journalpath, newjournal);
  if (writejournal(folder, newjournal, header, tablefd, &checksum) != 0) {
    failed();
    return -2;
  }
  oldsize = size;
  records = count;
  flushed = 0;
  staged = 0;
  // The interrupt handler must see the header before it sees the phase.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  phase = phase_updating;
  return 0;
}

// Writes the first n staged bytes to the table and keeps the rest.
static int flushstage(int n) {
  if (platform_pwrite(tablefd, oldsize + flushed, stage, n) != 0)
    return -1;
  flushed += n;
  staged -= n;
  std::memmove(stage, stage + n, static_cast<std::size_t>(staged));
  return 0;
}

int appendrecord(const char *record) {
  errno = 0;
  std::memcpy(stage + staged, record, recordsize);
  staged += recordsize;
  // A block ends where the file's offset reaches a multiple of stagesize.
  int room = static_cast<int>(stagesize - (oldsize + flushed) % stagesize);
  if (staged >= room && flushstage(room) != 0)
    return failed();
  return 0;
}

int commitupdate() {
  phase = phase_ending;
  errno = 0;
  // Rule 5, before the last records and after them: the table's length is
  // this run's alone.
  long long size;
  if (platform_size(tablefd, &size) != 0)
    return failed();
  if (size != oldsize + flushed)
    return -2;
  // Rule 4: the records, then the count.
  if (staged > 0 && flushstage(staged) != 0)
    return failed();
  if (platform_sync(tablefd) != 0 || platform_size(tablefd, &size) != 0)
    return failed();
  if (size != oldsize + static_cast<long long>(records) * recordsize)
    return -2;
  switch (isjournal(newjournal, header, checksum)) {
  case 0:
    return -2;
  case -1:
    return failed();
  }
  unsigned char newcount[2];
  countbytes(countvalue(journaloldcount(header)) + records, newcount);
  if (writecount(tablefd, newcount) != 0 || platform_sync(tablefd) != 0)
    return failed();
  // Rule 6. The table is complete: a journal left now would only say so
  // to the next run.
  platform_remove(newjournal);
  return 0;
}

int undoupdate() {
  bool begun = phase == phase_updating || phase == phase_ending;
  phase = phase_ending;
  if (!begun)
    return 0;
  errno = 0;
  int done = putbacktable(-1);
  if (done != 0)
    return done == -2 ? -2 : failed();
  // Rule 6.
  errno = 0;
  return platform_remove(newjournal) == 0 ? 0 : failed();
}

void closetable() {
  if (tablefd >= 0)
    platform_close(tablefd);  // read from, or already on the disk; the lock goes with it
  tablefd = -1;
}

int rescueupdate() {
  switch (phase) {
  case phase_idle:
    return 0;
  case phase_settling:
    pending = 1;
    return -1;
  case phase_ending:
    return -1;
  }
  int done = putbacktable(-1);
  if (done != 0)
    return done == -2 ? 2 : 1;
  platform_remove(newjournal);
  return 0;
}
