// The files that a list's icons name, looked for where Ami Pro will look
// for them: the bitmap line's file, and the macro line's file, before the
// first '!' of its call.
//
// On Windows and DOS a path is the system's own: it is opened as it is
// written, through the system's drives, and a path with no drive is taken
// from the current folder, which is the Ami Pro folder. On DOS a name of
// more than 8 and 3 characters reaches no file (DOS would cut it short,
// and open another file or none), and is said to be one. Natively a path is
// another system's, and is looked for only where the table's folder lies
// inside a Wine prefix (a folder up its path holds dosdevices): a drive
// through the prefix's dosdevices/c: and the others, a path with no drive
// from the table's folder, each name on the way matched in any case of its
// letters, as Wine matches them. Outside a prefix nothing is looked for.
//
// Cost. Natively a name is found in a listing of its folder, and each
// folder that a list names is read once, not once per file: the lookup
// keeps the listings it read, in static buffers of a bounded size (below,
// lookfile). A bitmap that is found is opened to read its first bytes, up
// to headsmost of them a list: a list of more icons, whose bitmaps would
// each cost a file's opening, reading and closing, more than its records'
// writing, has the rest looked for alone.
#ifndef TARVIX_ICONFILES_H_
#define TARVIX_ICONFILES_H_

/// Where lookfile looks.
enum lookplace {
  look_system,  ///< through the system's own drives (Windows, DOS)
  look_prefix,  ///< through the drives of the Wine prefix that holds the
                ///< table's folder
  look_nowhere  ///< nowhere: the list's paths are another system's, and no
                ///< Wine prefix holds the table's folder (or it could not
                ///< be told)
};

/// Begins looking for the files of a list whose table lies in folder: ""
/// for the current folder, or an absolute path that ends in the system's
/// separator, as platform_realfile gives it. Forgets every folder read
/// before. Returns where lookfile will look.
lookplace lookstart(const char *folder);

/// What lookfile found.
enum lookfound {
  found,           ///< the file is there (a bitmap that could not be read,
                   ///< as one that another program holds, is not judged)
  found_missing,   ///< no file is there, or something that is no regular
                   ///< file (a folder, a device)
  found_notbmp,    ///< the bitmap is there, and is no BMP: it does not
                   ///< start with "BM" and a BITMAPINFOHEADER or a
                   ///< BITMAPCOREHEADER after the file's header
  found_longname,  ///< on DOS: a name on the path is longer than 8 and 3
                   ///< characters, which DOS opens no file by
  found_unlooked   ///< not looked for: lookstart found nowhere to look, or
                   ///< the path needs what the prefix lacks (a drive for a
                   ///< path with none, a server's share)
};

/// The longest path that lookfile makes, with its zero.
#if defined(TARVIX_LOOKPATHMOST)
constexpr int lookpathmost = TARVIX_LOOKPATHMOST;
#else
constexpr int lookpathmost = 4096 + 16 + 3 * 82;
#endif

/// Looks for the file that the size bytes at field name, a field's text as
/// the table stores it (Windows-1252), up to its zero where it holds one
/// before: with bitmap, the whole field, which must be a BMP; without, a
/// macro's, the part before its first '!'.
/// Puts into shown, room for lookpathmost bytes, the path as Ami Pro will
/// look for it (a path without drive or root behind the Ami Pro folder's,
/// one with a root and no drive behind its drive; on DOS, in capitals), and
/// points looked to the file that it found: on Windows and DOS shown
/// itself, which is the path opened; natively the prefix's file, its names
/// in their own case. Both are in the code page of the system's names
/// (platform_namecodepage): shown "" where it did not look, looked "" where
/// it found nothing, until the next call.
///
/// Natively, folders' listings are kept until the next lookstart, at most
/// lookfolders of them and looknames names in all. Where a folder's listing
/// does not fit beside the others, they are all forgotten, and it is read
/// into the empty room; where it does not fit even there, that folder is
/// read again for each name looked for in it, slowly, never wrongly. So a
/// folder is seen as it was when it was first read: a file copied into it
/// later is found from the next lookstart on.
lookfound lookfile(const char *field, int size, bool bitmap, char *shown);
extern const char *looked;

/// How many folders natively, and names in all, the listings hold at most.
#if defined(TARVIX_LOOKNAMES)
constexpr int looknames = TARVIX_LOOKNAMES;
constexpr int lookfolders = TARVIX_LOOKNAMES < 256 ? TARVIX_LOOKNAMES : 256;
#else
constexpr int looknames = 1 << 17;
constexpr int lookfolders = 256;
#endif

/// How often a folder was read since the last lookstart: the cost rule's
/// measure.
extern long foldersread;

/// How many bitmaps' first bytes lookfile reads at most between two
/// lookstarts; the bitmaps after them that are found are found.
constexpr int headsmost = 64;

/// True when the size bytes at head start a BMP that Ami Pro reads: "BM",
/// then, after the file's header of 14 bytes, a BITMAPINFOHEADER (40 bytes)
/// or a BITMAPCOREHEADER (12), as its first field says.
bool isbmp(const unsigned char *head, int size);

/// The bytes of a BMP's start that isbmp needs.
constexpr int bmphead = 18;

/// True when name, one name of a path (no separator), reaches a file on
/// DOS: at most 8 characters, then at most a dot and 3 more; "." and ".."
/// too.
bool isshortname(const char *name, int size);

/// True when the names a and b (UTF-8, each up to its zero) are one name
/// as Wine matches names: in any case of the letters of Windows-1252 and
/// of Latin Extended-A; a byte that is no UTF-8 matches itself alone.
bool samefoldedname(const char *a, const char *b);

#endif  // TARVIX_ICONFILES_H_
