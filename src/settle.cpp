// Settling a journal that an earlier run left: settle.h. It follows the
// numbered rules at the top of update.cpp: what a journal that is torn
// stands for (rule 1), when a journal is removed (rule 6), how a table is
// put back (rule 7) and a removal finished (rule 12), and what a settle
// may write (rule 13, which journal.cpp's judgejournal decides).

#include "settle.h"

#include <cerrno>
#include <cstring>

#include "icontable.h"
#include "journal.h"

static journalnames names;
static unsigned char header[headersize];  // the journal settled
static bool putback;                      // the last settle put a table back
static bool finished;                     // or finished a removal
static bool wouldputback;                 // the last dry settle would have
static bool wouldfinish;

// Ends a failed call: makes sure errno names a reason, for the calls that
// can fail without setting one.
static void failed() {
  if (errno == 0)
    errno = EIO;
}

// Puts the path of name in folder into path.
static void infolder(const char *folder, const char *name, char *path) {
  std::strcpy(path, folder);
  std::strcat(path, name);
}

void forgetsettling() {
  putback = finished = wouldputback = wouldfinish = false;
  names.path[0] = names.other[0] = names.owner[0] = '\0';
}

journalsearch findjournal(const char *folder) {
  char found[2][13];
  errno = 0;
  int count = platform_findfiles(folder, journalname, true, found, 2);
  if (count < 0) {
    failed();
    std::strcpy(names.path, *folder != '\0' ? folder : ".");
    return found_unlisted;
  }
  if (count > 0)
    infolder(folder, found[0], names.path);
  if (count > 1)
    infolder(folder, found[1], names.other);
  return count == 0 ? found_none : count == 1 ? found_one : found_two;
}

restoring putbacktable(int tablefd, const unsigned char *header, int journalfd,
                       unsigned restore) {
  long long size, was = journaloldsize(header);
  const unsigned char *oldcount = journaloldcount(header);
  unsigned char count[2];
  bool wrote = false;
  if (platform_size(tablefd, &size) != 0 || readcount(tablefd, count) != 0)
    return restore_failed;
  if ((journalfd < 0 || (restore & 1) == 0) && std::memcmp(count, oldcount, 2) != 0) {
    if (writecount(tablefd, oldcount) != 0)
      return restore_failed;
    wrote = true;
  }
  if (journalfd >= 0 &&
      restoresectors(journalfd, header, tablefd, restore, was, oldcount, &wrote) != 0)
    return restore_failed;
  if (wrote && platform_sync(tablefd) != 0)
    return restore_failed;
  if (size != was && (platform_cut(tablefd, was) != 0 || platform_sync(tablefd) != 0))
    return restore_failed;
  // Not every system does what it says: DOSBox's disk images take a cut
  // and leave the length as it was.
  if (platform_size(tablefd, &size) != 0)
    return restore_failed;
  return size == was ? restored : restore_cutignored;
}

// Finishes the removal of the journal open as journalfd, whose header is
// read, whose count is on the disk (rule 12), on the table open as
// tablefd: the cut, then the saved sectors in restore, the count's with
// the new count.
static restoring finishremoval(int tablefd, int journalfd, unsigned restore) {
  long long size, want = journalnewsize(header);
  unsigned char newcount[2];
  countbytes(countvalue(journaloldcount(header)) - journalrecords(header), newcount);
  bool wrote = false;
  if (platform_size(tablefd, &size) != 0)
    return restore_failed;
  if (size != want && (platform_cut(tablefd, want) != 0 || platform_sync(tablefd) != 0))
    return restore_failed;
  if (platform_size(tablefd, &size) != 0)
    return restore_failed;
  if (size != want)
    return restore_cutignored;
  if (restoresectors(journalfd, header, tablefd, restore, want, newcount, &wrote) != 0 ||
      (wrote && platform_sync(tablefd) != 0))
    return restore_failed;
  return restored;
}

// What settlefound says of a put-back or a finish that did not succeed.
static settleoutcome notrestored(restoring done) {
  failed();
  return done == restore_cutignored ? settle_cutignored : settle_failed;
}

// Judges the whole journal open as journalfd, whose header is read,
// against the table open as tablefd, and unless dry puts the table back
// where it holds part of an update, or finishes a removal (rule 13).
// Returns the outcome before the journal's removal: settle_none,
// settle_putback, settle_finished, settle_leftalone, settle_undecided, or
// a failure.
static settleoutcome judgeandputback(int tablefd, int journalfd, bool dry) {
  tablesurvey survey;
  unsigned restore;
  errno = 0;
  if (surveytable(journalfd, header, tablefd, &survey) != 0) {
    failed();
    return settle_unreadable;
  }
  switch (judgejournal(header, survey, &restore)) {
  case judged_drop:
    return settle_none;
  case judged_stale:
    return settle_leftalone;
  case judged_undecided:
    return settle_undecided;
  case judged_putback:
    break;
  case judged_finish: {
    if (dry) {
      wouldfinish = true;
      return settle_finished;
    }
    errno = 0;
    restoring done = finishremoval(tablefd, journalfd, restore);
    if (done != restored)
      return notrestored(done);
    finished = true;
    return settle_finished;
  }
  }
  if (dry) {
    wouldputback = true;
    return settle_putback;
  }
  errno = 0;
  restoring done = putbacktable(tablefd, header, journalfd, restore);
  if (done != restored)
    return notrestored(done);
  putback = true;
  return settle_putback;
}

// The identity of the journal being settled, for ownsjournal.
static const unsigned char *ownedjournal;

// True when id is that of the table that the journal being settled names.
static bool ownsjournal(const unsigned char *id) { return sameidentity(id, ownedjournal); }

// True when the file name in folder begins as the table did that the
// whole journal open as journalfd saved, its count apart; also where that
// cannot be read.
static bool beginsasjournal(int journalfd, const char *folder, const char *name) {
  static char path[pathmost];
  if (std::strlen(folder) + std::strlen(name) >= sizeof path)
    return true;
  infolder(folder, name, path);
  int fd = platform_open(path, open_read);
  if (fd < 0)
    return true;
  tablesurvey survey;
  bool same = surveytable(journalfd, header, fd, &survey) != 0 || (survey.differs & 1) == 0;
  platform_close(fd);  // only read from
  return same;
}

settleoutcome settlefound(const lockedtable &table, bool dry) {
  int journalfd;
  settleoutcome outcome = settle_removed;
  switch (readjournal(names.path, header, &journalfd, names.owner)) {
  case journal_unreadable:
    return settle_unreadable;
  case journal_notfile:
    return settle_notfile;
  case journal_notours:
    return settle_notours;
  case journal_foreign:
    return settle_foreign;
  case journal_invalid:
    return settle_invalid;
  case journal_torn:
    break;  // rule 1: the table was never touched
  case journal_v1:
  case journal_v2:
  case journal_v3: {
    // A journal is obeyed only by its own table's run: by its identity,
    // or, for the layouts that name no table, where no link can have
    // brought another table's run to this folder.
    const unsigned char *owner = journalidentity(header);
    if (owner == nullptr && table.linked) {
      platform_close(journalfd);  // only read from
      return settle_unsure;
    }
    if (owner != nullptr && !sameidentity(owner, table.identity)) {
      // Its table is beside this one under another name, or, where no
      // file of the folder is it any more, was replaced since; a file that
      // took its number since (a list saved anew) does not begin as it.
      ownedjournal = owner;
      identitysearch found = platform_findidentity(table.folder, ownsjournal, names.table);
      if (found == search_found && !beginsasjournal(journalfd, table.folder, names.table))
        found = search_none;
      platform_close(journalfd);  // only read from
      if (found != search_none) {
        if (found != search_found)
          names.table[0] = '\0';  // the other table cannot be named
        return settle_othertable;
      }
      outcome = settle_replaced;
      break;
    }
    outcome = judgeandputback(table.fd, journalfd, dry);
    platform_close(journalfd);  // only read from
    if (outcome == settle_none)
      outcome = settle_removed;
    if (outcome != settle_removed && outcome != settle_putback && outcome != settle_finished &&
        outcome != settle_leftalone)
      return outcome;  // settle_undecided among them: both files as they were
    break;
  }
  }
  if (dry)
    return outcome;
  // Rule 6: the table is whole.
  errno = 0;
  if (platform_remove(names.path) != 0) {
    failed();
    return settle_notremoved;
  }
  return outcome;
}

const journalnames &settlednames() { return names; }

bool settledputback() { return putback; }

bool settledfinish() { return finished; }

bool settledremoval() { return journalkind(header) == update_remove; }

bool settledwould(long long *size, int *count) {
  if (!wouldputback && !wouldfinish)
    return false;
  *size = wouldputback ? journaloldsize(header) : journalnewsize(header);
  *count = countvalue(journaloldcount(header)) - (wouldfinish ? journalrecords(header) : 0);
  return true;
}
