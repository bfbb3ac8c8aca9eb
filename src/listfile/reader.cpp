#include "listfile/reader.h"

#include "charset.h"
#include "listfile/block.h"
#include "listfile/codepage.h"
#include "listfile/scan.h"
#include "listfile/unmarked.h"
#include "listfile/utf16.h"
#include "listfile/utf8.h"

void startlist(std::FILE *) {
  setuppunctuation();
  startblock();
}

// Kept out of readlistline, which then needs fewer registers of its own.
#if defined(__GNUC__)
#define TARVIX_NOINLINE __attribute__((noinline))
#else
#define TARVIX_NOINLINE
#endif

// Reads a line of the list in its encoding, the count line when count.
static linestatus readencoded(char *string, int maxchar, bool count, lineread *got) {
  switch (listcode) {
  case enc_bytes:
    return readunmarked(string, maxchar, count, got);
  case enc_utf8:
    return readutf8(string, maxchar, count ? lenient : strict, got);
  default:
    return readutf16(string, maxchar, listcode == enc_utf16be, count, got);
  }
}

// Takes the list's mark, if it has one, and reads its count line.
static linestatus readfirst(char *string, int maxchar, lineread *got) {
  listfirst = false;
  int size;
  listcode = markof(listhead, listtail - listhead, &size);
  listhead += size;
  if (listhead == listtail)
    return line_missing;
  return readencoded(string, maxchar, true, got);
}

// Does what readlistline must do before a line when listhead has reached
// listrefill: reads more of the list, reads its first line, or finds it
// ended. Returns the status that readlistline returns, or goon when the
// line at listhead remains to be read.
TARVIX_NOINLINE static int prepare(int maxchar, std::FILE *textfile,
                                   char *string, lineread *got) {
  if (!fill(textfile))
    return line_readerror;
  if (listfirst)
    return readfirst(string, maxchar, got);
  if (listhead == listtail)
    return line_missing;
  return goon;
}

// Reads the next line as readlistline does; returns its status, and puts
// what else the read gave into *got.
static linestatus readnext(char *string, int maxchar, std::FILE *textfile,
                           lineread *got) {
  int status;
  if (listhead >= listrefill &&
      (status = prepare(maxchar, textfile, string, got)) != goon)
    return static_cast<linestatus>(status);
#if defined(TARVIX_NOSHORTWAYS)
  // The long way alone, which reads every line as the short ways read
  // theirs: TARVIX.COM has no room for them.
  return readencoded(string, maxchar, false, got);
#else
  if (listcode == enc_bytes) {
    // A line of plain bytes and its end, straight into string.
    int n = plaincopy(string, listhead, maxchar + 1);
    unsigned char *s = listhead + n;
    if (n <= maxchar && (*s == '\r' || *s == '\n'))
      return finish(string, string, n, behindbyte(s), got);
    return readunmarked(string, maxchar, false, got);
  }
  if (listcode == enc_utf8)
    return (status = quickutf8(string, maxchar, got)) != goon
               ? static_cast<linestatus>(status)
               : readutf8(string, maxchar, strict, got);
  if (listcode == enc_utf16le)
    return (status = quickutf16<false>(string, maxchar, got)) != goon
               ? static_cast<linestatus>(status)
               : readutf16(string, maxchar, false, false, got);
  return (status = quickutf16<true>(string, maxchar, got)) != goon
             ? static_cast<linestatus>(status)
             : readutf16(string, maxchar, true, false, got);
#endif
}

linestatus readlistline(char *string, int maxchar, std::FILE *textfile,
                        lineread *got) {
  *got = {line_ok, 0, false, 0};
  return got->status = readnext(string, maxchar, textfile, got);
}

linestatus skipline(std::FILE *textfile, bool *empty) {
  *empty = true;
  bool utf16 = listcode == enc_utf16le || listcode == enc_utf16be;
  int step = utf16 ? 2 : 1;
  if (listhead >= listrefill && !fill(textfile))
    return line_readerror;
  if (listhead == listtail)
    return line_missing;
  for (;;) {
    // Each line end is judged with the byte or unit behind it in the block.
    unsigned char *limit = listended ? listtail : listtail - 4;
    unsigned char *s = listhead;
    for (; s + step <= limit; s += step) {
      unsigned unit = utf16 ? utf16unit(s, listcode == enc_utf16be) : *s;
      if (unit == '\r' || unit == '\n') {
        unsigned char *next = s + step;
        if (unit == '\r' && next + step <= listtail &&
            (utf16 ? utf16unit(next, listcode == enc_utf16be) : *next) == '\n')
          next += step;
        listhead = next;
        return line_ok;
      }
      if (unit == 0x1a) {
        bool none = s == listhead && *empty;
        endlist();
        return none ? line_missing : line_ok;
      }
      *empty = false;
    }
    if (listended) {  // the last line, or a lone byte of UTF-16
      *empty = *empty && s == listtail;
      endlist();
      return line_ok;
    }
    listhead = s;
    if (!fill(textfile))
      return line_readerror;
  }
}
