#include "update.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "icontable.h"
#include "journal.h"
#include "platform.h"

// What the run noted of the table, so that its update can be undone even
// after the stream is gone. The signal handler reads them too.
static int keepfd = -1;  // a second descriptor of the table, holding the lock
static long long oldsize;  // the table's length before the update
static unsigned char oldcount[2];
static volatile std::sig_atomic_t begun;         // the journal is written
static volatile std::sig_atomic_t ending;        // commit or undo has begun
static volatile std::sig_atomic_t unsettled;     // a settle failed halfway

// Ends a failed call: makes sure errno names a reason, for the calls that
// can fail without setting one.
static int failed() {
  if (errno == 0)
    errno = EIO;
  return -1;
}

int locktable(std::FILE *table) {
  begun = ending = unsettled = 0;
  errno = 0;
  keepfd = platform_dup(table);
  if (keepfd < 0)
    return failed();
  if (platform_lock(keepfd) != 0)
    return failed();
  return 0;
}

int tablestate(long long *size, unsigned char count[2]) {
  errno = 0;
  if (platform_size(keepfd, size) != 0)
    return failed();
  if (*size >= countoffset + 2 && readcount(keepfd, count) != 0)
    return failed();
  return 0;
}

// Cuts the table back to size with count in its count field and makes
// that durable. Safe in the handler. The count goes first: a put-back cut
// off halfway then leaves a table that the next run can still tell from one
// changed since.
static int putback(long long size, const unsigned char count[2]) {
  if (writecount(keepfd, count) != 0)
    return -1;
  if (platform_cut(keepfd, size) != 0 || platform_sync(keepfd) != 0)
    return -1;
  return 0;
}

// Settles one journal. Returns the settled_ bit or 0, or -1.
static int settleone(const char *name) {
  long long size, wassize;
  unsigned char count[2], wascount[2];
  int records;
  int outcome = 0;
  if (readjournal(name, &wassize, wascount, &records)) {
    if (tablestate(&size, count) != 0)
      return -1;
    bool hascount = size >= countoffset + 2;
    switch (judgejournal(wassize, wascount, records, size,
                         hascount ? count : nullptr)) {
    case settle_drop:
      break;
    case settle_putback:
      unsettled = 1;
      if (putback(wassize, wascount) != 0)
        return failed();
      unsettled = 0;
      outcome = settled_putback;
      break;
    case settle_stale:
      outcome = settled_stale;
      break;
    }
  }
  // A torn journal was cut off before the table was touched.
  errno = 0;
  if (platform_remove(name) != 0)
    return failed();
  return outcome;
}

int settletable() {
  char found[4][13];
  int count = platform_findfiles(journalname, found, 4);
  int outcome = 0;
  for (int i = 0; i < count; i++) {
    int one = settleone(found[i]);
    if (one < 0)
      return -1;
    outcome |= one;
  }
  return outcome;
}

int beginupdate(std::FILE *table, long long size,
                const unsigned char count[2], int records) {
  errno = 0;
  // Room for the records and the largest journal a run writes, before
  // either is written.
  if (platform_room(static_cast<long long>(records) * recordsize + 8217) != 0)
    return failed();
  if (platform_seek(table, 0, SEEK_END) != 0)
    return failed();
  oldsize = size;
  std::memcpy(oldcount, count, 2);
  if (writejournal(size, count, records) != 0)
    return failed();
  // The signal handler must see oldsize and oldcount before it sees begun.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  begun = 1;
  return 0;
}

int appendrecord(std::FILE *table) {
  errno = 0;
  return writerecord(table) == 0 ? 0 : failed();
}

// Closes table after a failure, keeping the failure's errno.
static int closeafter(std::FILE *table) {
  failed();
  int saved = errno;
  std::fclose(table);
  errno = saved;
  return -1;
}

int commitupdate(std::FILE *table, const unsigned char newcount[2]) {
  holdinterrupts();
  errno = 0;
  // The records are on the disk before the count that takes them in.
  if (std::fflush(table) != 0 || platform_sync(keepfd) != 0)
    return closeafter(table);
  if (writecount(keepfd, newcount) != 0 || platform_sync(keepfd) != 0)
    return closeafter(table);
  // Nothing is left in the stream, so its close cannot change the table.
  if (std::fclose(table) != 0)
    return failed();
  // The table is complete; the journal would only say so to the next run.
  platform_remove(journalname);
  begun = 0;
  platform_close(keepfd);  // it only held the lock
  keepfd = -1;
  return 0;
}

int rescueupdate() {
  if (unsettled)
    return -1;
  if (!begun)
    return 0;
  if (putback(oldsize, oldcount) != 0)
    return -1;
  platform_remove(journalname);
  return 0;
}

int undoupdate(std::FILE *table) {
  holdinterrupts();
  if (table != nullptr)
    std::fclose(table);  // anything still buffered goes out before the cut
  int restored = rescueupdate();
  begun = 0;
  if (keepfd >= 0) {
    // After the cut and the flush to the disk, a failed close cannot
    // change the table; it only lets go of the lock.
    platform_close(keepfd);
    keepfd = -1;
  }
  return restored;
}

bool interruptible() { return !ending; }

void holdinterrupts() { ending = 1; }
