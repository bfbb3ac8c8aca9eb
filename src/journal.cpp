#include "journal.h"

#include <cerrno>
#include <cstring>

#include "icontable.h"
#include "platform.h"

static const unsigned char magic[8] = {'T', 'A', 'R', 'V', 'I', 'X', 'J', 0x1a};
constexpr int headersize = 22;
constexpr int oldlayoutsize = 26;  // Tarvix 1.0's journal: a header and its checksum

// The largest old length a journal may give: one whose new length, after
// the most records a table can take, still fits in a long long.
constexpr long long oldsizemost =
    0x7fffffffffffffffLL - static_cast<long long>(maxicons) * recordsize;

// CRC-32 (the polynomial of zip and PNG), a bit at a time: a few thousand
// bytes a run, where a table would cost more than it saves.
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

int makejournal(long long oldsize, int records, const unsigned char *countblock,
                const unsigned char *endblock, unsigned char *bytes) {
  int countlen, endlen;
  long long endat;
  savedblocks(oldsize, &countlen, &endat, &endlen);
  std::memcpy(bytes, magic, sizeof magic);
  putle(bytes + 8, 2, 2);
  putle(bytes + 10, static_cast<unsigned long long>(oldsize), 8);
  bytes[18] = countblock[countoffset];
  bytes[19] = countblock[countoffset + 1];
  putle(bytes + 20, static_cast<unsigned>(records), 2);
  std::memcpy(bytes + headersize, countblock, static_cast<std::size_t>(countlen));
  std::memcpy(bytes + headersize + countlen, endblock, static_cast<std::size_t>(endlen));
  int size = headersize + countlen + endlen;
  putle(bytes + size, crc32(bytes, size), 4);
  return size + 4;
}

long long journaloldsize(const unsigned char *journal) {
  return static_cast<long long>(getle(journal + 10, 8));
}

int journalrecords(const unsigned char *journal) {
  return static_cast<int>(getle(journal + 20, 2));
}

const unsigned char *journaloldcount(const unsigned char *journal) { return journal + 18; }

void journalblocks(const unsigned char *journal, int *countlen, long long *endat,
                   int *endlen, const unsigned char **countblock,
                   const unsigned char **endblock) {
  if (getle(journal + 8, 2) == 1) {
    *countlen = countoffset + 2;
    *endat = 0;
    *endlen = 0;
    *countblock = *endblock = nullptr;
    return;
  }
  savedblocks(journaloldsize(journal), countlen, endat, endlen);
  *countblock = journal + headersize;
  *endblock = journal + headersize + *countlen;
}

journalform parsejournal(const unsigned char *bytes, int size) {
  if (size < oldlayoutsize || std::memcmp(bytes, magic, sizeof magic) != 0)
    return journal_torn;
  unsigned long long version = getle(bytes + 8, 2);
  unsigned long long length = getle(bytes + 10, 8);
  int whole;
  if (version == 1) {
    whole = oldlayoutsize;
  } else if (version == 2) {
    // A length past the largest table leaves the layout's size as it is
    // for a table of that bound: the journal cannot be whole anyway.
    int countlen, endlen;
    long long endat;
    savedblocks(length > static_cast<unsigned long long>(oldsizemost) ? oldsizemost
                                                                    : static_cast<long long>(length),
                &countlen, &endat, &endlen);
    whole = headersize + countlen + endlen + 4;
  } else {
    return journal_torn;
  }
  if (size != whole || getle(bytes + whole - 4, 4) != crc32(bytes, whole - 4))
    return journal_torn;
  // Whole: what was written is what is read. Fields that no update of an
  // icon table has were never written by Tarvix.
  int records = journalrecords(bytes);
  int oldcount = countvalue(journaloldcount(bytes));
  if (length < countoffset + 2 || length > static_cast<unsigned long long>(oldsizemost) ||
      records < 1 || oldcount < 0 || oldcount + records > maxicons)
    return journal_invalid;
  if (version == 2 && std::memcmp(bytes + headersize + countoffset, bytes + 18, 2) != 0)
    return journal_invalid;
  return version == 1 ? journal_v1 : journal_v2;
}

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
judgement judgejournal(const unsigned char *journal, long long size,
                        const unsigned char *countnow, const unsigned char *endnow) {
  long long oldsize = journaloldsize(journal);
  int records = journalrecords(journal);
  long long newsize = oldsize + static_cast<long long>(records) * recordsize;
  if (size < oldsize || size > newsize)
    return judged_stale;
  const unsigned char *oldcount = journaloldcount(journal);
  unsigned char newcount[2];
  countbytes(countvalue(oldcount) + records, newcount);
  const unsigned char *field = countnow + countoffset;
  bool oldfield = std::memcmp(field, oldcount, 2) == 0;
  bool newfield = std::memcmp(field, newcount, 2) == 0;

  int countlen, endlen;
  long long endat;
  const unsigned char *countblock, *endblock;
  journalblocks(journal, &countlen, &endat, &endlen, &countblock, &endblock);
  if (countblock == nullptr) {
    // Tarvix 1.0's journal knows the count alone. Its own put-back wrote
    // the old count and cut without a sync between: the old length may
    // have reached the disk with the new count.
    if ((size == oldsize && oldfield) || (size == newsize && newfield))
      return judged_drop;
    return oldfield || newfield ? judged_putback : judged_stale;
  }
  // The count's block apart from its count field, and the old end's block.
  bool restsame = std::memcmp(countnow, countblock, countoffset) == 0 &&
                  std::memcmp(countnow + countoffset + 2, countblock + countoffset + 2,
                              static_cast<std::size_t>(countlen - countoffset - 2)) == 0;
  bool endsame = std::memcmp(endnow, endblock, static_cast<std::size_t>(endlen)) == 0;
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

journalform readjournal(const char *path, unsigned char *bytes, int *size, char *owner) {
  errno = 0;
  int fd = platform_open(path, open_read);
  int reason = errno;
  filekind kind = platform_filekind(path, fd, owner);
  if (kind != file_ours || fd < 0) {
    if (fd >= 0)
      platform_close(fd);  // only read from
    errno = reason != 0 ? reason : EIO;
    return kind == file_notours ? journal_notours
           : kind == file_notregular ? journal_notfile
                                     : journal_unreadable;
  }
  // One byte more than a journal holds, to tell a long file from a whole one.
  int got = platform_pread(fd, 0, bytes, journalmost + 1);
  reason = errno;
  platform_close(fd);  // only read from
  if (got < 0) {
    errno = reason != 0 ? reason : EIO;
    return journal_unreadable;
  }
  *size = got;
  return parsejournal(bytes, got);
}

// Removes a journal that could not be made whole; returns -1, keeping the
// failure's errno.
static int dropjournal(const char *path) {
  int saved = errno;
  platform_remove(path);
  errno = saved;
  return -1;
}

int writejournal(const char *folder, const char *path, const unsigned char *bytes,
                 int size) {
  errno = 0;
  int fd = platform_open(path, open_new);
  if (fd < 0)
    return -1;
  if (platform_pwrite(fd, 0, bytes, size) != 0 || platform_sync(fd) != 0) {
    int saved = errno;
    platform_close(fd);
    errno = saved;
    return dropjournal(path);
  }
  if (platform_close(fd) != 0 || platform_syncfolder(folder) != 0)
    return dropjournal(path);
  return 0;
}
