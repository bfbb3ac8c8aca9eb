// Numbers from text, and the end of the process.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <dosapi.h>

// Only decimal numbers: those are all that Tarvix reads.
long strtol(const char *text, char **end, int base) {
  const char *p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+')
    p++;
  // A negative number may reach one further than a positive one.
  unsigned long most = static_cast<unsigned long>(LONG_MAX) + negative;
  unsigned long value = 0;
  bool over = false;
  const char *digits = p;
  if (base != 10)
    errno = EINVAL;
  else
    for (; *p >= '0' && *p <= '9'; p++) {
      unsigned digit = static_cast<unsigned>(*p - '0');
      if (value > (most - digit) / 10)
        over = true;
      else
        value = value * 10 + digit;
    }
  if (end != nullptr)
    *end = const_cast<char *>(p != digits ? p : text);
  if (over) {
    errno = ERANGE;
    value = most;
  }
  return negative ? static_cast<long>(0UL - value) : static_cast<long>(value);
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
