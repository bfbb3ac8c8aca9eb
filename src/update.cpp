/*
 * The update, and what reaches the disk before what.
 *
 * A power cut may stop a run anywhere, and of what the run wrote since a
 * file's last sync the disk may keep any part, in any order; on many disks
 * (floppies, old disks, cheap flash) a sector being written is lost whole,
 * bytes the run did not change included, and a name made or removed since
 * the folder's last sync may be there or not. These rules keep the table
 * one that the next run can put right, whatever the disk kept; the code
 * names the rule it follows.
 *
 * 1. The journal is whole on the disk before the table is touched: written
 *    as a new file, synced, closed, and its folder synced. A journal that
 *    is torn, or whose name did not survive, so stands for a table that was
 *    never touched, and is removed unheeded.
 * 2. A folder sync that fails for a real reason (an I/O error) ends the
 *    update before the table is touched: the journal's name might not
 *    survive a power cut.
 * 3. The journal keeps the old bytes of each 4096-byte disk block that
 *    the update writes again (journal.cpp): the count's block, and the
 *    block that the first record completes. Whatever a power cut does to
 *    the sectors in them, the table can be put back byte for byte.
 * 4. The records are on the disk before the count that takes them in:
 *    written, then synced, then the count. The count never claims records
 *    that are not there, and while the count is written the length is
 *    the new one.
 * 5. Before each write of records, and before it writes the count, the run
 *    reads back the table's length, which must be the old one and its own
 *    records, and before the count the journal, which must still be there
 *    and the one it wrote. Else another program (Ami Pro, which takes no
 *    lock, or a run that no lock kept out) changed them, and nothing more
 *    is written: not its records over another's, nor the count.
 * 6. The journal is removed only once the table is whole: after the
 *    count's sync, or after a put-back's last sync and a check of its
 *    length. A journal that outlives its removal then finds the table whole
 *    and is removed again unheeded.
 * 7. Putting back first writes the old count, then the saved sectors that
 *    rule 13 proves the update's, and syncs; then it cuts the table to its
 *    old length, syncs, and reads the length back. A sector is written only
 *    where it differs, so that a sector the run never wrote (the count's,
 *    while records were appended) cannot be garbled by the put-back; the
 *    count goes first, so that a new count never stands over an end being
 *    put back; and the cut comes last, so that the old length never stands
 *    on the disk beside a new or garbled count. Every state that a cut-off
 *    put-back leaves is one that rule 13 puts back again, since it writes
 *    only what the update wrote, so putting back can be repeated until it
 *    is done. After a sync of its own update failed, a run's copy of the
 *    table need not be the disk's (Linux drops the pages of a failed
 *    fsync): its undo writes the old end's sector again from the journal,
 *    where the first record may have garbled it, whether the copy differs
 *    or not; on a disk of 4096-byte sectors that write takes the rest of
 *    the old end's block with it, from the system's copy.
 * 8. The table is locked from before the journal is read until the table
 *    is closed, so that runs on one table take turns; and an interrupt
 *    never stops a put-back or a commit halfway: it waits for the
 *    settling, and is ignored once the commit or the undo has begun.
 *
 * A removal takes records off the table's end, and follows rules 1, 2, 6
 * and 8 as an append does, and these:
 *
 * 9. The journal of a removal keeps the count's block and the block that
 *    holds the new end, whose sector the cut writes again (journal.cpp).
 *    Where a cut may not take (platform_cutstake), the new journal is
 *    first cut by a byte and its length read back, before it is written
 *    whole: a disk that kept the byte would keep the records that the
 *    removal cuts off, and the removal is refused, its journal removed,
 *    before the table is touched.
 * 10. The lowered count is on the disk before the cut: written, then
 *    synced, then the cut, synced and read back. While the count is
 *    written the length is the old one, and the count never claims records
 *    that the cut took.
 * 11. Before it writes the count, the run reads back the table's length,
 *    which must be the one it judged, and the journal, which must be its
 *    own (as rule 5).
 * 12. A removal cut off once its count is on the disk is finished, not
 *    undone: the next run cuts the table to the new length, puts back the
 *    new end's sector where it differs, syncs and reads the length back. One
 *    cut off while its count was written is put back as an append's is, by
 *    its count's sector. Ami Pro, reading the table meanwhile, sees the old
 *    icons or the new count, never a count past the records.
 *
 * What a settle may undo:
 *
 * 13. A settle writes only sectors that its journal proves the update's own
 *    (journal.cpp's judge). A disk writes sectors of 512 or 4096 bytes and
 *    loses one being written when the power fails whole, so an update's
 *    writes can have garbled only the sector of the old end (its first
 *    record) or of the new end (a removal's cut), and the count's sector
 *    once the count was written (rules 4 and 10); the rest of their 4096-
 *    byte blocks only where the whole block is garbled. A table that differs
 *    anywhere else, or whose length or count the update never left, was
 *    changed since by another program, which takes no lock (Ami Pro): the
 *    journal is removed and the table left as it is. Where the count's
 *    sector differs and its count is one that a table could hold, a sector
 *    lost in part and a change since look alike: both files are kept, and
 *    the user is told what each choice means.
 */

#include "update.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "icontable.h"
#include "journal.h"
#include "settle.h"

static char linkpath[pathmost];   // the link that opentable would not follow
static char linkowner[ownermost];  // and its owner

static int tablefd = -1;
static char folder[pathmost];        // the table's own folder, "" or ending in /
static unsigned char identity[identitysize];  // the table's
static bool linked;                  // reached through a link
static char tablepath[pathmost];     // the table's file, past its links
static char newjournal[pathmost];    // this run's journal
static unsigned char header[headersize];  // this run's journal's
static unsigned long checksum;       // this run's journal's
static long long oldsize;            // this run's table before the update
static int records;                  // and the records it appends or removes
static int kind;                     // update_append or update_remove
static bool countwritten;            // a removal's lowered count is on the disk
static long long flushed;            // bytes of records written past oldsize
// The records not yet written, in the journal's room (journal.h), from
// beginupdate until the commit writes the last of them or an undo drops
// them; no call of the journal's copies through it meanwhile.
static int &staged = journalheld;     // bytes of records in stage
static char *const stage = reinterpret_cast<char *>(journalarea);
static bool syncfailed;              // a sync of this run's update failed
static int probed;                   // what probewriting found: 0, or the failed open's errno
static bool changedunder;            // another program changed the table while this run wrote
// What tablestate last read of the table, the length and the count's
// bytes, for beginupdate, while nothing of this run's has written the
// table since.
static bool stateread;
static long long statesize;
static unsigned char statecount[2];

// What an interrupt may do now: end the run, wait for the settling, remove
// the journal being written, put back this run's update, or nothing, once
// the commit or the undo is on.
enum { phase_idle, phase_settling, phase_journaling, phase_updating, phase_ending };
static volatile std::sig_atomic_t phase;
static volatile std::sig_atomic_t pending;  // a stop came while settling

// Ends a failed call: makes sure errno names a reason, for the calls that
// can fail without setting one.
static int failed() {
  if (errno == 0)
    errno = EIO;
  return -1;
}

const char *tablefolder() { return folder; }

// Puts the path of name in the table's folder into path.
static void infolder(const char *name, char *path) {
  std::strcpy(path, folder);
  std::strcat(path, name);
}

tableopening opentable(const char *name, bool update) {
  phase = phase_idle;
  staged = 0;
  probed = 0;
  changedunder = false;
  pending = 0;
  countwritten = stateread = false;
  forgetsettling();
  linkpath[0] = linkowner[0] = '\0';
  errno = 0;
  // The journal lies beside the table's own file, where every run that
  // reaches the same table finds it, through a link or not; and no link
  // of another user's is followed to a file of this one's.
  switch (platform_realfile(name, linkpath, folder, linkowner)) {
  case real_found:
    break;
  case real_notourlink:
    return opened_notourlink;
  case real_unseenlink:
    return opened_unseenlink;
  case real_failed:
    failed();
    return opened_failed;
  }
  linked = std::strcmp(linkpath, name) != 0 || folder[0] != '\0';
  std::strcpy(tablepath, linkpath);
  tablefd = platform_open(linkpath, update ? open_update : open_read);
  linkpath[0] = '\0';
  int names = 1;
  if (tablefd < 0 || platform_identity(tablefd, name, identity, &names) != 0) {
    int saved = errno;
    closetable();
    errno = saved;
    failed();
    return opened_failed;
  }
  // A run through one name cannot see the journal of a run through
  // another, in another folder.
  if (names > 1) {
    closetable();
    return opened_manynames;
  }
  char owner[ownermost];
  if (platform_filekind(tablepath, tablefd, owner) == file_notregular) {
    closetable();
    return opened_notfile;
  }
  infolder(journalname, newjournal);
  return opened;
}

const char *refusedlink() { return linkpath; }

const char *refusedlinkowner() { return linkowner; }

const char *newjournalpath() { return newjournal; }

void probewriting() {
  errno = 0;
  int fd = platform_open(tablepath, open_update);
  probed = fd < 0 ? (errno != 0 ? errno : EIO) : 0;
  if (fd >= 0)
    platform_close(fd);  // nothing was written
}

// The bytes that an update of records records (how) of the table, size
// bytes long now with statecount in its count field, writes, and that the
// disk must have room for: its records and its journal, whose header is
// made in header.
static long long writes(long long size, int records, int how) {
  makeheader(size, statecount, records, identity, header, how);
  long long grows = how == update_append ? static_cast<long long>(records) * recordsize : 0;
  return grows + journallength(header);
}

static long long needed;  // what the last check of the room found none for

long long roomneeded() { return needed; }

writability maywrite(int records, int how) {
  errno = 0;
  if (probed != 0) {
    errno = probed;
    return may_not_table;
  }
  if (records == 0)
    return may_write;  // the table alone was asked for
  if (platform_maywrite(folder[0] != '\0' ? folder : ".", folder) != 0) {
    failed();
    return may_not_journal;
  }
  long long size;
  if (platform_size(tablefd, &size) != 0 || readcount(tablefd, statecount) != 0)
    return may_write;  // what cannot be read now, the update reports
  stateread = false;
  needed = writes(size, records, how);
  return platform_room(folder, needed) == 0 ? may_write : may_not_room;
}

int locktable(void (*waiting)()) {
  errno = 0;
  return platform_lock(tablefd, waiting) == 0 ? 0 : failed();
}

settleoutcome settletable(bool dry) {
  stateread = false;  // a put-back changes the table
  switch (findjournal(folder)) {
  case found_unlisted:
    return settle_unlisted;
  case found_none:
    return settle_none;
  case found_two:
    return settle_twojournals;
  case found_one:
    break;
  }
  // An interrupt waits until the put-back is done (rule 8).
  phase = phase_settling;
  settleoutcome outcome = settlefound(lockedtable{tablefd, folder, identity, linked}, dry);
  phase = phase_idle;
  return outcome;
}

bool stoppending() { return pending != 0; }

tablereading tablestate(int *count, long long *length) {
  errno = 0;
  stateread = false;
  long long &size = *length;
  if (settledwould(&size, count))
    return state_read;  // the table as the settling would leave it
  if (platform_size(tablefd, &size) != 0) {
    failed();
    return state_failed;
  }
  if (size < countoffset + 2)
    return state_tooshort;
  if (readcount(tablefd, statecount) != 0) {
    failed();
    return state_failed;
  }
  statesize = size;
  stateread = true;
  *count = countvalue(statecount);
  return state_read;
}

recordreading tablerecord(int index, char *record) {
  errno = 0;
  recordreading done = readrecord(tablefd, index, record);
  if (done == record_failed)
    failed();
  return done;
}

int readend(int back, char *record) {
  errno = 0;
  // The length that tablestate read, unless the table was written since;
  // after a dry settling, the one that the settling would leave.
  long long size = statesize;
  int count;
  if (!settledwould(&size, &count) && !stateread && platform_size(tablefd, &size) != 0)
    return failed();
  long long at = size - static_cast<long long>(back + 1) * recordsize;
  if (at < countoffset + 2 ||
      platform_pread(tablefd, at, record, recordsize) != recordsize) {
    errno = errno != 0 ? errno : EIO;
    return -1;
  }
  return 0;
}

beginning beginupdate(int count, int how) {
  errno = 0;
  // Unless tablestate read them, under the lock, a moment ago.
  if (!stateread &&
      (platform_size(tablefd, &statesize) != 0 || readcount(tablefd, statecount) != 0)) {
    failed();
    return begin_unreadable;
  }
  stateread = false;
  long long size = statesize;
  // Room on the disk for the records and the journal, where the system can
  // tell, before either is written.
  needed = writes(size, count, how);
  if (platform_room(folder, needed) != 0)
    return begin_noroom;
  // Rules 1, 2, 3 and 9. An interrupt meanwhile removes the journal: the
  // table is not yet touched.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  phase = phase_journaling;
  journalwriting written = writejournal(folder, newjournal, header, tablefd, &checksum,
                                        how == update_remove && !platform_cutstake());
  if (written != journal_made) {
    phase = phase_idle;
    failed();
    return written == journal_cutignored ? begin_nocut : begin_nojournal;
  }
  oldsize = size;
  records = count;
  kind = how;
  flushed = 0;
  staged = 0;
  syncfailed = false;
  // The interrupt handler must see the header before it sees the phase; a
  // removal, which writes nothing before its commit, is not stopped.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  phase = how == update_append ? phase_updating : phase_ending;
  return begun;
}

// What a step of the update found that first makes sure that the table,
// and the journal, are still as this run left them (rules 5 and 11).
enum stepping {
  step_done,     // they are, and the step is done
  step_failed,   // a call failed: errno says why
  step_changed   // another program changed them: nothing was written
};

// Before the count is written: whether the table is length bytes long and
// the journal still the one this run wrote.
static stepping stillours(long long length) {
  long long size;
  if (platform_size(tablefd, &size) != 0) {
    failed();
    return step_failed;
  }
  if (size != length)
    return step_changed;
  switch (isjournal(newjournal, header, checksum)) {
  case journal_same:
    return step_done;
  case journal_changed:
    return step_changed;
  case journal_unchecked:
    break;
  }
  failed();
  return step_failed;
}

// What commitupdate and commitremoval say of a step that stillours or
// flushstage made: commit_failed, commit_changed, or for step_done the
// commitment of a commit that went on (committed).
static commitment commitof(stepping step) {
  return step == step_done ? committed : step == step_changed ? commit_changed : commit_failed;
}

// Removes this run's journal once its update is complete: committed, or
// committed_journalleft with errno set, where it stays.
static commitment removejournal() {
  errno = 0;
  if (platform_remove(newjournal) == 0)
    return committed;
  failed();
  return committed_journalleft;
}

// Writes the count that the journal saved, changed by change, to the
// table. Returns 0, or -1 with errno set.
static int writenewcount(int change) {
  unsigned char newcount[2];
  countbytes(countvalue(journaloldcount(header)) + change, newcount);
  return writecount(tablefd, newcount) != 0 ? failed() : 0;
}

// A commit that a call failed: errno names a reason.
static commitment commitfailed() {
  failed();
  return commit_failed;
}

commitment commitremoval() {
  phase = phase_ending;
  errno = 0;
  // Rule 11.
  stepping ours = stillours(oldsize);
  if (ours != step_done)
    return commitof(ours);
  // Rule 10: the count, then the cut.
  if (writenewcount(-records) != 0)
    return commit_failed;
  countwritten = true;  // in the system's hands, if not yet on the disk
  if (platform_sync(tablefd) != 0)
    return commitfailed();
  long long want = journalnewsize(header), size;
  if (platform_cut(tablefd, want) != 0 || platform_sync(tablefd) != 0 ||
      platform_size(tablefd, &size) != 0)
    return commitfailed();
  if (size != want)
    return commit_cutignored;
  // Rule 6.
  return removejournal();
}

// Writes the first n staged bytes to the table and keeps the rest;
// step_changed where the table is no longer as long as this run left it
// (rule 5).
static stepping flushstage(int n) {
  long long size;
  if (platform_size(tablefd, &size) != 0)
    return step_failed;
  if (size != oldsize + flushed)
    return step_changed;
  if (platform_pwrite(tablefd, oldsize + flushed, stage, n) != 0)
    return step_failed;
  flushed += n;
  staged -= n;
  std::memmove(stage, stage + n, static_cast<std::size_t>(staged));
  return step_done;
}

appending appendrecord(const char *record) {
  errno = 0;
  std::memcpy(stage + staged, record, recordsize);
  staged += recordsize;
  // A block ends where the file's offset reaches a multiple of stagesize.
  int room = static_cast<int>(stagesize - (oldsize + flushed) % stagesize);
  switch (staged >= room ? flushstage(room) : step_done) {
  case step_done:
    return appended;
  case step_changed:
    // Nothing of this run's is to be undone over another's, nor stopped.
    phase = phase_ending;
    changedunder = true;
    return append_changed;
  case step_failed:
    break;
  }
  failed();
  return append_failed;
}

commitment commitupdate() {
  phase = phase_ending;
  errno = 0;
  // Rule 5, before the last records and after them: the table's length is
  // this run's alone.
  long long size;
  if (platform_size(tablefd, &size) != 0)
    return commitfailed();
  if (size != oldsize + flushed)
    return commit_changed;
  // Rule 4: the records, then the count.
  stepping flush = staged > 0 ? flushstage(staged) : step_done;
  if (flush != step_done)
    return flush == step_changed ? commit_changed : commitfailed();
  if (platform_sync(tablefd) != 0) {
    syncfailed = true;
    return commitfailed();
  }
  stepping ours = stillours(oldsize + static_cast<long long>(records) * recordsize);
  if (ours != step_done)
    return commitof(ours);
  if (writenewcount(records) != 0)
    return commit_failed;
  if (platform_sync(tablefd) != 0) {
    syncfailed = true;
    return commitfailed();
  }
  // Rule 6. The table is complete: a journal left now would only say so
  // to the next run.
  return removejournal();
}

// An undo that is not sure: errno names a reason.
static undoing undounsure() {
  failed();
  return undo_unsure;
}

undoing undoupdate() {
  bool begun = phase == phase_updating || phase == phase_ending;
  phase = phase_ending;
  if (!begun)
    return undo_asfound;
  staged = 0;  // never to be written
  errno = 0;
  if (changedunder) {
    errno = EIO;  // another program's bytes are in the table
    return undo_unsure;
  }
  if (kind == update_remove && countwritten) {
    // Rule 12: a removal whose count is on the disk is the next run's to
    // finish; the journal stays.
    return undo_finishleft;
  }
  int journalfd = -1;
  if (kind == update_append && syncfailed) {
    // Rule 7: the old end's sector from the journal, once it is the one
    // this run wrote.
    unsigned char saved[headersize];
    char owner[ownermost];
    if (isjournal(newjournal, header, checksum) != journal_same)
      return undounsure();
    if (readjournal(newjournal, saved, &journalfd, owner) != journal_v3)
      return undounsure();
  }
  restoring done =
      kind == update_remove ? restored : putbacktable(tablefd, header, journalfd, endsector(header));
  if (journalfd >= 0)
    platform_close(journalfd);  // only read from
  if (done != restored)
    return done == restore_cutignored ? undo_cutignored : undounsure();
  // Rule 6.
  errno = 0;
  return platform_remove(newjournal) == 0 ? undo_asfound : undounsure();
}

void closetable() {
  stateread = false;
  if (tablefd >= 0)
    platform_close(tablefd);  // read from, or already on the disk; the lock goes with it
  tablefd = -1;
}

undoing rescueupdate() {
  switch (phase) {
  case phase_idle:
    return undo_asfound;
  case phase_settling:
    pending = 1;
    return undo_later;
  case phase_ending:
    return undo_later;
  case phase_journaling:
    platform_remove(newjournal);
    return undo_asfound;
  }
  staged = 0;  // never to be written
  switch (putbacktable(tablefd, header, -1, 0)) {
  case restored:
    break;
  case restore_cutignored:
    return undo_cutignored;
  case restore_failed:
    return undo_unsure;
  }
  platform_remove(newjournal);
  return undo_asfound;
}
