#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "platform.h"

// Where a format's text goes, a piece at a time: standard output's stream,
// the error stream, or a buffer. The interrupt handler formats nothing.
static void (*sink)(const char *text);
static char piece[64];
static int used;  // bytes in piece

static void flush() {
  piece[used] = '\0';
  sink(piece);
  used = 0;
}

static void put(char c) {
  if (used == static_cast<int>(sizeof piece) - 1)
    flush();
  piece[used++] = c;
}

// Puts value in base 10 or 16 (in capitals), with at least least digits.
static void putnumber(unsigned long value, bool negative, unsigned base, int least) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0 || n < least);
  if (negative)
    put('-');
  while (n > 0)
    put(digits[--n]);
}

static void putdecimal(long value) {
  bool negative = value < 0;
  putnumber(negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value),
            negative, 10, 1);
}

// Formats format into sink (output.h), taking its arguments from args.
static void format(const char *format, std::va_list *args) {
  bool slash = platform_slashoptions();
  bool inword = false;  // between a '{' and its '}'
  for (const char *at = format; *at != '\0'; at++) {
    char c = *at;
    if (c == '{') {
      inword = true;
      if (slash) {  // past the dash's word
        while (at[1] != '\0' && at[1] != '|')
          at++;
        if (at[1] == '|')
          at++;
      }
      continue;
    }
    if (inword && c == '|') {  // the dash's word ends: past the slash's
      while (at[1] != '\0' && at[1] != '}')
        at++;
      if (at[1] == '}')
        at++;
      inword = false;
      continue;
    }
    if (inword && c == '}') {  // the slash's word ends
      inword = false;
      continue;
    }
    if (c != '%') {
      put(c);
      continue;
    }
    switch (*++at) {
    case 's':
      flush();
      sink(va_arg(*args, const char *));
      break;
    case 'd':
      putdecimal(va_arg(*args, int));
      break;
    case 'l':  // %ld
      at++;
      putdecimal(va_arg(*args, long));
      break;
    case '0':  // %04X
      at += 2;
      putnumber(va_arg(*args, unsigned), false, 16, 4);
      break;
    default:  // %%
      put('%');
      break;
    }
  }
  flush();
}

// Formats format, with args, into to.
static void vformat(void (*to)(const char *text), const char *format, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  sink = to;
  ::format(format, &copy);
  va_end(copy);
}

void vshow(const char *format, std::va_list args) {
  vformat(platform_print, format, args);
  std::fflush(stdout);
}

void show(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  vshow(format, args);
  va_end(args);
}

// The buffer that formatinto fills, and the room left in it.
static char *into;
static int room;

static void tobuffer(const char *text) {
  for (; *text != '\0' && room > 1; room--)
    *into++ = *text++;
  *into = '\0';
}

void formatinto(char *text, int size, const char *format, ...) {
  into = text;
  room = size;
  *into = '\0';
  std::va_list args;
  va_start(args, format);
  vformat(tobuffer, format, args);
  va_end(args);
}

void pageoutput() { platform_pageoutput(); }

static void toerror(const char *text) { std::fputs(text, stderr); }

// Formats format into the error stream.
static void sayerror(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  vformat(toerror, format, args);
  va_end(args);
  std::fflush(stderr);
}

bool saylostoutput(bool updated) {
  if (!platform_outputlost())
    return false;
  sayerror(msg_outputlost, std::strerror(errno), updated ? msg_updatedanyway : ".\n");
  return true;
}
