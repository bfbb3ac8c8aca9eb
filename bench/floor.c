/*
 * The protocol floor: the least that an update of AMIICONS.TBL under its
 * journal must do, with no list to read, so that bench/run can time Tarvix
 * against it. Run in the table's folder as
 *
 *     floor RECORDS [LIST]
 *
 * where RECORDS holds the records to append, 285 bytes each, made in
 * advance. In this order it
 *
 *   1. writes the journal TARVIX.JNL as a new file: a 22-byte header, the
 *      table's old bytes of block 0 (bytes 0 to min(4096, oldsize)), then,
 *      when the old size is over 4096 and not a multiple of 4096, the old
 *      bytes of its last partial 4096-byte block, then a CRC-32 of all
 *      before; syncs it, closes it and syncs the folder;
 *   2. appends the records with pwrite in writes aligned to 64 KiB of the
 *      table's offsets (the first from the old end up to the next 64 KiB
 *      boundary, then 64 KiB each), and syncs the table;
 *   3. reads the count at byte 6, writes the new count and syncs the table;
 *   4. removes the journal.
 *
 * Run as "floor RECORDS LIST", it first reads the file LIST once, to its
 * end, in reads of 64 KiB, and drops what it read: the floor of an update
 * that reads its list once.
 *
 * Returns 0 when all of that was done; else says which call failed and
 * returns 1, leaving the table and the journal as that call left them (a
 * yardstick has no undo). It takes no lock: the benchmark runs one update
 * at a time.
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define RECORDSIZE 285
#define BLOCK 4096
#define CHUNK 65536
#define HEADER 22

static const char tablename[] = "AMIICONS.TBL";
static const char journalname[] = "TARVIX.JNL";

/* The header, the two blocks and the checksum. */
static unsigned char journal[HEADER + 2 * BLOCK + 4];
static unsigned char chunk[CHUNK];
static unsigned long crctable[256];

/* Ends the run with the failed call's name and reason. */
static void die(const char *what) {
  fprintf(stderr, "floor: %s: %s\n", what, strerror(errno != 0 ? errno : EIO));
  exit(1);
}

/* CRC-32 (the polynomial of zip and PNG), a byte at a time by a table. */
static void makecrctable(void) {
  for (unsigned long n = 0; n < 256; n++) {
    unsigned long crc = n;
    for (int bit = 0; bit < 8; bit++)
      crc = (crc >> 1) ^ (0xedb88320UL & (0UL - (crc & 1)));
    crctable[n] = crc;
  }
}

static unsigned long crc32(const unsigned char *data, size_t size) {
  unsigned long crc = 0xffffffffUL;
  for (size_t i = 0; i < size; i++)
    crc = crctable[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return ~crc & 0xffffffffUL;
}

static void putle(unsigned char *at, unsigned long long value, int size) {
  for (int i = 0; i < size; i++)
    at[i] = (unsigned char)(value >> (8 * i) & 0xff);
}

/* Reads exactly size bytes at offset; any short read is a failure. */
static void preadall(int fd, void *data, size_t size, off_t offset,
                     const char *what) {
  unsigned char *at = data;
  while (size > 0) {
    ssize_t n = pread(fd, at, size, offset);
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      die(what);
    }
    at += n;
    offset += n;
    size -= (size_t)n;
  }
}

/* Writes exactly size bytes at offset. */
static void pwriteall(int fd, const void *data, size_t size, off_t offset,
                      const char *what) {
  const unsigned char *at = data;
  while (size > 0) {
    ssize_t n = pwrite(fd, at, size, offset);
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      die(what);
    }
    at += n;
    offset += n;
    size -= (size_t)n;
  }
}

/* Reads exactly size bytes from the stream of fd. */
static void readall(int fd, void *data, size_t size, const char *what) {
  unsigned char *at = data;
  while (size > 0) {
    ssize_t n = read(fd, at, size);
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      die(what);
    }
    at += n;
    size -= (size_t)n;
  }
}

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: floor RECORDS [LIST] (in the table's folder)\n");
    return 2;
  }
  errno = 0;
  if (argc == 3) {
    int list = open(argv[2], O_RDONLY | O_CLOEXEC);
    if (list < 0)
      die(argv[2]);
    ssize_t n;
    while ((n = read(list, chunk, CHUNK)) > 0)
      continue;
    if (n < 0 || close(list) != 0)
      die(argv[2]);
  }
  int source = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (source < 0)
    die(argv[1]);
  struct stat st;
  if (fstat(source, &st) != 0)
    die(argv[1]);
  if (st.st_size % RECORDSIZE != 0 || st.st_size / RECORDSIZE > 32767) {
    errno = EINVAL;
    die(argv[1]);
  }
  long long records = st.st_size / RECORDSIZE;
  long long left = st.st_size;

  int table = open(tablename, O_RDWR | O_CLOEXEC);
  if (table < 0)
    die(tablename);
  if (fstat(table, &st) != 0)
    die(tablename);
  off_t oldsize = st.st_size;
  if (oldsize < 8) {
    errno = EINVAL;
    die(tablename);
  }

  /* 1. The journal. Its header, as Tarvix lays it out: magic, version,
     old size, old count field, records. */
  makecrctable();
  static const unsigned char magic[8] = {'T', 'A', 'R', 'V', 'I', 'X', 'J', 0x1a};
  size_t head = oldsize < BLOCK ? (size_t)oldsize : BLOCK;
  size_t tail = oldsize > BLOCK ? (size_t)(oldsize % BLOCK) : 0;
  size_t length = HEADER;
  preadall(table, journal + length, head, 0, "reading block 0");
  memcpy(journal, magic, sizeof magic);
  putle(journal + 8, 2, 2);
  putle(journal + 10, (unsigned long long)oldsize, 8);
  journal[18] = journal[HEADER + 6];
  journal[19] = journal[HEADER + 7];
  putle(journal + 20, (unsigned long long)records, 2);
  length += head;
  if (tail > 0) {
    preadall(table, journal + length, tail, oldsize - (off_t)tail,
             "reading the last block");
    length += tail;
  }
  putle(journal + length, crc32(journal, length), 4);
  length += 4;
  int jnl = open(journalname, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 0644);
  if (jnl < 0)
    die(journalname);
  pwriteall(jnl, journal, length, 0, "writing the journal");
  if (fsync(jnl) != 0)
    die("syncing the journal");
  if (close(jnl) != 0)
    die("closing the journal");
  int folder = open(".", O_RDONLY | O_CLOEXEC);
  if (folder < 0)
    die("opening the folder");
  if (fsync(folder) != 0)
    die("syncing the folder");
  if (close(folder) != 0)
    die("closing the folder");

  /* 2. The records, in writes that end on 64 KiB boundaries. */
  off_t at = oldsize;
  while (left > 0) {
    long long room = CHUNK - at % CHUNK;
    size_t size = (size_t)(left < room ? left : room);
    readall(source, chunk, size, argv[1]);
    pwriteall(table, chunk, size, at, "appending");
    at += (off_t)size;
    left -= (long long)size;
  }
  if (fsync(table) != 0)
    die("syncing the records");

  /* 3. The count. */
  unsigned char count[2];
  preadall(table, count, 2, 6, "reading the count");
  long long newcount = (count[0] | count[1] << 8) + records;
  putle(count, (unsigned long long)newcount, 2);
  pwriteall(table, count, 2, 6, "writing the count");
  if (fsync(table) != 0)
    die("syncing the count");

  /* 4. The journal goes. */
  if (unlink(journalname) != 0)
    die("removing the journal");
  if (close(table) != 0)
    die("closing the table");
  if (close(source) != 0)
    die("closing the records");
  return 0;
}
