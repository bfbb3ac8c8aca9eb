// What the reader converts characters with, set up apart from the lines
// it reads: the code page that unmarked lines may be in, and the
// Windows-1252 bytes of the punctuation that UTF-8's short way converts.
#ifndef TARVIX_LISTFILE_CODEPAGE_H_
#define TARVIX_LISTFILE_CODEPAGE_H_

#include "charset.h"

/// Sets the code page that unmarked lines that are not UTF-8 are converted
/// from: 437, 850, 858 or 1252, or 0 for none (they are then stored byte
/// for byte, as read), which is how the reader starts. Returns false, with
/// the setting unchanged, for a code page it does not know. The setting
/// holds for every list until it is set again.
bool setcodepage(int codepage);

/// The code page that setcodepage set, or 0 for none.
int listcodepage();

/// The first of the characters U+2000 to U+213F, the punctuation and signs
/// that lists hold most (dashes, quotation marks, the ellipsis, the euro
/// and trade mark signs); every character of Windows-1252 that takes three
/// bytes in UTF-8 lies among them.
constexpr char32_t punctuationfirst = 0x2000;
constexpr char32_t punctuationend = 0x2140;

/// Fills in the table of punctuation1252 from to1252; startlist calls it.
/// The scans a byte at a time (TARVIX.COM's, whose memory is short) keep
/// no table, and ask to1252 itself.
void setuppunctuation();

#if !defined(TARVIX_SCALARSCAN)
extern unsigned char punctuation[punctuationend - punctuationfirst];
#endif

/// Returns the Windows-1252 byte of the character punctuationfirst + i,
/// i below punctuationend - punctuationfirst, or 0 or less when
/// Windows-1252 lacks it.
inline int punctuation1252(unsigned i) {
#if defined(TARVIX_SCALARSCAN)
  return to1252(punctuationfirst + i);
#else
  return punctuation[i];
#endif
}

#endif  // TARVIX_LISTFILE_CODEPAGE_H_
