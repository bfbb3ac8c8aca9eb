// File names as DOS and Windows compare them: without regard to the case of
// ASCII letters, whatever the locale.
#ifndef TARVIX_NAMES_H_
#define TARVIX_NAMES_H_

/// True when name and want are the same name in any case of ASCII letters.
inline bool samename(const char *name, const char *want) {
  for (;; name++, want++) {
    char a = *name, b = *want;
    if (a >= 'A' && a <= 'Z')
      a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z')
      b = static_cast<char>(b - 'A' + 'a');
    if (a != b)
      return false;
    if (a == '\0')
      return true;
  }
}

#endif  // TARVIX_NAMES_H_
