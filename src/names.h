// File names as DOS and Windows compare them: without regard to the case of
// ASCII letters, whatever the locale.
#ifndef TARVIX_NAMES_H_
#define TARVIX_NAMES_H_

/// c, or its small letter when c is a capital ASCII letter.
inline char lowerascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// True when name and want are the same name in any case of ASCII letters.
inline bool samename(const char *name, const char *want) {
  for (;; name++, want++) {
    char a = lowerascii(*name), b = lowerascii(*want);
    if (a != b)
      return false;
    if (a == '\0')
      return true;
  }
}

#endif  // TARVIX_NAMES_H_
