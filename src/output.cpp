#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"
#include "platform.h"

// Where a format's text goes, a piece at a time: standard output's stream,
// or the error stream. The interrupt handler formats nothing.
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

// Where a format's arguments come from: a va_list, or, where it is
// nullptr, an array of formatvalues.
struct arguments {
  std::va_list *list;
  const formatvalue *values;  // the next value
  const formatvalue *first;   // the first, for %N$
};

// Whether the format counts more than one: for printvalues.
static bool many;

// Formats format into sink (output.h), taking its arguments from args;
// many chooses the second words of brackets.
static void format(const char *format, arguments *args) {
  bool slash = platform_slashoptions();
  char inword = '\0';  // the end of the braces or brackets that we are in
  char skipto = '\0';  // passing over the other words, up to this
  for (const char *at = format; *at != '\0'; at++) {
    char c = *at;
    if (skipto != '\0') {
      if (c == skipto)
        skipto = '\0';
      continue;
    }
    // The dash's word comes first, up to the '|'; the slash's from there
    // to the '}'. The same for the words of one and of many.
    if (c == '{' || c == '[') {
      inword = static_cast<char>(c + 2);  // '}' or ']'
      skipto = (c == '{' ? slash : many) ? '|' : '\0';
      continue;
    }
    if (inword != '\0' && (c == '|' || c == inword)) {
      skipto = c == '|' ? inword : '\0';
      inword = '\0';
      continue;
    }
    if (c != '%') {
      put(c);
      continue;
    }
    // %N$: the conversion takes the Nth value.
    if (args->list == nullptr && at[1] >= '1' && at[1] <= '9' && at[2] == '$') {
      args->values = args->first + (at[1] - '1');
      at += 2;
    }
    c = *++at;
    if (c == '%') {
      put('%');
      continue;
    }
    long number = 0;
    const char *text = nullptr;
    if (args->list == nullptr) {
      number = args->values->number;
      text = args->values->text;
      args->values++;
    } else if (c == 's') {
      text = va_arg(*args->list, const char *);
    } else if (c == 'l') {
      number = va_arg(*args->list, long);
    } else if (c == '0') {
      number = static_cast<long>(va_arg(*args->list, unsigned));
    } else {
      number = va_arg(*args->list, int);
    }
    if (c == 's') {
      flush();
      sink(text);
    } else if (c == '0') {  // %04X
      at += 2;
      putnumber(static_cast<unsigned long>(number), false, 16, 4);
    } else {
      at += c == 'l' ? 1 : 0;  // %ld, or %d
      putdecimal(number);
    }
  }
  flush();
}

// Formats format, with args, into to.
static void vformat(void (*to)(const char *text), const char *format, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  sink = to;
  arguments from = {&copy, nullptr, nullptr};
  ::format(format, &from);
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

void print(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  vformat(platform_print, format, args);
  va_end(args);
}

void printvalues(const char *format, const formatvalue *values, bool counted) {
  sink = platform_print;
  arguments from = {nullptr, values, values};
  many = counted;
  ::format(format, &from);
  many = false;
}

void pageoutput() { platform_pageoutput(); }

void showparagraph(const char *text) {
  int lines = 0;
  for (const char *at = text; *at != '\0'; at++)
    lines += *at == '\n' ? 1 : 0;
  platform_keep(lines);
  show(text);
}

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
