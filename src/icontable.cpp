#include "icontable.h"

#include <cerrno>
#include <cstring>

#include "platform.h"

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
char buffer[recordsize];
char storedrecord[recordsize];
char tablename[13];
char othername[13];

tablesearch findtable() {
  char found[2][13];
  int count = platform_findfiles("", "AMIICONS.TBL", false, found, 2);
  if (count < 0)
    return table_unlisted;
  if (count == 0)
    return table_none;
  std::strcpy(tablename, found[0]);
  if (count == 1)
    return table_found;
  std::strcpy(othername, found[1]);
  return table_ambiguous;
}

/*
 * The count field: bytes 6 and 7 of the table hold the number of icons, a
 * signed 16-bit integer, low byte first. It is taken apart and put together
 * a byte at a time so that the host's byte order does not matter.
 */
bool sametexts(const char *a, const char *b) {
  return std::strncmp(a + bitmapfield, b + bitmapfield, bitmapmax) == 0 &&
         std::strncmp(a + macrofield, b + macrofield, macromax) == 0 &&
         std::strncmp(a + descfield, b + descfield, descmax) == 0;
}

int countvalue(const unsigned char field[2]) {
  int count = field[0] | field[1] << 8;
  return count > 32767 ? count - 65536 : count;
}

void countbytes(int count, unsigned char field[2]) {
  field[0] = static_cast<unsigned char>(count & 0xff);
  field[1] = static_cast<unsigned char>(count >> 8 & 0xff);
}

int readcount(int fd, unsigned char field[2]) {
  int got = platform_pread(fd, countoffset, field, 2);
  if (got == 2)
    return 0;
  if (got >= 0)
    errno = EIO;
  return -1;
}

int writecount(int fd, const unsigned char field[2]) {
  return platform_pwrite(fd, countoffset, field, 2);
}

/*
 * The records that the count takes in lie behind the count field, one
 * after another: record i at byte 8 + 285 * i.
 */
recordreading readrecord(int fd, int index, char record[recordsize]) {
  long long at = countoffset + 2 + static_cast<long long>(index) * recordsize;
  int got = platform_pread(fd, at, record, recordsize);
  if (got < 0)
    return record_failed;
  return got == recordsize ? record_read : record_beyond;
}
