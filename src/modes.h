// The modes of a run, each in a room of its own: what the options asked
// for, step by step, from the steps of run.h, the judge, the update and
// the output. tarvix.cpp chooses one from its table of modes.
//
// Each runs its mode to the end on the command line given, and returns
// true when the run updated the table (it is whole), false when it
// changed nothing; on anything else it ends the run itself (run.h's
// fail and leave), with the status that tells what became of the table.
#ifndef TARVIX_MODES_H_
#define TARVIX_MODES_H_

#include "options.h"

/// Adds the list's icons to the table (mode_add.cpp).
bool addlist(const runoptions &given);

/// The dry run of an addition: shows the list as the table would store it,
/// judged as the real run judges it, then judges the table, its links and
/// its journal as the real run would, and ends with the status and the
/// message that the real run would have. Opens the table for reading only,
/// and writes, creates and removes nothing (mode_dryrun.cpp).
bool showlist(const runoptions &given);

/// Shows the icons that the table holds, as the dry run shows a list's,
/// then its count and length; judges the table and its journal as every
/// run does. Opens nothing for writing (mode_list.cpp).
bool listtable(const runoptions &given);

/// Takes back what a run of the list added: where the table ends with the
/// very records that the list makes, and its count takes them in, removes
/// them and lowers the count by as many; with given.dryrun, shows what it
/// would remove, and changes nothing (mode_remove.cpp).
bool removelist(const runoptions &given);

#endif  // TARVIX_MODES_H_
