#include "plainreader.h"

#include <cstdlib>

/*
 * The character sets, written here from their code charts, apart from
 * charset.cpp's tables, so that a fault in those makes the two readers
 * differ. Each row is 16 bytes' characters, from the row's first byte on.
 */

// Windows-1252's bytes 80 to 9F; a space stands for each of the five it
// leaves unassigned. Bytes below 80 and from A0 on are the characters of
// their own value.
static const char chart1252[] =
    u8"€ ‚ƒ„…†‡ˆ‰Š‹Œ Ž "   // 80
    u8" ‘’“”•–—˜™š›œ žŸ";  // 90

// Bytes 80 to FF of the DOS code pages; below 80 they are ASCII.
static const char chart437[] =
    u8"ÇüéâäàåçêëèïîìÄÅ"  // 80
    u8"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"  // 90
    u8"áíóúñÑªº¿⌐¬½¼¡«»"  // A0
    u8"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"  // B0
    u8"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"  // C0
    u8"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"  // D0
    u8"αßΓπΣσµτΦΘΩδ∞φε∩"  // E0
    u8"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";  // F0, the last a no-break space
static const char chart850[] =
    u8"ÇüéâäàåçêëèïîìÄÅ"  // 80
    u8"ÉæÆôöòûùÿÖÜø£Ø×ƒ"  // 90
    u8"áíóúñÑªº¿®¬½¼¡«»"  // A0
    u8"░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐"  // B0
    u8"└┴┬├─┼ãÃ╚╔╩╦╠═╬¤"  // C0
    u8"ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀"  // D0
    u8"ÓßÔÒõÕµþÞÚÛÙýÝ¯´"  // E0
    u8"\u00ad±‗¾¶§÷¸°¨·¹³²■\u00a0";  // F0: a soft hyphen first
// 858 is 850 with the euro sign on 850's dotless i.
constexpr unsigned char euroin858 = 0xd5;

// The charts decoded: code points of bytes 80 to FF in 437 and 850, of 80
// to 9F in 1252 (0 where unassigned).
static char32_t upper437[128], upper850[128], upper1252[32];

// Decodes the count characters of chart into to; the charts are well
// formed UTF-8, and a chart of another length is a slip that voids every
// result, so it aborts.
static void decodechart(const char *chart, char32_t *to, int count) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(chart);
  int n = 0;
  for (; *s != 0 && n < count; n++) {
    int length = *s < 0x80 ? 1 : *s < 0xe0 ? 2 : *s < 0xf0 ? 3 : 4;
    char32_t c = length == 1 ? *s : *s & (0x7f >> length);
    for (int i = 1; i < length; i++)
      c = c << 6 | (s[i] & 0x3f);
    to[n] = c == ' ' ? 0 : c;
    s += length;
  }
  if (n != count || *s != 0)
    std::abort();
}

static void decodecharts() {
  decodechart(chart437, upper437, 128);
  decodechart(chart850, upper850, 128);
  decodechart(chart1252, upper1252, 32);
}

// The Windows-1252 byte of c, or -1 where it has none.
static int in1252(char32_t c) {
  if (c < 0x80 || (c >= 0xa0 && c <= 0xff))
    return static_cast<int>(c);
  for (int i = 0; i < 32; i++)
    if (upper1252[i] != 0 && upper1252[i] == c)
      return 0x80 + i;
  return -1;
}

// The character of byte b in codepage (437, 850, 858 or 1252); an
// unassigned byte of 1252 as the C1 control of its value, which in1252
// refuses.
static char32_t inpage(unsigned b, int codepage) {
  if (b < 0x80)
    return b;
  if (codepage == 1252)
    return b >= 0xa0 || upper1252[b - 0x80] == 0 ? b : upper1252[b - 0x80];
  if (codepage == 858 && b == euroin858)
    return 0x20ac;
  return codepage == 437 ? upper437[b - 0x80] : upper850[b - 0x80];
}

static const unsigned char *list;
static long listsize;
static long at;            // the next byte to take
static bool over;          // the list has ended
static bool first;         // the next line is the count line
static int kind;           // 0 no mark, 8 UTF-8, 16 UTF-16 LE, 17 UTF-16 BE
static int page;

void plainstart(const unsigned char *bytes, long size, int codepage) {
  if (upper437[0] == 0)
    decodecharts();
  list = bytes;
  listsize = size;
  over = false;
  first = true;
  page = codepage;
  kind = 0;
  at = 0;
  if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) {
    kind = 8;
    at = 3;
  } else if (size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe) {
    kind = 16;
    at = 2;
  } else if (size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff) {
    kind = 17;
    at = 2;
  }
}

// What stands at a place of a marked list.
enum itemkind { item_char, item_invalid, item_lineend, item_listend };
struct Item {
  itemkind what;
  char32_t cp;  // for item_char
  long size;    // bytes taken, line ends included
};

// The UTF-8 item at p: its bytes are decoded first and judged after.
static Item utf8item(long p) {
  if (p == listsize || list[p] == 0x1a)
    return {item_listend, 0, 0};
  unsigned b = list[p];
  if (b == '\n')
    return {item_lineend, 0, 1};
  if (b == '\r')
    return {item_lineend, 0, p + 1 < listsize && list[p + 1] == '\n' ? 2 : 1};
  if (b < 0x80)
    return {item_char, b, 1};
  long length;
  char32_t cp;
  if ((b & 0xe0) == 0xc0) {
    length = 2;
    cp = b & 0x1f;
  } else if ((b & 0xf0) == 0xe0) {
    length = 3;
    cp = b & 0x0f;
  } else if ((b & 0xf8) == 0xf0) {
    length = 4;
    cp = b & 0x07;
  } else {
    return {item_invalid, 0, 1};
  }
  if (p + length > listsize)
    return {item_invalid, 0, 1};
  for (long i = 1; i < length; i++) {
    if ((list[p + i] & 0xc0) != 0x80)
      return {item_invalid, 0, 1};
    cp = cp << 6 | (list[p + i] & 0x3f);
  }
  // The shortest form only, no surrogate, nothing beyond U+10FFFF.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[length] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
    return {item_invalid, 0, 1};
  return {item_char, cp, length};
}

static unsigned unitat(long p) {
  return kind == 17 ? list[p] << 8 | list[p + 1] : list[p + 1] << 8 | list[p];
}

static Item utf16item(long p) {
  if (p == listsize)
    return {item_listend, 0, 0};
  if (p + 1 == listsize)
    return {item_invalid, 0, 1};  // a lone byte
  unsigned unit = unitat(p);
  if (unit == 0x1a)
    return {item_listend, 0, 0};
  if (unit == '\n')
    return {item_lineend, 0, 2};
  if (unit == '\r')
    return {item_lineend, 0, p + 3 < listsize && unitat(p + 2) == '\n' ? 4 : 2};
  if (unit >= 0xdc00 && unit <= 0xdfff)
    return {item_invalid, 0, 2};
  if (unit >= 0xd800 && unit <= 0xdbff) {
    if (p + 3 >= listsize)
      return {item_invalid, 0, 2};
    unsigned low = unitat(p + 2);
    if (low < 0xdc00 || low > 0xdfff)
      return {item_invalid, 0, 2};
    return {item_char, 0x10000 + (unit - 0xd800) * 0x400 + (low - 0xdc00), 4};
  }
  return {item_char, unit, 2};
}

// A line of a marked list: the first fault from its start ends it.
static linestatus markedline(char *string, int maxchar, bool count, lineread *got) {
  char line[linemax + 1];
  int n = 0;
  long p = at;
  for (;;) {
    Item item = kind == 8 ? utf8item(p) : utf16item(p);
    if (item.what == item_lineend || item.what == item_listend) {
      for (int i = 0; i < n; i++)
        string[i] = line[i];
      string[n] = '\0';
      got->length = n;
      at = p + item.size;
      if (item.what == item_listend)
        over = true;
      return line_ok;
    }
    if (n == maxchar)
      return line_toolong;
    int stored;
    if (item.what == item_invalid) {
      if (!count)
        return kind == 8 ? line_badutf8 : line_badutf16;
      stored = 26;
    } else if (item.cp == 0) {
      return line_nul;
    } else {
      stored = in1252(item.cp);
      if (stored < 0) {
        if (!count) {
          got->refused = item.cp;
          return line_unstorable;
        }
        stored = 26;
      }
    }
    line[n++] = static_cast<char>(stored);
    p += item.size;
  }
}

// A line of an unmarked list: its form is chosen on all of it, then it is
// judged as it would be stored.
static linestatus unmarkedline(char *string, int maxchar, bool count, lineread *got) {
  long end = at;
  while (end < listsize && list[end] != '\r' && list[end] != '\n' && list[end] != 0x1a)
    end++;
  long length = end - at;

  if (count) {
    long judged = length < 2L * maxchar + 2 ? length : 2L * maxchar + 2;
    bool oddnul = true, evennul = true;
    for (long i = 0; i < judged; i++) {
      if (list[at + i] != 0) {
        if (i % 2 == 1)
          oddnul = false;
        else
          evennul = false;
      }
    }
    if (judged >= 2 && (oddnul || evennul))
      return line_utf16nomark;
  }

  // The characters as stored, and for each one that cannot be, which:
  // those up to one past the limit, and how many there are in all.
  char32_t chars[linemax + 2];
  bool refused[linemax + 2];
  long n = 0;
  bool utf8 = true, storable = true;
  for (long p = at; p < end;) {
    Item item = utf8item(p);
    if (item.what != item_char) {
      utf8 = false;
      break;
    }
    if (in1252(item.cp) < 0)
      storable = false;
    if (n <= maxchar) {
      chars[n] = static_cast<char32_t>(in1252(item.cp));
      refused[n] = false;
    }
    n++;
    p += item.size;
  }
  // Valid UTF-8 that Windows-1252 cannot store all of is refused, but in
  // the count line: too long, else at its first NUL or such character.
  if (utf8 && !storable && !count) {
    if (n > maxchar)
      return line_toolong;
    for (long p = at; p < end;) {
      Item item = utf8item(p);
      if (item.cp == 0)
        return line_nul;
      if (in1252(item.cp) < 0) {
        got->refused = item.cp;
        return line_unstorable;
      }
      p += item.size;
    }
  }
  bool high = false;
  if (!utf8 || !storable) {
    n = 0;
    for (long p = at; p < end && n <= maxchar; p++, n++) {
      unsigned b = list[p];
      high = high || b >= 0x80;
      refused[n] = false;
      chars[n] = b;
      // Valid UTF-8 stays as read, whatever the code page.
      if (page == 0 || utf8 || b < 0x80)
        continue;
      char32_t c = inpage(b, page);
      if (in1252(c) >= 0) {
        chars[n] = static_cast<char32_t>(in1252(c));
      } else if (count) {
        chars[n] = 26;
      } else {
        refused[n] = true;
        chars[n] = c;
      }
    }
  }
  if (n > maxchar)
    return line_toolong;
  for (long i = 0; i < n; i++) {
    if (refused[i]) {
      got->refused = chars[i];
      return line_unstorable;
    }
    if (chars[i] == 0)
      return line_nul;
  }
  for (long i = 0; i < n; i++)
    string[i] = static_cast<char>(chars[i]);
  string[n] = '\0';
  got->length = static_cast<int>(n);
  got->raw = !utf8 && page == 0 && high;
  if (end == listsize || list[end] == 0x1a) {
    over = true;
    at = end;
  } else {
    at = end + (list[end] == '\r' && end + 1 < listsize && list[end + 1] == '\n' ? 2 : 1);
  }
  return line_ok;
}

linestatus plaingets(char *string, int maxchar, lineread *got) {
  *got = {line_missing, 0, false, 0};
  bool count = first;
  first = false;
  if (over)
    return line_missing;
  bool listend = kind == 0 || kind == 8 ? at == listsize || list[at] == 0x1a
                                        : utf16item(at).what == item_listend;
  if (listend) {
    over = true;
    return line_missing;
  }
  return got->status = kind == 0 ? unmarkedline(string, maxchar, count, got)
                                 : markedline(string, maxchar, count, got);
}
