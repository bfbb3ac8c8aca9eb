#include "listfile/unmarked.h"

#include "charset.h"
#include "listfile/block.h"
#include "listfile/codepage.h"
#include "listfile/utf8.h"

// True when the count line at listhead, in an unmarked list, reads as
// UTF-16: every other byte of its first 2 * maxchar + 2 is NUL.
static bool readsasutf16(int maxchar) {
  const unsigned char *s = listhead;
  long size = 0, most = 2L * maxchar + 2;
  while (size < most && size < listtail - s && s[size] != '\r' &&
         s[size] != '\n' && s[size] != 0x1a)
    size++;
  if (size < 2)
    return false;
  bool odd = true, even = true;  // every byte at such offsets is NUL
  for (long i = 0; i < size; i++) {
    if (s[i] != 0)
      (i % 2 ? odd : even) = false;
  }
  return odd || even;
}

// True when the bytes from s to end are valid UTF-8.
static bool isutf8(const unsigned char *s, const unsigned char *end) {
  char32_t cp;
  for (int size; s < end; s += size)
    if ((size = utf8char(s, end - s, &cp)) == 0)
      return false;
  return true;
}

// Reads a line of an unmarked list that is not UTF-8 Windows-1252 can
// store: byte for byte, as read, or from the code page when it is not
// UTF-8 at all.
static linestatus readsingle(char *string, int maxchar, bool count, lineread *got) {
  unsigned char *end = listhead;
  for (; end < listtail && *end != '\r' && *end != '\n' && *end != 0x1a; end++)
    if (end - listhead == maxchar)
      return line_toolong;
  bool utf8 = isutf8(listhead, end);
  int codepage = listcodepage();
  int page = codepage != 0 && !utf8 ? codepage : 0;
  linestatus fault = line_ok;
  char32_t refused = 0;
  bool high = false;
  int n = 0;
  for (const unsigned char *s = listhead; s < end; s++, n++) {
    int b = *s;
    high = high || b >= 0x80;
    if (page != 0 && b >= 0x80) {
      char32_t c = fromcodepage(static_cast<unsigned char>(b), page);
      b = to1252(c);
      if (b < 0) {
        b = sub;
        if (!count && fault == line_ok) {
          fault = line_unstorable;
          refused = c;
        }
      }
    }
    if (b == 0 && fault == line_ok)
      fault = line_nul;
    string[n] = static_cast<char>(b);
  }
  if (fault == line_unstorable)
    got->refused = refused;
  if (fault != line_ok)
    return fault;
  got->raw = high && !utf8 && codepage == 0;
  return finish(string, string, n,
                end == listtail || *end == 0x1a ? nullptr : behindbyte(end), got);
}

// Judges the line at listhead, in an unmarked list, when it is valid
// UTF-8 all through and Windows-1252 lacks one of its characters, as the
// reader's contract says: line_toolong, line_nul or line_unstorable.
// Returns line_ok, having judged nothing, for any other line.
static linestatus refuseutf8(int maxchar, lineread *got) {
  const unsigned char *end = listhead;
  for (; end < listtail && *end != '\r' && *end != '\n' && *end != 0x1a; end++)
    if (end - listhead == window(maxchar))
      return line_ok;  // too long for maxchar characters, read as bytes
  long chars = 0;
  linestatus fault = line_ok;
  char32_t refused = 0;
  for (const unsigned char *s = listhead; s < end; chars++) {
    char32_t cp = 0;
    int size = utf8char(s, end - s, &cp);
    if (size == 0)
      return line_ok;
    if (fault == line_ok && (cp == 0 || to1252(cp) < 0)) {
      fault = cp == 0 ? line_nul : line_unstorable;
      refused = cp;
    }
    s += size;
  }
  if (fault == line_ok)
    return line_ok;
  if (chars > maxchar)
    return line_toolong;
  if (fault == line_unstorable)
    got->refused = refused;
  return fault;
}

linestatus readunmarked(char *string, int maxchar, bool count, lineread *got) {
  if (count && readsasutf16(maxchar))
    return line_utf16nomark;
  linestatus status = readutf8(string, maxchar, tentative, got);
  if (status != line_badutf8)
    return status;
  // The count line is never refused for its encoding.
  if (!count && (status = refuseutf8(maxchar, got)) != line_ok)
    return status;
  return readsingle(string, maxchar, count, got);
}
