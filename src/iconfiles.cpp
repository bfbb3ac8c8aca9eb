#include "iconfiles.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "charset.h"
#include "platform.h"
#include "preview.h"

const char *looked = "";
long foldersread;
static int headsread;  // since lookstart: up to headsmost

// Whether a bitmap that is found is opened for its first bytes; counts it.
static bool readshead(bool bitmap) { return bitmap && headsread++ < headsmost; }

static lookplace place = look_nowhere;

bool isbmp(const unsigned char *head, int size) {
  if (size < bmphead || head[0] != 'B' || head[1] != 'M')
    return false;
  // The header's size, the first field of the header after the file's.
  unsigned long header = head[14] | static_cast<unsigned long>(head[15]) << 8 |
                         static_cast<unsigned long>(head[16]) << 16 |
                         static_cast<unsigned long>(head[17]) << 24;
  return header == 40 || header == 12;
}

static bool isseparator(char c) { return c == '\\' || c == '/'; }

// True when every name of the path, up to its zero or its size bytes,
// reaches a file on DOS: at most 8 characters, then at most a dot and 3
// more; "." and ".." too. A drive's colon ends a name.
static bool allshort(const char *path, int size) {
  // The characters of a name so far, and where its ending starts (-1 where
  // it has no dot yet).
  int length = 0, dot = -1;
  for (const char *c = path;; c++) {
    char ch = c < path + size ? *c : '\0';
    if (ch == '\0' || ch == ':' || isseparator(ch)) {
      if ((dot < 0 ? length : dot) > 8 || (dot >= 0 && length - dot > 4))
        return false;
      if (ch == '\0')
        return true;
      length = 0;
      dot = -1;
      continue;
    }
    if (ch == '.') {
      // A second dot, but in "..".
      if (dot >= 0 && !(length == 1 && dot == 0))
        return false;
      if (dot < 0)
        dot = length;
    }
    length++;
  }
}

bool isshortname(const char *name, int size) {
  for (int i = 0; i < size; i++)
    if (name[i] == ':' || isseparator(name[i]))
      return false;
  return allshort(name, size);
}

// True when path, up to its zero, starts with a drive's letter and colon.
static bool hasdrive(const char *path) {
  char c = static_cast<char>(path[0] | 0x20);
  return c >= 'a' && c <= 'z' && path[1] == ':';
}

/*
 * Names in any case. Wine finds a name that is not in its folder as
 * written by comparing it with each of the folder's names, the case of
 * their letters folded; the letters that a list's Windows-1252 names hold
 * are those of Latin-1 and a few of Latin Extended-A, which fold as below.
 */

// The character c, its letter's case folded: the small letter of a
// capital.
static char32_t fold(char32_t c) {
  if (c >= 'A' && c <= 'Z')
    return c + 32;
  if (c < 0xc0)
    return c;
  if (c <= 0xde)
    return c == 0xd7 ? c : c + 32;  // but the multiplication sign
  if (c == 0x178)
    return 0xff;  // Y with diaeresis, whose small letter is Latin-1's
  if (c == 0x191)
    return 0x192;  // F with hook
  if (c < 0x100 || c > 0x17e || c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149)
    return c;
  // Latin Extended-A: pairs, the capital first, at even code points but
  // from L with acute to n with caron and from Z with acute on.
  bool oddcapitals = (c >= 0x139 && c <= 0x148) || c >= 0x179;
  return (c & 1) == (oddcapitals ? 1u : 0u) ? c + 1 : c;
}

// The character that starts s beyond ASCII, its case folded, and moves s
// past it; a byte that starts no UTF-8 character stands for itself,
// beyond every character.
static char32_t nextwidefolded(const unsigned char **s) {
  char32_t c;
  int size = 0;
  while (size < 4 && (*s)[size] != 0)
    size++;
  int length = utf8char(*s, size, &c);
  if (length == 0) {
    c = 0x110000 + **s;
    length = 1;
  }
  *s += length;
  return fold(c);
}

// The character that starts s, its case folded, and moves s past it.
static inline char32_t nextfolded(const unsigned char **s) {
  unsigned char b = **s;
  if (b >= 0x80)
    return nextwidefolded(s);
  (*s)++;  // most names are ASCII
  return b >= 'A' && b <= 'Z' ? b + 32u : b;
}

bool samefoldedname(const char *a, const char *b) {
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
  while (*x != 0 && *y != 0)
    if (nextfolded(&x) != nextfolded(&y))
      return false;
  return *x == *y;
}

// A hash of name up to its zero, or of its first size bytes, its case
// folded, so that names that samefoldedname takes for one share it.
static std::uint32_t foldedhash(const char *name) {
  std::uint32_t h = 2166136261u;  // FNV-1a, a character at a time
  const unsigned char *s = reinterpret_cast<const unsigned char *>(name);
  while (*s != 0)
    h = (h ^ nextfolded(&s)) * 16777619u;
  return h;
}

/*
 * The names of the system. A field is Windows-1252; the calls take the
 * code page of the system's names: UTF-8 natively and on Windows NT, the
 * bytes as they are on Windows 95, DOS's own code page on DOS. A character
 * that DOS's code page lacks becomes '?', which names no file.
 */

// Puts the size bytes at field, or those up to its zero, into path, room
// bytes, in the code page of the system's names, with a zero, as the
// console of that code page shows them (showchar): a control, which no name
// holds, as '?'. Returns false where they do not fit.
static bool tonames(const char *field, int size, char *path, int room) {
  int codepage = platform_namecodepage();
  int used = 0;
  for (int i = 0; i < size && field[i] != '\0'; i++) {
    if (used + 4 > room) {
      path[used] = '\0';
      return false;
    }
    unsigned char b = static_cast<unsigned char>(field[i]);
    if (b >= 0x20 && b < 0x80)
      path[used++] = static_cast<char>(b);  // most names are ASCII
    else
      used += showchar(b, codepage, path + used);
  }
  path[used] = '\0';
  return true;
}

// Appends text, size bytes, to the path to, which holds used bytes.
// Returns the new length, or -1 where it does not fit.
static int append(char *to, int used, const char *text, int size) {
  if (used < 0 || used + size >= lookpathmost)
    return -1;
  std::memcpy(to + used, text, static_cast<size_t>(size));
  to[used + size] = '\0';
  return used + size;
}

// Looks for the size bytes at field through the system itself (Windows,
// DOS), at the path as Ami Pro will look for it, which it puts into shown:
// the system's full path of the field, from the current folder, which is
// Ami Pro's.
static lookfound lookthrough(const char *field, int size, bool bitmap, char *shown) {
  static char path[lookpathmost];
  if (!tonames(field, size, path, lookpathmost) || path[0] == '\0')
    return found_missing;  // longer than any path of the system, or none
  // DOS would cut a longer name short, and open another file or none; and
  // a path that the system cannot make whole names no file.
  bool isshort = platform_listpaths() != listpaths_short || allshort(path, lookpathmost);
  if (!isshort || platform_fullpath(path, shown, lookpathmost) != 0) {
    std::strcpy(shown, path);
    return isshort ? found_missing : found_longname;
  }
  unsigned char head[bmphead];
  bool judged = readshead(bitmap);
  int got = platform_readhead("", shown, head, judged ? bmphead : 0);
  if (got < 0)
    return errno == ENOENT || errno == EISDIR || errno == ENODEV ? found_missing : found;
  return judged && !isbmp(head, got) ? found_notbmp : found;
}

// The Ami Pro folder as Windows names it ("C:\AMIPRO\"), in the code page
// of the system's names; "" where it is not known.
static char amifolder[lookpathmost];

// Puts into shown the path in a prefix, in the code page of the system's
// names, as Ami Pro will look for it: a path with neither drive nor root
// behind the Ami Pro folder, one with a root alone behind that folder's
// drive.
static void showpath(const char *path, char *shown) {
  int used = 0;
  bool rooted = isseparator(path[0]);
  if (!hasdrive(path) && !(rooted && isseparator(path[1])) &&  // not a server's share
      (rooted ? hasdrive(amifolder) : amifolder[0] != '\0'))
    used = append(shown, 0, amifolder, rooted ? 2 : static_cast<int>(std::strlen(amifolder)));
  if (used < 0)
    used = 0;
  if (append(shown, used, path, static_cast<int>(std::strlen(path))) < 0) {
    // As much as there is room for.
    std::memcpy(shown + used, path, static_cast<size_t>(lookpathmost - 4 - used));
    std::strcpy(shown + lookpathmost - 4, "...");
  }
}

/*
 * The native lookup, in a Wine prefix. The prefix is the folder that holds
 * dosdevices, in which each drive is a link named for its letter ("c:")
 * to the folder that Wine shows as that drive's root. A path with no drive
 * has the drive of the Ami Pro folder, the table's, which is the drive
 * whose root is the nearest folder up its path (as Wine finds a drive for
 * a folder: by the folders' identities, however the links lead there).
 */

static char prefix[lookpathmost];       // the prefix's path, ending in /
static char prefixfile[lookpathmost];   // the file that lookinprefix found
static char tablefolder[lookpathmost];  // the table's folder, ending in /
static unsigned drives;                 // bit n: the prefix has drive 'a' + n
static unsigned char driveids[26][identitysize];
static int amidrive = -1;               // the table's drive, 0 for a:, or -1
static int amiroot;                     // the length of that drive's root in tablefolder

// Puts the root of drive into path ("/.../dosdevices/c:/"). Returns its
// length, or -1.
static int driveroot(int drive, char *path) {
  char letter[4] = {static_cast<char>('a' + drive), ':', '/', '\0'};
  int used = append(path, 0, prefix, static_cast<int>(std::strlen(prefix)));
  used = append(path, used, "dosdevices/", 11);
  return append(path, used, letter, 3);
}

// Notes each drive of the prefix, as listed in dosdevices: a link named
// for its letter that leads to a folder.
static bool notedrive(const char *name, entrykind kind) {
  char letter = static_cast<char>(name[0] | 0x20);
  if (letter >= 'a' && letter <= 'z' && name[1] == ':' && name[2] == '\0' &&
      kind == entry_folder)
    drives |= 1u << (letter - 'a');
  return true;
}

// Finds the prefix that holds the table's folder, its drives and the
// table's drive. Returns false where no folder up the path holds
// dosdevices.
static bool findprefix() {
  static char path[lookpathmost];
  int length = static_cast<int>(std::strlen(tablefolder));
  for (;;) {
    // tablefolder's first length bytes, a folder ending in '/'.
    if (append(path, append(path, 0, tablefolder, length), "dosdevices", 10) > 0 &&
        platform_entrykind(path, nullptr) == entry_folder)
      break;
    if (length <= 1)
      return false;
    do
      length--;
    while (length > 1 && tablefolder[length - 1] != '/');
  }
  append(prefix, 0, tablefolder, length);
  drives = 0;
  if (append(path, static_cast<int>(std::strlen(path)), "/", 1) > 0)
    platform_listfolder(path, notedrive);
  for (int d = 0; d < 26; d++)
    if ((drives & 1u << d) != 0 && (driveroot(d, path) < 0 ||
                                    platform_entrykind(path, driveids[d]) != entry_folder))
      drives &= ~(1u << d);
  // The table's drive: the first folder up its path that is a drive's
  // root.
  amidrive = -1;
  for (length = static_cast<int>(std::strlen(tablefolder)); length >= 1 && amidrive < 0;) {
    unsigned char id[identitysize];
    append(path, 0, tablefolder, length);
    if (platform_entrykind(path, id) == entry_folder)
      for (int d = 0; d < 26 && amidrive < 0; d++)
        if ((drives & 1u << d) != 0 && std::memcmp(id, driveids[d], identitysize) == 0) {
          amidrive = d;
          amiroot = length;
        }
    do
      length--;
    while (length > 1 && tablefolder[length - 1] != '/');
  }
  // The Ami Pro folder as Windows names it: its drive, and the names
  // below that drive's root.
  amifolder[0] = '\0';
  if (amidrive >= 0) {
    char letter[3] = {static_cast<char>('A' + amidrive), ':', '\\'};
    int used = append(amifolder, 0, letter, 3);
    used = append(amifolder, used, tablefolder + amiroot,
                  static_cast<int>(std::strlen(tablefolder + amiroot)));
    if (used < 0)
      amifolder[0] = '\0';
    for (char *c = amifolder; *c != '\0'; c++)
      if (*c == '/')
        *c = '\\';
  }
  return true;
}

/*
 * The listings. Every folder read is kept as its names, each with its kind
 * and a hash of the name with its case folded, chained from a bucket of
 * that hash, so that a name is found in a folder of any size at once. The
 * folders, the names and their bytes each have a bound; past it, all are
 * forgotten (lookfile's contract).
 */

struct listing {
  int path;  // the folder's path, in pool
};
struct entry {
  std::uint32_t hash;  // of the name, its case folded
  int text;            // the name, in pool
  int next;            // the next entry of its bucket, plus 1; 0 for none
  std::uint16_t folder;
  std::uint8_t kind;   // an entrykind
};
constexpr int poolsize = looknames * 32;
constexpr int bucketcount = looknames * 2;  // a power of two
static_assert((bucketcount & (bucketcount - 1)) == 0, "the buckets are a power of two");

static listing folders[lookfolders];
static int foldercount;
static entry entries[looknames];
static int entrycount;
static char pool[poolsize];
static int poolused;
static int buckets[bucketcount];  // the first entry of each, plus 1; 0 for none

static void forgetlistings() {
  if (entrycount > 0)
    std::memset(buckets, 0, sizeof buckets);
  foldercount = entrycount = poolused = 0;
}

// The bucket of a name of hash in folder.
static int bucketof(std::uint32_t hash, int folder) {
  return static_cast<int>((hash ^ static_cast<std::uint32_t>(folder) * 0x9e3779b9u) &
                          (bucketcount - 1));
}

// Copies text into the pool. Returns where, or -1 where there is no room.
static int topool(const char *text) {
  int size = static_cast<int>(std::strlen(text)) + 1;
  if (poolused + size > poolsize)
    return -1;
  std::memcpy(pool + poolused, text, static_cast<size_t>(size));
  poolused += size;
  return poolused - size;
}

static int reading;     // the folder being read
static bool overflowed;  // its names did not fit

static bool keepname(const char *name, entrykind kind) {
  int text = entrycount < looknames ? topool(name) : -1;
  if (text < 0) {
    overflowed = true;
    return false;
  }
  entry &e = entries[entrycount];
  e.hash = foldedhash(name);
  e.text = text;
  e.folder = static_cast<std::uint16_t>(reading);
  e.kind = static_cast<std::uint8_t>(kind);
  int bucket = bucketof(e.hash, reading);
  e.next = buckets[bucket];
  buckets[bucket] = ++entrycount;
  return true;
}

// Reads the folder at path into the listings, where it is not there yet.
// Returns its number; -1 where it does not fit even in empty listings,
// and is read for each name looked for in it.
static int listfolder(const char *path) {
  static int recent;  // the folder found last, most often the next one too
  if (recent < foldercount && std::strcmp(pool + folders[recent].path, path) == 0)
    return recent;
  for (int f = 0; f < foldercount; f++)
    if (std::strcmp(pool + folders[f].path, path) == 0)
      return recent = f;
  for (bool empty = foldercount == 0;; empty = true) {
    int text = foldercount < lookfolders ? topool(path) : -1;
    if (text >= 0) {
      reading = foldercount++;
      folders[reading].path = text;
      overflowed = false;
      foldersread++;
      // A folder that cannot be read has no names to find.
      platform_listfolder(path, keepname);
      if (!overflowed)
        return reading;
    }
    forgetlistings();
    if (empty)
      return -1;
  }
}

// A name being looked for in a folder that is read for each name, and what
// was found of it: the name as written, else the first in any case.
static const char *wanted;
static char exact[256], other[256];
static entrykind exactkind, otherkind;

static bool matchname(const char *name, entrykind kind) {
  if (std::strcmp(name, wanted) == 0) {
    std::strcpy(exact, name);  // as long as wanted, which is shorter than exact
    exactkind = kind;
    return false;
  }
  if (otherkind == entry_none && samefoldedname(name, wanted) &&
      std::strlen(name) < sizeof other) {
    std::strcpy(other, name);
    otherkind = kind;
  }
  return true;
}

// Finds name, one name of a path in UTF-8, in the folder at path as Wine
// finds it: as it is written, else the first of the folder's names that is
// the same in any case. Returns its kind, with the folder's own spelling of
// it in *real (until the next call), or entry_none.
static entrykind findname(const char *path, const char *name, const char **real) {
  int folder = listfolder(path);
  if (folder < 0) {
    wanted = name;
    exactkind = otherkind = entry_none;
    foldersread++;
    platform_listfolder(path, matchname);
    *real = exactkind != entry_none ? exact : other;
    return exactkind != entry_none ? exactkind : otherkind;
  }
  std::uint32_t hash = foldedhash(name);
  const entry *first = nullptr;  // the first in the folder's order: the last in its chain
  for (int at = buckets[bucketof(hash, folder)]; at != 0; at = entries[at - 1].next) {
    const entry &e = entries[at - 1];
    if (e.hash != hash || e.folder != folder)
      continue;
    if (std::strcmp(pool + e.text, name) == 0) {
      first = &e;
      break;
    }
    if (samefoldedname(pool + e.text, name))
      first = &e;
  }
  if (first == nullptr)
    return entry_none;
  *real = pool + first->text;
  return static_cast<entrykind>(first->kind);
}

// The folders of the path that lookfile looked for last, up to its last
// separator, and the prefix's folder that they lead to: a list's files are
// mostly in a few folders, each named again and again.
static char lastkey[lookpathmost];
static char lastfolder[lookpathmost];

// Looks for path, in UTF-8, in the prefix, and puts the prefix's file that
// it found into prefixfile.
static lookfound lookinprefix(const char *path, bool bitmap) {
  const char *rest = path;
  int drive = amidrive;
  if (hasdrive(path)) {
    drive = (path[0] | 0x20) - 'a';
    rest = path + 2;
  }
  bool rooted = isseparator(rest[0]);
  if (rooted && isseparator(rest[1]) && rest == path)
    return found_unlooked;  // \\server\share\...: no drive of the prefix
  // Where the path starts, and the root below which ".." does not lead.
  int used, floor;
  if (!rooted && rest == path) {
    used = append(prefixfile, 0, tablefolder, static_cast<int>(std::strlen(tablefolder)));
    floor = amidrive >= 0 ? amiroot : 1;
  } else if (drive < 0) {
    return found_unlooked;  // no drive is known for a path with a root alone
  } else if ((drives & 1u << drive) == 0) {
    return found_missing;  // the prefix has no such drive
  } else if (!rooted && drive == amidrive) {
    used = append(prefixfile, 0, tablefolder, static_cast<int>(std::strlen(tablefolder)));
    floor = amiroot;  // C:ICONS\X.BMP: from the drive's current folder
  } else {
    used = floor = driveroot(drive, prefixfile);
  }
  // The last name of the path, and the folders before it.
  const char *last = rest;
  for (const char *at = rest; *at != '\0'; at++)
    if (isseparator(*at))
      last = at + 1;
  if (*last == '\0' || used < 0)
    return found_missing;
  int keylength = static_cast<int>(last - path);
  if (lastfolder[0] != '\0' && std::strncmp(lastkey, path, static_cast<size_t>(keylength)) == 0 &&
      lastkey[keylength] == '\0') {
    used = append(prefixfile, 0, lastfolder, static_cast<int>(std::strlen(lastfolder)));
  } else {
    static char name[256];
    for (const char *at = rest; at < last;) {
      const char *end = at;
      while (!isseparator(*end))
        end++;
      int size = static_cast<int>(end - at);
      at = end + 1;
      if (size == 0 || (size == 1 && end[-1] == '.'))
        continue;
      if (size == 2 && end[-1] == '.' && end[-2] == '.') {
        while (used > floor && prefixfile[--used - 1] != '/') {
        }
        prefixfile[used] = '\0';
        continue;
      }
      if (size >= static_cast<int>(sizeof name))
        return found_missing;  // longer than any name of a folder
      std::memcpy(name, end - size, static_cast<size_t>(size));
      name[size] = '\0';
      const char *real;
      if (findname(prefixfile, name, &real) != entry_folder)
        return found_missing;
      used = append(prefixfile, append(prefixfile, used, real, static_cast<int>(std::strlen(real))),
                    "/", 1);
      if (used < 0)
        return found_missing;
    }
    // Kept for the next path in the same folder.
    std::memcpy(lastkey, path, static_cast<size_t>(keylength));
    lastkey[keylength] = '\0';
    std::strcpy(lastfolder, prefixfile);
  }
  const char *real;
  entrykind kind = findname(prefixfile, last, &real);
  static char folder[lookpathmost];
  std::strcpy(folder, prefixfile);
  if (kind != entry_none)
    append(prefixfile, used, real, static_cast<int>(std::strlen(real)));
  if (kind != entry_file)
    return found_missing;
  if (!readshead(bitmap))
    return found;
  unsigned char head[bmphead];
  int got = platform_readhead(folder, prefixfile + used, head, bmphead);
  if (got < 0)
    return errno == ENOENT || errno == EISDIR || errno == ENODEV ? found_missing : found;
  return isbmp(head, got) ? found : found_notbmp;
}

lookplace lookstart(const char *folder) {
  headsread = 0;
  if (platform_listpaths() != listpaths_foreign) {
    place = look_system;
    return place;
  }
  forgetlistings();
  lastkey[0] = lastfolder[0] = '\0';
  foldersread = 0;
  amifolder[0] = '\0';
  place = look_nowhere;
  if (*folder != '\0' ? append(tablefolder, 0, folder, static_cast<int>(std::strlen(folder))) < 0
                      : platform_fullpath("", tablefolder, lookpathmost) != 0)
    return place;
  if (findprefix())
    place = look_prefix;
  return place;
}

lookfound lookfile(const char *field, int size, bool bitmap, char *shown) {
  shown[0] = '\0';
  looked = "";
  if (!bitmap) {
    const char *call = static_cast<const char *>(std::memchr(field, '!', static_cast<size_t>(size)));
    if (call != nullptr)
      size = static_cast<int>(call - field);
  }
  lookfound result;
  if (platform_listpaths() != listpaths_foreign) {
    // The path shown is the one opened.
    result = lookthrough(field, size, bitmap, shown);
    if (result == found || result == found_notbmp)
      looked = shown;
    return result;
  }
  if (place == look_nowhere)
    return found_unlooked;
  static char path[lookpathmost];
  if (!tonames(field, size, path, lookpathmost))
    return found_missing;  // longer than any path of the system
  showpath(path, shown);
  if (path[0] == '\0')
    return found_missing;
  result = lookinprefix(path, bitmap);
  if (result == found || result == found_notbmp)
    looked = prefixfile;
  return result;
}
