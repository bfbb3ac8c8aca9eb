#include "listfile/codepage.h"

static int codepage;  // what unmarked lines that are not UTF-8 are in

bool setcodepage(int newpage) {
  if (newpage != 0 && !knowncodepage(newpage))
    return false;
  codepage = newpage;
  return true;
}

int listcodepage() { return codepage; }

// The Windows-1252 bytes of U+2000 to U+213F, or 0 for those it lacks.
#if !defined(TARVIX_SCALARSCAN)
unsigned char punctuation[punctuationend - punctuationfirst];
#endif

void setuppunctuation() {
#if !defined(TARVIX_SCALARSCAN)
  for (char32_t c = punctuationfirst; c < punctuationend; c++) {
    int b = to1252(c);
    punctuation[c - punctuationfirst] = static_cast<unsigned char>(b < 0 ? 0 : b);
  }
#endif
}
