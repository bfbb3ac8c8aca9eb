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

// One conversion's flags, width and precision.
struct conversion {
  bool left, plus, space, zero, alternate;
  int width;
  int precision;  // -1 when none was given
};

// Emits text of length characters, padded to the width.
void field(sink &s, const conversion &f, const char *text, int length) {
  if (!f.left)
    repeat(s, ' ', f.width - length);
  for (int i = 0; i < length; i++)
    emit(s, text[i]);
  if (f.left)
    repeat(s, ' ', f.width - length);
}

// Emits a number: its sign or prefix, zeros up to the precision or, with
// the 0 flag, the width, then its digits.
void number(sink &s, conversion f, unsigned long value, bool negative,
            unsigned base, bool upper) {
  char digits[12];
  int count = 0;
  const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (unsigned long v = value; v != 0; v /= base)
    digits[count++] = set[v % base];
  if (f.precision < 0)
    f.precision = 1;
  else
    f.zero = false;
  char prefix[2];
  int prefixes = 0;
  if (negative)
    prefix[prefixes++] = '-';
  else if (f.plus)
    prefix[prefixes++] = '+';
  else if (f.space)
    prefix[prefixes++] = ' ';
  if (f.alternate && value != 0 && base == 16) {
    prefix[prefixes++] = '0';
    prefix[prefixes++] = upper ? 'X' : 'x';
  }
  if (f.alternate && base == 8 && f.precision <= count)
    f.precision = count + 1;
  int zeros = f.precision > count ? f.precision - count : 0;
  int total = prefixes + zeros + count;
  if (f.zero && !f.left && f.width > total) {
    zeros += f.width - total;
    total = f.width;
  }
  if (!f.left)
    repeat(s, ' ', f.width - total);
  for (int i = 0; i < prefixes; i++)
    emit(s, prefix[i]);
  repeat(s, '0', zeros);
  while (count > 0)
    emit(s, digits[--count]);
  if (f.left)
    repeat(s, ' ', f.width - total);
}

// Reads a number of the format, or takes it from the arguments for *.
int amount(const char *&p, va_list &args) {
  if (*p == '*') {
    p++;
    return va_arg(args, int);
  }
  int value = 0;
  while (*p >= '0' && *p <= '9')
    value = value * 10 + (*p++ - '0');
  return value;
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
    conversion f = {};
    for (;; p++) {
      if (*p == '-')
        f.left = true;
      else if (*p == '+')
        f.plus = true;
      else if (*p == ' ')
        f.space = true;
      else if (*p == '0')
        f.zero = true;
      else if (*p == '#')
        f.alternate = true;
      else
        break;
    }
    f.width = amount(p, args);
    if (f.width < 0) {
      f.left = true;
      f.width = -f.width;
    }
    f.precision = -1;
    if (*p == '.') {
      p++;
      f.precision = amount(p, args);
      if (f.precision < 0)
        f.precision = -1;
    }
    // l, z and t are as wide as int here; hh and h arrive as int and are
    // cut to their width.
    int halves = 0;
    for (; *p == 'h' || *p == 'l' || *p == 'z' || *p == 't'; p++)
      if (*p == 'h')
        halves++;
    switch (*p) {
    case 'd':
    case 'i': {
      long value = va_arg(args, long);
      if (halves == 1)
        value = static_cast<short>(value);
      else if (halves > 1)
        value = static_cast<signed char>(value);
      unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                          : static_cast<unsigned long>(value);
      number(s, f, magnitude, value < 0, 10, false);
      break;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
      unsigned long value = va_arg(args, unsigned long);
      if (halves == 1)
        value = static_cast<unsigned short>(value);
      else if (halves > 1)
        value = static_cast<unsigned char>(value);
      unsigned base = *p == 'u' ? 10 : *p == 'o' ? 8 : 16;
      number(s, f, value, false, base, *p == 'X');
      break;
    }
    case 'p':
      f.alternate = true;
      number(s, f, reinterpret_cast<unsigned long>(va_arg(args, void *)), false,
             16, false);
      break;
    case 'c': {
      char c = static_cast<char>(va_arg(args, int));
      field(s, f, &c, 1);
      break;
    }
    case 's': {
      const char *text = va_arg(args, const char *);
      if (text == nullptr)
        text = "(null)";
      int length = 0;
      while (text[length] != '\0' && (f.precision < 0 || length < f.precision))
        length++;
      field(s, f, text, length);
      break;
    }
    case '%':
      emit(s, '%');
      break;
    default:
      // Not a conversion this library knows: shown as it stands.
      for (const char *c = start; c <= p && *c != '\0'; c++)
        emit(s, *c);
      if (*p == '\0')
        p--;
      break;
    }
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
