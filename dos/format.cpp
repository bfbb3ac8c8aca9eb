// Formatted output into a buffer.

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Where the text goes: at most size - 1 bytes of it, and a zero.
struct sink {
  char *out;
  size_t size;
  size_t length;  // of the whole text, also past what fits
};

void emit(sink &s, char c) {
  if (s.length + 1 < s.size)
    s.out[s.length] = c;
  s.length++;
}

void repeat(sink &s, char c, int count) {
  for (; count > 0; count--)
    emit(s, c);
}

}  // namespace

int vsnprintf(char *out, size_t size, const char *format, va_list list) {
  sink s = {out, size, 0};
  va_list args;
  va_copy(args, list);
  for (const char *p = format; *p != '\0'; p++) {
    if (*p != '%') {
      emit(s, *p);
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
    const char *text = number + sizeof number;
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
      text = number;
      break;
    case 's':
      text = va_arg(args, const char *);
      if (text == nullptr)
        text = "(null)";
      break;
    case '%':
      emit(s, '%');
      continue;
    default:
      // Not a conversion this library knows: shown as it stands.
      for (const char *c = start; c <= p && *c != '\0'; c++)
        emit(s, *c);
      if (*p == '\0')
        p--;
      continue;
    }
    int length;
    if (text == number + sizeof number) {
      const char *set = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
      char *digit = number + sizeof number;
      do {
        *--digit = set[value % base];
        value /= base;
      } while (value != 0);
      text = digit;
      length = static_cast<int>(number + sizeof number - digit);
    } else {
      zero = false;
      length = *p == 'c' ? 1 : static_cast<int>(strlen(text));
    }
    int pad = width - length - (negative ? 1 : 0);
    if (!left && !zero)
      repeat(s, ' ', pad);
    if (negative)
      emit(s, '-');
    if (!left && zero)
      repeat(s, '0', pad);
    for (int i = 0; i < length; i++)
      emit(s, text[i]);
    if (left)
      repeat(s, ' ', pad);
  }
  va_end(args);
  if (size > 0)
    out[s.length < size ? s.length : size - 1] = '\0';
  return static_cast<int>(s.length);
}

int snprintf(char *out, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int length = vsnprintf(out, size, format, args);
  va_end(args);
  return length;
}
