// libFuzzer target: the list reader against the plain reader of the
// tests, on the same bytes. Each input is read once with every code page
// setting; what each read gave (its status, length, raw and refused
// character) and every byte of the buffer it is read into (those behind
// the zero included) must be the same, and the length the line's. The
// reader is built with small blocks here, so that lines cross them.
//
// Input: one byte that picks the limits, then the list file's bytes.
// When the byte is below 128 the limits are those of a run: 80 for the
// count line, then 80, 80 and 120 for each icon. Otherwise its low three
// bits and one give how many of the next bytes are limits (each modulo
// linemax + 1), taken in turn over and over.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "listfile/reader.h"
#include "plainreader.h"

static void differ(const char *what, int codepage, int line) {
  std::fprintf(stderr, "code page %d, call %d: the readers differ in %s\n",
               codepage, line, what);
  std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  int limits[8] = {80, 80, 80, 120};
  int count = 4, first = 1;  // limits[0] is the count line's alone
  size_t skip = 1;
  if (data[0] >= 128) {
    count = (data[0] & 7) + 1;
    if (size < 1 + static_cast<size_t>(count))
      return 0;
    for (int i = 0; i < count; i++)
      limits[i] = data[1 + i] % (linemax + 1);
    first = 0;
    skip += static_cast<size_t>(count);
  }
  const unsigned char *list = data + skip;
  long listsize = static_cast<long>(size - skip);

  for (int codepage : {0, 437, 850, 858, 1252}) {
    if (!setcodepage(codepage))
      std::abort();
    // fmemopen takes no empty buffer: an empty list is an empty file.
    std::FILE *f = listsize > 0
                       ? fmemopen(const_cast<unsigned char *>(list),
                                  static_cast<size_t>(listsize), "rb")
                       : std::fopen("/dev/null", "rb");
    if (f == nullptr)
      std::abort();
    startlist(f);
    plainstart(list, listsize, codepage);
    // Both buffers start alike, and keep what each line leaves in them.
    char got[linemax + 2], want[linemax + 2];
    std::memset(got, '#', sizeof got);
    std::memset(want, '#', sizeof want);
    // Every line takes at least one byte, and the list's end two calls.
    for (long call = 0; call <= listsize + 2; call++) {
      int maxchar = call < first ? limits[0]
                                 : limits[first + (call - first) % (count - first)];
      lineread real, plain;
      linestatus status = readlistline(got, maxchar, f, &real);
      if (plaingets(want, maxchar, &plain) != status || real.status != status ||
          plain.status != status)
        differ("the status", codepage, static_cast<int>(call + 1));
      if (real.refused != plain.refused)
        differ("the refused character", codepage, static_cast<int>(call + 1));
      if (real.status == line_ok && std::memcmp(got, want, sizeof got) != 0)
        differ("the line", codepage, static_cast<int>(call + 1));
      if (real.status == line_ok && real.length != static_cast<int>(std::strlen(got)))
        differ("the length", codepage, static_cast<int>(call + 1));
      if (real.length != plain.length)
        differ("the length", codepage, static_cast<int>(call + 1));
      if (real.raw != plain.raw)
        differ("raw", codepage, static_cast<int>(call + 1));
      if (real.status != line_ok && real.status != line_missing)
        break;  // the reader is somewhere inside the line
    }
    std::fclose(f);
  }
  return 0;
}
