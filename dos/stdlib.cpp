// Numbers from text, and the end of the process.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <dosapi.h>

static bool isspace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The value of digit c, or 36 where c is no digit at all.
static unsigned digitvalue(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'z')
    return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z')
    return static_cast<unsigned>(c - 'A' + 10);
  return 36;
}

// Reads an unsigned number as strtoul does, clamped to limit with *over
// set when it is larger; *negative says whether a minus sign came first.
static unsigned long parse(const char *text, char **end, int base,
                           unsigned long limit, bool *negative, bool *over) {
  const char *p = text;
  while (isspace(*p))
    p++;
  *negative = *p == '-';
  if (*p == '-' || *p == '+')
    p++;
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      digitvalue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == '0' ? 8 : 10;
  }
  unsigned long value = 0;
  bool any = false;
  *over = false;
  if (base >= 2 && base <= 36) {
    for (unsigned digit; (digit = digitvalue(*p)) < static_cast<unsigned>(base); p++) {
      any = true;
      if (value > (limit - digit) / static_cast<unsigned>(base))
        *over = true;
      else
        value = value * static_cast<unsigned>(base) + digit;
    }
  } else {
    errno = EINVAL;
  }
  if (end != nullptr)
    *end = const_cast<char *>(any ? p : text);
  if (*over) {
    errno = ERANGE;
    return limit;
  }
  return value;
}

long strtol(const char *text, char **end, int base) {
  bool negative, over;
  // A negative number may reach one further than a positive one.
  unsigned long most = static_cast<unsigned long>(LONG_MAX);
  unsigned long value = parse(text, end, base, most + 1, &negative, &over);
  if (negative)
    return over || value == most + 1 ? LONG_MIN : -static_cast<long>(value);
  if (over || value > most) {
    errno = ERANGE;
    return LONG_MAX;
  }
  return static_cast<long>(value);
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
