// Numbers from text, and the end of the process.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <dosapi.h>

static bool isspace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Decimal alone: the program reads no other base (a count, a code page).
// Another base reads nothing, with EINVAL.
long strtol(const char *text, char **end, int base) {
  const char *p = text;
  while (isspace(*p))
    p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+')
    p++;
  // Up to LONG_MAX, or one further where the number is negative.
  unsigned long most = static_cast<unsigned long>(LONG_MAX) + negative;
  unsigned long value = 0;
  bool any = false, over = false;
  if (base != 10)
    errno = EINVAL;
  else
    for (; *p >= '0' && *p <= '9'; p++) {
      unsigned digit = static_cast<unsigned>(*p - '0');
      any = true;
      if (value > (most - digit) / 10)
        over = true;
      else
        value = value * 10 + digit;
    }
  if (end != nullptr)
    *end = const_cast<char *>(any ? p : text);
  if (over) {
    errno = ERANGE;
    value = most;
  }
  return negative ? static_cast<long>(0 - value) : static_cast<long>(value);
}

// Defined with the streams.
void __dos_flushall();

void exit(int status) {
  __dos_flushall();
  _Exit(status);
}

void _Exit(int status) {
  dosregs r = {};
  r.ax = static_cast<unsigned short>(0x4c00 | (status & 0xff));
  dos21(r);
  for (;;) {
  }
}
