// AMIICONS.TBL, Ami Pro's smarticon table: finding it, the icon count at
// byte 6, and the icon records appended at the end of the file.
#ifndef TARVIX_ICONTABLE_H_
#define TARVIX_ICONTABLE_H_

/// The icon record and its three fields; the layout is described in
/// icontable.cpp.
constexpr int recordsize = 285;
constexpr int bitmapfield = 0;
constexpr int bitmapmax = 80;
constexpr int macrofield = 82;
constexpr int macromax = 80;
constexpr int descfield = 164;
constexpr int descmax = 120;

/// Where the count field lies, and the largest count it can hold.
constexpr long long countoffset = 6;
constexpr int maxicons = 32767;

/// True when records a and b hold the same three texts, each up to its
/// zero (or its field's end).
bool sametexts(const char *a, const char *b);

/// The record being built. It is never cleared between records.
extern char buffer[recordsize];

/// A record of the table's, read to be compared at once with another: by
/// the judge, whether an icon is in the table, and by a removal, whether
/// the list's icons end it. Whoever reads one into it compares it before
/// any other call, so that neither ever finds the other's there. Where a
/// path of the lookup fits in it (DOS), the judge also keeps there the
/// path of an icon's file from its lookup to its warning (judge.cpp).
extern char storedrecord[recordsize];

/// The outcome of findtable.
enum tablesearch {
  table_none,      ///< no file in the folder has the table's name
  table_found,     ///< exactly one has: it is in tablename
  table_ambiguous, ///< two or more have: two of them are in tablename and
                   ///< othername
  table_unlisted   ///< the folder could not be read: errno says why
};

/// Names found by findtable, each with room for "amiicons.tbl" and a zero.
extern char tablename[13];
extern char othername[13];

/// Looks in the current folder for the regular file whose name is
/// amiicons.tbl in any mix of case.
tablesearch findtable();

/// The count field's two bytes as the number they hold, and back.
int countvalue(const unsigned char field[2]);
void countbytes(int count, unsigned char field[2]);

/// Reads the count field of the table open as fd into field. Returns 0,
/// or -1 with errno set (EIO when the table ends inside the field).
int readcount(int fd, unsigned char field[2]);

/// What readrecord found.
enum recordreading {
  record_read,    ///< the record is read
  record_beyond,  ///< the table ends before the record does
  record_failed   ///< the read failed: errno says why
};

/// Reads into record the record number index (from 0) of those that the
/// count takes in, which follow the count field, of the table open as fd.
recordreading readrecord(int fd, int index, char record[recordsize]);

/// Writes field into the count field of the table open as fd. Returns 0,
/// or -1 with errno set. Safe in a signal handler.
int writecount(int fd, const unsigned char field[2]);

#endif  // TARVIX_ICONTABLE_H_
