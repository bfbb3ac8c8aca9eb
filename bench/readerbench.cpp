// The reader's speed on a list already in memory, against a memchr line
// count over the same bytes, for bench/run. Run as
//
//     readerbench LIST CYCLES
//
// It reads LIST into memory, then CYCLES times times three sides, in an
// order that rotates: the count of its line feeds by memchr over those
// bytes; the reader taking the list as a run does (the count line, then
// lines of 80, 80 and 120 characters until the list ends) through a
// stream over the same bytes (fmemopen); and that stream alone, read to
// its end in blocks of the reader's size. The reader's time includes the
// stream's copies of the bytes, which the C library makes and the third
// side shows; it leaves out the system's copy from a file that a run's
// reads make, which bench/run's yardstick "floor + read" times.
//
// It prints one line per cycle, the three sides' processor time in
// nanoseconds in that order; and exits 1 if the reader refuses a line or
// the count and it disagree on the number of lines (a list of CR LF or LF
// line ends, in any of the reader's encodings, whose last line ends in
// one).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "listfile/reader.h"

static unsigned char *list;
static long listsize;
static volatile long sink;  // what each side found, so that none is dropped

static long long now() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// A stream over the list in memory.
static std::FILE *openlist() {
  std::FILE *f = fmemopen(list, static_cast<std::size_t>(listsize), "rb");
  if (f == nullptr) {
    std::perror("fmemopen");
    std::exit(2);
  }
  return f;
}

// The number of line feeds in the list.
static long countlines() {
  long lines = 0;
  const unsigned char *s = list, *end = list + listsize;
  while ((s = static_cast<const unsigned char *>(
              std::memchr(s, '\n', static_cast<std::size_t>(end - s)))) !=
         nullptr) {
    lines++;
    s++;
  }
  return lines;
}

// The number of lines the reader takes from the list, or -1 on a refusal.
static long readlines() {
  std::FILE *f = openlist();
  static char line[linemax + 1];
  static const int limits[3] = {80, 80, 120};
  startlist(f);
  long lines = 0;
  lineread got;
  linestatus status = readlistline(line, countmax, f, &got);
  while (status == line_ok) {
    lines++;
    status = readlistline(line, limits[(lines - 1) % 3], f, &got);
  }
  std::fclose(f);
  return status == line_missing ? lines : -1;
}

// The bytes that the stream alone delivers.
static long readstream() {
  std::FILE *f = openlist();
  static unsigned char block[TARVIX_STREAMBUFFER];
  long got = 0;
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0)
    got += static_cast<long>(n);
  std::fclose(f);
  return got;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: readerbench LIST CYCLES\n");
    return 2;
  }
  std::FILE *f = std::fopen(argv[1], "rb");
  if (f == nullptr || std::fseek(f, 0, SEEK_END) != 0 ||
      (listsize = std::ftell(f)) <= 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fprintf(stderr, "readerbench: %s: %s\n", argv[1],
                 std::strerror(errno));
    return 2;
  }
  list = static_cast<unsigned char *>(std::malloc(static_cast<std::size_t>(listsize)));
  if (list == nullptr ||
      std::fread(list, 1, static_cast<std::size_t>(listsize), f) !=
          static_cast<std::size_t>(listsize)) {
    std::fprintf(stderr, "readerbench: cannot read %s\n", argv[1]);
    return 2;
  }
  std::fclose(f);
  long cycles = std::atol(argv[2]);
  for (long cycle = 0; cycle < cycles; cycle++) {
    long long spent[3];
    long found[3];
    for (int k = 0; k < 3; k++) {
      int side = static_cast<int>((cycle + k) % 3);
      long long start = now();
      found[side] = side == 0 ? countlines() : side == 1 ? readlines() : readstream();
      spent[side] = now() - start;
      sink = found[side];
    }
    // A UTF-16 list's line feeds are bytes 0A too, one per line; so are
    // those of its other characters, which the lists here do not hold.
    if (found[1] < 0 || found[0] != found[1] || found[2] != listsize) {
      std::fprintf(stderr,
                   "readerbench: the reader took %ld lines, memchr counts "
                   "%ld; the stream gave %ld bytes of %ld\n",
                   found[1], found[0], found[2], listsize);
      return 1;
    }
    std::printf("%lld %lld %lld\n", spent[0], spent[1], spent[2]);
  }
  return 0;
}
