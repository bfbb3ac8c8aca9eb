// Formatted output into a buffer. One text at a time: the interrupt
// handler, which may run in the middle of one, formats nothing.

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Where the text goes: at most room - 1 bytes of it, and a zero; length
// counts the whole text, also past what fits.
static char *out;
static size_t room, length;

__attribute__((noinline)) static void emit(char c) {
  if (length + 1 < room)
    out[length] = c;
  length++;
}

static void repeat(char c, int count) {
  for (; count > 0; count--)
    emit(c);
}

int vsnprintf(char *buffer, size_t size, const char *format, va_list list) {
  out = buffer;
  room = size;
  length = 0;
  va_list args;
  va_copy(args, list);
  for (const char *p = format; *p != '\0'; p++) {
    if (*p != '%') {
      emit(*p);
      continue;
    }
    const char *start = p++;
    bool left = false, zero = false;
    for (;; p++) {
      if (*p == '-')
        left = true;
      else if (*p == '0')
        zero = true;
      else
        break;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9')
      width = width * 10 + (*p++ - '0');
    // l, z and t are as wide as int here.
    while (*p == 'l' || *p == 'z' || *p == 't')
      p++;
    // What the conversion shows: a text, or digits that fill number from
    // its end, after a minus sign where negative.
    char number[12];
    char *const end = number + sizeof number;
    const char *text = end;
    bool negative = false;
    unsigned long value = 0;
    unsigned base = 16;
    switch (*p) {
    case 'd':
    case 'i': {
      long signedvalue = va_arg(args, long);
      negative = signedvalue < 0;
      value = negative ? 0UL - static_cast<unsigned long>(signedvalue)
                       : static_cast<unsigned long>(signedvalue);
      base = 10;
      break;
    }
    case 'u':
      base = 10;
      [[fallthrough]];
    case 'x':
    case 'X':
      value = va_arg(args, unsigned long);
      break;
    case 'c':
      number[0] = static_cast<char>(va_arg(args, int));
      number[1] = '\0';
      text = number;
      break;
    case 's':
      text = va_arg(args, const char *);
      if (text == nullptr)
        text = "(null)";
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
    int shown;
    if (text == end) {
      const char *set = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
      char *digit = end;
      do {
        *--digit = set[value % base];
        value /= base;
      } while (value != 0);
      text = digit;
      shown = static_cast<int>(end - digit);
    } else {
      zero = false;
      shown = static_cast<int>(strlen(text));
      if (shown == 0 && *p == 'c')
        shown = 1;  // the character zero
    }
    int pad = width - shown - (negative ? 1 : 0);
    if (!left && !zero)
      repeat(' ', pad);
    if (negative)
      emit('-');
    if (!left && zero)
      repeat('0', pad);
    for (int i = 0; i < shown; i++)
      emit(text[i]);
    if (left)
      repeat(' ', pad);
  }
  va_end(args);
  if (size > 0)
    buffer[length < size ? length : size - 1] = '\0';
  return static_cast<int>(length);
}

int snprintf(char *buffer, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int whole = vsnprintf(buffer, size, format, args);
  va_end(args);
  return whole;
}
