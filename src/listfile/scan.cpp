#include "listfile/scan.h"

#include <cstdint>
#include <cstring>

// x86's own instructions, where the scans use them (TARVIX_NO_MOVEMASK
// builds the portable vector code that other processors take instead).
#if defined(__GNUC__) && defined(__SSE2__) && !defined(TARVIX_NO_MOVEMASK) && \
    !defined(TARVIX_SCALARSCAN)
#define TARVIX_SSE2 1
#include <emmintrin.h>
#endif

#include "charset.h"
#include "listfile/reader.h"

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

// With vector scans the copy is inline, as two pieces of a fixed size
// that overlap: a library call for a few dozen bytes costs more than the
// copy.
static_assert(linemax <= 128, "copyline copies at most 128 bytes");
void copyline(char *to, const char *from, long n) {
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

long namelength(const char *text, long n) {
  long at = 0;
#if TARVIX_VECTORSCAN
  // Sixteen at a time, the last sixteen over some of those before them.
  for (; n >= 16; at += 16) {
    if (at > n - 16)
      at = n - 16;
    bytes16 c;
    std::memcpy(&c, text + at, 16);
    // 00 to 1F; '"' and '*', 22 and 2A; '<' and '>', 3C and 3E; '?'; '|'.
    bytes16 refused = (c & static_cast<signed char>(0xe0)) == 0;
    refused |= (c | 8) == '*';
    refused |= (c | 2) == '>';
    refused |= c == '?';
    refused |= c == '|';
    if (std::uint64_t marked = maskof(refused))
      return at + static_cast<long>(static_cast<unsigned>(__builtin_ctzll(marked)) / markbits);
    if (at == n - 16)
      return n;
  }
#endif
  for (; at < n; at++) {
    unsigned c = static_cast<unsigned char>(text[at]);
    // Bits 2, 10, 28, 30 and 31: '"', '*', '<', '>' and '?', from ' '.
    if (c < ' ' || (c < '@' && (0xd0000404u >> (c - ' ') & 1) != 0) || c == '|')
      break;
  }
  return at;
}

int plaincopy(char *to, const unsigned char *from, int most) {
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

long plainbytes(char *to, const unsigned char *from, long room) {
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

template <bool big>
long plainunits(char *to, const unsigned char *from, long room) {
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

template long plainunits<false>(char *, const unsigned char *, long);
template long plainunits<true>(char *, const unsigned char *, long);
