#include "manifest.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// x86's own instructions, where the scans use them (TARVIX_NO_MOVEMASK
// builds the portable vector code that other processors take instead).
#if defined(__GNUC__) && defined(__SSE2__) && !defined(TARVIX_NO_MOVEMASK) && \
    !defined(TARVIX_SCALARSCAN)
#define TARVIX_SSE2 1
#include <emmintrin.h>
#endif

#include "charset.h"

char fileline[countmax + 1];
char32_t badchar;
bool lineraw;
int linelength;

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
// Behind the bytes read: the stop mark, and the bytes that the scans may
// read beyond it.
constexpr long slack = 48;
static unsigned char block[carry + blocksize + slack];
static unsigned char *head = block + carry;  // the next byte to take
static unsigned char *tail = block + carry;  // behind the last byte read
static bool ended;             // the list has no bytes beyond tail
static bool firstline = true;  // the list's mark and count line are unread
// mygets takes its short way while head lies before refill: while the
// block holds a window for the longest line, the list's first line is
// read, and bytes are left.
static unsigned char *refill = block;
static encoding listcode;
static int codepage;  // what unmarked lines that are not UTF-8 are in

/*
 * The stop mark. Two bytes 01 lie at tail, behind the last byte read, so
 * that the scans and the short ways below stop there without a test of
 * their own: byte 01 is a control, no line end, and in UTF-8 no
 * continuation byte; every UTF-16 code unit that takes one of them (both,
 * or the last byte read and the first of them) is a control or has a
 * high byte. Whatever the readers meet at tail they take for the end of
 * the list.
 */
static void marktail() { tail[0] = tail[1] = 1; }

/*
 * The scans copy runs of plain characters without a look at each. A byte
 * is plain when it is printable ASCII, 20 to 7F; a UTF-16 code unit is
 * plain when it is stored as its own value and is printable: U+0020 to
 * U+007F and U+00A0 to U+00FF. Everything else that the readers must look
 * at (line ends, Ctrl-Z, NUL, what is not ASCII, the stop mark) is not.
 *
 * Where the processor has 16-byte vectors (and keeps the first byte
 * lowest), the scans take 16 bytes or code units at a time through GCC's
 * and clang's vector extensions, and copy them whether plain or not: to
 * a line of its own, whose bytes behind the run do not count yet, or,
 * exactly, to the caller's. Elsewhere, TARVIX.COM included (its 386 has
 * no SSE2), they take one at a time; TARVIX_SCALARSCAN builds those on
 * any processor, for the fuzz target that checks TARVIX.COM's scans.
 */
#if defined(__GNUC__) && (defined(__SSE2__) || defined(__ARM_NEON)) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !defined(TARVIX_SCALARSCAN)
#define TARVIX_VECTORSCAN 1
#endif

// The line being read, where the readers build it before they copy it
// out. With vector scans a run of plain bytes ends only at the stop mark,
// so the stage takes all that a block may hold, and what the scans store
// beyond it.
#if TARVIX_VECTORSCAN
static char stage[carry + blocksize + 32];
#else
static char stage[linemax + 1];
#endif

// The Windows-1252 bytes of U+2000 to U+213F, the punctuation and signs
// that lists hold most (dashes, quotation marks, the ellipsis, the euro
// and trade mark signs), or 0 for those it lacks; startlist fills it in
// from to1252. The scans a byte at a time (TARVIX.COM's, whose memory is
// short) ask to1252 itself.
constexpr char32_t punctuationfirst = 0x2000;
#if !defined(TARVIX_SCALARSCAN)
constexpr char32_t punctuationend = 0x2140;
static unsigned char punctuation[punctuationend - punctuationfirst];
#endif

void startlist(std::FILE *) {
#if !defined(TARVIX_SCALARSCAN)
  for (char32_t c = punctuationfirst; c < punctuationend; c++) {
    int b = to1252(c);
    punctuation[c - punctuationfirst] = static_cast<unsigned char>(b < 0 ? 0 : b);
  }
#endif
  head = tail = block + carry;
  marktail();
  ended = false;
  firstline = true;
  refill = block;
}

bool setcodepage(int newpage) {
  if (newpage != 0 && !knowncodepage(newpage))
    return false;
  codepage = newpage;
  return true;
}

// Kept out of mygets, which then needs fewer registers of its own.
#if defined(__GNUC__)
#define TARVIX_NOINLINE __attribute__((noinline))
#else
#define TARVIX_NOINLINE
#endif

// Reads blocks until at least a window for the longest line lies behind
// head, or the list has no more bytes, and sets refill. Returns false,
// with errno set, if a read fails.
static bool fill(std::FILE *textfile) {
  while (tail - head < window(linemax) && !ended) {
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
  }
  refill = ended ? tail : tail - window(linemax);
  return true;
}

// Ends the list at a Ctrl-Z: nothing behind it is read.
static void endlist() {
  head = tail;
  ended = true;
  refill = tail;
}

static void copyline(char *to, const char *from, long n);

// Ends a line of length characters in string, copied there from line
// unless that is string itself, and makes the line after it start at
// next; a null next ends the list.
static linestatus finish(char *string, const char *line, long length,
                         unsigned char *next) {
  if (line != string)
    copyline(string, line, length);
  string[length] = '\0';
  linelength = static_cast<int>(length);
  if (next != nullptr)
    head = next;
  else
    endlist();
  return line_ok;
}

// Where the line after a line end at s starts: s is a CR or LF byte, and
// the byte behind it may be the stop mark.
static unsigned char *behindbyte(unsigned char *s) {
  return s + (s[0] == '\r' && s[1] == '\n' ? 2 : 1);
}

/*
 * The scans.
 */
#if TARVIX_VECTORSCAN
typedef signed char bytes16 __attribute__((vector_size(16)));
typedef unsigned short units8 __attribute__((vector_size(16)));
typedef short shorts8 __attribute__((vector_size(16)));
typedef signed char bytes8 __attribute__((vector_size(8)));

// Returns a mask of the bytes marked in marks, whose bytes are each all
// ones or all zeros: markbits bits for each byte, the first byte's the
// lowest; allmarked when all 16 are.
#if TARVIX_SSE2
// x86's instruction for this takes 7 to 16 per cent off a whole run on the
// longest lists (TARVIX_NO_MOVEMASK builds the portable one below).
constexpr int markbits = 1;
constexpr std::uint64_t allmarked = 0xffff;
static std::uint64_t maskof(bytes16 marks) {
  __m128i bytes;
  std::memcpy(&bytes, &marks, 16);
  return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}
#else
constexpr int markbits = 4;
constexpr std::uint64_t allmarked = ~0ULL;
static std::uint64_t maskof(bytes16 marks) {
  // Each two bytes as a unit shifted by four: half of each in its low byte.
  units8 pairs;
  std::memcpy(&pairs, &marks, 16);
  bytes8 halves = __builtin_convertvector(pairs >> 4, bytes8);
  std::uint64_t mask;
  std::memcpy(&mask, &halves, 8);
  return mask;
}
#endif

// Returns the 16 bytes at s as marks, all ones in each byte that is
// plain, and stores the bytes themselves in *chunk.
static bytes16 plainmarks(const unsigned char *s, bytes16 *chunk) {
  std::memcpy(chunk, s, 16);
  return *chunk > 31;  // bytes from 128 on are negative
}

// Returns the index of the first byte or unit that a mask from maskof
// leaves out; there is one.
static long firstspecial(std::uint64_t plain) {
  return static_cast<unsigned>(__builtin_ctzll(~plain)) / markbits;
}

// Returns the index of the first byte of 32 that is not plain, given
// their marks from plainmarks, or 32.
static int plainlength(bytes16 first, bytes16 second) {
  if constexpr (markbits * 32 <= 64) {
    std::uint64_t plain = maskof(first) | maskof(second) << 16 * markbits;
    return plain != (allmarked << 16 * markbits | allmarked) ? firstspecial(plain)
                                                             : 32;
  }
  std::uint64_t plain = maskof(first);
  if (plain != allmarked)
    return firstspecial(plain);
  plain = maskof(second);
  return 16 + (plain != allmarked ? firstspecial(plain) : 16);
}

// Returns the 8 UTF-16 code units at s, big-endian or not, as marks: all
// ones in the two bytes of each unit that is plain; stores the units in
// *units.
template <bool big>
static bytes16 plainunitmarks(const unsigned char *s, units8 *units) {
  units8 chunk;
  std::memcpy(&chunk, s, 16);
  if (big)
    chunk = chunk << 8 | chunk >> 8;
  *units = chunk;
  // Of the high byte and bits 5 and 6 a plain unit keeps only a bit 5 or
  // 6; the sum takes those three values, and them alone, to 7FBF and
  // above as signed shorts, and wraps every other one below.
  units8 kept = (chunk & 0xff60) + 0x7f9f;
  shorts8 plain = reinterpret_cast<shorts8 &>(kept) > 0x7fbe;
  return reinterpret_cast<bytes16 &>(plain);
}

#if !TARVIX_SSE2
// Returns the even bytes of a and then of b: the low bytes of their units.
static bytes16 evenbytes(bytes16 a, bytes16 b) {
  return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20,
                                 22, 24, 26, 28, 30);
}
#endif

// Returns the units of a and then of b as bytes: each unit from 0 to FF as
// its value, any other as some byte. x86's packing instruction does this
// in one, where the general shuffle takes several.
static bytes16 unitbytes(units8 a, units8 b) {
#if TARVIX_SSE2
  __m128i x, y;
  std::memcpy(&x, &a, 16);
  std::memcpy(&y, &b, 16);
  __m128i packed = _mm_packus_epi16(x, y);
  bytes16 bytes;
  std::memcpy(&bytes, &packed, 16);
  return bytes;
#else
  return evenbytes(reinterpret_cast<bytes16 &>(a), reinterpret_cast<bytes16 &>(b));
#endif
}

// Returns marks a and then b, all ones or all zeros in both bytes of each
// unit, as one byte a unit.
static bytes16 unitmarks(bytes16 a, bytes16 b) {
#if TARVIX_SSE2
  __m128i x, y;
  std::memcpy(&x, &a, 16);
  std::memcpy(&y, &b, 16);
  __m128i packed = _mm_packs_epi16(x, y);
  bytes16 marks;
  std::memcpy(&marks, &packed, 16);
  return marks;
#else
  return evenbytes(a, b);
#endif
}

// Returns a mask, as maskof's, of the 16 UTF-16 code units at s that are
// plain, and stores their low bytes at low (those of the units that are
// not plain may be other bytes).
template <bool big>
static std::uint64_t plainunitmask(const unsigned char *s, char *low) {
  units8 first, second;
  bytes16 plain1 = plainunitmarks<big>(s, &first);
  bytes16 plain2 = plainunitmarks<big>(s + 16, &second);
  bytes16 lows = unitbytes(first, second);
  std::memcpy(low, &lows, 16);
  return maskof(unitmarks(plain1, plain2));
}

// Copies the n < 16 bytes at from to to.
static void copyshort(char *to, const unsigned char *from, int n) {
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (int i = 0; i < n; i++)
      to[i] = static_cast<char>(from[i]);
  }
}
#endif

// Copies the n <= linemax bytes of a line at from, the stage, to to, and
// nothing else. With vector scans the copy is inline, as two pieces of a
// fixed size that overlap: a library call for a few dozen bytes costs more
// than the copy.
static_assert(linemax <= 128, "copyline copies at most 128 bytes");
static void copyline(char *to, const char *from, long n) {
#if TARVIX_VECTORSCAN
  if (n > 64) {
    std::memcpy(to, from, 64);
    std::memcpy(to + n - 64, from + n - 64, 64);
  } else if (n > 32) {
    std::memcpy(to, from, 32);
    std::memcpy(to + n - 32, from + n - 32, 32);
  } else if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else {
    copyshort(to, reinterpret_cast<const unsigned char *>(from),
              static_cast<int>(n));
  }
#else
  std::memcpy(to, from, static_cast<std::size_t>(n));
#endif
}

// Copies the plain bytes at the start of from to to, but no more than
// most, and returns how many it copied. Stores nothing else; may read up
// to 32 bytes beyond the last byte it copies.
static int plaincopy(char *to, const unsigned char *from, int most) {
  int n = 0;
#if TARVIX_VECTORSCAN
  // Thirty-two bytes at a time while they are plain and fit; then those
  // of the next thirty-two that are and fit.
  bytes16 first, second, chunk1, chunk2;
  for (;; n += 32) {
    first = plainmarks(from + n, &chunk1);
    second = plainmarks(from + n + 16, &chunk2);
    if (n + 32 > most || maskof(first & second) != allmarked)
      break;
    std::memcpy(to + n, &chunk1, 16);
    std::memcpy(to + n + 16, &chunk2, 16);
  }
  int k = plainlength(first, second);
  n += k < most - n ? k : most - n;
  // The last bytes, which may overlap those copied already.
  if (n >= 32) {
    std::memcpy(to + n - 32, from + n - 32, 32);
  } else if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else {
    copyshort(to, from, n);
  }
#else
  for (; n < most && from[n] >= 32 && from[n] < 128; n++)
    to[n] = static_cast<char>(from[n]);
#endif
  return n;
}

// Copies the plain bytes at the start of from to to, the stage, and
// returns how many there are, but may stop counting at room + 1 of them.
// May store up to 16 bytes beyond those it counts, and reads up to 16
// beyond the first that is not plain.
static long plainbytes(char *to, const unsigned char *from, long room) {
  long n = 0;
#if TARVIX_VECTORSCAN
  static_cast<void>(room);  // the stop mark ends every run
  for (;; n += 16) {
    bytes16 chunk;
    std::uint64_t plain = maskof(plainmarks(from + n, &chunk));
    std::memcpy(to + n, &chunk, 16);
    if (plain != allmarked)
      return n + firstspecial(plain);
  }
#else
  for (; n <= room && from[n] >= 32 && from[n] < 128; n++)
    to[n] = static_cast<char>(from[n]);
  return n;
#endif
}

// Stores the plain UTF-16 code units at the start of from, big-endian or
// not, as bytes at to, the stage, and returns how many there are, but may
// stop counting at room + 1 of them. May store up to 16 bytes beyond those
// it counts, and reads up to 32 beyond the first unit that is not plain.
template <bool big>
static long plainunits(char *to, const unsigned char *from, long room) {
  long n = 0;
#if TARVIX_VECTORSCAN
  static_cast<void>(room);  // the stop mark ends every run
  for (;; n += 16) {
    std::uint64_t plain = plainunitmask<big>(from + 2 * n, to + n);
    if (plain != allmarked)
      return n + firstspecial(plain);
  }
#else
  for (; n <= room; n++) {
    unsigned unit = utf16unit(from + 2 * n, big);
    if (unit > 0xff || (unit & 0x60) == 0)
      break;
    to[n] = static_cast<char>(unit);
  }
  return n;
#endif
}

/*
 * The readers, one for each kind of line. Each reads the line at head
 * into string as mygets does, building it in the stage, and moves head
 * behind the line only on line_ok.
 */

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

// Reads a line as UTF-8, ASCII included.
static linestatus readutf8(char *string, int maxchar, strictness how) {
  unsigned char *s = head;
  char *out = stage;
  char *const full = stage + maxchar;
  bool nul = false;
  for (;;) {
    long plain = plainbytes(out, s, full - out);
    s += plain;
    out += plain;
    if (out > full)
      return line_toolong;
    unsigned c = *s;
    if (c == '\r' || c == '\n') {
      if (nul)
        return line_nul;
      return finish(string, stage, out - stage, behindbyte(s));
    }
    if (s == tail || c == 0x1a)
      break;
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
  // The end of the file or a Ctrl-Z.
  if (nul)
    return line_nul;
  if (s == head && s != tail) {  // a Ctrl-Z at the line's start
    endlist();
    return line_missing;
  }
  return finish(string, stage, out - stage, nullptr);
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
static linestatus readsingle(char *string, int maxchar, bool count) {
  unsigned char *end = head;
  for (; end < tail && *end != '\r' && *end != '\n' && *end != 0x1a; end++)
    if (end - head == maxchar)
      return line_toolong;
  bool utf8 = isutf8(head, end);
  int page = codepage != 0 && !utf8 ? codepage : 0;
  linestatus fault = line_ok;
  char32_t refused = 0;
  bool high = false;
  int n = 0;
  for (const unsigned char *s = head; s < end; s++, n++) {
    int b = *s;
    high = high || b >= 0x80;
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
    string[n] = static_cast<char>(b);
  }
  if (fault == line_unstorable)
    badchar = refused;
  if (fault != line_ok)
    return fault;
  lineraw = high && !utf8 && codepage == 0;
  return finish(string, string, n,
                end == tail || *end == 0x1a ? nullptr : behindbyte(end));
}

// Judges the line at head, in an unmarked list, when it is valid UTF-8
// all through and Windows-1252 lacks one of its characters, as the
// reader's contract says: line_toolong, line_nul or line_unstorable.
// Returns line_ok, having judged nothing, for any other line.
static linestatus refuseutf8(int maxchar) {
  const unsigned char *end = head;
  for (; end < tail && *end != '\r' && *end != '\n' && *end != 0x1a; end++)
    if (end - head == window(maxchar))
      return line_ok;  // too long for maxchar characters, read as bytes
  long chars = 0;
  linestatus fault = line_ok;
  char32_t refused = 0;
  for (const unsigned char *s = head; s < end; chars++) {
    char32_t cp = 0;
    int size = utf8char(s, end - s, &cp);
    if (size == 0)
      return line_ok;
    if (fault == line_ok && (cp == 0 || to1252(cp) < 0)) {
      fault = cp == 0 ? line_nul : line_unstorable;
      refused = cp;
    }
    s += size;
  }
  if (fault == line_ok)
    return line_ok;
  if (chars > maxchar)
    return line_toolong;
  if (fault == line_unstorable)
    badchar = refused;
  return fault;
}

// Reads a line of an unmarked list.
static linestatus readbytes(char *string, int maxchar, bool count) {
  if (count && readsasutf16(maxchar))
    return line_utf16nomark;
  linestatus status = readutf8(string, maxchar, tentative);
  if (status != line_badutf8)
    return status;
  // The count line is never refused for its encoding.
  if (!count && (status = refuseutf8(maxchar)) != line_ok)
    return status;
  return readsingle(string, maxchar, count);
}

// Reads a line of a UTF-16 list, big-endian or little-endian, as readutf8
// reads a marked UTF-8 line.
template <bool big>
static linestatus readutf16(char *string, int maxchar, bool count) {
  unsigned char *s = head;
  char *out = stage;
  char *const full = stage + maxchar;
  for (;;) {
    long plain = plainunits<big>(out, s, full - out);
    s += 2 * plain;
    out += plain;
    if (out > full)
      return line_toolong;
    // The stop mark makes a unit that is no line end.
    unsigned unit = utf16unit(s, big);
    if (unit == '\r' || unit == '\n') {
      unsigned char *next = s + 2;
      if (unit == '\r' && tail - next >= 2 && utf16unit(next, big) == '\n')
        next += 2;
      return finish(string, stage, out - stage, next);
    }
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
    if (unit == 0x1a) {
      if (s == head) {  // a Ctrl-Z at the line's start
        endlist();
        return line_missing;
      }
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
  return finish(string, stage, out - stage, nullptr);
}

/*
 * The short ways. Most lines after the count line hold plain characters
 * and a few others that Windows-1252 has, in their commonest forms, and
 * end at a CR or LF. quickutf8 and quickutf16 read such a line as mygets
 * does and return line_ok, or line_toolong for a line of more than
 * maxchar characters; they return goon, with head as it was, for a line
 * that holds anything else, which the readers above then read from its
 * start. quickutf8 serves unmarked lines as well: a line
 * that is UTF-8 all through, and all of whose characters Windows-1252
 * has, is converted in either kind of list.
 */

// What the short ways, and prepare, return when mygets is to go on.
constexpr int goon = -1;

// Ends a line of length characters that a short way built in the stage.
static int quickline(char *string, long length) {
  copyline(string, stage, length);
  string[length] = '\0';
  linelength = static_cast<int>(length);
  return line_ok;
}

// True when b is a UTF-8 continuation byte, 80 to BF; the stop mark is
// none.
static bool continuation(unsigned b) {
  return static_cast<signed char>(b) < -0x40;
}

static int quickutf8(char *string, int maxchar) {
  unsigned char *s = head;
  char *out = stage;
  char *const full = stage + maxchar;
  for (;;) {
    long plain = plainbytes(out, s, full - out);
    s += plain;
    out += plain;
    unsigned c = *s;
    if (out >= full) {  // no room for another character
      if (out > full)
        return line_toolong;
      if (c == '\r' || c == '\n') {
        head = behindbyte(s);
        return quickline(string, out - stage);
      }
      return goon;
    }
    if (c == 0xc3 && continuation(s[1])) {  // U+00C0 to U+00FF
      *out++ = static_cast<char>(s[1] + 0x40);
      s += 2;
      continue;
    }
    if (c == '\r' || c == '\n') {
      head = behindbyte(s);
      return quickline(string, out - stage);
    }
    int b, size;
    // Every character of Windows-1252 that takes three bytes lies in
    // U+2000 to U+213F.
    if (c == 0xe2 && s[1] - 0x80u < 5 && continuation(s[2])) {
#if defined(TARVIX_SCALARSCAN)
      b = to1252(punctuationfirst + ((s[1] - 0x80) << 6 | (s[2] & 0x3f)));
#else
      b = punctuation[(s[1] - 0x80) << 6 | (s[2] & 0x3f)];
#endif
      size = 3;
    } else if (c >= 0xc2 && c <= 0xdf && continuation(s[1])) {
      b = to1252((c & 0x1f) << 6 | (s[1] & 0x3f));
      size = 2;
    } else {
      return goon;
    }
    if (b <= 0)  // none: punctuation's 0, to1252's -1
      return goon;
    *out++ = static_cast<char>(b);
    s += size;
  }
}

template <bool big>
static int quickutf16(char *string, int maxchar) {
  unsigned char *s = head;
  char *out = stage;
  char *const full = stage + maxchar;
  for (;;) {
    long plain = plainunits<big>(out, s, full - out);
    s += 2 * plain;
    out += plain;
    if (out > full)
      return line_toolong;
    if (tail - s < 2)
      return goon;
    unsigned unit = utf16unit(s, big);
    if (unit == '\r' || unit == '\n') {
      s += 2;
      if (unit == '\r' && tail - s >= 2 && utf16unit(s, big) == '\n')
        s += 2;
      head = s;
      return quickline(string, out - stage);
    }
    int b = unit >= 0x100 ? to1252(unit) : -1;  // surrogates included
    if (b < 0)
      return goon;
    if (out == full)
      return line_toolong;
    *out++ = static_cast<char>(b);
    s += 2;
  }
}

// Reads a line of the list in its encoding, the count line when count.
static linestatus readline(char *string, int maxchar, bool count) {
  switch (listcode) {
  case enc_bytes:
    return readbytes(string, maxchar, count);
  case enc_utf8:
    return readutf8(string, maxchar, count ? lenient : strict);
  case enc_utf16le:
    return readutf16<false>(string, maxchar, count);
  default:
    return readutf16<true>(string, maxchar, count);
  }
}

// Takes the list's mark, if it has one, and reads its count line.
static linestatus readfirst(char *string, int maxchar) {
  firstline = false;
  int size;
  listcode = markof(head, tail - head, &size);
  head += size;
  if (head == tail)
    return line_missing;
  return readline(string, maxchar, true);
}

// Does what mygets must do before a line when head has reached refill:
// reads more of the list, reads its first line, or finds it ended.
// Returns the status that mygets returns, or goon when the line at head
// remains to be read.
TARVIX_NOINLINE static int prepare(int maxchar, std::FILE *textfile,
                                   char *string) {
  if (!fill(textfile))
    return line_readerror;
  if (firstline)
    return readfirst(string, maxchar);
  if (head == tail)
    return line_missing;
  return goon;
}

linestatus mygets(char *string, int maxchar, std::FILE *textfile) {
  int status;
  lineraw = false;
  if (head >= refill && (status = prepare(maxchar, textfile, string)) != goon)
    return static_cast<linestatus>(status);
  if (listcode == enc_bytes) {
    // A line of plain bytes and its end, straight into string.
    int n = plaincopy(string, head, maxchar + 1);
    unsigned char *s = head + n;
    if (n <= maxchar && (*s == '\r' || *s == '\n'))
      return finish(string, string, n, behindbyte(s));
    return readbytes(string, maxchar, false);
  }
  if (listcode == enc_utf8)
    return (status = quickutf8(string, maxchar)) != goon
               ? static_cast<linestatus>(status)
               : readutf8(string, maxchar, strict);
  if (listcode == enc_utf16le)
    return (status = quickutf16<false>(string, maxchar)) != goon
               ? static_cast<linestatus>(status)
               : readutf16<false>(string, maxchar, false);
  return (status = quickutf16<true>(string, maxchar)) != goon
             ? static_cast<linestatus>(status)
             : readutf16<true>(string, maxchar, false);
}

bool countparse(const char *line, long *count) {
  char *end;
  long number = std::strtol(line, &end, 10);
  if (end == line)
    return false;
  *count = number;
  return true;
}

linestatus skipline(std::FILE *textfile, bool *empty) {
  *empty = true;
  bool utf16 = listcode == enc_utf16le || listcode == enc_utf16be;
  int step = utf16 ? 2 : 1;
  if (head >= refill && !fill(textfile))
    return line_readerror;
  if (head == tail)
    return line_missing;
  for (;;) {
    // Each line end is judged with the byte or unit behind it in the block.
    unsigned char *limit = ended ? tail : tail - 4;
    unsigned char *s = head;
    for (; s + step <= limit; s += step) {
      unsigned unit = utf16 ? utf16unit(s, listcode == enc_utf16be) : *s;
      if (unit == '\r' || unit == '\n') {
        unsigned char *next = s + step;
        if (unit == '\r' && next + step <= tail &&
            (utf16 ? utf16unit(next, listcode == enc_utf16be) : *next) == '\n')
          next += step;
        head = next;
        return line_ok;
      }
      if (unit == 0x1a) {
        bool none = s == head && *empty;
        endlist();
        return none ? line_missing : line_ok;
      }
      *empty = false;
    }
    if (ended) {  // the last line, or a lone byte of UTF-16
      *empty = *empty && s == tail;
      endlist();
      return line_ok;
    }
    head = s;
    if (!fill(textfile))
      return line_readerror;
  }
}
