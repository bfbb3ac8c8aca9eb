#include "manifest.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "charset.h"

char fileline[countmax + 1];
char32_t badchar;

// The most bytes that the reader looks at to judge a line of maxchar
// characters, its end included: four per character (an astral character
// in UTF-8, a surrogate pair in UTF-16) and four for a UTF-16 CR LF.
static long window(int maxchar) { return 4L * maxchar + 4; }

// The block buffer. Each read puts one block behind the first carry bytes;
// the unread bytes before it, fewer than a window, are moved in front of
// it first, so that every line the reader judges lies in one piece. A
// block is as large as a stream's buffer where the build sets that size.
#if defined(TARVIX_STREAMBUFFER)
constexpr std::size_t blocksize = TARVIX_STREAMBUFFER;
#else
constexpr std::size_t blocksize = 64 * 1024;
#endif
constexpr long carry = 4L * linemax + 4;
static unsigned char block[carry + blocksize];
static unsigned char *head = block + carry;  // the next byte to take
static unsigned char *tail = block + carry;  // behind the last byte read
static bool ended;               // the stream has given its last byte
static bool markpending = true;  // the list's first bytes are unread
static bool countline = true;    // the next line is the count line
static encoding listcode;

void startlist(std::FILE *) {
  head = tail = block + carry;
  ended = false;
  markpending = true;
  countline = true;
}

// Moves the unread bytes in front of the block and reads the next block
// behind them. Returns false, with errno set, if the read fails.
static bool fill(std::FILE *textfile) {
  long unread = tail - head;
  unsigned char *start = block + carry - unread;
  std::memmove(start, head, static_cast<std::size_t>(unread));
  head = start;
  std::size_t got = std::fread(block + carry, 1, blocksize, textfile);
  tail = block + carry + got;
  if (got < blocksize) {
    if (std::ferror(textfile))
      return false;
    ended = true;
  }
  return true;
}

// Takes the byte-order mark, if the list starts with one.
static void takemark() {
  int size;
  listcode = markof(head, tail - head, &size);
  head += size;
}

/*
 * Words of eight bytes, the first byte the lowest on every host (which
 * compilers turn into plain loads and stores on little-endian hosts), let
 * the readers judge and copy eight bytes at a time. A byte or code unit is
 * plain when it is stored as its own value and cannot end a line.
 */

static std::uint64_t wordat(const unsigned char *s) {
  return std::uint64_t{s[0]} | std::uint64_t{s[1]} << 8 |
         std::uint64_t{s[2]} << 16 | std::uint64_t{s[3]} << 24 |
         std::uint64_t{s[4]} << 32 | std::uint64_t{s[5]} << 40 |
         std::uint64_t{s[6]} << 48 | std::uint64_t{s[7]} << 56;
}

static void putword(char *s, std::uint64_t word) {
  s[0] = static_cast<char>(word);
  s[1] = static_cast<char>(word >> 8);
  s[2] = static_cast<char>(word >> 16);
  s[3] = static_cast<char>(word >> 24);
  s[4] = static_cast<char>(word >> 32);
  s[5] = static_cast<char>(word >> 40);
  s[6] = static_cast<char>(word >> 48);
  s[7] = static_cast<char>(word >> 56);
}

// Copies the n < 16 bytes at from to to.
static void copyshort(char *to, const unsigned char *from, int n) {
  if (n & 8)
    std::memcpy(to, from, 8), to += 8, from += 8;
  if (n & 4)
    std::memcpy(to, from, 4), to += 4, from += 4;
  if (n & 2)
    std::memcpy(to, from, 2), to += 2, from += 2;
  if (n & 1)
    *to = static_cast<char>(*from);
}

// Stores the first n < 8 bytes of word at s.
static void putshort(char *s, std::uint64_t word, int n) {
  if (n & 4) {
    s[0] = static_cast<char>(word);
    s[1] = static_cast<char>(word >> 8);
    s[2] = static_cast<char>(word >> 16);
    s[3] = static_cast<char>(word >> 24);
    s += 4;
    word >>= 32;
  }
  if (n & 2) {
    s[0] = static_cast<char>(word);
    s[1] = static_cast<char>(word >> 8);
    s += 2;
    word >>= 16;
  }
  if (n & 1)
    s[0] = static_cast<char>(word);
}

constexpr std::uint64_t eachbyte = 0x0101010101010101;
constexpr std::uint64_t bytehighs = 0x8080808080808080;
constexpr std::uint64_t eachunit = 0x0001000100010001;

// The bytes of a UTF-8 word that are not plain, below 14 (CR and LF among
// them) or from 128 on, as their high bits. Exact up to the first: a byte
// borrows from the next only when it is itself below 14.
static std::uint64_t specialbytes(std::uint64_t word) {
  return ((word - 14 * eachbyte) | word) & bytehighs;
}

// The index of the first byte that a mask of high bits marks; mask is not
// zero.
static int firstbyte(std::uint64_t mask) {
  std::uint64_t lowest = (mask & (~mask + 1)) >> 7;  // 1 in that byte
  return static_cast<int>(lowest * 0x0001020304050607 >> 56);
}

// The four UTF-16 code units in the eight bytes at s, each in the place of
// its two bytes with its low byte first.
static std::uint64_t unitsat(const unsigned char *s, bool big) {
  std::uint64_t word = wordat(s);
  if (big)
    word = (word >> 8 & 0x00ff00ff00ff00ff) | (word & 0x00ff00ff00ff00ff) << 8;
  return word;
}

// The low bytes of the eight units of two words from unitsat, the first
// lowest. Each is right when neither its unit nor one before it has a
// high byte.
static std::uint64_t lowbytes(std::uint64_t a, std::uint64_t b) {
  // Units 0 and 1 in bytes 0 and 1, units 2 and 3 in bytes 4 and 5; then
  // b's beside a's, and the middle pairs swapped into place.
  a = (a | a >> 8) & 0x0000ffff0000ffff;
  b = (b | b >> 8) & 0x0000ffff0000ffff;
  std::uint64_t mixed = a | b << 16;
  std::uint64_t swap = (mixed ^ mixed >> 16) & 0x00000000ffff0000;
  return mixed ^ swap ^ swap << 16;
}

// The units of a word from unitsat that are not plain, as bits in their
// places; exact up to the first, since a unit borrows from the next only
// when it is not plain itself. Plain units are U+0020 to U+007F and
// U+00A0 to U+00FF, which Windows-1252 stores as bytes of the same value:
// no high byte, and bit 5 or bit 6 set, which rules out the controls
// below 32 (CR and LF among them) and the C1 controls, 80 to 9F.
static std::uint64_t specialunits(std::uint64_t units) {
  return ((units & 0xff60ff60ff60ff60) - eachunit) & 0xff80ff80ff80ff80;
}

// The index of the first unit that a mask from specialunits marks; mask is
// not zero.
static int firstunit(std::uint64_t mask) {
  std::uint64_t lowest = mask & (~mask + 1);
  return (lowest > 0xffff) + (lowest > 0xffffffff) + (lowest > 0xffffffffffff);
}

// Sets *stored to the Windows-1252 byte of cp and returns true. When
// Windows-1252 lacks cp, stores byte 26 if lenient, else returns false
// with badchar set.
static bool store1252(char32_t cp, bool lenient, int *stored) {
  *stored = to1252(cp);
  if (*stored >= 0)
    return true;
  *stored = 26;
  if (lenient)
    return true;
  badchar = cp;
  return false;
}

// Takes the UTF-8 character from 128 on at s: sets *stored to its
// Windows-1252 byte and returns its length in bytes, or returns 0 with
// *fault set when the line is refused for it. When lenient, an invalid
// byte is one character 26.
static int takeutf8(const unsigned char *s, bool lenient, int *stored,
                    linestatus *fault) {
  char32_t cp = 26;
  int size = utf8char(s, tail - s, &cp);
  if (size == 0) {
    if (!lenient) {
      *fault = line_badutf8;
      return 0;
    }
    size = 1;
  }
  if (!store1252(cp, lenient, stored)) {
    *fault = line_unstorable;
    return 0;
  }
  return size;
}

// Takes the UTF-16 character at s that is not plain, whose first unit is
// unit, or the lone byte there (unit 0x10000), as takeutf8 does.
static int takeutf16(const unsigned char *s, unsigned unit, bool lenient,
                     int *stored, linestatus *fault) {
  char32_t cp = unit;
  int size = unit < 0xd800 || (unit > 0xdfff && unit <= 0xffff)
                 ? 2  // no surrogate: the unit is the character
                 : utf16char(s, tail - s, listcode == enc_utf16be, &cp);
  if (size == 0) {
    if (!lenient) {
      *fault = line_badutf16;
      return 0;
    }
    cp = 26;
    size = tail - s >= 2 ? 2 : 1;
  }
  if (!store1252(cp, lenient, stored)) {
    *fault = line_unstorable;
    return 0;
  }
  return size;
}

static long least(long a, long b) { return a < b ? a : b; }

// Ends a line of n characters in string, and makes the next line start
// at next.
static linestatus finish(char *string, long n, unsigned char *next) {
  string[n] = '\0';
  head = next;
  return line_ok;
}

// Reads the line at head as UTF-8, ASCII included, into string as
// Windows-1252, as mygets does for a marked line. Moves head behind the
// line only when it returns line_ok. Writes only where the line's
// characters go.
static linestatus readutf8(char *string, int maxchar, bool lenient) {
  unsigned char *s = head;
  // The end of the bytes read, which the stores below cannot change; tail
  // is always at least carry bytes into block.
  const unsigned char *end = tail, *last = end - 16;
  char *out = string;
  long room = maxchar;  // how many more characters fit
  for (;;) {
    // Plain bytes sixteen or eight at a time while they fit, and those at
    // the start of a block that holds another.
    if (s <= last && room >= 16) {
      std::uint64_t a = wordat(s), b = wordat(s + 8);
      std::uint64_t firsthalf = specialbytes(a), secondhalf = specialbytes(b);
      if ((firsthalf | secondhalf) == 0) {
        std::memcpy(out, s, 16);
        s += 16;
        out += 16;
        room -= 16;
        continue;
      }
      int plain = firsthalf ? firstbyte(firsthalf) : 8 + firstbyte(secondhalf);
      copyshort(out, s, plain);
      s += plain;
      out += plain;
      room -= plain;
    } else if (end - s >= 8 && room >= 8) {
      std::uint64_t special = specialbytes(wordat(s));
      if (special == 0) {
        std::memcpy(out, s, 8);
        s += 8;
        out += 8;
        room -= 8;
        continue;
      }
      int plain = firstbyte(special);
      copyshort(out, s, plain);
      s += plain;
      out += plain;
      room -= plain;
    }
    if (s == end)
      return finish(string, out - string, s);  // the end of the file
    unsigned c = *s;
    if (c >= 0x80) {
      if (room == 0)
        return line_toolong;
      room--;
      // U+00C0 to U+00FF, the accented letters, the short way.
      if (c == 0xc3 && end - s >= 2 && (s[1] & 0xc0) == 0x80) {
        *out++ = static_cast<char>(s[1] + 0x40);
        s += 2;
        continue;
      }
    } else {
      if (c == '\r' || c == '\n')
        return finish(string, out - string,
                      s + (c == '\r' && end - s >= 2 && s[1] == '\n' ? 2 : 1));
      if (room == 0)
        return line_toolong;
      room--;
      *out++ = static_cast<char>(c);
      s++;
      continue;
    }
    int stored, size;
    linestatus fault;
    if ((size = takeutf8(s, lenient, &stored, &fault)) == 0)
      return fault;
    *out++ = static_cast<char>(stored);
    s += size;
  }
}

// Reads a line of an unmarked list.
static linestatus readbytes(char *string, int maxchar) {
  linestatus status = readutf8(string, maxchar, false);
  if (status != line_badutf8 && status != line_unstorable)
    return status;
  // Not UTF-8 that Windows-1252 can store: the line stays as read, and
  // its end is its first CR or LF.
  long size = least(tail - head, maxchar + 1L);
  if (void *cr = std::memchr(head, '\r', static_cast<std::size_t>(size)))
    size = static_cast<unsigned char *>(cr) - head;
  if (void *lf = std::memchr(head, '\n', static_cast<std::size_t>(size)))
    size = static_cast<unsigned char *>(lf) - head;
  if (size > maxchar)
    return line_toolong;
  std::memcpy(string, head, static_cast<std::size_t>(size));
  unsigned char *next = head + size;
  if (next < tail)
    next += *next == '\r' && tail - next >= 2 && next[1] == '\n' ? 2 : 1;
  return finish(string, size, next);
}

// Reads a line of a UTF-16 list, big-endian or little-endian, as readutf8
// reads UTF-8.
template <bool big>
static linestatus readutf16(char *string, int maxchar, bool lenient) {
  unsigned char *s = head;
  const unsigned char *end = tail, *last = end - 16;  // as in readutf8
  char *out = string;
  long room = maxchar;  // how many more characters fit
  for (;;) {
    // Plain units eight at a time while they fit, and those at the start
    // of a group that holds another.
    if (s <= last && room >= 8) {
      std::uint64_t a = unitsat(s, big), b = unitsat(s + 8, big);
      std::uint64_t firsthalf = specialunits(a), secondhalf = specialunits(b);
      std::uint64_t low = lowbytes(a, b);
      if ((firsthalf | secondhalf) == 0) {
        putword(out, low);
        s += 16;
        out += 8;
        room -= 8;
        continue;
      }
      int plain = firsthalf ? firstunit(firsthalf) : 4 + firstunit(secondhalf);
      putshort(out, low, plain);
      s += 2 * plain;
      out += plain;
      room -= plain;
    }
    if (s == end)
      return finish(string, out - string, s);  // the end of the file
    // A lone byte at the end of the file is no unit: takeutf16 refuses it.
    unsigned unit = end - s >= 2 ? utf16unit(s, big) : 0x10000;
    if (unit == '\r' || unit == '\n')
      return finish(string, out - string,
                    s + (unit == '\r' && end - s >= 4 &&
                                 utf16unit(s + 2, big) == '\n'
                             ? 4
                             : 2));
    if (room == 0)
      return line_toolong;
    room--;
    int stored = static_cast<int>(unit), size = 2;
    linestatus fault;
    if (unit >= 0x80 && (size = takeutf16(s, unit, lenient, &stored, &fault)) == 0)
      return fault;
    *out++ = static_cast<char>(stored);
    s += size;
  }
}

linestatus mygets(char *string, int maxchar, std::FILE *textfile) {
  if (tail - head < window(maxchar) && !ended && !fill(textfile))
    return line_readerror;
  if (markpending) {
    takemark();
    markpending = false;
  }
  bool lenient = countline && listcode != enc_bytes;
  countline = false;
  if (head == tail)
    return line_missing;
  if (listcode == enc_bytes)
    return readbytes(string, maxchar);
  if (listcode == enc_utf8)
    return readutf8(string, maxchar, lenient);
  if (listcode == enc_utf16le)
    return readutf16<false>(string, maxchar, lenient);
  return readutf16<true>(string, maxchar, lenient);
}

long countparse(const char *line) {
  return std::strtol(line, nullptr, 10);
}
