#include "journal.h"

#include <cerrno>
#include <cstring>

#include "icontable.h"
#include "platform.h"

static const unsigned char magic[8] = {'T', 'A', 'R', 'V', 'I', 'X', 'J', 0x1a};
constexpr int version = 1;

// CRC-32 (the polynomial of zip and PNG), a bit at a time: the journal is
// 22 bytes, so a table would cost more than it saves.
static unsigned long crc32(const unsigned char *data, int size) {
  unsigned long crc = 0xffffffffUL;
  for (int i = 0; i < size; i++) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; bit++)
      crc = (crc >> 1) ^ (0xedb88320UL & (0UL - (crc & 1)));
  }
  return ~crc & 0xffffffffUL;
}

static void putle(unsigned char *at, unsigned long long value, int size) {
  for (int i = 0; i < size; i++)
    at[i] = static_cast<unsigned char>(value >> (8 * i) & 0xff);
}

static unsigned long long getle(const unsigned char *at, int size) {
  unsigned long long value = 0;
  for (int i = size - 1; i >= 0; i--)
    value = value << 8 | at[i];
  return value;
}

/*
 * TARVIX.JNL, 26 bytes, every number unsigned and stored low byte first:
 *
 *   offset  size  content
 *        0     8  magic: "TARVIXJ" and the byte 1Ah
 *        8     2  version: 1
 *       10     8  the table's length before the update
 *       18     2  the table's count field before the update, as its bytes
 *       20     2  the number of records the update appends
 *       22     4  CRC-32 of bytes 0 to 21
 *
 * The journal is written and made durable before the first record reaches
 * the table, and removed once the update is complete or undone. A journal
 * that is short or fails its checksum was cut off while being written,
 * before the table was touched.
 */
void makejournal(long long oldsize, const unsigned char oldcount[2],
                 int records, unsigned char bytes[journalsize]) {
  std::memcpy(bytes, magic, sizeof magic);
  putle(bytes + 8, version, 2);
  putle(bytes + 10, static_cast<unsigned long long>(oldsize), 8);
  bytes[18] = oldcount[0];
  bytes[19] = oldcount[1];
  putle(bytes + 20, static_cast<unsigned>(records), 2);
  putle(bytes + 22, crc32(bytes, 22), 4);
}

bool parsejournal(const unsigned char *bytes, int size, long long *oldsize,
                  unsigned char oldcount[2], int *records) {
  if (size != journalsize || std::memcmp(bytes, magic, sizeof magic) != 0 ||
      getle(bytes + 8, 2) != version || getle(bytes + 22, 4) != crc32(bytes, 22))
    return false;
  unsigned long long length = getle(bytes + 10, 8);
  if (length > 0x7fffffffffffffffULL)
    return false;
  *oldsize = static_cast<long long>(length);
  oldcount[0] = bytes[18];
  oldcount[1] = bytes[19];
  *records = static_cast<int>(getle(bytes + 20, 2));
  return true;
}

// Removes a journal that could not be made whole; returns -1, keeping the
// failure's errno.
static int dropjournal() {
  int saved = errno;
  platform_remove(journalname);
  errno = saved;
  return -1;
}

int writejournal(long long oldsize, const unsigned char oldcount[2],
                 int records) {
  unsigned char bytes[journalsize];
  makejournal(oldsize, oldcount, records, bytes);
  int fd = platform_createnew(journalname);
  if (fd < 0)
    return -1;
  if (platform_pwrite(fd, 0, bytes, journalsize) != 0 || platform_sync(fd) != 0) {
    int saved = errno;
    platform_close(fd);
    errno = saved;
    return dropjournal();
  }
  if (platform_close(fd) != 0)
    return dropjournal();
  platform_syncfolder();
  return 0;
}

bool readjournal(const char *name, long long *oldsize,
                 unsigned char oldcount[2], int *records) {
  int fd = platform_openread(name);
  if (fd < 0)
    return false;
  // One byte more than a journal holds, to tell a long file from a whole one.
  unsigned char bytes[journalsize + 1];
  int got = platform_pread(fd, 0, bytes, sizeof bytes);
  platform_close(fd);  // only read from
  return got >= 0 && parsejournal(bytes, got, oldsize, oldcount, records);
}

settlement judgejournal(long long oldsize, const unsigned char oldcount[2],
                        int records, long long size, const unsigned char *count) {
  if (count == nullptr)
    return settle_stale;
  long long newsize = oldsize + static_cast<long long>(records) * recordsize;
  unsigned char newcount[2];
  countbytes(countvalue(oldcount) + records, newcount);
  bool oldfield = std::memcmp(count, oldcount, 2) == 0;
  bool newfield = std::memcmp(count, newcount, 2) == 0;
  if (size == oldsize && oldfield)
    return settle_drop;  // nothing had reached the table
  if (size == newsize && newfield)
    return settle_drop;  // the update was complete
  if (size > oldsize && size <= newsize && (oldfield || newfield))
    return settle_putback;
  return settle_stale;
}
