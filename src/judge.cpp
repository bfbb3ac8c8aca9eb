#include "judge.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "charset.h"
#include "icontable.h"
#include "names.h"
#include "output.h"
#include "platform.h"

// The table's records whose hashes the judge keeps; those beyond are read
// again for each icon. TARVIX.COM keeps few, to fit in its memory.
#if defined(TARVIX_JUDGEHASHES)
constexpr int hashmost = TARVIX_JUDGEHASHES;
#else
constexpr int hashmost = maxicons;
#endif

static int records;                       // the table's records to compare
static int hashed = -1;                   // how many are hashed; -1 none yet
static bool (*readtable)(int, char *);
static std::uint32_t hashes[hashmost];   // ascending, once hashed
static std::int16_t indexes[hashmost];    // the record of each hash
static char other[recordsize];            // a record of the table's
static char text[2 * 80];                 // a refusal, or a warning

void judgestart(int tablecount, bool (*read)(int index, char *record)) {
  records = tablecount > 0 ? tablecount : 0;
  hashed = -1;
  readtable = read;
}

// Prints a warning of one line, at most 79 columns: format, with a, b and
// c for its %ld, in turn.
static void warn(const char *format, long a, long b = 0, long c = 0) {
  // Room for any numbers; the judge's own fit 79 columns.
  formatinto(text, sizeof text - 1, format, a, b, c);
  std::strcat(text, "\n");
  platform_print(text);
}

/*
 * The table's records. An icon is in the table when its three texts are
 * those of one of the records that the table's count takes in, each text
 * up to its zero. Each record is known by a hash of its texts, kept in
 * order of the hashes (and of the records among equal ones), so that an
 * icon's hash is found by halving; a record whose hash is an icon's is
 * read again and compared whole.
 */
static std::uint32_t hashof(const char *record) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  const int fields[3] = {bitmapfield, macrofield, descfield};
  const int sizes[3] = {bitmapmax, macromax, descmax};
  for (int f = 0; f < 3; f++) {
    const unsigned char *c = reinterpret_cast<const unsigned char *>(record + fields[f]);
    for (int i = 0; i < sizes[f] && c[i] != 0; i++)
      h = (h ^ c[i]) * 16777619u;
    h = (h ^ 0xffu) * 16777619u;  // no byte of a text: keeps the fields apart
  }
  return h;
}

// Puts the first n hashes, and their records with them, in order: a Shell
// sort, which needs no memory of its own.
static void sorthashes(int n) {
  for (int gap = n / 2; gap > 0; gap = gap == 2 ? 1 : gap * 5 / 11) {
    for (int i = gap; i < n; i++) {
      std::uint32_t h = hashes[i];
      std::int16_t index = indexes[i];
      int j = i;
      for (; j >= gap && (hashes[j - gap] > h ||
                          (hashes[j - gap] == h && indexes[j - gap] > index));
           j -= gap) {
        hashes[j] = hashes[j - gap];
        indexes[j] = indexes[j - gap];
      }
      hashes[j] = h;
      indexes[j] = index;
    }
  }
}

// Reads the table's record index into other; shortens the table's
// records to those before it where it cannot be read.
static bool readother(int index) {
  if (readtable(index, other))
    return true;
  records = index;
  return false;
}

// Returns the index of the first of the table's records that holds the
// texts of record, or -1.
static int intable(const char *record) {
  if (records == 0)
    return -1;
  if (hashed < 0) {
    for (hashed = 0; hashed < records && hashed < hashmost && readother(hashed); hashed++) {
      hashes[hashed] = hashof(other);
      indexes[hashed] = static_cast<std::int16_t>(hashed);
    }
    sorthashes(hashed);
  }
  std::uint32_t h = hashof(record);
  int low = 0, high = hashed;  // the first hash not below h
  while (low < high) {
    int middle = low + (high - low) / 2;
    if (hashes[middle] < h)
      low = middle + 1;
    else
      high = middle;
  }
  for (int at = low; at < hashed && hashes[at] == h; at++)
    if (indexes[at] < records && readother(indexes[at]) && sametexts(other, record))
      return indexes[at];
  for (int i = hashed; i < records; i++)
    if (readother(i) && sametexts(other, record))
      return i;
  return -1;
}

static bool isblank(char c) { return c == ' ' || c == '\t'; }

// True when the size characters at text end in ending, a dot and three
// small letters, in any case of the letters.
static bool endsin(const char *text, size_t size, const char *ending) {
  if (size < 4 || text[size - 4] != '.')
    return false;
  for (int i = 1; i < 4; i++)
    if (lowerascii(text[size - 4 + i]) != ending[i])
      return false;
  return true;
}

// Returns where the first " <- " in text, a field of size characters and
// its zero, starts, or nullptr.
static const char *findnote(const char *text, size_t size) {
  for (const char *at = std::strchr(text, '<'); at != nullptr; at = std::strchr(at + 1, '<'))
    if (at > text && at[-1] == ' ' && at + 2 < text + size && at[1] == '-' && at[2] == ' ')
      return at - 1;
  return nullptr;
}

// True when c may be a blank or a quote, so that a field that starts or
// ends with it needs a closer look.
static bool maybeodd(char c) { return c <= ' ' || c == '"'; }

#if defined(__GNUC__)
#define TARVIX_NOINLINE __attribute__((noinline))
#else
#define TARVIX_NOINLINE
#endif

static void judgeodd(long lineno, const char *text, size_t length, const char *note,
                     const char **meant, size_t *size);

// Warns of what in the field text of length characters, on line lineno,
// was probably not meant to be stored: blanks at its ends, a note, quotes.
// Returns in *meant and *size the part that was.
static inline void judgefield(long lineno, const char *text, size_t length, bool lt,
                              const char **meant, size_t *size) {
  const char *note = lt ? findnote(text, length) : nullptr;
  *meant = text;
  *size = length;
  if (length == 0 || (note == nullptr && !maybeodd(text[0]) && !maybeodd(text[length - 1])))
    return;  // the usual field: nothing to say
  judgeodd(lineno, text, length, note, meant, size);
}

// judgefield's closer look at a field that may start or end with a blank
// or a quote, or holds a note at note.
TARVIX_NOINLINE static void judgeodd(long lineno, const char *text, size_t length,
                                     const char *note, const char **meant, size_t *size) {
  size_t first = 0, end = length;
  bool leading = isblank(text[0]);
  bool trailing = isblank(text[length - 1]);
  if (leading || trailing)
    warn(leading && trailing ? "Warning: line %ld starts and ends with blanks, which are stored too."
         : leading           ? "Warning: line %ld starts with a blank, which is stored too."
                             : "Warning: line %ld ends with a blank, which is stored too.",
         lineno);
  if (note != nullptr) {
    warn("Warning: line %ld holds a note after \"<-\"; it is stored as part of the line.",
         lineno);
    end = static_cast<size_t>(note - text);
  }
  while (first < end && isblank(text[first]))
    first++;
  while (end > first && isblank(text[end - 1]))
    end--;
  if (end - first >= 2 && text[first] == '"' && text[end - 1] == '"') {
    warn("Warning: line %ld is in double quotes, which are stored too.", lineno);
    first++;
    end--;
  }
  *meant = text + first;
  *size = end - first;
}

// Warns that line lineno was stored byte for byte, as Windows-1252, and
// says how to name its code page.
static void warnraw(long lineno) {
  bool slash = platform_slashoptions();
  int console = platform_consolecodepage();
  bool named = console != 1252 && knowncodepage(console);
  warn("Warning: line %ld is not UTF-8, and no code page was named; it is stored",
       lineno);
  if (named)
    warn(slash ? "as Windows-1252. If the list is in this console's code page, add /C:%ld."
               : "as Windows-1252. If the list is in this console's code page, add -c %ld.",
         console);
  else
    platform_print(slash ? "as Windows-1252. If the list is in a DOS code page, name it with /C:NNN.\n"
                         : "as Windows-1252. If the list is in a DOS code page, name it with -c NNN.\n");
}

// Kept out of the run's loop over the icons, which then keeps its reads
// of the lines inline.
TARVIX_NOINLINE const char *judgeicon(int number, long lineno, const char *record,
                                      const int lengths[3], unsigned rawlines) {
  const char *bitmap = record + bitmapfield, *macro = record + macrofield,
             *desc = record + descfield;
  if (*bitmap == '\0' || *macro == '\0') {
    bool nobitmap = *bitmap == '\0';
    formatinto(text, sizeof text,
               "Line %ld of the list file is empty, and icon %d cannot work without\n"
               "its %s. A blank line that moves the lines below it is the usual cause.",
               nobitmap ? lineno : lineno + 1, number, nobitmap ? "bitmap" : "macro");
    return text;
  }
  // A note needs a '<': most records hold none, stale bytes included.
  bool lt = std::memchr(record, '<', recordsize) != nullptr;
  const char *meant;
  size_t size;
  judgefield(lineno, bitmap, static_cast<size_t>(lengths[0]), lt, &meant, &size);
  if (!endsin(meant, size, ".bmp"))
    warn("Warning: line %ld does not end in .bmp, as a bitmap's name does.", lineno);
  if (rawlines & 1)
    warnraw(lineno);
  judgefield(lineno + 1, macro, static_cast<size_t>(lengths[1]), lt, &meant, &size);
  // A macro's file comes before the '!' of its call.
  const char *call = std::strchr(meant, '!');
  if (!endsin(meant, call != nullptr && call < meant + size ? static_cast<size_t>(call - meant) : size,
              ".smm"))
    warn("Warning: line %ld does not name a .smm file, as a macro does.", lineno + 1);
  if (rawlines & 2)
    warnraw(lineno + 1);
  judgefield(lineno + 2, desc, static_cast<size_t>(lengths[2]), lt, &meant, &size);
  if (rawlines & 4)
    warnraw(lineno + 2);
  int at = intable(record);
  if (at >= 0)
    warn("Warning: lines %ld to %ld are already in AMIICONS.TBL, as its icon %ld.", lineno,
         lineno + 2, at + 1L);
  return nullptr;
}

void judgeleftover(long firstline, long lines) {
  if (lines == 1)
    warn("Warning: line %ld, after the last icon, is not read; is the count too small?",
         firstline);
  else if (lines > 1)
    warn("Warning: %ld lines from line %ld on are not read; is the count too small?", lines,
         firstline);
}
