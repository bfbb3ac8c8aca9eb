// The judge of a list and its table: what in them is refused, and what is
// only probably not what the list's writer meant, each finding with its
// line. Its findings are one table, in judge.cpp, each a row: what it
// looks at, its test, whether it refuses or warns, and its words; a new
// finding is a row there and a case in tests/run_judge_test.cpp. The dry
// run and the real run call the same judge, icon by icon as they read the
// list, once at its end, for a line that the reader refuses, and for the
// table once they hold its lock, so that the two never disagree. Each
// finding is printed through standard output's stream (output.h's print):
// a refusal, which the run then ends with (run.h's fail), and every
// warning; the warnings of the list's lines summed up, each kind once with
// the first lines it was found on and how many, at the list's end
// (judgeleftover) or before a refusal of the judge's. All of them fit 79
// columns.
#ifndef TARVIX_JUDGE_H_
#define TARVIX_JUDGE_H_

#include "iconfiles.h"
#include "listfile/reader.h"

/// Begins judging a list for a table whose count takes in tablecount
/// records (none where it is 0 or less), which read puts into a record
/// buffer by their index from 0, returning true, or false where the table
/// ends before that record (read handles a failure itself). The judge
/// reads them once, at the first icon, and again only to be sure of a
/// record that seems to be one of the list's, or, past the records whose
/// hashes it keeps, for each icon. Begins looking for the files that the
/// icons name too, where Ami Pro will look for them (iconfiles.h), from
/// folder, the table's: "" for the current one, else a path that ends in
/// the system's separator. With showfiles (the dry run), judgeicon shows
/// what it found of each icon's files, below the icon's fields.
void judgestart(int tablecount, bool (*read)(int index, char *record), const char *folder,
                bool showfiles);

/// Where the judge looks for the icons' files, as lookstart found:
/// look_nowhere where it does not look, and judgeicon warns of none.
lookplace judgelooks();

/// Judges icon number, whose bitmap is on line lineno, from record, its
/// fields as the table would store them, of lengths[0] to lengths[2]
/// characters (the length of each line's lineread); bit i of rawlines is
/// set when line lineno + i is an unmarked line stored byte for byte (raw
/// in its lineread).
///
/// The files of its bitmap and its macro are looked for (lookfile), each
/// field without the blanks at its ends, its note and its quotes, of which
/// it warns as such; with showfiles, what was found of them is shown as a
/// line of the icon's (msg_files), before the warnings summed up.
///
/// Returns nullptr when the icon may be added, after printing its warnings;
/// else the words of its first refusal, once they are printed.
const char *judgeicon(int number, long lineno, const char *record, const int lengths[3],
                      unsigned rawlines);

/// For a listing of the table, after judgestart: looks for the files that
/// the table's icon record names, each field as it is stored, up to its
/// zero (what Ami Pro opens), and where one of them is missing, is no BMP or has a
/// long name, shows what was found of each as the dry run does (msg_files);
/// else prints nothing.
void judgetablefiles(const char *record);

/// Once the last icon is read: says the warnings of the list summed up,
/// then warns that lines lines after the last icon, from line firstline
/// on, hold something (nothing when lines is 0).
void judgeleftover(long firstline, long lines);

/// Says the warnings of the list summed up so far, a kind's once, and
/// forgets them: for a run that ends before the list's end.
void judgewarnings();

/// True when the judge said a warning of the list or the table since
/// judgestart.
bool judgewarned();

/// Where the judge warned since judgestart of lines stored byte for byte,
/// as Windows-1252: the console's code page, which its warning named, or 0
/// where it named none (NNN); -1 where it warned of no such line.
int judgecodepage();

/// Judges line lineno, which the reader did not take (got.status is not
/// line_ok): the words of the judge's refusal of it, once they are printed,
/// where the judge has one (line_unstorable: a character that Ami Pro
/// cannot store), else nullptr, for the run to say the reader's own.
const char *judgeline(long lineno, const lineread &got);

/// Judges the table under the lock, length bytes long, whose count is
/// count (0 or more) and takes in no more than the table holds: the words
/// of the refusal of bytes past the records that the count takes in, once
/// they are printed; for a listing, which warns of them instead, nullptr.
const char *judgecount(long long length, int count, bool listing);

#endif  // TARVIX_JUDGE_H_
