// Formatted output into a buffer: the conversions that Tarvix's messages
// use, %d, %i, %u, %x, %X, %c, %s and %%, with the flags - and 0, a
// width, and the length modifiers l, h and z (which change nothing here:
// int, long and size_t are one width). Anything else is shown as it
// stands.

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Where the text goes: at most sinksize - 1 bytes of it, and a zero;
// sinklength counts the whole text, also past what fits. One text at a
// time: the interrupt handler, which may run in the middle of one, formats
// nothing.
static char *sink;
static size_t sinksize, sinklength;

__attribute__((noinline)) static void emit(char c) {
  if (sinklength + 1 < sinksize)
    sink[sinklength] = c;
  sinklength++;
}

int vsnprintf(char *out, size_t size, const char *format, va_list list) {
  sink = out;
  sinksize = size;
  sinklength = 0;
  va_list args;
  va_copy(args, list);
  for (const char *p = format; *p != '\0'; p++) {
    if (*p != '%') {
      emit(*p);
      continue;
    }
    const char *start = p++;
    bool left = *p == '-';
    if (left)
      p++;
    char pad = *p == '0' && !left ? '0' : ' ';
    int width = 0;
    while (*p >= '0' && *p <= '9')
      width = width * 10 + (*p++ - '0');
    while (*p == 'l' || *p == 'h' || *p == 'z')
      p++;
    // The text of the conversion; a number's is put together backwards,
    // from the end of digits.
    char digits[12];
    char *at = digits + sizeof digits;
    const char *text = at;
    int length = 0;
    bool negative = false;
    switch (*p) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X': {
      unsigned long value = va_arg(args, unsigned long);
      negative = *p != 'u' && *p != 'x' && *p != 'X' && static_cast<long>(value) < 0;
      if (negative)
        value = 0UL - value;
      unsigned base = *p == 'x' || *p == 'X' ? 16 : 10;
      char lower = *p == 'x' ? 0x20 : 0;
      do {
        *--at = static_cast<char>("0123456789ABCDEF"[value % base] | lower);
        value /= base;
      } while (value != 0);
      text = at;
      length = static_cast<int>(digits + sizeof digits - at);
      break;
    }
    case 'c':
      *--at = static_cast<char>(va_arg(args, int));
      text = at;
      length = 1;
      break;
    case 's':
      text = va_arg(args, const char *);
      if (text == nullptr)
        text = "(null)";
      length = static_cast<int>(strlen(text));
      break;
    case '%':
      emit('%');
      continue;
    default:
      // Not a conversion this library knows: shown as it stands.
      for (const char *c = start; c <= p && *c != '\0'; c++)
        emit(*c);
      if (*p == '\0')
        p--;
      continue;
    }
    int fill = width - length - (negative ? 1 : 0);
    if (negative && pad == '0')
      emit('-');
    for (; !left && fill > 0; fill--)
      emit(pad);
    if (negative && pad != '0')
      emit('-');
    for (int i = 0; i < length; i++)
      emit(text[i]);
    for (; fill > 0; fill--)
      emit(' ');
  }
  va_end(args);
  if (size > 0)
    out[sinklength < size ? sinklength : size - 1] = '\0';
  return static_cast<int>(sinklength);
}

int snprintf(char *out, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int length = vsnprintf(out, size, format, args);
  va_end(args);
  return length;
}
