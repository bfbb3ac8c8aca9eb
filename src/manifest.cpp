#include "manifest.h"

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
// block is as large as a stream's buffer where the build sets that size;
// the fuzz target sets a small one of its own, so that its lines cross
// blocks.
#if defined(TARVIX_READERBLOCK)
constexpr long blocksize = TARVIX_READERBLOCK;
#elif defined(TARVIX_STREAMBUFFER)
constexpr long blocksize = TARVIX_STREAMBUFFER;
#else
constexpr long blocksize = 64 * 1024;
#endif
constexpr long carry = 4L * linemax + 4;
// Behind the bytes read: the two bytes of the stop mark, and the bytes
// that plainbytes and plainunits may read beyond it.
constexpr long slack = 32;
static unsigned char block[carry + blocksize + slack];
static unsigned char *head = block + carry;  // the next byte to take
static unsigned char *tail = block + carry;  // behind the last byte read
static bool ended;               // the list has no bytes beyond tail
static bool markpending = true;  // the list's first bytes are unread
static bool countline = true;    // the next line is the count line
static encoding listcode;
static int codepage;  // what unmarked lines that are not UTF-8 are in

// The line being read, in Windows-1252, before mygets copies it out; with
// room for what plainbytes and plainunits store beyond a full line.
static char stage[linemax + slack];

/*
 * The stop mark. Two bytes 01 lie at tail, behind the last byte read, so
 * that the scans below stop there without a test of their own: byte 01 is
 * a control, in UTF-8 no continuation byte, and every UTF-16 code unit
 * that takes one of them (either one alone, or the last byte read with
 * the first) is a control or has a high byte. Whatever the scans find at
 * tail is taken for the end of the list, never for a character.
 */
static void marktail() { tail[0] = tail[1] = 1; }

void startlist(std::FILE *) {
  head = tail = block + carry;
  marktail();
  ended = false;
  markpending = true;
  countline = true;
}

bool setcodepage(int newpage) {
  if (newpage != 0 && !knowncodepage(newpage))
    return false;
  codepage = newpage;
  return true;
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
  marktail();
  if (static_cast<long>(got) < blocksize) {
    if (std::ferror(textfile))
      return false;
    ended = true;
  }
  return true;
}

// Ends the list at a Ctrl-Z: nothing behind it is read.
static void endlist() {
  head = tail;
  ended = true;
}

// Ends the list at a Ctrl-Z at a line's start, which leaves no line.
static linestatus nomore() {
  endlist();
  return line_missing;
}

/*
 * The scans. A byte is plain when it is printable ASCII, 20 to 7F; a
 * UTF-16 code unit is plain when it is stored as its own value and is
 * printable: U+0020 to U+007F and U+00A0 to U+00FF. Everything the line
 * reader must look at (line ends, Ctrl-Z, NUL, what is not ASCII) is not
 * plain, so it can copy runs of plain characters without a look at each.
 *
 * Where the processor has 16-byte vectors the scans take 16 bytes at a
 * time, through GCC's and clang's vector extensions; elsewhere, TARVIX.COM
 * included, one at a time.
 */
#if defined(__GNUC__) && (defined(__SSE2__) || defined(__ARM_NEON))
#define TARVIX_VECTORSCAN 1
typedef signed char bytes16 __attribute__((vector_size(16)));
typedef unsigned short units8 __attribute__((vector_size(16)));
typedef short shorts8 __attribute__((vector_size(16)));
typedef unsigned char bytes8 __attribute__((vector_size(8)));
typedef unsigned long long words2 __attribute__((vector_size(16)));

// The index of the first lane whose bits are set in the 16 bytes at
// lanes, which are not all zero, for lanes of lanesize bytes.
static int firstlane(words2 lanes, int lanesize) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return lanes[0] != 0 ? __builtin_clzll(lanes[0]) / 8 / lanesize
                       : (8 + __builtin_clzll(lanes[1]) / 8) / lanesize;
#else
  return lanes[0] != 0 ? __builtin_ctzll(lanes[0]) / 8 / lanesize
                       : (8 + __builtin_ctzll(lanes[1]) / 8) / lanesize;
#endif
}
#endif

// Copies the plain bytes at the start of from to to, and returns how many
// there are, or, when there are at least most, a number from most to
// most + 15. Reads up to 15 bytes beyond the first byte that is not plain,
// and may store up to 16 bytes beyond those it counts: to must have room
// for most + 15 bytes.
static int plainbytes(char *to, const unsigned char *from, int most) {
  int n = 0;
#if TARVIX_VECTORSCAN
  for (;;) {
    bytes16 chunk;
    std::memcpy(&chunk, from + n, 16);
    std::memcpy(to + n, &chunk, 16);
    // Bytes from 128 on are negative as signed char.
    bytes16 special = chunk < 32;
    words2 lanes;
    std::memcpy(&lanes, &special, 16);
    if ((lanes[0] | lanes[1]) != 0)
      return n + firstlane(lanes, 1);
    n += 16;
    if (n >= most)
      return n;
  }
#else
  for (; n < most && from[n] >= 32 && from[n] < 128; n++)
    to[n] = static_cast<char>(from[n]);
  return n;
#endif
}

// Stores the plain UTF-16 code units at the start of from, big-endian or
// not, at to as bytes, and returns how many there are, or, when there are
// at least most, a number from most to most + 7. Reads up to 15 bytes
// beyond the first unit that is not plain, and may store up to 8 bytes
// beyond those it counts: to must have room for most + 7 bytes.
template <bool big>
static int plainunits(char *to, const unsigned char *from, int most) {
  int n = 0;
#if TARVIX_VECTORSCAN
  for (;;) {
    units8 chunk;
    std::memcpy(&chunk, from + 2 * n, 16);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if (!big)
#else
    if (big)
#endif
      chunk = chunk << 8 | chunk >> 8;
    bytes8 low = __builtin_convertvector(chunk, bytes8);
    std::memcpy(to + n, &low, 8);
    shorts8 special = (chunk > 0xff) | ((chunk & 0x60) == 0);
    words2 lanes;
    std::memcpy(&lanes, &special, 16);
    if ((lanes[0] | lanes[1]) != 0)
      return n + firstlane(lanes, 2);
    n += 8;
    if (n >= most)
      return n;
  }
#else
  for (; n < most; n++) {
    unsigned unit = utf16unit(from + 2 * n, big);
    if (unit > 0xff || (unit & 0x60) == 0)
      break;
    to[n] = static_cast<char>(unit);
  }
  return n;
#endif
}

// How readutf8 takes a line.
enum strictness {
  strict,    // a marked line: the first fault ends the read
  lenient,   // a marked count line: what cannot be stored becomes SUB
  tentative  // an unmarked line: line_badutf8 for any line it cannot
             // convert, Windows-1252 lacking a character included, and
             // a NUL refused only once the line's length is known
};

// The byte stored for a character that a count line cannot store.
constexpr char sub = 26;

// Ends a line of length characters in stage, and makes the line after it
// start at next; a null next ends the list.
static linestatus finish(int length, int *stored, unsigned char *next) {
  *stored = length;
  if (next != nullptr)
    head = next;
  else
    endlist();
  return line_ok;
}

// Where the line after a line end at s starts: s is a CR or LF byte.
static unsigned char *behindbyte(unsigned char *s) {
  return s + (s[0] == '\r' && tail - s >= 2 && s[1] == '\n' ? 2 : 1);
}

// Reads the line at head as UTF-8, ASCII included, into stage as
// Windows-1252, and stores its length in *stored; moves head behind the
// line only on line_ok.
static linestatus readutf8(int maxchar, strictness how, int *stored) {
  unsigned char *s = head;
  char *out = stage;
  char *const full = stage + maxchar;
  bool nul = false;
  for (;;) {
    int room = static_cast<int>(full - out);
    int plain = plainbytes(out, s, room + 1);
    if (plain > room)
      return line_toolong;
    s += plain;
    out += plain;
    if (s == tail)
      break;  // the end of the file
    unsigned c = *s;
    if (c == '\r' || c == '\n') {
      if (nul)
        return line_nul;
      return finish(static_cast<int>(out - stage), stored, behindbyte(s));
    }
    if (c == 0x1a) {
      if (s == head)
        return nomore();
      break;
    }
    if (out == full)
      return line_toolong;
    if (c < 0x80) {  // a control
      if (c == 0) {
        if (how != tentative)
          return line_nul;
        nul = true;
      }
      *out++ = static_cast<char>(c);
      s++;
      continue;
    }
    // U+00C0 to U+00FF, the accented letters, the short way; the stop
    // mark is no continuation byte.
    if (c == 0xc3 && (s[1] & 0xc0) == 0x80) {
      *out++ = static_cast<char>(s[1] + 0x40);
      s += 2;
      continue;
    }
    char32_t cp = 0;
    int size = utf8char(s, tail - s, &cp);
    int b = size != 0 ? to1252(cp) : -1;
    if (b < 0) {
      if (how == tentative || (how == strict && size == 0))
        return line_badutf8;
      if (how == strict) {
        badchar = cp;
        return line_unstorable;
      }
      b = sub;
      if (size == 0)
        size = 1;
    }
    *out++ = static_cast<char>(b);
    s += size;
  }
  // The end of the file or a Ctrl-Z ends the list.
  if (nul)
    return line_nul;
  return finish(static_cast<int>(out - stage), stored, nullptr);
}

// True when the count line at head, in an unmarked list, reads as UTF-16:
// every other byte of its first 2 * maxchar + 2 is NUL.
static bool readsasutf16(int maxchar) {
  const unsigned char *s = head;
  long size = 0, most = 2L * maxchar + 2;
  while (size < most && size < tail - s && s[size] != '\r' &&
         s[size] != '\n' && s[size] != 0x1a)
    size++;
  if (size < 2)
    return false;
  bool odd = true, even = true;  // every byte at such offsets is NUL
  for (long i = 0; i < size; i++) {
    if (s[i] != 0)
      (i % 2 ? odd : even) = false;
  }
  return odd || even;
}

// True when the bytes from s to end are valid UTF-8.
static bool isutf8(const unsigned char *s, const unsigned char *end) {
  char32_t cp;
  for (int size; s < end; s += size)
    if ((size = utf8char(s, end - s, &cp)) == 0)
      return false;
  return true;
}

// Reads a line of an unmarked list that is not UTF-8 Windows-1252 can
// store: byte for byte, as read, or from the code page when it is not
// UTF-8 at all.
static linestatus readsingle(int maxchar, bool count, int *stored) {
  unsigned char *end = head;
  for (; end < tail && *end != '\r' && *end != '\n' && *end != 0x1a; end++)
    if (end - head == maxchar)
      return line_toolong;
  int page = codepage != 0 && !isutf8(head, end) ? codepage : 0;
  linestatus fault = line_ok;
  char32_t refused = 0;
  int n = 0;
  for (const unsigned char *s = head; s < end; s++, n++) {
    int b = *s;
    if (page != 0 && b >= 0x80) {
      char32_t c = fromcodepage(static_cast<unsigned char>(b), page);
      b = to1252(c);
      if (b < 0) {
        b = sub;
        if (!count && fault == line_ok) {
          fault = line_unstorable;
          refused = c;
        }
      }
    }
    if (b == 0 && fault == line_ok)
      fault = line_nul;
    stage[n] = static_cast<char>(b);
  }
  if (fault == line_unstorable)
    badchar = refused;
  if (fault != line_ok)
    return fault;
  return finish(n, stored, end == tail || *end == 0x1a ? nullptr : behindbyte(end));
}

// Reads a line of an unmarked list.
static linestatus readbytes(int maxchar, bool count, int *stored) {
  if (count && readsasutf16(maxchar))
    return line_utf16nomark;
  linestatus status = readutf8(maxchar, tentative, stored);
  if (status != line_badutf8)
    return status;
  return readsingle(maxchar, count, stored);
}

// Reads a line of a UTF-16 list, big-endian or little-endian, as readutf8
// reads a marked UTF-8 line.
template <bool big>
static linestatus readutf16(int maxchar, bool count, int *stored) {
  unsigned char *s = head;
  char *out = stage;
  char *const full = stage + maxchar;
  for (;;) {
    int room = static_cast<int>(full - out);
    int plain = plainunits<big>(out, s, room + 1);
    if (plain > room)
      return line_toolong;
    s += 2 * plain;
    out += plain;
    if (s == tail)
      break;  // the end of the file
    if (tail - s == 1) {  // a lone byte at the end: no code unit
      if (out == full)
        return line_toolong;
      if (!count)
        return line_badutf16;
      *out++ = sub;
      break;
    }
    unsigned unit = utf16unit(s, big);
    if (unit == '\r' || unit == '\n') {
      unsigned char *next = s + 2;
      if (unit == '\r' && tail - next >= 2 && utf16unit(next, big) == '\n')
        next += 2;
      return finish(static_cast<int>(out - stage), stored, next);
    }
    if (unit == 0x1a) {
      if (s == head)
        return nomore();
      break;
    }
    if (out == full)
      return line_toolong;
    if (unit == 0)
      return line_nul;
    char32_t cp = unit;
    int size = 2;
    if (unit >= 0xd800 && unit <= 0xdfff) {
      size = utf16char(s, tail - s, big, &cp);
      if (size == 0) {  // an unpaired surrogate
        if (!count)
          return line_badutf16;
        *out++ = sub;
        s += 2;
        continue;
      }
    }
    int b = to1252(cp);
    if (b < 0) {
      if (!count) {
        badchar = cp;
        return line_unstorable;
      }
      b = sub;
    }
    *out++ = static_cast<char>(b);
    s += size;
  }
  // The end of the file or a Ctrl-Z ends the list.
  return finish(static_cast<int>(out - stage), stored, nullptr);
}

linestatus mygets(char *string, int maxchar, std::FILE *textfile) {
  while (tail - head < window(maxchar) && !ended)
    if (!fill(textfile))
      return line_readerror;
  if (markpending) {
    int size;
    listcode = markof(head, tail - head, &size);
    head += size;
    markpending = false;
  }
  bool count = countline;
  countline = false;
  if (head == tail)
    return line_missing;
  int length = 0;
  linestatus status;
  switch (listcode) {
  case enc_bytes:
    status = readbytes(maxchar, count, &length);
    break;
  case enc_utf8:
    status = readutf8(maxchar, count ? lenient : strict, &length);
    break;
  case enc_utf16le:
    status = readutf16<false>(maxchar, count, &length);
    break;
  default:
    status = readutf16<true>(maxchar, count, &length);
    break;
  }
  if (status == line_ok) {
    std::memcpy(string, stage, static_cast<std::size_t>(length));
    string[length] = '\0';
  }
  return status;
}

bool countparse(const char *line, long *count) {
  char *end;
  long number = std::strtol(line, &end, 10);
  if (end == line)
    return false;
  *count = number;
  return true;
}
