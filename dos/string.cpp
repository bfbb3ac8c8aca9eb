// Memory and string functions. Built with -fno-builtin, so that the
// compiler does not turn these loops into calls of themselves. memcpy,
// memmove, memset and memcmp stay even where no source calls them: the
// compiler calls them itself for copies and zero fills.

#include <cstring>

void *memchr(const void *s, int c, size_t n) {
  const unsigned char *p = static_cast<const unsigned char *>(s);
  // Both sides are compared as unsigned char, so a c of -1 finds a byte FF.
  for (; n > 0; n--, p++)
    if (*p == static_cast<unsigned char>(c))
      return const_cast<unsigned char *>(p);
  return nullptr;
}

int memcmp(const void *a, const void *b, size_t n) {
  const unsigned char *p = static_cast<const unsigned char *>(a);
  const unsigned char *q = static_cast<const unsigned char *>(b);
  for (; n > 0; n--, p++, q++)
    if (*p != *q)
      return *p < *q ? -1 : 1;
  return 0;
}

void *memcpy(void *dest, const void *src, size_t n) {
  unsigned char *d = static_cast<unsigned char *>(dest);
  const unsigned char *s = static_cast<const unsigned char *>(src);
  // Must copy upward, one byte at a time: memmove relies on that order when dest overlaps src from
  // below.
  while (n-- > 0)
    *d++ = *s++;
  return dest;
}

void *memmove(void *dest, const void *src, size_t n) {
  unsigned char *d = static_cast<unsigned char *>(dest);
  const unsigned char *s = static_cast<const unsigned char *>(src);
  if (d <= s || d >= s + n)
    return memcpy(dest, src, n);
  // dest starts inside the source, so the copy runs from the last byte down. With d = s + 2 and n
  // = 4, going upward would overwrite s[2] with s[0] before s[2] was read.
  while (n-- > 0)
    d[n] = s[n];
  return dest;
}

void *memset(void *s, int c, size_t n) {
  unsigned char *p = static_cast<unsigned char *>(s);
  while (n-- > 0)
    *p++ = static_cast<unsigned char>(c);
  return s;
}

size_t strlen(const char *s) {
  const char *p = s;
  while (*p != '\0')
    p++;
  return static_cast<size_t>(p - s);
}

char *strchr(const char *s, int c) {
  for (;; s++) {
    // Tested before the end check, so that a c of 0 finds the terminating zero.
    if (*s == static_cast<char>(c))
      return const_cast<char *>(s);
    if (*s == '\0')
      return nullptr;
  }
}

int strcmp(const char *a, const char *b) {
  // The largest size_t serves as no limit; the strings' zeros end the comparison.
  return strncmp(a, b, static_cast<size_t>(-1));
}

int strncmp(const char *a, const char *b, size_t n) {
  for (; n > 0; n--, a++, b++) {
    // Unsigned, so that bytes from 80 up sort after ASCII even where char is signed.
    unsigned char p = static_cast<unsigned char>(*a);
    unsigned char q = static_cast<unsigned char>(*b);
    if (p != q)
      return p < q ? -1 : 1;
    if (p == '\0')
      break;
  }
  return 0;
}

char *strcpy(char *dest, const char *src) {
  char *d = dest;
  while ((*d++ = *src++) != '\0') {
  }
  return dest;
}

char *strcat(char *dest, const char *src) {
  // The first byte of src replaces dest's zero; dest needs room for both texts and one zero.
  strcpy(dest + strlen(dest), src);
  return dest;
}
