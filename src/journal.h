// TARVIX.JNL, the rollback journal: what an update is about to do to the
// table, and the table's old bytes that it will rewrite, kept beside the
// table while the update runs, so that a run cut off by a kill or a power
// cut can be put right by the next one.
//
// A journal names the table as it was before the update by its length
// (oldsize) and its count field's two bytes (oldcount), says how many
// records (records) the update appends, and keeps the old bytes of the
// disk blocks that the update rewrites. Its layout is described in
// journal.cpp; the order in which it is written, judged and removed is
// given by the rules at the top of update.cpp.
#ifndef TARVIX_JOURNAL_H_
#define TARVIX_JOURNAL_H_

/// The name the journal is written under; it is found in any case.
constexpr char journalname[] = "TARVIX.JNL";

/// The largest sector that disks in use write as one (a sector being
/// written when the power goes may be lost whole): the journal keeps the
/// table's old bytes in blocks of this size.
constexpr int diskblock = 4096;

/// The most bytes a journal holds, in either layout.
constexpr int journalmost = 22 + 2 * diskblock + 4;

/// The blocks of a table of oldsize bytes that an update rewrites, and so
/// the journal keeps: the count's block, bytes 0 to *countlen, and the
/// block that holds the old end, *endlen bytes from *endat, where the first
/// record completes it (*endlen is 0 when the count's block holds the old
/// end, or the end falls on a block's boundary).
void savedblocks(long long oldsize, int *countlen, long long *endat, int *endlen);

/// Lays out in bytes the journal of an update that appends records records
/// to a table of oldsize bytes, whose saved blocks (see savedblocks) hold
/// countblock and endblock now. Returns the journal's length.
int makejournal(long long oldsize, int records, const unsigned char *countblock,
                const unsigned char *endblock, unsigned char *bytes);

/// What a file named like the journal turned out to be.
enum journalform {
  journal_v1,          ///< whole, in Tarvix 1.0's layout (no saved blocks)
  journal_v2,          ///< whole, with the saved blocks
  journal_torn,        ///< short, long, or failing its magic, version or
                       ///< checksum: cut off while it was written, before
                       ///< the table was touched
  journal_invalid,     ///< whole, but its fields describe no update of an
                       ///< icon table (an old length below 8, no records,
                       ///< a count that cannot be): never written by Tarvix
  journal_unreadable,  ///< could not be read; errno says why
  journal_notfile,     ///< not a regular file: a folder, link, FIFO, device
  journal_notours      ///< a file of another user
};

/// Takes apart the size bytes of a journal file: journal_v1, journal_v2,
/// journal_torn or journal_invalid. Reads no byte outside them.
journalform parsejournal(const unsigned char *bytes, int size);

/// The fields of a journal that parsejournal found whole.
long long journaloldsize(const unsigned char *journal);
int journalrecords(const unsigned char *journal);
const unsigned char *journaloldcount(const unsigned char *journal);

/// The table's saved blocks in a whole journal of either layout, where
/// their bytes start in it (see savedblocks). Tarvix 1.0's layout keeps no
/// blocks: its count's block is the table's first 8 bytes, of which only
/// the count is known, and it has no end block.
void journalblocks(const unsigned char *journal, int *countlen, long long *endat,
                   int *endlen, const unsigned char **countblock,
                   const unsigned char **endblock);

/// What to do about a whole journal, given the table as it is now.
enum judgement {
  judged_drop,     ///< the table is as before or as after the update
  judged_putback,  ///< the table holds part of the update, or of a put-back
  judged_stale     ///< the table was changed since by something else
};

/// Judges a whole journal against the table as it is now: size bytes long,
/// holding countnow and endnow where the journal keeps the saved blocks
/// (journalblocks; countnow and endnow are read only when size is at least
/// the journal's old length). The rules are written above its definition.
judgement judgejournal(const unsigned char *journal, long long size,
                        const unsigned char *countnow, const unsigned char *endnow);

/// Reads the file path, named like the journal, into bytes, which has room
/// for journalmost + 1 bytes, and its length into *size; where it is not
/// the running user's regular file, puts its owner's name into owner (room
/// for ownermost bytes, see platform.h) on journal_notours. Returns its
/// form. Reads nothing through a link and never waits for a FIFO.
journalform readjournal(const char *path, unsigned char *bytes, int *size,
                        char *owner);

/// Writes the size bytes of a journal to path as a new file and makes it
/// and its name in folder durable on the disk. Returns 0, or -1 with errno
/// set and no journal left (unless one of another's was in the way).
int writejournal(const char *folder, const char *path, const unsigned char *bytes,
                 int size);

#endif  // TARVIX_JOURNAL_H_
