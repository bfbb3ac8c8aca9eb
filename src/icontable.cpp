#include "icontable.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

char buffer[recordsize];
char tablename[13];
char othername[13];

// What locktable and beginappend noted, so that the update can be undone
// even after the stream is gone. The signal handler reads them too.
static int keepfd = -1;  // a second descriptor of the table, holding the lock
static long oldsize;     // the table's length before the update
static unsigned char oldcount[2];
static volatile std::sig_atomic_t appending;     // records may be in the file
static volatile std::sig_atomic_t countwritten;  // the count may be changed

#if defined(_WIN32)
static int dupfd(int fd) { return _dup(fd); }
static int closefd(int fd) { return _close(fd); }
static int syncfd(int fd) { return _commit(fd); }
static int cutfd(int fd, long size) {
  errno = _chsize_s(fd, size);
  return errno == 0 ? 0 : -1;
}
static bool seekfd(int fd, long offset) {
  return _lseeki64(fd, offset, SEEK_SET) == offset;
}
static int writefd(int fd, const void *data, unsigned size) {
  return _write(fd, data, size);
}
static int readfd(int fd, long offset, void *data, unsigned size) {
  return seekfd(fd, offset) ? _read(fd, data, size) : -1;
}
// Locks one byte far beyond any table's end: Windows locks keep other
// handles from the bytes they cover, so a lock on the data itself would
// stop Ami Pro from even reading the table while Tarvix waits.
static int lockfd(int fd) {
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  OVERLAPPED where = {};
  where.OffsetHigh = 0x40000000;
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where))
    return 0;
  errno = EACCES;
  return -1;
}
#else
static int dupfd(int fd) { return dup(fd); }
static int closefd(int fd) { return close(fd); }
static int syncfd(int fd) { return fsync(fd); }
static int cutfd(int fd, long size) { return ftruncate(fd, size); }
static bool seekfd(int fd, long offset) {
  return lseek(fd, offset, SEEK_SET) == offset;
}
static int writefd(int fd, const void *data, unsigned size) {
  return static_cast<int>(write(fd, data, size));
}
static int readfd(int fd, long offset, void *data, unsigned size) {
  return static_cast<int>(pread(fd, data, size, offset));
}
static int lockfd(int fd) { return flock(fd, LOCK_EX); }
#endif

// Compares name with "amiicons.tbl", ignoring the case of ASCII letters
// only, so that the result does not depend on the locale.
static bool istablename(const char *name) {
  const char *want = "amiicons.tbl";
  for (; *want; name++, want++) {
    char c = *name;
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != *want)
      return false;
  }
  return *name == '\0';
}

tablesearch findtable() {
  // Reading the folder finds the table in any case, also where the file
  // system tells case apart; Windows lists each name only once.
  DIR *dir = opendir(".");
  if (dir == nullptr)
    return table_none;
  int found = 0;
  while (const dirent *entry = readdir(dir)) {
    if (!istablename(entry->d_name))
      continue;
    std::strcpy(found == 0 ? tablename : othername, entry->d_name);
    if (++found == 2)
      break;
  }
  closedir(dir);
  if (found == 0)
    return table_none;
  return found == 1 ? table_found : table_ambiguous;
}

long tablesize(std::FILE *table) {
  if (std::fseek(table, 0, SEEK_END) != 0)
    return -1;
  return std::ftell(table);
}

/*
 * The count field: bytes 6 and 7 of the table hold the number of icons, a
 * signed 16-bit integer, low byte first. It is read and written a byte at
 * a time so that the host's byte order does not matter.
 */
int readcount(int *current) {
  unsigned char field[2];
  // Through the spare descriptor, not the stream: the stream would fill its
  // whole buffer from the table's start for these two bytes.
  int got = readfd(keepfd, 6, field, sizeof field);
  if (got != static_cast<int>(sizeof field)) {
    if (got >= 0)
      errno = EIO;
    return -1;
  }
  int count = field[0] | field[1] << 8;
  *current = count > 32767 ? count - 65536 : count;
  std::memcpy(oldcount, field, sizeof field);
  return 0;
}

int locktable(std::FILE *table) {
  keepfd = dupfd(fileno(table));
  if (keepfd < 0)
    return -1;
  return lockfd(keepfd);
}

int beginappend(std::FILE *table, long size) {
  if (std::fseek(table, 0, SEEK_END) != 0)
    return -1;
  oldsize = size;
  countwritten = 0;
  // The signal handler must see oldsize before it sees appending.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  appending = 1;
  return 0;
}

/*
 * The icon record, appended to the end of the table once per new icon:
 *
 *   offset  size  field
 *        0    82  bitmap path: at most 80 characters, then zero bytes
 *       82    82  macro: at most 80 characters, then zero bytes
 *      164   121  description: at most 120 characters, then zero bytes
 *
 * Each text starts at its field's first byte and ends with a zero. The
 * last two bytes of the bitmap and macro fields and the last byte of the
 * description are never written by the reader and stay zero, so every
 * field is terminated even at full length. Behind a text's zero a field
 * keeps whatever a longer text of an earlier record left there.
 */
int writerecord(std::FILE *table) {
  return std::fwrite(buffer, recordsize, 1, table) == 1 ? 0 : -1;
}

// Closes table after a failure, keeping the failure's errno.
static int closeafter(std::FILE *table) {
  int saved = errno;
  std::fclose(table);
  errno = saved;
  return -1;
}

int committable(std::FILE *table, int count) {
  if (std::fflush(table) != 0 || std::fseek(table, 6, SEEK_SET) != 0)
    return closeafter(table);
  const unsigned char field[2] = {static_cast<unsigned char>(count & 0xff),
                                  static_cast<unsigned char>(count >> 8 & 0xff)};
  countwritten = 1;
  if (std::fwrite(field, sizeof field, 1, table) != 1 ||
      std::fflush(table) != 0 || syncfd(fileno(table)) != 0)
    return closeafter(table);
  if (std::fclose(table) != 0)
    return -1;
  // The table is complete and on the disk; the spare descriptor now only
  // holds the lock, and closing it cannot change the table.
  appending = 0;
  closefd(keepfd);
  keepfd = -1;
  return 0;
}

int rescuetable() {
  if (!appending)
    return 0;
  bool restored = true;
  if (countwritten &&
      (!seekfd(keepfd, 6) || writefd(keepfd, oldcount, 2) != 2))
    restored = false;
  if (cutfd(keepfd, oldsize) != 0 || syncfd(keepfd) != 0)
    restored = false;
  return restored ? 0 : -1;
}

int restoretable(std::FILE *table) {
  if (table != nullptr)
    std::fclose(table);  // anything still buffered goes out before the cut
  int restored = rescuetable();
  appending = 0;
  if (keepfd >= 0) {
    // After the cut and the flush to the disk, a failed close cannot
    // change the table; it only lets go of the lock.
    closefd(keepfd);
    keepfd = -1;
  }
  return restored;
}
