#include "journal.h"

#include <cerrno>
#include <cstring>

#include "icontable.h"
#include "platform.h"

static const unsigned char magic[8] = {'T', 'A', 'R', 'V', 'I', 'X', 'J', 0x1a};
constexpr int oldlayoutsize = 26;  // Tarvix 1.0's journal: a header and its checksum

// The largest old length a journal may give: one whose new length, after
// the most records a table can take, still fits in a long long.
constexpr long long oldsizemost =
    0x7fffffffffffffffLL - static_cast<long long>(maxicons) * recordsize;

// A piece of the journal and one of the table, for the copies and the
// compares between them: a whole block where the build can spare the
// memory, so that a block takes one read and one write, a sector on DOS.
#if defined(TARVIX_JOURNALCHUNK)
constexpr int chunksize = TARVIX_JOURNALCHUNK;
#else
constexpr int chunksize = 4096;
#endif
static unsigned char chunk[2][chunksize];

// Carries the CRC-32 (the polynomial of zip and PNG) of some bytes over
// size more, four bits at a time. Start with 0xffffffff; the CRC is the
// complement of the end.
static unsigned long crcupdate(unsigned long crc, const unsigned char *data, int size) {
  // The CRC of each four bits, shifted in low bit first.
  static const unsigned long nibble[16] = {
      0x00000000UL, 0x1db71064UL, 0x3b6e20c8UL, 0x26d930acUL, 0x76dc4190UL, 0x6b6b51f4UL,
      0x4db26158UL, 0x5005713cUL, 0xedb88320UL, 0xf00f9344UL, 0xd6d6a3e8UL, 0xcb61b38cUL,
      0x9b64c2b0UL, 0x86d3d2d4UL, 0xa00ae278UL, 0xbdbdf21cUL};
  for (int i = 0; i < size; i++) {
    crc ^= data[i];
    crc = (crc >> 4) ^ nibble[crc & 15];
    crc = (crc >> 4) ^ nibble[crc & 15];
  }
  return crc & 0xffffffffUL;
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
 * TARVIX.JNL. Every number is unsigned and stored low byte first:
 *
 *   offset  size  content
 *        0     8  magic: "TARVIXJ" and the byte 1Ah
 *        8     2  version: 2
 *       10     8  oldsize, the table's length before the update
 *       18     2  the table's count field before the update, as its bytes
 *       20     2  the number of records the update appends, 1 to 32767
 *       22     c  the table's bytes 0 to c, c = min(oldsize, 4096): the
 *                 block that holds the count field
 *     22+c     e  the table's bytes from oldsize rounded down to 4096 up
 *                 to oldsize, when that block is not the first and the old
 *                 end is not on a block's boundary (e = oldsize mod 4096),
 *                 else nothing (e = 0): the block that the first record
 *                 completes
 *   22+c+e     4  CRC-32 of all the bytes before
 *
 * A disk writes whole sectors, and one being written when the power goes
 * may be lost whole, bytes the run did not change included: the count's
 * block and the old end's block are the only ones that hold old bytes and
 * are written again, so with them the table can be put back byte for byte
 * on any disk. Tarvix 1.0 wrote version 1: bytes 0 to 21 as above, then
 * the checksum at 22, 26 bytes in all.
 */
void savedblocks(long long oldsize, int *countlen, long long *endat, int *endlen) {
  *countlen = static_cast<int>(oldsize < diskblock ? oldsize : diskblock);
  *endat = oldsize - oldsize % diskblock;
  *endlen = *endat == 0 ? 0 : static_cast<int>(oldsize % diskblock);
}

int journallength(long long oldsize) {
  int countlen, endlen;
  long long endat;
  savedblocks(oldsize, &countlen, &endat, &endlen);
  return headersize + countlen + endlen + 4;
}

void makeheader(long long oldsize, const unsigned char oldcount[2], int records,
                unsigned char header[headersize]) {
  std::memcpy(header, magic, sizeof magic);
  putle(header + 8, 2, 2);
  putle(header + 10, static_cast<unsigned long long>(oldsize), 8);
  header[18] = oldcount[0];
  header[19] = oldcount[1];
  putle(header + 20, static_cast<unsigned>(records), 2);
}

long long journaloldsize(const unsigned char *header) {
  return static_cast<long long>(getle(header + 10, 8));
}

int journalrecords(const unsigned char *header) {
  return static_cast<int>(getle(header + 20, 2));
}

const unsigned char *journaloldcount(const unsigned char *header) { return header + 18; }

bool journalkeepsblocks(const unsigned char *header) { return getle(header + 8, 2) == 2; }

/*
 * The judge. A run's update and its put-back leave the table only in
 * these states, whatever the disk kept of their writes (update.cpp gives
 * the order that makes it so):
 *
 * - its length lies from the old length to the new one, both included;
 * - the count's block is as saved, or as saved with the new count (only
 *   once every record is on the disk), or garbled where it was being
 *   written (the count, only at the new length; or the first record, where
 *   that block holds the old end);
 * - the old end's block is as saved, or garbled by the first record, or
 *   by its put-back.
 *
 * The old table, and the complete new one, are left as they are. Every
 * other such state holds part of the update or of a put-back: it is put
 * back. A table in none of these states was changed since by something
 * else (restored from a backup, saved by Ami Pro, which takes no lock),
 * and is left alone: one whose count field alone holds another number, or
 * whose count was raised over an end block that changed after it.
 */
judgement judgejournal(const unsigned char *header, long long size,
                       const unsigned char countnow[2], bool restsame, bool endsame) {
  long long oldsize = journaloldsize(header);
  int records = journalrecords(header);
  long long newsize = oldsize + static_cast<long long>(records) * recordsize;
  if (size < oldsize || size > newsize)
    return judged_stale;
  const unsigned char *oldcount = journaloldcount(header);
  unsigned char newcount[2];
  countbytes(countvalue(oldcount) + records, newcount);
  bool oldfield = std::memcmp(countnow, oldcount, 2) == 0;
  bool newfield = std::memcmp(countnow, newcount, 2) == 0;
  if (!journalkeepsblocks(header)) {
    // Tarvix 1.0's journal knows the count alone. Its own put-back wrote
    // the old count and cut without a sync between: the old length may
    // have reached the disk with the new count.
    if ((size == oldsize && oldfield) || (size == newsize && newfield))
      return judged_drop;
    return oldfield || newfield ? judged_putback : judged_stale;
  }
  if (restsame && oldfield && endsame && size == oldsize)
    return judged_drop;  // nothing reached the table, or it was put back
  if (restsame && newfield && endsame && size == newsize)
    return judged_drop;  // the update was complete
  if (restsame && !oldfield && !newfield)
    return judged_stale;  // the count alone changed: another program's
  if (restsame && newfield && !endsame)
    return judged_stale;  // the count was raised over a changed end
  if (!restsame && size != newsize && oldsize >= diskblock)
    return judged_stale;  // garbled where nothing was being written
  return judged_putback;
}

// Fails a call that met no reason of the system's: an EIO. Returns -1.
static int failedio() {
  errno = EIO;
  return -1;
}

// Reads all size bytes at offset of fd into data. Returns 0, or -1 with
// errno set (EIO where the file ends before them).
static int readall(int fd, long long offset, unsigned char *data, int size) {
  int got = platform_pread(fd, offset, data, size);
  if (got == size)
    return 0;
  if (got >= 0)
    errno = EIO;
  return -1;
}

// The form of a journal file of size bytes that starts with header (at
// least headersize bytes of it read), judged by its magic, its version and
// its length alone.
static journalform layoutof(const unsigned char *header, long long size) {
  if (size < oldlayoutsize || std::memcmp(header, magic, sizeof magic) != 0)
    return journal_torn;
  unsigned long long version = getle(header + 8, 2);
  unsigned long long length = getle(header + 10, 8);
  if (version == 1)
    return size == oldlayoutsize ? journal_v1 : journal_torn;
  // A length past the largest table is given the layout of the largest:
  // the checks below find it invalid, if it is whole.
  long long whole = journallength(length > static_cast<unsigned long long>(oldsizemost)
                                   ? oldsizemost
                                   : static_cast<long long>(length));
  return version == 2 && size == whole ? journal_v2 : journal_torn;
}

// Checks the journal open as fd, size bytes long, whose header is read:
// its form, by its checksum and then its fields.
static journalform checkjournal(int fd, const unsigned char *header, long long size) {
  journalform form = layoutof(header, size);
  if (form == journal_torn)
    return form;
  int body = static_cast<int>(size) - 4;
  unsigned long crc = 0xffffffffUL;
  for (int at = 0; at < body; at += chunksize) {
    int n = body - at < chunksize ? body - at : chunksize;
    if (readall(fd, at, chunk[0], n) != 0)
      return journal_unreadable;
    crc = crcupdate(crc, chunk[0], n);
  }
  if (readall(fd, body, chunk[0], 4) != 0)
    return journal_unreadable;
  if (getle(chunk[0], 4) != (~crc & 0xffffffffUL))
    return journal_torn;
  // Whole: what was written is what is read. Fields that no update of an
  // icon table has were never written by Tarvix.
  unsigned long long length = getle(header + 10, 8);
  int records = journalrecords(header);
  int oldcount = countvalue(journaloldcount(header));
  if (length < countoffset + 2 || length > static_cast<unsigned long long>(oldsizemost) ||
      records < 1 || oldcount < 0 || oldcount + records > maxicons)
    return journal_invalid;
  // The count's block holds the count that the header gives.
  if (form == journal_v2 && (readall(fd, headersize + countoffset, chunk[0], 2) != 0 ||
                             std::memcmp(chunk[0], header + 18, 2) != 0))
    return errno == 0 ? journal_invalid : journal_unreadable;
  return form;
}

journalform readjournal(const char *path, unsigned char header[headersize], int *fd,
                        char *owner) {
  errno = 0;
  *fd = platform_open(path, open_read);
  int reason = errno;
  filekind kind = platform_filekind(path, *fd, owner);
  if (kind != file_ours || *fd < 0) {
    if (*fd >= 0)
      platform_close(*fd);  // only read from
    *fd = -1;
    errno = reason != 0 ? reason : EIO;
    return kind == file_notours ? journal_notours
           : kind == file_notregular ? journal_notfile
                                     : journal_unreadable;
  }
  long long size;
  int got = 0;
  journalform form = journal_unreadable;
  errno = 0;
  if (platform_size(*fd, &size) == 0 && (got = platform_pread(*fd, 0, header, headersize)) >= 0)
    form = got < headersize ? journal_torn : checkjournal(*fd, header, size);
  if (form != journal_v1 && form != journal_v2) {
    reason = errno != 0 ? errno : EIO;
    platform_close(*fd);  // only read from
    *fd = -1;
    errno = reason;
  }
  return form;
}

// Compares length bytes of the journal from from with those of the table
// from to; *same is cleared where they differ outside the count field
// (countoffset, 2 bytes, in the table) unless withcount. With write, copies
// each differing chunk to the table, or each chunk with always, and sets
// *wrote. Returns 0 or -1.
static int walkblock(int journalfd, long long from, int tablefd, long long to, int length,
                     bool withcount, bool *same, bool write, bool *wrote, bool always) {
  for (int at = 0; at < length; at += chunksize) {
    int n = length - at < chunksize ? length - at : chunksize;
    if (readall(journalfd, from + at, chunk[0], n) != 0 ||
        readall(tablefd, to + at, chunk[1], n) != 0)
      return -1;
    if (!withcount && to + at <= countoffset && to + at + n >= countoffset + 2) {
      // The count field is judged apart.
      int field = static_cast<int>(countoffset - (to + at));
      chunk[1][field] = chunk[0][field];
      chunk[1][field + 1] = chunk[0][field + 1];
    }
    if (std::memcmp(chunk[0], chunk[1], static_cast<std::size_t>(n)) != 0)
      *same = false;
    else if (!always)
      continue;
    if (write) {
      if (platform_pwrite(tablefd, to + at, chunk[0], n) != 0)
        return -1;
      *wrote = true;
    }
  }
  return 0;
}

int compareblocks(int journalfd, const unsigned char *header, int tablefd, bool *restsame,
                  bool *endsame) {
  int countlen, endlen;
  long long endat;
  savedblocks(journaloldsize(header), &countlen, &endat, &endlen);
  *restsame = *endsame = true;
  bool unused = false;
  errno = 0;
  if (walkblock(journalfd, headersize, tablefd, 0, countlen, false, restsame, false, &unused,
                false) != 0 ||
      walkblock(journalfd, headersize + countlen, tablefd, endat, endlen, true, endsame, false,
                &unused, false) != 0)
    return errno != 0 ? -1 : failedio();
  return 0;
}

int restoreblocks(int journalfd, const unsigned char *header, int tablefd, bool rewriteend,
                  bool *wrote) {
  int countlen, endlen;
  long long endat;
  long long oldsize = journaloldsize(header);
  savedblocks(oldsize, &countlen, &endat, &endlen);
  // The count's block holds the old end where it is the only block and
  // the end is not on its boundary.
  bool countholdsend = oldsize < diskblock;
  bool same = true;
  errno = 0;
  if (walkblock(journalfd, headersize, tablefd, 0, countlen, true, &same, true, wrote,
                rewriteend && countholdsend) != 0 ||
      walkblock(journalfd, headersize + countlen, tablefd, endat, endlen, true, &same, true,
                wrote, rewriteend) != 0)
    return errno != 0 ? -1 : failedio();
  return 0;
}

// Removes a journal that could not be made whole; returns -1, keeping the
// failure's errno.
static int dropjournal(const char *path) {
  int saved = errno;
  platform_remove(path);
  errno = saved;
  return -1;
}

// Writes to the new journal fd the header and the table's blocks, and
// the checksum into *checksum and behind them. Returns 0 or -1.
static int fill(int fd, const unsigned char *header, int tablefd, unsigned long *checksum) {
  int countlen, endlen;
  long long endat;
  savedblocks(journaloldsize(header), &countlen, &endat, &endlen);
  if (platform_pwrite(fd, 0, header, headersize) != 0)
    return -1;
  unsigned long crc = crcupdate(0xffffffffUL, header, headersize);
  long long out = headersize;
  const long long from[2] = {0, endat};
  const int length[2] = {countlen, endlen};
  for (int block = 0; block < 2; block++) {
    for (int at = 0; at < length[block]; at += chunksize) {
      int n = length[block] - at < chunksize ? length[block] - at : chunksize;
      if (readall(tablefd, from[block] + at, chunk[1], n) != 0 ||
          platform_pwrite(fd, out, chunk[1], n) != 0)
        return -1;
      crc = crcupdate(crc, chunk[1], n);
      out += n;
    }
  }
  *checksum = ~crc & 0xffffffffUL;
  unsigned char tail[4];
  putle(tail, *checksum, 4);
  return platform_pwrite(fd, out, tail, 4);
}

int writejournal(const char *folder, const char *path, const unsigned char *header,
                 int tablefd, unsigned long *checksum) {
  errno = 0;
  int fd = platform_open(path, open_new);
  if (fd < 0)
    return -1;
  if (fill(fd, header, tablefd, checksum) != 0 || platform_sync(fd) != 0) {
    int saved = errno != 0 ? errno : EIO;
    platform_close(fd);
    errno = saved;
    return dropjournal(path);
  }
  if (platform_close(fd) != 0 || platform_syncfolder(folder) != 0)
    return dropjournal(path);
  return 0;
}

int isjournal(const char *path, const unsigned char *header, unsigned long checksum) {
  errno = 0;
  int fd = platform_open(path, open_read);
  if (fd < 0)
    return errno == ENOENT ? 0 : -1;
  long long size, want = journallength(journaloldsize(header));
  int result = -1;
  if (platform_size(fd, &size) == 0) {
    result = 0;
    if (size == want) {
      if (readall(fd, 0, chunk[0], headersize) != 0 || readall(fd, size - 4, chunk[1], 4) != 0)
        result = -1;
      else
        result = std::memcmp(chunk[0], header, headersize) == 0 && getle(chunk[1], 4) == checksum;
    }
  }
  int saved = errno;
  platform_close(fd);  // only read from
  errno = saved;
  return result;
}
