// Settling: what a run does with a journal that an earlier run left beside
// the table, before anything else, holding the table's lock. It finds the
// journal, checks that it may obey it, judges it against the table as it
// is now (journal.h's judgejournal), and puts the table back sector by
// sector, or finishes a removal, where the journal proves that the table
// holds part of that update. The rules that it follows, with the update,
// are the numbered ones at the top of update.cpp; the code names them.
//
// update.cpp calls it, as its settletable, and shares its put-back, which
// undoes this run's own update too.
#ifndef TARVIX_SETTLE_H_
#define TARVIX_SETTLE_H_

#include "platform.h"

/// What a journal is settled against: the table as opentable opened it and
/// locktable locked it.
struct lockedtable {
  int fd;                         ///< open for update, or for reading (dry)
  const char *folder;             ///< "" or the table's folder, ending in the
                                  ///< system's separator
  const unsigned char *identity;  ///< the table's (platform_identity)
  bool linked;                    ///< reached through a link
};

/// What findjournal found beside the table.
enum journalsearch {
  found_none,     ///< no journal
  found_one,      ///< one: settlednames().path
  found_two,      ///< two spellings of it: .path and .other
  found_unlisted  ///< the folder, .path, could not be listed: errno says why
};

/// Looks for the journal in the table's folder, by its name in any case.
journalsearch findjournal(const char *folder);

/// What settlefound found and did.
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
  settle_twojournals,  ///< .path and .other are both there
  settle_unlisted,     ///< the folder .path could not be listed: errno says why
  settle_unreadable,   ///< the journal cannot be read: errno says why
  settle_notfile,      ///< the journal is not a regular file
  settle_notours,      ///< the journal is .owner's
  settle_foreign,      ///< the file is no journal of Tarvix's
  settle_othertable,   ///< the journal names another table: .table, beside
                       ///< this one, where that can be told, else ""
  settle_unsure,       ///< the journal names no table, and this one is
                       ///< reached through a link: it may be another's
  settle_invalid,      ///< the journal describes no update of a table
  settle_failed,       ///< putting back failed: errno says why
  settle_cutignored,   ///< the system took the cut, and the length stayed
  settle_notremoved    ///< the journal is judged but cannot be removed:
                       ///< errno says why, settledputback what was done
};

/// Settles the one journal that findjournal found beside table (rules 1,
/// 6, 12 and 13). From settle_undecided to settle_invalid the table and
/// the journal are left as they were. On settle_failed and
/// settle_cutignored the journal stays for the next run, and the table may
/// hold part of the put-back. With dry, judges the journal alone, as a run
/// would, and changes nothing: settle_removed, settle_putback,
/// settle_finished and settle_leftalone then say what a run would do.
settleoutcome settlefound(const lockedtable &table, bool dry);

/// The journal that the last findjournal and settlefound met, as the
/// messages name it.
struct journalnames {
  char path[pathmost];    ///< its path; the folder's, on found_unlisted
  char other[pathmost];   ///< the path of a second spelling of it
  char table[pathmost];   ///< the file beside the table that it belongs to
  char owner[ownermost];  ///< the user whose file it is
};
const journalnames &settlednames();

/// True when the last settlefound put the table back (also where it could
/// not then remove the journal).
bool settledputback();

/// True when the last settlefound finished an earlier run's removal.
bool settledfinish();

/// True when the journal that the last settlefound judged, whole, is a
/// removal's.
bool settledremoval();

/// After a dry settlefound that would put the table back or finish a
/// removal: true, with the length and the count that it would leave the
/// table with in *size and *count; else false, changing neither.
bool settledwould(long long *size, int *count);

/// Forgets what the last run's settling found, for a new run.
void forgetsettling();

/// What a put-back or the finish of a removal did.
enum restoring {
  restored,           ///< the table is as the journal says it was, or is to be
  restore_failed,     ///< a call failed: errno says why, where the call set it
  restore_cutignored  ///< the system took the cut, and the length stayed
};

/// Puts the table open as tablefd back as the journal whose header is
/// header found it (rule 7): its old count where the table holds another,
/// then the saved sectors in restore (as journal.h's tablesurvey's masks)
/// from the whole journal open as journalfd (the count's first), then the
/// cut. Where journalfd is -1 (a run's own update, whose writes the system
/// holds: no byte before the old end but the count can have changed) the
/// count alone. Safe in the interrupt's handler.
restoring putbacktable(int tablefd, const unsigned char *header, int journalfd,
                       unsigned restore);

#endif  // TARVIX_SETTLE_H_
