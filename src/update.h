// The update of the table as a transaction: lock, settle what an earlier
// run left, journal, append, commit, and undo or rescue on failure.
//
// A run calls locktable, settletable, tablestate, beginupdate, then
// appendrecord once per icon, and commitupdate; on any failure undoupdate.
// The signal handler calls rescueupdate instead.
#ifndef TARVIX_UPDATE_H_
#define TARVIX_UPDATE_H_

#include <cstdio>

/// Takes the table open as table for this run alone, waiting while another
/// run has it, until commitupdate or undoupdate let it go. Returns 0, or -1
/// with errno set.
int locktable(std::FILE *table);

/// What settletable found, as bits.
constexpr int settled_putback = 1;  ///< a part update was cut off the table
constexpr int settled_stale = 2;    ///< a journal of another table was removed

/// Settles every journal in the folder against the locked table and
/// removes it. Returns the settled_ bits of what it did (0 when there was
/// nothing to say), or -1 with errno set, the journal kept, and undoupdate
/// then reporting that the table may be damaged.
int settletable();

/// The locked table's length in *size and, when it is at least 8 bytes
/// long, its count field in count. Returns 0, or -1 with errno set.
int tablestate(long long *size, unsigned char count[2]);

/// Starts the update of the locked table, whose length is oldsize and
/// whose count field holds oldcount, by records records: writes the
/// journal and leaves the stream at the table's end. From here undoupdate
/// and rescueupdate put the table back as it is now. Returns 0, or -1 with
/// errno set and nothing started.
int beginupdate(std::FILE *table, long long oldsize,
                const unsigned char oldcount[2], int records);

/// Appends buffer to the table as one record. Returns 0, or -1 with errno
/// set.
int appendrecord(std::FILE *table);

/// Finishes the update: writes the records out to the disk, then the
/// count field newcount, then removes the journal and closes the stream.
/// From its start no interrupt ends the run. Returns 0 once the table is
/// complete on the disk; else -1 with errno set, the stream closed, and
/// undoupdate still to be called.
int commitupdate(std::FILE *table, const unsigned char newcount[2]);

/// Ends the run's hold on the table: closes the stream unless it is
/// nullptr, puts the table back if its update had begun, removes the
/// journal once the table is as it was, and lets go of the lock. From its
/// start no interrupt ends the run. Returns 0 when the table is as this run
/// found it (or was put right from an earlier run's journal), -1 when that
/// is not sure; the journal then stays for the next run to settle.
int undoupdate(std::FILE *table);

/// What undoupdate does, through calls that are safe in a signal handler,
/// leaving the stream alone. For the handler, while the run stands still.
int rescueupdate();

/// True until the commit or the undo has begun; after that an interrupt
/// must not end the run. Safe in the handler.
bool interruptible();

/// Marks the run as ending, so that an interrupt no longer ends it.
void holdinterrupts();

#endif  // TARVIX_UPDATE_H_
