/*
 * Converts one UTF-16 line to Windows-1252 bytes in the stage and copies it to the caller once its
 * end is found. Both loops let plainunits take a run, then judge the one unit that stopped it.
 * listhead moves only when a line or the list ends, so after goon the same line can be read again
 * by readutf16.
 */
#include "listfile/utf16.h"

#include "charset.h"
#include "listfile/block.h"
#include "listfile/scan.h"

linestatus readutf16(char *string, int maxchar, bool big, bool count, lineread *got) {
  unsigned char *s = listhead;
  char *out = stage;
  char *const full = stage + maxchar;
  for (;;) {
    long plain = big ? plainunits<true>(out, s, full - out)
                     : plainunits<false>(out, s, full - out);
    s += 2 * plain;
    out += plain;
    // plainunits may count past the room it was given, so the overrun shows only here; out equal
    // to full may still be a complete line.
    if (out > full)
      return line_toolong;
    // The stop mark makes a unit that is no line end.
    unsigned unit = utf16unit(s, big);
    if (unit == '\r' || unit == '\n') {
      unsigned char *next = s + 2;
      if (unit == '\r' && listtail - next >= 2 && utf16unit(next, big) == '\n')
        next += 2;
      return finish(string, stage, out - stage, next, got);
    }
    if (s == listtail)
      break;  // the end of the file
    if (listtail - s == 1) {  // a lone byte at the end: no code unit
      if (out == full)
        return line_toolong;
      if (!count)
        return line_badutf16;
      *out++ = sub;
      break;
    }
    if (unit == 0x1a) {
      if (s == listhead) {  // a Ctrl-Z at the line's start
        endlist();
        return line_missing;
      }
      break;
    }
    // Tested after the line ends and Ctrl-Z, so that a line of exactly maxchar characters passes,
    // and before NUL, so that excess length wins.
    if (out == full)
      return line_toolong;
    if (unit == 0)
      return line_nul;
    char32_t cp = unit;
    int size = 2;
    if (unit >= 0xd800 && unit <= 0xdfff) {
      size = utf16char(s, listtail - s, big, &cp);
      if (size == 0) {  // an unpaired surrogate
        if (!count)
          return line_badutf16;
        *out++ = sub;
        s += 2;
        continue;
      }
    }
    int b = to1252(cp);
    if (b < 0) {
      if (!count) {
        got->refused = cp;
        return line_unstorable;
      }
      b = sub;
    }
    *out++ = static_cast<char>(b);
    s += size;
  }
  // The end of the file or a Ctrl-Z ends the list.
  return finish(string, stage, out - stage, nullptr, got);
}

template <bool big>
int quickutf16(char *string, int maxchar, lineread *got) {
  unsigned char *s = listhead;
  char *out = stage;
  char *const full = stage + maxchar;
  for (;;) {
    long plain = plainunits<big>(out, s, full - out);
    s += 2 * plain;
    out += plain;
    if (out > full)
      return line_toolong;
    if (listtail - s < 2)
      return goon;
    unsigned unit = utf16unit(s, big);
    if (unit == '\r' || unit == '\n') {
      s += 2;
      if (unit == '\r' && listtail - s >= 2 && utf16unit(s, big) == '\n')
        s += 2;
      listhead = s;
      return quickline(string, out - stage, got);
    }
    // Below 0x100 only the controls, 00 to 1F and 80 to 9F, stop a run, and those are left to
    // readutf16.
    int b = unit >= 0x100 ? to1252(unit) : -1;  // surrogates included
    if (b < 0)
      return goon;
    if (out == full)
      return line_toolong;
    *out++ = static_cast<char>(b);
    s += 2;
  }
}

// The template's body is not in the header, so both byte orders are instantiated here for callers
// to link to.
template int quickutf16<false>(char *, int, lineread *);
template int quickutf16<true>(char *, int, lineread *);
