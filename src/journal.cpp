#include "journal.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#if !defined(TARVIX_SMALLCRC)
#include <array>
#endif

#include "icontable.h"
#include "platform.h"

static const unsigned char magic[8] = {'T', 'A', 'R', 'V', 'I', 'X', 'J', 0x1a};
constexpr int oldlayoutsize = 26;  // Tarvix 1.0's journal: a header and its checksum
constexpr int v2headersize = 22;   // the header of the layout before this one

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
// size more. Start with 0xffffffff; the CRC is the complement of the end.
// A byte at a time by a table of 1 KiB, made by the compiler; TARVIX.COM,
// which has no room for it, takes four bits at a time by one of 64 bytes.
#if defined(TARVIX_SMALLCRC)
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
#else
// The CRC of each byte, shifted in low bit first.
static constexpr std::array<std::uint32_t, 256> crcbytes = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; n++) {
    std::uint32_t crc = n;
    for (int bit = 0; bit < 8; bit++)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    table[n] = crc;
  }
  return table;
}();

static unsigned long crcupdate(unsigned long crc, const unsigned char *data, int size) {
  std::uint32_t c = static_cast<std::uint32_t>(crc);
  for (int i = 0; i < size; i++)
    c = crcbytes[(c ^ data[i]) & 0xff] ^ (c >> 8);
  return c;
}
#endif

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
 *        8     2  version: 3
 *       10     8  oldsize, the table's length before the update
 *       18     2  the table's count field before the update, as its bytes
 *       20     2  the number of records the update appends, 1 to 32767
 *       22     2  the kind of update: 1, appending records; 2, taking
 *                 records off the table's end
 *       24    24  the table's identity, as platform.h gives it: the
 *                 system's kind of identity in the first byte, then the
 *                 device and inode, the volume and file index, or the name
 *       48     c  the table's bytes 0 to c, c = min(oldsize, 4096): the
 *                 block that holds the count field
 *     48+c     e  the table's bytes from the end rounded down to 4096 up
 *                 to the end, when that block is not the first and the
 *                 end is not on a block's boundary (e = end mod 4096),
 *                 else nothing (e = 0); the end is the old one (oldsize)
 *                 for an append, the block that the first record
 *                 completes, and the new one for a removal, the block that
 *                 the cut may write again
 *   48+c+e     4  CRC-32 of all the bytes before
 *
 * A disk writes whole sectors, and one being written when the power goes
 * may be lost whole, bytes the run did not change included: the count's
 * block and the old end's block are the only ones that hold old bytes and
 * are written again, so with them the table can be put back byte for byte
 * on any disk. The identity keeps a journal to its own table where two
 * tables, reached through links, share a folder, or one table has two.
 *
 * The earlier layouts are still read. Version 2, of the releases before
 * this one: bytes 0 to 21 as above, then the blocks from 22 and the
 * checksum; it names no table. Version 1, of Tarvix 1.0: bytes 0 to 21,
 * then the checksum at 22, 26 bytes in all.
 */
void savedblocks(long long oldsize, int *countlen, long long *endat, int *endlen) {
  *countlen = static_cast<int>(oldsize < diskblock ? oldsize : diskblock);
  *endat = oldsize - oldsize % diskblock;
  *endlen = *endat == 0 ? 0 : static_cast<int>(oldsize % diskblock);
}

// Where the saved blocks start in a journal of version.
static int bodyof(unsigned long long version) {
  return version >= 3 ? headersize : v2headersize;
}

int journalkind(const unsigned char *header) {
  return getle(header + 8, 2) >= 3 ? static_cast<int>(getle(header + 22, 2)) : update_append;
}

long long journalnewsize(const unsigned char *header) {
  long long moved = static_cast<long long>(journalrecords(header)) * recordsize;
  return journaloldsize(header) + (journalkind(header) == update_remove ? -moved : moved);
}

// The blocks that the journal of header keeps: the count's, and the one
// that holds the end which the update moves (see the layout).
static void blocksof(const unsigned char *header, int *countlen, long long *endat,
                     int *endlen) {
  savedblocks(journaloldsize(header), countlen, endat, endlen);
  if (journalkind(header) != update_remove)
    return;
  long long end = journalnewsize(header);
  *endat = end - end % diskblock;
  *endlen = *endat == 0 ? 0 : static_cast<int>(end % diskblock);
}

// The length of the journal of header, whose fields are not yet checked:
// an old length past the largest table is taken as the largest's, and a
// removal of more than the table holds as one of none.
static long long lengthof(const unsigned char *header) {
  unsigned char sane[headersize];
  std::memcpy(sane, header, headersize);
  if (getle(header + 10, 8) > static_cast<unsigned long long>(oldsizemost))
    putle(sane + 10, static_cast<unsigned long long>(oldsizemost), 8);
  if (journalkind(sane) == update_remove && journalnewsize(sane) < 0)
    putle(sane + 20, 0, 2);
  int countlen, endlen;
  long long endat;
  blocksof(sane, &countlen, &endat, &endlen);
  return bodyof(getle(header + 8, 2)) + countlen + endlen + 4;
}

int journallength(const unsigned char *header) { return static_cast<int>(lengthof(header)); }

void makeheader(long long oldsize, const unsigned char oldcount[2], int records,
                const unsigned char *identity, unsigned char header[headersize], int kind) {
  std::memcpy(header, magic, sizeof magic);
  putle(header + 8, 3, 2);
  putle(header + 10, static_cast<unsigned long long>(oldsize), 8);
  header[18] = oldcount[0];
  header[19] = oldcount[1];
  putle(header + 20, static_cast<unsigned>(records), 2);
  putle(header + 22, static_cast<unsigned>(kind), 2);
  std::memcpy(header + 24, identity, identitysize);
}

long long journaloldsize(const unsigned char *header) {
  return static_cast<long long>(getle(header + 10, 8));
}

int journalrecords(const unsigned char *header) {
  return static_cast<int>(getle(header + 20, 2));
}

const unsigned char *journaloldcount(const unsigned char *header) { return header + 18; }

bool journalkeepsblocks(const unsigned char *header) { return getle(header + 8, 2) >= 2; }

const unsigned char *journalidentity(const unsigned char *header) {
  return getle(header + 8, 2) >= 3 ? header + 24 : nullptr;
}

bool sameidentity(const unsigned char *a, const unsigned char *b) {
  if (std::memcmp(a, b, identitysize) == 0)
    return true;
  bool crossed = (a[0] == identity_posix && b[0] == identity_windows) ||
                 (a[0] == identity_windows && b[0] == identity_posix);
  return crossed && std::memcmp(a + 16, b + 16, 8) == 0;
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
/*
 * A removal writes the lowered count and syncs, then cuts the table to its
 * new length and syncs (update.cpp), so it leaves the table only in these
 * states:
 *
 * - the old length, with the count's block as saved (nothing written),
 *   with the new count, or garbled where the count was being written;
 * - the new length or a length between, with the new count, and the end's
 *   block as saved or garbled by the cut.
 *
 * The old table and the complete new one are left as they are. At the old
 * length, a count's block garbled is put back, and the new count is
 * finished, as is every length below: the count that Ami Pro reads then
 * already leaves the records out. Any other state is another program's.
 */
static judgement judgeremoval(const unsigned char *header, long long size,
                              const unsigned char countnow[2], bool restsame, bool endsame) {
  long long oldsize = journaloldsize(header), newsize = journalnewsize(header);
  if (size < newsize || size > oldsize)
    return judged_stale;
  const unsigned char *oldcount = journaloldcount(header);
  unsigned char newcount[2];
  countbytes(countvalue(oldcount) - journalrecords(header), newcount);
  bool oldfield = std::memcmp(countnow, oldcount, 2) == 0;
  bool newfield = std::memcmp(countnow, newcount, 2) == 0;
  if (size == oldsize) {
    if (restsame && oldfield)
      return judged_drop;  // nothing reached the table, or it was put back
    if (restsame && newfield)
      return judged_finish;
    return restsame ? judged_stale : judged_putback;
  }
  if (!restsame || !newfield)
    return judged_stale;
  return size == newsize && endsame ? judged_drop : judged_finish;
}

judgement judgejournal(const unsigned char *header, long long size,
                       const unsigned char countnow[2], bool restsame, bool endsame) {
  if (journalkind(header) == update_remove)
    return judgeremoval(header, size, countnow, restsame, endsame);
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
// least the header of its version read), judged by its magic, its version
// and its length alone.
static journalform layoutof(const unsigned char *header, long long size) {
  if (size < oldlayoutsize || std::memcmp(header, magic, sizeof magic) != 0)
    return journal_torn;
  unsigned long long version = getle(header + 8, 2);
  if (version == 1)
    return size == oldlayoutsize ? journal_v1 : journal_torn;
  if (version != 2 && version != 3)
    return journal_torn;
  // Fields that no update has are given a length all the same: the checks
  // below find them invalid, if the journal is whole.
  if (size != lengthof(header))
    return journal_torn;
  return version == 2 ? journal_v2 : journal_v3;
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
      records < 1 || oldcount < 0 ||
      (journalkind(header) == update_append && oldcount + records > maxicons))
    return journal_invalid;
  if (form == journal_v3) {
    int kind = journalkind(header);
    if (kind != update_append && kind != update_remove)
      return journal_invalid;
    if (kind == update_remove &&
        (records > oldcount || journalnewsize(header) < countoffset + 2))
      return journal_invalid;
  }
  // The count's block holds the count that the header gives.
  if (form != journal_v1 &&
      (readall(fd, bodyof(getle(header + 8, 2)) + countoffset, chunk[0], 2) != 0 ||
       std::memcmp(chunk[0], header + 18, 2) != 0))
    return errno == 0 ? journal_invalid : journal_unreadable;
  return form;
}

// True when a file that starts with the got bytes of start can be a
// journal cut off while it was written: it is empty, or the place of the
// magic holds as much of the magic as the file has, or only zero bytes (a
// disk may keep a file's length, and its later sectors, before its first).
// Else it is some other file, which is not Tarvix's to remove.
static bool tornjournal(const unsigned char *start, int got) {
  int mark = got < static_cast<int>(sizeof magic) ? got : static_cast<int>(sizeof magic);
  if (std::memcmp(start, magic, static_cast<std::size_t>(mark)) == 0)
    return true;
  for (int i = 0; i < mark; i++)
    if (start[i] != 0)
      return false;
  return true;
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
  std::memset(header, 0, headersize);
  if (platform_size(*fd, &size) == 0 && (got = platform_pread(*fd, 0, header, headersize)) >= 0) {
    if (got < v2headersize ||
        (got < headersize && getle(header + 8, 2) >= 3 && std::memcmp(header, magic, 8) == 0))
      form = journal_torn;
    else
      form = checkjournal(*fd, header, size);
    if (form == journal_torn && !tornjournal(header, got))
      form = journal_foreign;
  }
  if (form != journal_v1 && form != journal_v2 && form != journal_v3) {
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
  blocksof(header, &countlen, &endat, &endlen);
  int body = bodyof(getle(header + 8, 2));
  *restsame = *endsame = true;
  bool unused = false;
  // A removal's cut may have taken the count's block in part.
  long long size;
  if (platform_size(tablefd, &size) != 0)
    return -1;
  int reach = size < countlen ? static_cast<int>(size) : countlen;
  errno = 0;
  if (walkblock(journalfd, body, tablefd, 0, reach, false, restsame, false, &unused,
                false) != 0 ||
      walkblock(journalfd, body + countlen, tablefd, endat, endlen, true, endsame, false,
                &unused, false) != 0)
    return errno != 0 ? -1 : failedio();
  return 0;
}

int restoreblocks(int journalfd, const unsigned char *header, int tablefd, bool rewriteend,
                  bool *wrote, bool countblock) {
  int countlen, endlen;
  long long endat;
  blocksof(header, &countlen, &endat, &endlen);
  int body = bodyof(getle(header + 8, 2));
  // The count's block holds the end where the end lies in it.
  long long end = journalkind(header) == update_remove ? journalnewsize(header)
                                                       : journaloldsize(header);
  bool countholdsend = end < diskblock;
  bool same = true;
  errno = 0;
  if ((countblock && walkblock(journalfd, body, tablefd, 0, countlen, true, &same, true, wrote,
                               rewriteend && countholdsend) != 0) ||
      walkblock(journalfd, body + countlen, tablefd, endat, endlen, true, &same, true,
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
#if defined(TARVIX_JOURNALCHUNK)
// A piece at a time, through chunk: TARVIX.COM has no room for the whole.
static int fill(int fd, const unsigned char *header, int tablefd, unsigned long *checksum) {
  int countlen, endlen;
  long long endat;
  blocksof(header, &countlen, &endat, &endlen);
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
#else
// Whole, built in memory and written by one call.
static unsigned char image[headersize + 2 * diskblock + 4];

static int fill(int fd, const unsigned char *header, int tablefd, unsigned long *checksum) {
  int countlen, endlen;
  long long endat;
  blocksof(header, &countlen, &endat, &endlen);
  std::memcpy(image, header, headersize);
  int out = headersize;
  const long long from[2] = {0, endat};
  const int length[2] = {countlen, endlen};
  for (int block = 0; block < 2; block++) {
    if (length[block] > 0 && readall(tablefd, from[block], image + out, length[block]) != 0)
      return -1;
    out += length[block];
  }
  *checksum = ~crcupdate(0xffffffffUL, image, out) & 0xffffffffUL;
  putle(image + out, *checksum, 4);
  return platform_pwrite(fd, 0, image, out + 4);
}
#endif

int writejournal(const char *folder, const char *path, const unsigned char *header,
                 int tablefd, unsigned long *checksum, bool cutcheck) {
  errno = 0;
  int fd = platform_open(path, open_new, tablefd);
  if (fd < 0)
    return -1;
  // The cut: the magic's first two bytes, cut to one, which the journal's
  // own bytes then overwrite. A power cut meanwhile leaves a torn journal.
  long long size = 1;
  bool cut = !cutcheck || (platform_pwrite(fd, 0, header, 2) == 0 &&
                           platform_cut(fd, 1) == 0 && platform_size(fd, &size) == 0);
  if (!cut || size != 1 || fill(fd, header, tablefd, checksum) != 0 ||
      platform_sync(fd) != 0) {
    int saved = errno != 0 ? errno : EIO;
    platform_close(fd);
    errno = saved;
    dropjournal(path);
    return cut && size != 1 ? -2 : -1;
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
  long long size, want = journallength(header);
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
