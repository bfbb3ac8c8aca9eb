#include "preview.h"

#include <cstdio>
#include <cstring>

#include "charset.h"
#include "icontable.h"
#include "messages.h"
#include "output.h"
#include "platform.h"

// How many bytes a character takes: three in UTF-8, one in a code page's
// console (TARVIX_CONSOLECHAR, where the build has no other).
#if defined(TARVIX_CONSOLECHAR)
constexpr int charbytes = TARVIX_CONSOLECHAR;
#else
constexpr int charbytes = 3;
#endif

int showchar(unsigned char b, int codepage, char *shown) {
  char32_t c = from1252(b);
  bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
  if (control) {
    shown[0] = '?';
    return 1;
  }
  // A build whose console takes a byte a character has no UTF-8 console.
  if (charbytes > 1 && codepage == 65001) {
    if (c < 0x80) {
      shown[0] = static_cast<char>(c);
      return 1;
    }
    if (c < 0x800) {
      shown[0] = static_cast<char>(0xc0 | c >> 6);
      shown[1] = static_cast<char>(0x80 | (c & 0x3f));
      return 2;
    }
    shown[0] = static_cast<char>(0xe0 | c >> 12);  // Windows-1252 has nothing past U+FFFF
    shown[1] = static_cast<char>(0x80 | (c >> 6 & 0x3f));
    shown[2] = static_cast<char>(0x80 | (c & 0x3f));
    return 3;
  }
  int byte = c < 0x80 ? static_cast<int>(c) : tocodepage(c, codepage);
  shown[0] = byte < 0 ? '?' : static_cast<char>(byte);
  return 1;
}

// One line of the preview as it is made, and how many bytes it holds.
static char line[previewwidth * charbytes + 2];
static int used;

static void endline() {
  line[used++] = '\n';
  line[used] = '\0';
  platform_print(line);
  used = 0;
}

static void add(const char *text) {
  while (*text != '\0')
    line[used++] = *text++;
}

/*
 * An icon as the preview shows it, each field behind its name, a field
 * longer than a line going on under itself:
 *
 *   Icon 2 (lines 5 to 7):
 *     bitmap:      c:\amipro\icons\myicon.bmp
 *     macro:       c:\amipro\macros\myicon.smm!do("Hi.")
 *     description: My icon that says "hi"
 */
constexpr int indent = 15;

// A field's text within its size bytes: up to its zero, or all of them
// where a table's record holds none.
void showfield(const char *name, const char *text, int size, int codepage) {
  add("  ");
  add(name);
  while (used < indent)
    line[used++] = ' ';
  int columns = indent;
  const unsigned char *c = reinterpret_cast<const unsigned char *>(text);
  for (const unsigned char *end = c + size; c < end && *c != 0; c++) {
    if (columns == previewwidth) {
      endline();
      while (used < indent)
        line[used++] = ' ';
      columns = indent;
    }
    char shown[5] = {static_cast<char>(*c < ' ' ? '?' : *c)};
    int bytes = codepage == 0 ? 1 : showchar(*c, codepage, shown);
    if (used + bytes > static_cast<int>(sizeof line) - 2)
      break;  // no console of this build's shows such characters
    std::memcpy(line + used, shown, static_cast<std::size_t>(bytes));
    used += bytes;
    columns++;
  }
  endline();
}

void previewicon(int number, int lineno, const char *record) {
  print(msg_iconlines, number, lineno, lineno + 2);
  int codepage = platform_consolecodepage();
  const char *bitmap = record + bitmapfield, *macro = record + macrofield,
             *desc = record + descfield;
  showfield(msg_bitmapfield, bitmap, macrofield - bitmapfield, codepage);
  showfield(msg_macrofield, macro, descfield - macrofield, codepage);
  showfield(msg_descfield, desc, recordsize - descfield, codepage);
}

void showicon(int number, const char *record) {
  print(msg_icon, number);
  int codepage = platform_consolecodepage();
  showfield(msg_bitmapfield, record + bitmapfield, macrofield - bitmapfield, codepage);
  showfield(msg_macrofield, record + macrofield, descfield - macrofield, codepage);
  showfield(msg_descfield, record + descfield, recordsize - descfield, codepage);
}
