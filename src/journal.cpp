#include "journal.h"

#include <cassert>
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
unsigned char journalarea[journalareasize];
int journalheld;
static_assert(2 * chunksize <= journalareasize, "the two pieces fit in the journal's room");
static unsigned char (*const chunk)[chunksize] =
    reinterpret_cast<unsigned char (*)[chunksize]>(journalarea);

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

/*
 * The saved sectors. The journal keeps the count's block, countlen bytes
 * from the table's start, and the end's block, endlen bytes from endat
 * (blocksof); the judge looks at them judgedsector bytes at a time. Bit i
 * of a mask stands for sector i of the count's block, bit 8 + i for sector
 * i of the end's.
 */
static int countlen, endlen;  // the blocks of the journal last placed
static long long endat;

// Sets countlen, endlen and endat for the journal of header.
static void place(const unsigned char *header) { blocksof(header, &countlen, &endat, &endlen); }

// Where the sector of bit lies in the table; *length is how many of its
// bytes the journal keeps, 0 for none.
static long long sectorat(int bit, int *length) {
  int start = bit % 8 * judgedsector, kept = (bit < 8 ? countlen : endlen) - start;
  *length = kept <= 0 ? 0 : kept < judgedsector ? kept : judgedsector;
  return (bit < 8 ? 0 : endat) + start;
}

// The bits of the kept sectors that start below end.
static unsigned sectorsbelow(long long end) {
  unsigned bits = 0;
  for (int bit = 0; bit < 16; bit++) {
    int length;
    if (sectorat(bit, &length) < end && length > 0)
      bits |= 1u << bit;
  }
  return bits;
}

// The end that the update of header moves: the old one for an append,
// which its first record writes again, and the new one for a removal,
// which its cut does.
static long long movedend(const unsigned char *header) {
  return journalkind(header) == update_remove ? journalnewsize(header) : journaloldsize(header);
}

unsigned endsector(const unsigned char *header) {
  place(header);
  long long end = movedend(header);
  return end % judgedsector == 0 ? 0 : sectorsbelow(end) & ~sectorsbelow(end - end % judgedsector);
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
  // With a Windows identity the file index alone, which is the inode where
  // Wine runs TARVIX.EXE: a journal lies in its table's folder, whose files
  // are on one volume, while Wine gives a folder that two drive letters
  // reach a volume serial for each.
  bool withwindows =
      (a[0] == identity_windows && (b[0] == identity_windows || b[0] == identity_posix)) ||
      (b[0] == identity_windows && a[0] == identity_posix);
  return withwindows && std::memcmp(a + 16, b + 16, 8) == 0;
}

/*
 * The judge of rule 13 at the top of update.cpp, which says which sectors
 * an update's writes can have garbled, in the order of rules 4 and 10, and
 * what a table is that differs anywhere else. Here they are masks of
 * tablesurvey's: endwrite, the old end's sector (an append's first record)
 * or the new end's (a removal's cut), and countwrite, the count's, each
 * with the rest of its 4096-byte block where every sector of that differs
 * or reads as zeros; and cleared, what of the count's block a removal's cut
 * clears. A count field that holds neither the old nor the new count while
 * the rest of its sector is intact, or one that a table of this length
 * would hold (another table's), is a change since too: judged_stale. The
 * old or the new count in a count's sector that differs beyond it is
 * judged_undecided. Tarvix 1.0's journal knows the length and the count
 * alone, and its own put-back wrote the old count and cut with no sync
 * between, so the old length may stand beside the new count.
 */
judgement judgejournal(const unsigned char *header, const tablesurvey &survey,
                       unsigned *restore) {
  *restore = 0;
  long long oldsize = journaloldsize(header), newsize = journalnewsize(header);
  bool removal = journalkind(header) == update_remove;
  long long size = survey.size;
  if (size < (removal ? newsize : oldsize) || size > (removal ? oldsize : newsize))
    return judged_stale;
  const unsigned char *oldcount = journaloldcount(header);
  int records = journalrecords(header);
  unsigned char newcount[2];
  countbytes(countvalue(oldcount) + (removal ? -records : records), newcount);
  bool oldfield = std::memcmp(survey.count, oldcount, 2) == 0;
  bool newfield = std::memcmp(survey.count, newcount, 2) == 0;
  if (!journalkeepsblocks(header)) {
    if ((size == oldsize && oldfield) || (size == newsize && newfield))
      return judged_drop;
    return oldfield || newfield ? judged_putback : judged_stale;
  }
  // A count that a table of this length holds, its header as long as the
  // old table's: another table's, not one garbled.
  long long held = size - (oldsize - static_cast<long long>(countvalue(oldcount)) * recordsize);
  bool agreed = held >= 0 && held % recordsize == 0 && held / recordsize == countvalue(survey.count);
  bool headdiffers = (survey.differs & 1) != 0;
  // The sectors each write of the update may have garbled.
  unsigned lost = survey.differs | survey.zeros;
  unsigned endbit = endsector(header);  // places the journal's blocks
  long long end = movedend(header);
  unsigned endblock = end % diskblock == 0 ? 0 : sectorsbelow(end) & (end < diskblock ? 0xffu : 0xff00u);
  unsigned countblock = sectorsbelow(oldsize) & 0xffu;
  unsigned endwrite = endbit | ((endblock & ~lost) == 0 ? endblock : 0);
  unsigned countwrite = 1 | ((countblock & ~lost) == 0 ? countblock : 0);
  if (!removal) {
    // The records, then (once every one is on the disk) the count.
    unsigned ours = endwrite | (size == newsize ? countwrite : 0);
    if ((survey.differs & ~ours) != 0)
      return judged_stale;
    if (!oldfield && !newfield && (!headdiffers || agreed))
      return judged_stale;  // the count alone changed, or another table is here
    if (headdiffers) {
      if (oldfield || newfield)
        return judged_undecided;
      *restore = survey.differs;
      return judged_putback;
    }
    if (newfield)  // complete, unless the count stands over a short or changed end
      return size == newsize && survey.differs == 0 ? judged_drop : judged_stale;
    if (size == oldsize && survey.differs == 0)
      return judged_drop;  // nothing reached the table, or it was put back
    *restore = survey.differs;
    return judged_putback;
  }
  // The count at the old length, then the cut, which writes again the new
  // end's sector (the count's, where it holds the end) and clears what of
  // the count's block lies past the new end.
  bool atold = size == oldsize;
  unsigned cleared = sectorsbelow(diskblock) & 0xffu & ~sectorsbelow(newsize);
  unsigned ours = atold ? countwrite : 0;
  if (newfield || (endwrite & 1) != 0)
    ours |= endwrite | cleared;
  if ((survey.differs & ~ours) != 0)
    return judged_stale;
  if (!oldfield && !newfield && (!headdiffers || agreed))
    return judged_stale;
  if (headdiffers) {
    if (oldfield || newfield)
      return judged_undecided;
    *restore = survey.differs;
    // At the old length every record is still there: as it was.
    return atold ? judged_putback : judged_finish;
  }
  if (oldfield)  // nothing written, and the cut never comes first
    return atold && survey.differs == 0 ? judged_drop : judged_stale;
  if ((survey.differs & ~cleared) == 0 && size == newsize)
    return judged_drop;
  *restore = survey.differs & ~cleared;
  return judged_finish;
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
  assert(journalheld == 0);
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

// Where the sector of bit lies in the journal of header, once placed.
static long long savedat(const unsigned char *header, int bit) {
  return bodyof(getle(header + 8, 2)) + (bit < 8 ? 0 : countlen) + bit % 8 * judgedsector;
}

int surveytable(int journalfd, const unsigned char *header, int tablefd, tablesurvey *survey) {
  assert(journalheld == 0);
  errno = 0;
  survey->count[0] = survey->count[1] = 0;
  survey->differs = survey->zeros = 0;
  if (platform_size(tablefd, &survey->size) != 0)
    return -1;
  if (survey->size >= countoffset + 2 && readall(tablefd, countoffset, survey->count, 2) != 0)
    return errno != 0 ? -1 : failedio();
  if (!journalkeepsblocks(header))
    return 0;
  place(header);
  // The sector that holds a removal's new end is looked at below the end:
  // its cut may clear the rest.
  long long end = journalkind(header) == update_remove ? journalnewsize(header) : survey->size;
  for (int bit = 0; bit < 16; bit++) {
    int length;
    long long at = sectorat(bit, &length), from = savedat(header, bit);
    if (at >= survey->size || length == 0)
      continue;
    if (length > survey->size - at)
      length = static_cast<int>(survey->size - at);
    if (at < end && length > end - at)
      length = static_cast<int>(end - at);
    bool same = true, zero = true;
    for (int done = 0; done < length; done += chunksize) {
      int n = length - done < chunksize ? length - done : chunksize;
      if (readall(journalfd, from + done, chunk[0], n) != 0 ||
          readall(tablefd, at + done, chunk[1], n) != 0)
        return errno != 0 ? -1 : failedio();
      for (int i = 0; i < n; i++)
        zero = zero && chunk[1][i] == 0;
      // The count field is judged apart.
      if (bit == 0 && done <= countoffset && done + n >= countoffset + 2) {
        chunk[1][countoffset - done] = chunk[0][countoffset - done];
        chunk[1][countoffset + 1 - done] = chunk[0][countoffset + 1 - done];
      }
      same = same && std::memcmp(chunk[0], chunk[1], static_cast<std::size_t>(n)) == 0;
    }
    if (!same)
      survey->differs |= 1u << bit;
    if (zero)
      survey->zeros |= 1u << bit;
  }
  return 0;
}

int restoresectors(int journalfd, const unsigned char *header, int tablefd, unsigned mask,
                   long long end, const unsigned char count[2], bool *wrote) {
  assert(journalheld == 0);
  errno = 0;
  place(header);
  for (int bit = 0; bit < 16; bit++) {
    int length;
    long long at = sectorat(bit, &length), from = savedat(header, bit);
    if ((mask & 1u << bit) == 0 || at >= end)
      continue;
    if (length > end - at)
      length = static_cast<int>(end - at);
    for (int done = 0; done < length; done += chunksize) {
      int n = length - done < chunksize ? length - done : chunksize;
      if (readall(journalfd, from + done, chunk[0], n) != 0)
        return errno != 0 ? -1 : failedio();
      if (bit == 0 && done <= countoffset && done + n >= countoffset + 2) {
        chunk[0][countoffset - done] = count[0];
        chunk[0][countoffset + 1 - done] = count[1];
      }
      if (platform_pwrite(tablefd, at + done, chunk[0], n) != 0)
        return -1;
      *wrote = true;
    }
  }
  return 0;
}

// Removes a journal that could not be made whole, keeping the failure's
// errno.
static void dropjournal(const char *path) {
  int saved = errno;
  platform_remove(path);
  errno = saved;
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

journalwriting writejournal(const char *folder, const char *path, const unsigned char *header,
                            int tablefd, unsigned long *checksum, bool cutcheck) {
  assert(journalheld == 0);
  errno = 0;
  int fd = platform_open(path, open_new, tablefd);
  if (fd < 0)
    return journal_unmade;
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
    return cut && size != 1 ? journal_cutignored : journal_unmade;
  }
  if (platform_close(fd) != 0 || platform_syncfolder(folder) != 0) {
    dropjournal(path);
    return journal_unmade;
  }
  return journal_made;
}

journalcheck isjournal(const char *path, const unsigned char *header, unsigned long checksum) {
  assert(journalheld == 0);
  errno = 0;
  int fd = platform_open(path, open_read);
  if (fd < 0)
    return errno == ENOENT ? journal_changed : journal_unchecked;
  long long size, want = journallength(header);
  journalcheck result = journal_unchecked;
  if (platform_size(fd, &size) == 0) {
    result = journal_changed;
    if (size == want) {
      if (readall(fd, 0, chunk[0], headersize) != 0 || readall(fd, size - 4, chunk[1], 4) != 0)
        result = journal_unchecked;
      else if (std::memcmp(chunk[0], header, headersize) == 0 && getle(chunk[1], 4) == checksum)
        result = journal_same;
    }
  }
  int saved = errno;
  platform_close(fd);  // only read from
  errno = saved;
  return result;
}
