// TARVIX.JNL, the rollback journal: what an update is about to do to the
// table, and the table's old bytes that it will write again, kept beside
// the table while the update runs, so that a run cut off by a kill or a
// power cut can be put right by the next one.
//
// A journal names the table as it was before the update by its length
// (oldsize) and its count field's two bytes (oldcount), says how many
// records (records) the update appends, and keeps the old bytes of the
// disk blocks that the update writes again. Its layout is described in
// journal.cpp; the order in which it is written, judged and removed is
// given by the rules at the top of update.cpp. Only its header is held in
// memory: the saved blocks are copied between the table and the journal a
// sector at a time.
#ifndef TARVIX_JOURNAL_H_
#define TARVIX_JOURNAL_H_

#include "icontable.h"

/// The name the journal is written under; it is found in any case.
constexpr char journalname[] = "TARVIX.JNL";

/// The largest sector that disks in use write as one (a sector being
/// written when the power goes may be lost whole): the journal keeps the
/// table's old bytes in blocks of this size.
constexpr int diskblock = 4096;

/// The update writes its records in blocks that start on the file's
/// multiples of stagesize: whole blocks of the disk and of the system's
/// cache (the stream buffer's size, where the build sets one).
#if defined(TARVIX_STREAMBUFFER)
constexpr int stagesize = TARVIX_STREAMBUFFER;
#else
constexpr int stagesize = 64 * 1024;
#endif

/*
 * The journal's working room. The calls below that read or write the
 * bytes of a journal or a table (readjournal, surveytable, restoresectors,
 * writejournal, isjournal, and putbacktable through them) copy them
 * through it a piece at a time, and leave nothing there that a later call
 * needs. Between those calls it is the caller's: the update stages its
 * records there, a block and a record at most (update.cpp), so that
 * TARVIX.COM holds one area for both. While journalheld is not 0, the
 * caller keeps that many bytes there, and makes none of those calls; each
 * of them asserts so.
 */
constexpr int journalareasize = stagesize + recordsize;
extern unsigned char journalarea[journalareasize];
extern int journalheld;

/// The journal's header: everything but the saved blocks and the checksum,
/// in this layout; the earlier layouts' headers are shorter.
constexpr int headersize = 48;

/// The kinds of update that a journal can describe: records appended, or
/// records taken off the table's end.
enum { update_append = 1, update_remove = 2 };

/// The blocks of a table of oldsize bytes that an update writes again,
/// and so the journal keeps: the count's block, bytes 0 to *countlen, and
/// the block that holds the old end, *endlen bytes from *endat, where the
/// first record completes it (*endlen is 0 when the count's block holds
/// the old end, or the end falls on a block's boundary).
void savedblocks(long long oldsize, int *countlen, long long *endat, int *endlen);

/// The length of the journal whose header (this layout's) is header.
int journallength(const unsigned char *header);

/// Lays out the header of the journal of an update of kind (update_append
/// or update_remove) that appends records records to a table of oldsize
/// bytes whose count field holds oldcount, or takes them off its end, and
/// whose identity (platform_identity) is identity.
void makeheader(long long oldsize, const unsigned char oldcount[2], int records,
                const unsigned char *identity, unsigned char header[headersize],
                int kind = update_append);

/// What a file named like the journal turned out to be.
enum journalform {
  journal_v1,          ///< whole, in Tarvix 1.0's layout (no saved blocks)
  journal_v2,          ///< whole, with the saved blocks, naming no table
  journal_v3,          ///< whole, with the saved blocks and the table's
                       ///< identity
  journal_torn,        ///< empty, or with the journal's magic or zero bytes
                       ///< in the magic's place, but short, long, or failing
                       ///< its version or checksum: cut off while it was
                       ///< written, before the table was touched
  journal_foreign,     ///< a file that is no journal of Tarvix's
  journal_invalid,     ///< whole, but its fields describe no update of an
                       ///< icon table (an old length below 8, no records,
                       ///< a count that cannot be): never written by Tarvix
  journal_unreadable,  ///< could not be read; errno says why
  journal_notfile,     ///< not a regular file: a folder, link, FIFO, device
  journal_notours      ///< a file of another user
};

/// The fields of a header that readjournal found whole.
long long journaloldsize(const unsigned char *header);
int journalrecords(const unsigned char *header);
int journalkind(const unsigned char *header);  ///< update_append before layout 3
/// The table's length once the update is complete.
long long journalnewsize(const unsigned char *header);
const unsigned char *journaloldcount(const unsigned char *header);
bool journalkeepsblocks(const unsigned char *header);  ///< not Tarvix 1.0's
/// The identity of the table that the journal belongs to, or nullptr for
/// the layouts that name none.
const unsigned char *journalidentity(const unsigned char *header);

/// True when the identities a and b (platform_identity) are of one file
/// beside a journal: the same bytes, or, where one is Windows', the same
/// file index (which is the inode where Wine runs TARVIX.EXE, and which
/// a folder's files have on one volume however its drive is reached).
bool sameidentity(const unsigned char *a, const unsigned char *b);

/// The sectors in which the judge compares a table with a journal's saved
/// blocks: the smallest that a disk writes as one.
constexpr int judgedsector = 512;

/// What a whole journal's saved blocks are to the table as it is now
/// (surveytable). Bit i of a mask stands for the judgedsector bytes from
/// i * judgedsector of the count's block, bit 8 + i for those of the end's
/// block; only the sectors that the table still holds are looked at.
struct tablesurvey {
  long long size;          ///< the table's length
  unsigned char count[2];  ///< its count field (zero where it has none)
  unsigned differs;        ///< sectors that differ from the saved ones (the
                           ///< count field left out of the first)
  unsigned zeros;          ///< sectors that the table holds as zeros alone
};

/// What to do about a whole journal, given the table as it is now.
enum judgement {
  judged_drop,       ///< the table is as before or as after the update
  judged_putback,    ///< the table holds part of the update, or of a put-back
  judged_finish,     ///< the table holds a removal whose count is written:
                     ///< it is finished
  judged_stale,      ///< the table was changed since by something else
  judged_undecided   ///< the count's sector differs where the update wrote
                     ///< it: a sector torn while it was written, or a change
                     ///< since, and the length and the count do not tell
};

/// Judges a whole journal, by its header, against the table as survey
/// found it. On judged_putback and judged_finish puts into *restore the
/// sectors (as survey's masks) to write back from the journal. It judges
/// by rule 13 at the top of update.cpp, as its definition's comment says.
judgement judgejournal(const unsigned char *header, const tablesurvey &survey,
                       unsigned *restore);

/// The sector (a mask of one bit, as tablesurvey's) that holds the last
/// bytes before the end that the update of header moves, which its first
/// record or its cut writes again; 0 where the end starts a sector.
unsigned endsector(const unsigned char *header);

/// Reads the file path, named like the journal, and checks it whole: puts
/// its header into header and returns its form. On journal_v1, journal_v2
/// and journal_v3 leaves it open for reading as *fd, for surveytable and
/// restoresectors; else leaves nothing open (errno set on
/// journal_unreadable, the owner's name in owner, room for ownermost
/// bytes, on journal_notours). Reads nothing through a link and never waits
/// for a FIFO.
journalform readjournal(const char *path, unsigned char header[headersize], int *fd,
                        char *owner);

/// Surveys the table open as tablefd against the blocks that the whole
/// journal open as journalfd keeps (its header in header): its length and
/// count, and which of the saved sectors differ and which it holds as
/// zeros. Reads only the sectors below the table's length. Returns 0, or
/// -1 with errno set; changes nothing.
int surveytable(int journalfd, const unsigned char *header, int tablefd, tablesurvey *survey);

/// Writes the saved sectors in mask (as tablesurvey's), as far as they lie
/// below end, from the whole journal open as journalfd back into the table
/// open as tablefd, the count's sector with count in its count field; sets
/// *wrote when it wrote any. Returns 0 or -1.
int restoresectors(int journalfd, const unsigned char *header, int tablefd, unsigned mask,
                   long long end, const unsigned char count[2], bool *wrote);

/// What writejournal did.
enum journalwriting {
  journal_made,       ///< the journal and its name are durable on the disk
  journal_unmade,     ///< a call failed: errno says why; no journal is left
                      ///< (unless another's file was in the way)
  journal_cutignored  ///< the cut that cutcheck asked for did not take; no
                      ///< journal is left
};

/// Writes the journal of header, with the blocks that the table open as
/// tablefd holds now, to path as a new file, and makes it and its name in
/// folder durable on the disk. With cutcheck, first cuts the new file by a
/// byte and reads its length back, to know whether the disk takes a cut.
/// *checksum is the journal's.
journalwriting writejournal(const char *folder, const char *path, const unsigned char *header,
                            int tablefd, unsigned long *checksum, bool cutcheck = false);

/// What isjournal found.
enum journalcheck {
  journal_same,      ///< path is the journal that writejournal wrote
  journal_changed,   ///< it is not there, or not that journal any more
  journal_unchecked  ///< it cannot be read for a reason other than not being
                     ///< there: errno says why
};

/// Whether the file path is the journal that writejournal wrote with
/// header and checksum.
journalcheck isjournal(const char *path, const unsigned char *header, unsigned long checksum);

#endif  // TARVIX_JOURNAL_H_
