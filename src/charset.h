// Character sets: the byte-order marks that tell how a list file is
// encoded, strict UTF-8 and UTF-16 decoding, Windows-1252, the character
// set of Ami Pro's texts, and the DOS code pages 437, 850 and 858 that
// lists written with DOS editors use. Everything here is the same on every
// platform: no locale, no code page of the system, no conversion library.
#ifndef TARVIX_CHARSET_H_
#define TARVIX_CHARSET_H_

/// How a list file is encoded, as its first bytes tell.
enum encoding {
  enc_bytes,    ///< no byte-order mark: single bytes
  enc_utf8,     ///< EF BB BF
  enc_utf16le,  ///< FF FE
  enc_utf16be   ///< FE FF
};

/// Returns the encoding that the byte-order mark at the start of the size
/// bytes at start announces, and stores the mark's length in *marksize:
/// 3 or 2, or 0 and enc_bytes when the bytes start with no whole mark.
encoding markof(const unsigned char *start, long size, int *marksize);

/// Decodes the UTF-8 sequence that starts the size bytes at s. Returns its
/// length, 1 to 4, with its code point in *cp; or 0, leaving *cp as it
/// was, when the bytes do not start with a complete, well-formed sequence:
/// no bytes, a byte that cannot start one, a continuation byte missing or
/// cut off by the end of the bytes, an overlong form, a surrogate
/// (U+D800 to U+DFFF) or a code point above U+10FFFF.
int utf8char(const unsigned char *s, long size, char32_t *cp);

/// Returns the UTF-16 code unit in the two bytes at s, the high byte first
/// when bigendian.
inline unsigned utf16unit(const unsigned char *s, bool bigendian) {
  if (!bigendian)
    return s[1] << 8 | s[0];
  unsigned high = s[0];
#if defined(__GNUC__) && defined(__i386__)
  // Kept apart from the other byte: clang makes the two loads one and
  // swaps its bytes with BSWAP, which the 386 that TARVIX.COM runs on
  // lacks.
  __asm__("" : "+r"(high));
#endif
  return high << 8 | s[1];
}

/// Decodes the UTF-16 character that starts the size bytes at s. Returns
/// its length in bytes, 2 or 4 (a surrogate pair), with its code point in
/// *cp; or 0, leaving *cp as it was, when they start with an unpaired
/// surrogate or hold less than one code unit.
int utf16char(const unsigned char *s, long size, bool bigendian, char32_t *cp);

/// Returns the character that the Windows-1252 byte b stands for: the
/// inverse of to1252. The five bytes that Windows-1252 leaves unassigned,
/// 81, 8D, 8F, 90 and 9D, give the C1 controls of the same value, as
/// Windows converts them; to1252 stores none of those.
char32_t from1252(unsigned char b);

/// Returns the Windows-1252 byte of the character cp, or -1 when
/// Windows-1252 has no such character. It has 251: U+0000 to U+007F and
/// U+00A0 to U+00FF as the bytes of the same value, and 27 others as
/// bytes 80 to 9F. No C1 control (U+0080 to U+009F) is among them.
/// Inline, since the list reader asks for every character beyond ASCII.
inline int to1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xa0 && cp <= 0xff))
    return static_cast<int>(cp);
#if defined(TARVIX_SMALL1252)
  // TARVIX.COM, which has no room for the switch below, looks the others
  // up in from1252's table of bytes 80 to 9F; the C1 controls that it
  // gives for the five unassigned bytes are below U+0100.
  for (int b = 0x80; b < 0xa0; b++)
    if (cp > 0xff && from1252(static_cast<unsigned char>(b)) == cp)
      return b;
  return -1;
#else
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
#endif
}

/// Returns whether fromcodepage and tocodepage know codepage: 437 (the
/// original IBM PC's), 850 (DOS's Western European), 858 (850 with the
/// euro sign in place of the dotless i, D5) and 1252.
bool knowncodepage(int codepage);

/// Returns the character that byte b stands for in codepage, which must
/// be known. Bytes below 128 stand for themselves in every one of them:
/// the ASCII characters and controls, as text, not the glyphs a DOS
/// screen shows for the controls.
char32_t fromcodepage(unsigned char b, int codepage);

/// Returns the byte of the character c in codepage, or -1 when codepage
/// lacks c or is not known: the inverse of fromcodepage, but for the C1
/// controls that from1252 gives for Windows-1252's unassigned bytes, which
/// are no characters of it (to1252 refuses them too).
int tocodepage(char32_t c, int codepage);

#endif  // TARVIX_CHARSET_H_
