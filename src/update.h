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
#include "settle.h"

/// What opentable found.
enum tableopening {
  opened,            ///< the table is open
  opened_failed,     ///< it could not be opened: errno says why
  opened_notourlink, ///< refusedlink(), a link on the way, is
                     ///< refusedlinkowner()'s
  opened_unseenlink, ///< refusedlink() leads through links that the system
                     ///< does not show the owners of, where other users may
                     ///< write
  opened_manynames,  ///< the table has more than one name (hard links)
  opened_notfile     ///< what the name leads to is no regular file (a FIFO
                     ///< or a device put there since it was found)
};

/// Opens the table name, in the current folder, for update, or with
/// update false for reading only, through the links that are the running
/// user's own or root's. Holds nothing unless it returns opened.
tableopening opentable(const char *name, bool update);

/// The folder of the table that opentable opened: "" for the current one,
/// else its path, ending in the system's separator, as platform_realfile
/// found it.
const char *tablefolder();

/// The link that the last opentable would not follow, and its owner.
const char *refusedlink();
const char *refusedlinkowner();

/// The path of this run's journal, beside the table, as may_not_journal,
/// begin_nojournal and committed_journalleft name it.
const char *newjournalpath();

/// For the dry run, which opens the table for reading only: opens it for
/// update, writing nothing, and closes it again, so that maywrite can tell
/// whether an update could. Called after opentable and before locktable:
/// no other descriptor of the table is open while the lock is held.
void probewriting();

/// What maywrite found.
enum writability {
  may_write,          ///< an update could write the table and its journal
  may_not_table,      ///< the table cannot be opened for writing: errno says why
  may_not_journal,    ///< the journal, newjournalpath(), cannot be made: errno says why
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

/// Settles the journal that an earlier run left beside the locked table:
/// settle.h's settlefound, where findjournal finds one, with an interrupt
/// held off meanwhile (rule 8 of update.cpp). The journal's names are
/// settle.h's settlednames, what was done its settledputback and the rest.
settleoutcome settletable(bool dry);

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
  begin_nojournal,   ///< the journal, newjournalpath(), could not be made durable:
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
                          ///< journal, newjournalpath(), could not be removed:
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
