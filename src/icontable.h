// AMIICONS.TBL, Ami Pro's smarticon table: the icon count at byte 6 and
// the icon records appended at the end of the file.
#ifndef TARVIX_ICONTABLE_H_
#define TARVIX_ICONTABLE_H_

#include <cstdio>

/// The icon record and its three fields; the layout is described in
/// icontable.cpp above writerecord.
constexpr int recordsize = 285;
constexpr int bitmapfield = 0;
constexpr int bitmapmax = 80;
constexpr int macrofield = 82;
constexpr int macromax = 80;
constexpr int descfield = 164;
constexpr int descmax = 120;

/// The largest number of icons the count field can hold.
constexpr int maxicons = 32767;

/// The record being built. It is never cleared between records.
extern char buffer[recordsize];

/// The outcome of findtable.
enum tablesearch {
  table_none,      ///< no name in the directory matches
  table_found,     ///< exactly one matches: it is in tablename
  table_ambiguous  ///< two or more match: two of them are in tablename and
                   ///< othername
};

/// Names found by findtable, each with room for "amiicons.tbl" and a zero.
extern char tablename[13];
extern char othername[13];

/// Looks in the current directory for the file whose name is amiicons.tbl
/// in any mix of case.
tablesearch findtable();

/// Returns the table's length in bytes, or -1 with errno set.
long tablesize(std::FILE *table);

/// Reads the count field of the table that locktable took into *current.
/// Returns 0, or -1 with errno set (EIO when the table ends inside the
/// field).
int readcount(int *current);

/// Takes the table for this run alone, waiting while another run has it,
/// until restoretable or committable let it go. Returns 0, or -1 with
/// errno set.
int locktable(std::FILE *table);

/// Starts the update of a locked table whose length is oldsize: from here
/// on restoretable can put it back as it is now. Leaves the stream at the
/// table's end. Returns 0, or -1 with errno set and nothing started.
int beginappend(std::FILE *table, long oldsize);

/// Appends buffer to the table as one record. Returns 0, or -1 with errno
/// set.
int writerecord(std::FILE *table);

/// Finishes the update: writes out the records, sets the count field to
/// count, flushes the table to the disk and closes the stream. Returns 0
/// once all of that succeeded; else -1 with errno set, the stream closed,
/// and the table still to be put back with restoretable.
int committable(std::FILE *table, int count);

/// Puts the table back as beginappend found it, if an update has begun,
/// closing the stream first unless it is nullptr, and lets go of the lock.
/// Returns 0 when the table is as it was, -1 when that could not be made
/// sure.
int restoretable(std::FILE *table);

/// Puts the table back as beginappend found it, if an update has begun,
/// through the spare descriptor alone, leaving the stream as it is. Safe to
/// call from a signal handler that then ends the process; not while
/// committable or restoretable runs. Returns as restoretable.
int rescuetable();

#endif  // TARVIX_ICONTABLE_H_
