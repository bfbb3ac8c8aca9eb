// The update of the table as a transaction, owning the table while it
// changes. A run calls, in this order:
//
//   opentable     open the table for update
//   locktable     take it for this run alone
//   settletable   put right what an earlier run left
//   tablestate    the table's count
//   beginupdate   write the journal; from here the table can be put back
//   appendrecord  once per icon
//   commitupdate  the records, then the count, on the disk
//   closetable    let go of the table
//
// and undoupdate instead of commitupdate when the run fails. The interrupt
// handler calls rescueupdate. The rules that these follow, what reaches the
// disk before what and why, are written at the top of update.cpp.
#ifndef TARVIX_UPDATE_H_
#define TARVIX_UPDATE_H_

#include "icontable.h"
#include "platform.h"

/// The journal that settletable met, as the messages name it: its path,
/// the path of a second spelling of it, and the owner of one that is
/// another user's.
extern char journalpath[pathmost];
extern char otherjournal[pathmost];
/// The file beside the table that a journal of another table's belongs
/// to, or "" where that cannot be told.
extern char othertable[pathmost];
extern char journalowner[ownermost];

/// The link that opentable would not follow, and its owner.
extern char linkpath[pathmost];
extern char linkowner[ownermost];

/// What opentable found.
enum tableopening {
  opened,            ///< the table is open
  opened_failed,     ///< it could not be opened: errno says why
  opened_notourlink, ///< linkpath, a link on the way, is linkowner's
  opened_unseenlink, ///< linkpath leads through links that the system does
                     ///< not show the owners of, where other users may write
  opened_manynames,  ///< the table has more than one name (hard links)
  opened_notfile     ///< what the name leads to is no regular file (a FIFO
                     ///< or a device put there since it was found)
};

/// Opens the table name, in the current folder, for update, or with
/// update false for reading only, through the links that are the running
/// user's own or root's. Holds nothing unless it returns opened.
tableopening opentable(const char *name, bool update);

/// For the dry run, which opens the table for reading only: opens it for
/// update, writing nothing, and closes it again, so that maywrite can tell
/// whether an update could. Called after opentable and before locktable:
/// no other descriptor of the table is open while the lock is held.
void probewriting();

/// What maywrite found.
enum writability {
  may_write,          ///< an update could write the table and its journal
  may_not_table,      ///< the table cannot be opened for writing: errno says why
  may_not_journal,    ///< the journal, journalpath, cannot be made: errno says why
  may_not_room        ///< the disk has no room for roomneeded() bytes
};

/// For the dry run, after probewriting: whether an update of records records
/// (how is update_append or update_remove) could write the table and its
/// journal, on a disk with room for them; with records 0, whether it could
/// open the table for writing.
writability maywrite(int records, int how);

/// The bytes that the last beginupdate or maywrite found no room for.
long long roomneeded();

/// Takes the open table for this run alone, waiting while another run has
/// it, until closetable; calls waiting once when it has waited a second.
/// Returns 0, or -1 with errno set.
int locktable(void (*waiting)());

/// What settletable found and did.
enum settleoutcome {
  settle_none,         ///< no journal
  settle_removed,      ///< a journal that needed nothing, removed
  settle_putback,      ///< an earlier run's part update was put back
  settle_finished,     ///< an earlier run's removal, its count written,
                       ///< was finished
  settle_leftalone,    ///< a journal of the table as it was before another
                       ///< program changed it: removed, the table left alone
  settle_replaced,     ///< a journal of a table that no file beside this one
                       ///< is any more, replaced since (a backup copied over
                       ///< it): removed, the table left alone
  settle_undecided,    ///< the count's sector differs from the journal's
                       ///< where the update wrote it: torn, or changed since,
                       ///< which cannot be told
  settle_twojournals,  ///< journalpath and otherjournal are both there
  settle_unlisted,     ///< the folder journalpath could not be listed:
                       ///< errno says why
  settle_unreadable,   ///< the journal cannot be read: errno says why
  settle_notfile,      ///< the journal is not a regular file
  settle_notours,      ///< the journal is journalowner's
  settle_foreign,      ///< the file is no journal of Tarvix's
  settle_othertable,   ///< the journal names another table: othertable,
                       ///< beside this one, where that can be told
  settle_unsure,       ///< the journal names no table, and this one is
                       ///< reached through a link: it may be another's
  settle_invalid,      ///< the journal describes no update of a table
  settle_failed,       ///< putting back failed: errno says why
  settle_cutignored,   ///< the system took the cut, and the length stayed
  settle_notremoved    ///< the journal is judged but cannot be removed:
                       ///< errno says why, settledputback what was done
};

/// Settles the journal that an earlier run left beside the locked table.
/// From settle_undecided to settle_invalid the table and the journal are
/// left as they were. On settle_failed and settle_cutignored the journal
/// stays for the next run, and the table may hold part of the put-back.
/// With dry, judges the journal alone, as a run would, and changes
/// nothing: settle_removed, settle_putback and settle_leftalone then say
/// what a run would do.
settleoutcome settletable(bool dry);

/// True when the last settletable put the table back (also where it could
/// not then remove the journal).
bool settledputback();

/// True when the last settletable finished an earlier run's removal.
bool settledfinish();

/// True when the journal that the last settletable judged, whole, is a
/// removal's.
bool settledremoval();

/// What tablestate found.
enum tablereading {
  state_read,      ///< *count and *length are the table's
  state_tooshort,  ///< the table is too short to have a count
  state_failed     ///< a read failed: errno says why
};

/// The locked table's count field in *count and its length in *length;
/// after a dry settletable that would put the table back, as the put-back
/// would leave them.
tablereading tablestate(int *count, long long *length);

/// Reads the open table's record number index (from 0) of those that its
/// count takes in, as readrecord does; it changes nothing.
recordreading tablerecord(int index, char *record);

/// Reads into record the recordsize bytes of the table's records that
/// stand back records before its end (0: the last record); after a dry
/// settletable that would put the table back or finish a removal, before
/// the end that it would leave. Returns 0, or -1 with errno set (EIO where
/// the table is too short).
int readend(int back, char *record);

/// What beginupdate did.
enum beginning {
  begun,             ///< the journal is durable: the update may write the table
  begin_unreadable,  ///< the table could not be read: errno says why
  begin_nojournal,   ///< the journal, journalpath, could not be made durable:
                     ///< errno says why
  begin_noroom,      ///< the disk has no room for roomneeded() bytes
  begin_nocut        ///< a removal's, where the disk does not take a cut
                     ///< (rule 9 of update.cpp)
};

/// Starts appending records records to the locked table (how is
/// update_append), or taking records records off its end (update_remove):
/// writes the journal and makes it durable. The table's length and count
/// are those that tablestate read, when it was the last to read them since
/// settletable; else they are read here. From begun on undoupdate and
/// rescueupdate put the table back as it is now; on anything else nothing
/// is started and no journal left.
beginning beginupdate(int records, int how);

/// What appendrecord did.
enum appending {
  appended,       ///< the record is the table's, or staged for it
  append_failed,  ///< a write failed: errno says why; undoupdate is to be called
  append_changed  ///< another program changed the table's length: nothing
                  ///< more is written, and nothing undone
};

/// Appends the recordsize bytes of record to the table.
appending appendrecord(const char *record);

/// What commitupdate and commitremoval did.
enum commitment {
  committed,          ///< the table is complete on the disk, its journal removed
  committed_journalleft,  ///< the table is complete on the disk, and its
                          ///< journal, journalpath, could not be removed:
                          ///< errno says why (the next run removes it)
  commit_failed,      ///< a call failed: errno says why; undoupdate is to be called
  commit_changed,     ///< another program changed the table or its journal
                      ///< while this run had it: the count was left alone,
                      ///< and nothing is to be undone
  commit_cutignored   ///< commitremoval's: the cut did not take; the count is
                      ///< lowered, and the journal stays for a run where cuts
                      ///< work
};

/// Finishes the update: writes the records out to the disk, then the
/// raised count, then removes the journal. From its start no interrupt
/// ends the run. Never commit_cutignored.
commitment commitupdate();

/// Finishes a removal: writes the lowered count to the disk, then cuts the
/// table to its new length, then removes the journal. No interrupt ends
/// the run from beginupdate on. On commit_changed nothing was written.
commitment commitremoval();

/// What became of the table when undoupdate or rescueupdate undid this
/// run's update.
enum undoing {
  undo_asfound,     ///< it is as this run found it: nothing had begun, or it
                    ///< was put back, and the journal is removed
  undo_unsure,      ///< that is not sure (after undoupdate, errno says why)
  undo_cutignored,  ///< put back but for the cut, which did not take: the
                    ///< journal stays for the next run to settle
  undo_finishleft,  ///< undoupdate's, for a removal whose lowered count may be
                    ///< on the disk: it is not undone, and its journal stays
                    ///< for the next run to finish it
  undo_later        ///< rescueupdate's: the run must not end now
};

/// Puts the table back as this run found it if its update had begun, then
/// removes the journal, once the table is as it was. From its start no
/// interrupt ends the run. Never undo_later.
undoing undoupdate();

/// Lets go of the table and its lock. Never fails: the table is only read
/// or already on the disk when it is called.
void closetable();

/// For the interrupt handler, while the run stands still: undo_later when
/// the run must not end now (it is finishing, or putting back an earlier
/// run's update, and stoppending then says so once that is done); else
/// puts back what this run wrote, through calls that are safe in the
/// handler. Never undo_finishleft.
undoing rescueupdate();

/// True when an interrupt came while settletable put a table back.
bool stoppending();

#endif  // TARVIX_UPDATE_H_
