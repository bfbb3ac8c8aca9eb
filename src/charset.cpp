#include "charset.h"

encoding markof(const unsigned char *start, long size, int *marksize) {
  if (size >= 3 && start[0] == 0xef && start[1] == 0xbb && start[2] == 0xbf) {
    *marksize = 3;
    return enc_utf8;
  }
  if (size >= 2 && start[0] == 0xff && start[1] == 0xfe) {
    *marksize = 2;
    return enc_utf16le;
  }
  if (size >= 2 && start[0] == 0xfe && start[1] == 0xff) {
    *marksize = 2;
    return enc_utf16be;
  }
  *marksize = 0;
  return enc_bytes;
}

int utf8char(const unsigned char *s, long size, char32_t *cp) {
  if (size < 1)
    return 0;
  unsigned lead = s[0];
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  }
  // The well-formed sequences: the lead byte sets the length and the range
  // of the second byte, which rules out overlong forms, surrogates and
  // code points past U+10FFFF; every later byte is 80 to BF.
  int length;
  unsigned low = 0x80, high = 0xbf;
  char32_t value;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    value = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    value = lead & 0x0f;
    if (lead == 0xe0)
      low = 0xa0;
    else if (lead == 0xed)
      high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xf0)
      low = 0x90;
    else if (lead == 0xf4)
      high = 0x8f;
  } else {
    return 0;  // 80 to C1, F5 to FF
  }
  if (size < length)
    return 0;
  for (int i = 1; i < length; i++) {
    unsigned next = s[i];
    if (next < low || next > high)
      return 0;
    low = 0x80;
    high = 0xbf;
    value = value << 6 | (next & 0x3f);
  }
  *cp = value;
  return length;
}

unsigned utf16unit(const unsigned char *s, bool bigendian) {
  return bigendian ? s[0] << 8 | s[1] : s[1] << 8 | s[0];
}

int utf16char(const unsigned char *s, long size, bool bigendian, char32_t *cp) {
  if (size < 2)
    return 0;
  unsigned unit = utf16unit(s, bigendian);
  if (unit < 0xd800 || unit > 0xdfff) {
    *cp = unit;
    return 2;
  }
  if (unit > 0xdbff || size < 4)
    return 0;  // a low surrogate first, or a high one with nothing after it
  unsigned low = utf16unit(s + 2, bigendian);
  if (low < 0xdc00 || low > 0xdfff)
    return 0;
  *cp = 0x10000 + ((unit - 0xd800) << 10 | (low - 0xdc00));
  return 4;
}

// The characters of Windows-1252's bytes 80 to 9F; 0 where a byte is
// unassigned (81, 8D, 8F, 90, 9D).
static const char16_t high1252[32] = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,  // 80
    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017d, 0,       // 88
    0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,  // 90
    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178,  // 98
};

int to1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xa0 && cp <= 0xff))
    return static_cast<int>(cp);
  if (cp < 0x100 || cp > 0xffff)
    return -1;
  for (int i = 0; i < 32; i++)
    if (high1252[i] == cp)
      return 0x80 + i;
  return -1;
}
