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
// it first, so that every line the reader judges lies in one piece.
constexpr std::size_t blocksize = 64 * 1024;
constexpr long carry = 4L * linemax + 4;
static unsigned char block[carry + blocksize];
static unsigned char *head = block + carry;  // the next byte to take
static unsigned char *tail = block + carry;  // behind the last byte read
static bool ended;        // the stream has given its last byte
static bool markpending = true;  // the list's first bytes are unread
static bool countline = true;    // the next line is the count line
static encoding listcode;

// For UTF-16: which of a code unit's bytes is its low one, and the masks
// that find a unit below 14 or from 128 on among the four in a word as
// the host loads it.
static int lowbyte;
static std::uint64_t unitmask, unitbias;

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

static bool hostlittle() {
  const std::uint16_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Takes the byte-order mark, if the list starts with one.
static void takemark() {
  int size;
  listcode = markof(head, tail - head, &size);
  head += size;
  bool big = listcode == enc_utf16be;
  lowbyte = big ? 1 : 0;
  if (big == hostlittle()) {  // each unit's high byte is the lower in a word
    unitmask = 0x80ff80ff80ff80ff;
    unitbias = 0x0e000e000e000e00;
  } else {
    unitmask = 0xff80ff80ff80ff80;
    unitbias = 0x000e000e000e000e;
  }
}

static std::uint64_t wordat(const unsigned char *s) {
  std::uint64_t word;
  std::memcpy(&word, s, sizeof word);
  return word;
}

constexpr std::uint64_t eachbyte = 0x0101010101010101;
constexpr std::uint64_t bytehighs = 0x8080808080808080;
constexpr std::uint64_t unithighs = 0x8000800080008000;

// Whether any of the bytes of word is below 14 (CR and LF among them) or
// from 128 on. Exact: a byte borrows from the next only when it is itself
// below 14.
static bool special(std::uint64_t word) {
  return (((word - 14 * eachbyte) | word) & bytehighs) != 0;
}

// Returns where the line that starts at head ends, looking at no more than
// most bytes: at its CR or LF, at the end of the file, or at head + most
// when it is longer. Sets *high when any byte before that is 128 or more.
static unsigned char *findend(long most, bool *high) {
  unsigned char *s = head;
  unsigned char *stop = tail - head > most ? head + most : tail;
  unsigned seen = 0;
  for (;;) {
    while (stop - s >= 8 && !special(wordat(s)))
      s += 8;
    unsigned char *part = stop - s > 8 ? s + 8 : stop;
    for (; s < part; s++) {
      if (*s == '\r' || *s == '\n') {
        *high = seen >= 0x80;
        return s;
      }
      seen |= *s;
    }
    if (s == stop) {
      *high = seen >= 0x80;
      return s;
    }
  }
}

// Makes the next line start behind the line end at end, if there is one.
static void skipend(unsigned char *end) {
  if (end < tail && (*end == '\r' || *end == '\n'))
    end += *end == '\r' && tail - end >= 2 && end[1] == '\n' ? 2 : 1;
  head = end;
}

// Stores the UTF-8 text from s to e in string as Windows-1252, with a
// zero. Returns line_ok, or the first fault met from s: line_badutf8,
// line_unstorable with badchar set, or line_toolong when it holds more
// than maxchar characters. When lenient, an invalid byte or a character
// that Windows-1252 lacks is stored as byte 26 instead.
static linestatus storeutf8(char *string, int maxchar, const unsigned char *s,
                            const unsigned char *e, bool lenient) {
  int n = 0;
  while (s < e) {
    // Eight characters below 128 at a time.
    while (e - s >= 8 && maxchar - n >= 8 && (wordat(s) & bytehighs) == 0) {
      std::memcpy(string + n, s, 8);
      s += 8;
      n += 8;
    }
    if (s == e)
      break;
    if (n == maxchar)
      return line_toolong;
    int size = 1;
    int stored = *s;
    if (stored >= 0x80) {
      char32_t cp = 26;
      size = utf8char(s, e - s, &cp);
      if (size == 0) {
        if (!lenient)
          return line_badutf8;
        size = 1;
      }
      stored = to1252(cp);
      if (stored < 0) {
        if (!lenient) {
          badchar = cp;
          return line_unstorable;
        }
        stored = 26;
      }
    }
    string[n++] = static_cast<char>(stored);
    s += size;
  }
  string[n] = '\0';
  return line_ok;
}

// Reads a line of a list in bytes or UTF-8.
static linestatus readbytes(char *string, int maxchar, bool lenient) {
  bool high;
  unsigned char *end = findend(window(maxchar) - 3, &high);
  long size = end - head;
  bool asread = true;
  if (high) {
    linestatus status = storeutf8(string, maxchar, head, end, lenient);
    if (listcode == enc_utf8 && status != line_ok)
      return status;
    // An unmarked line that is not UTF-8 Windows-1252 can store stays raw.
    asread = status != line_ok;
  }
  if (asread) {
    if (size > maxchar)
      return line_toolong;
    std::memcpy(string, head, static_cast<std::size_t>(size));
    string[size] = '\0';
  }
  skipend(end);
  return line_ok;
}

// Reads a line of a UTF-16 list.
static linestatus readutf16(char *string, int maxchar, bool lenient) {
  bool big = listcode == enc_utf16be;
  unsigned char *s = head;
  int n = 0;
  for (;;) {
    // Four characters from 14 to 127 at a time.
    long room = (maxchar - n) / 4;
    for (long groups = (tail - s) / 8 < room ? (tail - s) / 8 : room;
         groups > 0; groups--) {
      std::uint64_t word = wordat(s);
      if (((word & unitmask) | ((word - unitbias) & unithighs)) != 0)
        break;
      string[n] = static_cast<char>(s[lowbyte]);
      string[n + 1] = static_cast<char>(s[lowbyte + 2]);
      string[n + 2] = static_cast<char>(s[lowbyte + 4]);
      string[n + 3] = static_cast<char>(s[lowbyte + 6]);
      n += 4;
      s += 8;
    }
    if (s == tail)
      break;  // the end of the file ends the line
    // A lone byte at the end of the file is no unit: utf16char refuses it.
    unsigned unit = tail - s >= 2 ? utf16unit(s, big) : 0xffff;
    if (unit == '\r' || unit == '\n') {
      s += 2;
      if (unit == '\r' && tail - s >= 2 && utf16unit(s, big) == '\n')
        s += 2;
      break;
    }
    if (n == maxchar)
      return line_toolong;
    int size = 2;
    int stored = static_cast<int>(unit);
    if (unit >= 0x80) {
      char32_t cp = 26;
      size = utf16char(s, tail - s, big, &cp);
      if (size == 0) {
        if (!lenient)
          return line_badutf16;
        size = tail - s >= 2 ? 2 : 1;
      }
      stored = to1252(cp);
      if (stored < 0) {
        if (!lenient) {
          badchar = cp;
          return line_unstorable;
        }
        stored = 26;
      }
    }
    string[n++] = static_cast<char>(stored);
    s += size;
  }
  string[n] = '\0';
  head = s;
  return line_ok;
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
  if (listcode == enc_bytes || listcode == enc_utf8)
    return readbytes(string, maxchar, lenient);
  return readutf16(string, maxchar, lenient);
}

long countparse(const char *line) {
  return std::strtol(line, nullptr, 10);
}
