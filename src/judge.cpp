#include "judge.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "charset.h"
#include "icontable.h"
#include "listfile/reader.h"
#include "listfile/scan.h"
#include "messages.h"
#include "names.h"
#include "output.h"
#include "platform.h"
#include "preview.h"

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
static char *const other = storedrecord;  // a record of the table's
static lookplace looks = look_nowhere;    // where the icons' files are looked for
static bool showing;                      // the dry run shows what was found

// Where the system opens the list's paths itself, it always looks: a
// build for Windows or DOS knows it, and drops what only a native run
// says.
lookplace judgelooks() {
  return platform_listpaths() != listpaths_foreign ? look_system : looks;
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
  std::uint32_t h = 2166136261u;
  const int fields[3] = {bitmapfield, macrofield, descfield};
  const int sizes[3] = {bitmapmax, macromax, descmax};
  for (int f = 0; f < 3; f++) {
    const char *text = record + fields[f];
#if defined(TARVIX_SCALARSCAN)
    // A byte at a time, as FNV-1a mixes them (TARVIX.COM's is the smaller).
    int i = 0;
    for (; i < sizes[f] && text[i] != 0; i++)
      h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
    h = (h ^ 0xffu) * 16777619u;  // no byte of a text: keeps the fields apart
#else
    // Four bytes at a time, then the rest, each mixed in as FNV-1a mixes
    // a byte; the length keeps the fields apart.
    const void *zero = std::memchr(text, 0, static_cast<size_t>(sizes[f]));
    size_t n = zero != nullptr ? static_cast<size_t>(static_cast<const char *>(zero) - text)
                               : static_cast<size_t>(sizes[f]);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      std::uint32_t word;
      std::memcpy(&word, text + i, 4);
      h = (h ^ word) * 16777619u;
      h ^= h >> 15;
    }
    for (; i < n; i++)
      h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
    h = (h ^ static_cast<std::uint32_t>(n + 0x100)) * 16777619u;
#endif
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
// Inlined where the build is not for the least code (TARVIX.COM's): the
// steps of judging an icon, which the run takes for each.
#if defined(__GNUC__) && !defined(__OPTIMIZE_SIZE__)
#define TARVIX_HOT __attribute__((always_inline)) inline
#else
#define TARVIX_HOT
#endif

/*
 * The findings. Each is a row of the table below: what it looks at,
 * whether it refuses the list or warns of it, its test, and its words. The
 * judge looks at each thing in turn, and for each runs the tests of the
 * rows that look at it, in the table's order: an icon's refusals first,
 * its bitmap's then its macro's, and where none refuses it its warnings,
 * field by field (an odd field's, then the bitmap's or the macro's own,
 * then a line stored byte for byte's), then the icon's. A refusal is
 * printed as the run's reason to end, a warning behind "Warning: ". The
 * words are a format of output.h (a system's words in braces), whole
 * lines, each within 79 columns; their values are those that the judge
 * puts in for what the row looks at, as each kind of thing says below, in
 * turn, or by their place: %2$ld takes the second.
 *
 * The warnings of the icons' lines are summed up, one a row: the judge
 * counts each row's findings and keeps the first lines that it found them
 * on, and says each row once, at the list's end or before a refusal of its
 * own, behind "Warning: line 2" or "Warning: lines 2, 5, 8 and 197 more".
 * Their words go on from there, with the words for one line and for more
 * in brackets ([is|are]: output.h), each line within 79 columns behind
 * lines that take 40 columns; they take for their first value the first
 * line, and for their second the first finding's second value, alone (the
 * files' rows: the first finding's path, and for their third its field's
 * name).
 */

// What a finding looks at, and the values that its words take.
enum subject : unsigned char {
  look_oddfield,  // a field of the three that starts or ends with a blank
                  // or a quote, or holds a note: {its line, the icon, the
                  // field's name}
  look_name,      // the name of a file in an icon's bitmap field, or in
                  // its macro field before the first '!': {its line, what
                  // in it no name of a file can hold, what to delete}
  look_bitmap,    // an icon's bitmap field, as stored: the same
  look_macro,     // its macro field: the same
  look_stored,    // a line stored byte for byte, as Windows-1252: {its
                  // line, the console's code page}
  look_file,      // the file that an icon's bitmap or macro names, looked
                  // for where Ami Pro will look for it (iconfiles.h): {its
                  // line, the icon, the field's name, the path as Ami Pro
                  // will look for it}; summed up, {its first line, that
                  // path, that field's name}
  look_icon,      // the icon's three fields: {its first line, the table's
                  // icon that holds them, which the test finds}
  look_leftover,  // the lines after the last icon that hold something:
                  // {the first of them, how many}
  look_line,      // a line that the reader refused: {its line, the
                  // character that it refused}
  look_table,     // the table under the lock, for a run that changes it:
                  // {bytes past the count, the count, "icon" or "icons",
                  // the length that the count takes in, the table's name}
  look_listed,    // the same, for a listing
  subjects
};

// What the judge saw of what a finding looks at, for its test, and the
// values that its words take.
struct seen {
  const char *text;  // a field, as stored: its text, of length characters
  size_t length;
  const char *meant;  // the part of it that was meant: without the blanks
  size_t size;        // at its ends, its note and its quotes
  bool leading;       // blanks at its start
  bool trailing;      // and at its end
  const char *note;   // where its note (" <- ...") starts, or nullptr
  const char *call;   // look_macro: its first '!', or nullptr
  bool quoted;        // what was left was in double quotes
  int codepage;       // look_stored: the console's
  const char *record;  // look_icon: the icon as the table would store it
  long lines;          // look_leftover: how many
  linestatus status;   // look_line: what the reader found
  long long past;      // look_table, look_listed: bytes past the count
  lookfound found;     // look_file: what the lookup found
  formatvalue values[5];
};

// The tests, each true where its finding is there.
static bool empty(seen &s) { return s.length == 0; }
static bool blanksboth(seen &s) { return s.leading && s.trailing; }
static bool blankfirst(seen &s) { return s.leading && !s.trailing; }
static bool blanklast(seen &s) { return s.trailing && !s.leading; }
static bool hasnote(seen &s) { return s.note != nullptr; }
static bool inquotes(seen &s) { return s.quoted; }
static bool notbmp(seen &s) { return !endsin(s.meant, s.size, ".bmp"); }

// A name that holds a note (seefield found the field's first), or a
// character that no name of a file on DOS or Windows can hold: a control,
// or one of < > " | ? *.
// Its values: {its line, what it holds, what to delete}.
static bool notaname(seen &s) {
  static char character[] = "the character ?";
  s.values[2].text = "each one";
  if (s.note != nullptr && s.note + 3 < s.text + s.length) {  // " <-" and a blank
    s.values[1].text = "a note after \"<-\"";
    s.values[2].text = "the note, from the blank before \"<-\" on";
    return true;
  }
  size_t at = static_cast<size_t>(namelength(s.text, static_cast<long>(s.length)));
  if (at == s.length)
    return false;
  char c = s.text[at];
  s.values[1].text = static_cast<unsigned char>(c) < ' ' ? "a control character (a tab?)"
                                                          : character;
  character[sizeof character - 2] = c;
  return true;
}

// A macro's name of a file comes before the first '!' of its field, if
// any (which judgeicon finds): before its call.
static bool notsmm(seen &s) {
  size_t file = s.call != nullptr && s.call < s.meant + s.size
                    ? static_cast<size_t>(s.call - s.meant) : s.size;
  return !endsin(s.meant, file, ".smm");
}

// Where the console's code page is one that the list may be in, it is the
// one to name.
static bool namedcodepage(int codepage) { return codepage != 1252 && knowncodepage(codepage); }
static bool consolenamed(seen &s) { return namedcodepage(s.codepage); }
static bool consoleunnamed(seen &s) { return !consolenamed(s); }

// The one test that finds a value of its words: the table's icon, from 1.
static bool repeated(seen &s) {
  int at = intable(s.record);
  s.values[1].number = at + 1L;
  return at >= 0;
}

static bool notthere(seen &s) { return s.found == found_missing; }
static bool notbitmap(seen &s) { return s.found == found_notbmp; }
static bool longname(seen &s) { return s.found == found_longname; }

static bool oneleft(seen &s) { return s.lines == 1; }
static bool manyleft(seen &s) { return s.lines > 1; }
static bool unstorable(seen &s) { return s.status == line_unstorable; }
static bool pastcount(seen &s) { return s.past > 0; }

// Whether a finding refuses the list, or warns of it.
enum verdict : unsigned char { warning, refusal };

struct finding {
  subject look;
  verdict kind;
  bool (*test)(seen &s);
  const char *words;
};

// The words of an empty bitmap's or macro's refusal.
static constexpr char emptyfield[] =
    "Line %ld of the list file is empty, and icon %ld cannot work without\n"
    "its %s. A blank line that moves the lines below it is the usual cause.\n";

// The findings, in the order of what they look at: a new finding is a row
// here, and a case in tests/run_judge_test.cpp.
static constexpr finding findings[] = {
    // What in a field was probably not meant to be stored; in the name of
    // a file look_name refuses all of it but the blanks.
    {look_oddfield, warning, blanksboth,
     " [starts|start] and [ends|end] with blanks,[ |\n]which are stored too.\n"},
    {look_oddfield, warning, blankfirst,
     " [starts|start] with a blank,[ |\n]which is stored too.\n"},
    {look_oddfield, warning, blanklast, " [ends|end] with a blank,[ |\n]which is stored too.\n"},
    {look_oddfield, warning, hasnote,
     " [holds a note|hold notes] after \"<-\";[ |\n]it is stored as part of the line.\n"},
    {look_oddfield, warning, inquotes, " [is|are] in double quotes,[ |\n]which are stored too.\n"},
    // What names no file that Ami Pro can open: the help's notes and the
    // usage screen's quotes, typed in.
    {look_name, refusal, notaname,
     "Line %ld of the list file holds %s, which no\n"
     "file's name can hold: delete %s.\n"},
    // An icon cannot work without its bitmap or its macro; and names that
    // Ami Pro's files do not have, judged on the field without its blanks,
    // in any case of letters.
    {look_bitmap, refusal, empty, emptyfield},
    {look_bitmap, warning, notbmp, " [does|do] not end in .bmp,[ |\n]as a bitmap's name does.\n"},
    {look_macro, refusal, empty, emptyfield},
    {look_macro, warning, notsmm, " [does|do] not name a .smm file,[ |\n]as a macro does.\n"},
    // Not UTF-8, and no code page named: the first such line as the table
    // stores it, and as the console reads it where it names its code page.
    {look_stored, warning, consolenamed,
     " [is|are] not UTF-8,[ |\n]and no code page was named.\nIf the list is in this "
     "console's code page, add {-c |/C:}%2$ld. Line %1$ld as\nAmi Pro and as this code page "
     "show it:\n"},
    {look_stored, warning, consoleunnamed,
     " [is|are] not UTF-8,[ |\n]and no code page was named.\nIf the list is in a DOS "
     "code page, name it with {-c |/C:}NNN. Line %1$ld as\nAmi Pro will show it:\n"},
    // The icon's files, where Ami Pro will look for them: not there; a
    // bitmap that Ami Pro cannot show; on DOS, a name that DOS would cut
    // short, opening another file or none. Warnings: the files may be
    // copied after the run.
    {look_file, warning, notthere,
     " [names a %3$s that is|name files that are] not there.\n"
     "Ami Pro will look for [it|the first, a %3$s,] as\n  %2$s\n"
     "Copy [it|them] there{ in the Wine prefix|}, or correct the line[|s].\n"},
    {look_file, warning, notbitmap,
     " [names a bitmap that is no BMP file|name bitmaps that are no BMP files].\n"
     "Ami Pro will open [it|the first] as\n  %2$s\n"
     "Save [it there as a BMP file|them there as BMP files], or correct the line[|s].\n"},
    {look_file, warning, longname,
     " [names a %3$s|name files] by a long name,[ |\n]which DOS cannot open.\n"
     "Ami Pro will look for [it|the first, a %3$s,] as\n  %2$s\n"
     "Give [its 8.3 name|their 8.3 names] in the list, as DIR shows [it|them].\n"},
    // Running the same list twice.
    {look_icon, warning, repeated,
     " [starts an icon|start icons] already in[ |\n]AMIICONS.TBL[, as its icon %2$ld|].\n"},
    // A count too small.
    {look_leftover, warning, oneleft,
     "line %ld, after the last icon, is not read; is the count too small?\n"},
    {look_leftover, warning, manyleft,
     "%2$ld lines from line %1$ld on are not read; is the count too small?\n"},
    // A character that Windows-1252 lacks, which the reader finds as it
    // decodes the line (line_unstorable).
    {look_line, refusal, unstorable,
     "Line %ld of the list file holds a character that Ami Pro cannot\n"
     "store (U+%04X).\n"},
    // Bytes past the records that the count takes in: icons appended after
    // them would not be where Ami Pro reads its next icons, and a removal
    // would take what the count does not take in. Judged once the run has
    // the table's lock (judgecount), where a listing only warns of them.
    {look_table, refusal, pastcount,
     "AMIICONS.TBL holds %ld bytes past the %d %s that its count takes in,\n"
     "which Ami Pro does not read as icons. Restore {it from a backup, or cut it\n"
     "to the %ld bytes that its icons take: truncate -s %4$ld %s|AMIICONS.TBL from a "
     "backup.}\n"},
    {look_listed, warning, pastcount,
     "AMIICONS.TBL holds %ld bytes past the %d %s that its count\n"
     "takes in.\n"},
};
constexpr int findingcount = sizeof findings / sizeof findings[0];

static constexpr bool inorder() {
  for (int row = 1; row < findingcount; row++)
    if (findings[row].look < findings[row - 1].look)
      return false;
  return true;
}
static_assert(inorder(), "the findings stand in the order of what they look at");

// The first row of each subject, and the end of the last's.
struct firstrows {
  unsigned char at[subjects + 1];
};
static constexpr firstrows firstrowsof() {
  firstrows first{};
  int row = 0;
  for (int look = 0; look <= subjects; look++) {
    while (row < findingcount && findings[row].look < look)
      row++;
    first.at[look] = static_cast<unsigned char>(row);
  }
  return first;
}
static constexpr firstrows first = firstrowsof();

/*
 * The warnings summed up: for each summed row, how many lines it found
 * what it tests on, the first of them, and the number of the first
 * finding's second value. The first line that is stored byte for byte is
 * kept, to be shown as the warning of it says.
 */
constexpr int linesnamed = 3;
struct tally {
  long count;
  long lines[linesnamed];
  long value;
};

// Whether the row's findings are summed up: an icon's warnings.
static constexpr bool summed(const finding &f) {
  return f.kind == warning && f.look < look_leftover;
}

// Each summed row's tally, by the row (the number of summed rows before
// it), and the row of each tally.
struct tallyrows {
  unsigned char at[findingcount];
  unsigned char row[findingcount];
  int count;
};
static constexpr tallyrows tallyrowsof() {
  tallyrows rows{};
  for (int row = 0; row < findingcount; row++) {
    rows.at[row] = static_cast<unsigned char>(rows.count);
    if (summed(findings[row]))
      rows.row[rows.count++] = static_cast<unsigned char>(row);
  }
  return rows;
}
static constexpr tallyrows tallied = tallyrowsof();
static tally tallies[tallied.count];
static bool warned;       // a warning was said since judgestart
static int rawcodepage;   // of the first line stored byte for byte, or -1
static char rawline[descmax + 1];
static int rawlength;
// Of each summed row of the files, the first finding's path and field's
// name, which the row's words name.
constexpr int filefirst = tallied.at[first.at[look_file]];
constexpr int filerows = first.at[look_file + 1] - first.at[look_file];
static char firstpath[filerows][lookpathmost];
static const char *firstfield[filerows];

static void dropwarnings() {
  std::memset(tallies, 0, sizeof tallies);
  warned = false;
  rawcodepage = -1;
}

// The lines of a row's findings, by how many it found, up to four or more.
static constexpr const char *linesof[] = {"%ld", "%ld and %ld", "%ld, %ld and %ld",
                                          "%ld, %ld, %ld and %ld more"};

void judgewarnings() {
  for (int at = 0; at < tallied.count; at++) {
    tally &t = tallies[at];
    const finding &f = findings[tallied.row[at]];
    if (t.count == 0)
      continue;
    bool many = t.count > 1;
    formatvalue values[linesnamed + 1] = {{t.lines[0], nullptr}, {t.lines[1], nullptr},
                                          {t.lines[2], nullptr}, {t.count - linesnamed, nullptr}};
    printvalues("Warning: line[|s] ", values, many);
    printvalues(linesof[t.count > linesnamed ? linesnamed : t.count - 1], values);
    values[1].number = t.value;
    if (f.look == look_file) {
      values[1].text = firstpath[at - filefirst];
      values[2].text = firstfield[at - filefirst];
    }
    printvalues(f.words, values, many);
    if (f.look == look_stored) {
      showfield(msg_amiprofield, rawline, rawlength, rawcodepage);
      if (namedcodepage(rawcodepage))
        showfield(msg_consolefield, rawline, rawlength, 0);
    }
    t.count = 0;
    warned = true;
  }
}

// Keeps the path and the field's name of the first finding of the summed
// row of the files k.
TARVIX_NOINLINE static void keepfile(int k, const seen &s) {
  std::strcpy(firstpath[k], s.values[3].text);  // of lookpathmost bytes at most, as shown
  firstfield[k] = s.values[2].text;
}

// Runs the tests of the rows of kind that look at look, on s, and counts
// each that finds what it tests; a warning of the table is said at once,
// behind "Warning: ", a refusal once the warnings summed up so far are.
// Returns the words of the first refusal found, once they are printed;
// else nullptr.
TARVIX_HOT static const char *say(subject look, seen &s, verdict kind) {
  for (const finding *f = findings + first.at[look], *end = findings + first.at[look + 1];
       f < end; f++) {
    if (f->kind != kind || !f->test(s))
      continue;
    if (summed(*f)) {
      tally &t = tallies[tallied.at[f - findings]];
      if (t.count < linesnamed)
        t.lines[t.count] = s.values[0].number;
      if (t.count++ == 0) {
        t.value = s.values[1].number;
        if (f->look == look_file)
          keepfile(tallied.at[f - findings] - filefirst, s);
      }
      continue;
    }
    judgewarnings();
    if (kind == warning) {
      platform_print("Warning: ");
      warned = true;
    }
    printvalues(f->words, s.values);
    if (kind == refusal)
      return f->words;
  }
  return nullptr;
}

// Puts the field of an icon's record at text, length characters, into s,
// with its values: it is on line lineno, of icon number, and its name is
// name. lt says whether the record holds a '<', which a note needs.
// The fields of a record: where each starts, and its name in the words.
static constexpr int fieldat[3] = {bitmapfield, macrofield, descfield};
static constexpr const char *fieldname[3] = {"bitmap", "macro", nullptr};

// Puts field f of the icon number's record, of length characters, into s,
// with its values: it is on line lineno. lt says whether the record holds
// a '<', which a note needs.
TARVIX_HOT static void seefield(seen &s, const char *record, int f, int length, long lineno,
                                int number, bool lt) {
  const char *text = record + fieldat[f];
  s.text = s.meant = text;
  s.length = s.size = static_cast<size_t>(length);
  s.leading = s.trailing = s.quoted = false;
  s.note = lt ? findnote(text, s.length) : nullptr;
  s.values[0].number = lineno;
  s.values[1].number = number;
  s.values[2].text = fieldname[f];
}

// The closer look at a field that may start or end with a blank or a
// quote, or hold a note: what of it was meant.
TARVIX_NOINLINE static void seeodd(seen &s) {
  size_t first = 0, end = s.length;
  const char *text = s.text;
  s.leading = isblank(text[0]);
  s.trailing = isblank(text[s.length - 1]);
  if (s.note != nullptr)
    end = static_cast<size_t>(s.note - text);
  while (first < end && isblank(text[first]))
    first++;
  while (end > first && isblank(text[end - 1]))
    end--;
  s.quoted = end - first >= 2 && text[first] == '"' && text[end - 1] == '"';
  if (s.quoted) {
    first++;
    end--;
  }
  s.meant = text + first;
  s.size = end - first;
}

// Says the warnings of a field that seefield saw, where it is odd.
TARVIX_HOT static void warnfield(seen &s) {
  const char *text = s.text;
  if (s.length > 0 && (s.note != nullptr || maybeodd(text[0]) || maybeodd(text[s.length - 1]))) {
    seeodd(s);
    say(look_oddfield, s, warning);
  }
}

// Says the warnings of a field that seefield saw, where it was stored
// byte for byte (raw).
TARVIX_HOT static void warnstored(seen &s, bool raw) {
  if (raw) {
    s.codepage = platform_consolecodepage();
    s.values[1].number = s.codepage;
    if (rawcodepage < 0) {
      rawcodepage = s.codepage;
      rawlength = static_cast<int>(s.length);
      std::memcpy(rawline, s.text, s.length);
    }
    say(look_stored, s, warning);
  }
}

void judgestart(int tablecount, bool (*read)(int index, char *record), const char *folder,
                bool showfiles) {
  records = tablecount > 0 ? tablecount : 0;
  hashed = -1;
  readtable = read;
  dropwarnings();
  looks = lookstart(folder);
  showing = showfiles;
}

// The room of a table's bitmap and macro fields, where a record that
// Tarvix did not write may hold no zero.
static constexpr int fieldroom[2] = {macrofield - bitmapfield, descfield - macrofield};

// Shows what was found of an icon's two files.
static void showfiles(const seen fields[2]) {
  static const char *const words[] = {msg_filefound, msg_filemissing, msg_filenotbmp,
                                      msg_filelongname, msg_fileunlooked};
  print(msg_files, words[fields[0].found], words[fields[1].found]);
}

// The path of an icon's file as Ami Pro looks for it, from its lookup to
// the warnings of it, which keep the first of each kind's (say). Where it
// fits, it is in the room of the table's record that the judge compares
// (storedrecord, icontable.h), which judgeicon reads nothing into until
// those warnings are counted, and judgetablefiles, whose record is
// another, never: TARVIX.COM has no room for both.
static char ownshown[lookpathmost <= recordsize ? 1 : lookpathmost];
static char *const shown = lookpathmost <= recordsize ? storedrecord : ownshown;

// Looks for the file that the icon's field s names, the part of it that
// was meant: with bitmap, its bitmap's, else its macro's; its path into
// shown. Returns true where it is missing, is no BMP or has a long name.
static bool seefile(seen &s, bool bitmap) {
  s.found = lookfile(s.meant, static_cast<int>(s.size), bitmap, shown);
  s.values[2].text = fieldname[bitmap ? 0 : 1];  // which a refusal's test may have changed
  s.values[3].text = shown;
  return s.found != found_unlooked && s.found != found;
}

// Kept out of the run's loop over the icons, which then keeps its reads
// of the lines inline.
TARVIX_NOINLINE const char *judgeicon(int number, long lineno, const char *record,
                                      const int lengths[3], unsigned rawlines) {
  seen fields[3];
  seen &bitmap = fields[0], &macro = fields[1], &desc = fields[2];
  // A note needs a '<': most records hold none, stale bytes included.
  bool lt = std::memchr(record, '<', recordsize) != nullptr;
  for (int f = 0; f < 3; f++)
    seefield(fields[f], record, f, lengths[f], lineno + f, number, lt);
  if (const char *refused = say(look_bitmap, bitmap, refusal))
    return refused;
  if (const char *refused = say(look_name, bitmap, refusal))
    return refused;
  if (const char *refused = say(look_macro, macro, refusal))
    return refused;
  // The macro's name of a file alone.
  size_t whole = macro.length;
  macro.call = std::strchr(macro.text, '!');  // the field ends with a zero
  if (macro.call != nullptr && macro.call < macro.text + whole)
    macro.length = static_cast<size_t>(macro.call - macro.text);
  if (const char *refused = say(look_name, macro, refusal))
    return refused;
  macro.length = whole;
  // The files, each as the field meant it, once warnfield saw it (its
  // blanks, note and quotes are warned of as such), each warned of before
  // the next is looked for; the dry run shows them as a line of the
  // icon's, before the warnings, which are summed up at the list's end.
  bool looking = judgelooks() != look_nowhere;
  warnfield(bitmap);
  say(look_bitmap, bitmap, warning);
  warnstored(bitmap, (rawlines & 1) != 0);
  if (looking) {
    seefile(bitmap, true);
    say(look_file, bitmap, warning);
  }
  warnfield(macro);
  say(look_macro, macro, warning);
  warnstored(macro, (rawlines & 2) != 0);
  if (looking) {
    seefile(macro, false);
    say(look_file, macro, warning);
    if (showing)
      showfiles(fields);
  }
  warnfield(desc);
  warnstored(desc, (rawlines & 4) != 0);
  bitmap.record = record;
  say(look_icon, bitmap, warning);
  return nullptr;
}

void judgetablefiles(const char *record) {
  if (judgelooks() == look_nowhere)
    return;
  // Each as it is stored, up to its zero, which is what Ami Pro opens.
  seen fields[2];
  for (int f = 0; f < 2; f++) {
    fields[f].meant = record + fieldat[f];
    fields[f].size = static_cast<size_t>(fieldroom[f]);
  }
  bool missing = seefile(fields[0], true);
  if (seefile(fields[1], false) || missing)
    showfiles(fields);
}

void judgeleftover(long firstline, long lines) {
  seen s;
  s.lines = lines;
  s.values[0].number = firstline;
  s.values[1].number = lines;
  judgewarnings();
  say(look_leftover, s, warning);
}

bool judgewarned() { return warned; }

int judgecodepage() {
  if (rawcodepage < 0)
    return -1;
  return namedcodepage(rawcodepage) ? rawcodepage : 0;
}

const char *judgeline(long lineno, const lineread &got) {
  seen s;
  s.status = got.status;
  s.values[0].number = lineno;
  s.values[1].number = static_cast<long>(got.refused);
  return say(look_line, s, refusal);
}

const char *judgecount(long long length, int count, bool listing) {
  seen s;
  long long needed = countoffset + 2 + static_cast<long long>(count) * recordsize;
  s.past = length - needed;
  s.values[0].number = static_cast<long>(s.past);
  s.values[1].number = count;
  s.values[2].text = count == 1 ? "icon" : "icons";
  s.values[3].number = static_cast<long>(needed);
  s.values[4].text = tablename;
  return say(listing ? look_listed : look_table, s, listing ? warning : refusal);
}
