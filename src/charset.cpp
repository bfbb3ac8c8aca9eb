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

int to1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xa0 && cp <= 0xff))
    return static_cast<int>(cp);
  // The 27 characters that Windows-1252 puts on bytes 80 to 9F; it leaves
  // 81, 8D, 8F, 90 and 9D unassigned.
  switch (cp) {
  case 0x20ac: return 0x80;  // euro sign
  case 0x201a: return 0x82;  // single low-9 quotation mark
  case 0x0192: return 0x83;  // f with hook
  case 0x201e: return 0x84;  // double low-9 quotation mark
  case 0x2026: return 0x85;  // horizontal ellipsis
  case 0x2020: return 0x86;  // dagger
  case 0x2021: return 0x87;  // double dagger
  case 0x02c6: return 0x88;  // modifier letter circumflex accent
  case 0x2030: return 0x89;  // per mille sign
  case 0x0160: return 0x8a;  // S with caron
  case 0x2039: return 0x8b;  // single left-pointing angle quotation mark
  case 0x0152: return 0x8c;  // ligature OE
  case 0x017d: return 0x8e;  // Z with caron
  case 0x2018: return 0x91;  // left single quotation mark
  case 0x2019: return 0x92;  // right single quotation mark
  case 0x201c: return 0x93;  // left double quotation mark
  case 0x201d: return 0x94;  // right double quotation mark
  case 0x2022: return 0x95;  // bullet
  case 0x2013: return 0x96;  // en dash
  case 0x2014: return 0x97;  // em dash
  case 0x02dc: return 0x98;  // small tilde
  case 0x2122: return 0x99;  // trade mark sign
  case 0x0161: return 0x9a;  // s with caron
  case 0x203a: return 0x9b;  // single right-pointing angle quotation mark
  case 0x0153: return 0x9c;  // ligature oe
  case 0x017e: return 0x9e;  // z with caron
  case 0x0178: return 0x9f;  // Y with diaeresis
  default: return -1;
  }
}
