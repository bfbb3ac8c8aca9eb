/*
 * Converts one UTF-8 line to Windows-1252 in the stage: plainbytes takes the runs, and the loops
 * judge what stops each. readutf8 settles faults by its strictness, while quickutf8 decodes the
 * two-byte and three-byte forms itself and gives up with goon on the rest. Neither moves listhead
 * before the line or the list ends, so another reader can start the line over.
 */
#include "listfile/utf8.h"

#include "charset.h"
#include "listfile/block.h"
#include "listfile/codepage.h"
#include "listfile/scan.h"

linestatus readutf8(char *string, int maxchar, strictness how, lineread *got) {
  unsigned char *s = listhead;
  char *out = stage;
  char *const full = stage + maxchar;
  bool nul = false;
  for (;;) {
    long plain = plainbytes(out, s, full - out);
    s += plain;
    out += plain;
    if (out > full)
      return line_toolong;
    unsigned c = *s;
    if (c == '\r' || c == '\n') {
      if (nul)
        return line_nul;
      return finish(string, stage, out - stage, behindbyte(s), got);
    }
    // The stop mark must be caught before the branch for controls, which would store it as text.
    if (s == listtail || c == 0x1a)
      break;
    if (out == full)
      return line_toolong;
    if (c < 0x80) {  // a control
      if (c == 0) {
        if (how != tentative)
          return line_nul;
        // The loop goes on, so that a later line_toolong or line_badutf8 takes precedence over the
        // NUL.
        nul = true;
      }
      *out++ = static_cast<char>(c);
      s++;
      continue;
    }
    char32_t cp = 0;
    int size = utf8char(s, listtail - s, &cp);
    int b = size != 0 ? to1252(cp) : -1;
    if (b < 0) {
      if (how == tentative || (how == strict && size == 0))
        return line_badutf8;
      if (how == strict) {
        got->refused = cp;
        return line_unstorable;
      }
      b = sub;
      // An invalid byte becomes one SUB, and decoding resumes at the very next byte.
      if (size == 0)
        size = 1;
    }
    *out++ = static_cast<char>(b);
    s += size;
  }
  // The end of the file or a Ctrl-Z.
  if (nul)
    return line_nul;
  if (s == listhead && s != listtail) {  // a Ctrl-Z at the line's start
    endlist();
    return line_missing;
  }
  return finish(string, stage, out - stage, nullptr, got);
}

// True when b is a UTF-8 continuation byte, 80 to BF; the stop mark is
// none.
static bool continuation(unsigned b) {
  // As signed chars 80 to BF are -128 to -65 and C0 is -64, so one comparison checks both bounds.
  return static_cast<signed char>(b) < -0x40;
}

int quickutf8(char *string, int maxchar, lineread *got) {
  unsigned char *s = listhead;
  char *out = stage;
  char *const full = stage + maxchar;
  for (;;) {
    long plain = plainbytes(out, s, full - out);
    s += plain;
    out += plain;
    unsigned c = *s;
    if (out >= full) {  // no room for another character
      if (out > full)
        return line_toolong;
      if (c == '\r' || c == '\n') {
        listhead = behindbyte(s);
        return quickline(string, out - stage, got);
      }
      return goon;
    }
    // C3 A9 is U+00E9, and A9 + 40 gives E9, its byte in Windows-1252 too.
    if (c == 0xc3 && continuation(s[1])) {  // U+00C0 to U+00FF
      *out++ = static_cast<char>(s[1] + 0x40);
      s += 2;
      continue;
    }
    if (c == '\r' || c == '\n') {
      listhead = behindbyte(s);
      return quickline(string, out - stage, got);
    }
    int b, size;
    // Every character of Windows-1252 that takes three bytes lies in
    // U+2000 to U+213F.
    if (c == 0xe2 && s[1] - 0x80u < 5 && continuation(s[2])) {
      // For E2 82 AC the index is 2 << 6 | 2C = AC, the offset of U+20AC from U+2000.
      b = punctuation1252((s[1] - 0x80) << 6 | (s[2] & 0x3f));
      size = 3;
    } else if (c >= 0xc2 && c <= 0xdf && continuation(s[1])) {
      b = to1252((c & 0x1f) << 6 | (s[1] & 0x3f));
      size = 2;
    } else {
      return goon;
    }
    if (b <= 0)  // none: punctuation's 0, to1252's -1
      return goon;
    *out++ = static_cast<char>(b);
    s += size;
  }
}
